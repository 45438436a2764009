#pragma once

#include "CatalogKit/CatalogModels.h"
#include "KLTFoundation/LogSink.h"
#include "Platform/Error.h"

#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

// Catalog artifacts as local files, and the unpacking of archives with the
// system's archive tools.
namespace klt::Artifacts {

// A failure described in the system's own words ("Prüfsumme falsch: …",
// "tar endete mit Status 2", "index.json: HTTP 404").
class DownloadError : public Error {
public:
    using Error::Error;
};

// The base in folder form: its text with a "/" appended unless it ends with one.
std::string directoryURL(const std::string& base);

// The artifact's URL resolved against the folder form of the base; a text
// that is no URL reference is appended to the base as one path component.
std::string sourceURL(const Artifact& artifact, const std::string& base);

// Makes sure `folder` holds the artifact under the name "<first 12 digest
// characters>-<file name of the source URL>" with the artifact's digest, and
// returns that file. A file URL is cloned without a log line; anything else
// is downloaded, logging "Lade <name> (<size>) …" and the downloader's lines.
std::filesystem::path download(const Artifact& artifact, const std::string& base, const std::filesystem::path& folder,
                               const LogSink& log, const std::stop_token& stop = {});

// Runs an archive tool to its end with its output discarded; a status other
// than 0 throws "<tool> endete mit Status <n>".
void runTool(const std::filesystem::path& program, const std::vector<std::string>& arguments,
             const std::stop_token& stop = {});

// Looks at an unpacked folder before it is moved into place; throws to refuse it.
using Check = std::function<void(const std::filesystem::path& unpacked)>;

// Unpacks an archive of any format the system's bsdtar reads (tar, tar.xz,
// zip, 7z …) so that `destination` becomes a folder with its content. The
// content is unpacked into ".tmp-<UUID>" beside the destination and swapped
// into place in one step; on failure the destination is untouched and the
// temporary folder removed. Entries with absolute names or ".." are refused
// by the tool, which fails the unpack. Owners and set-id bits of the archive
// are not kept; device files and FIFOs fail the unpack, and so does `check`.
void extractAAR(const std::filesystem::path& archive, const std::filesystem::path& destination,
                const std::stop_token& stop = {}, const Check& check = {});

// Unpacks the member `subpath` (a relative path; empty for the whole
// archive) of an xz-compressed tar archive so that `destination` becomes that
// member, the same way. A member that is a symbolic link, or leads out of the
// unpacked folder, is refused before the swap. Owners, set-id bits, device
// files and FIFOs are treated as above.
void extractTarXZ(const std::filesystem::path& archive, const std::string& subpath,
                  const std::filesystem::path& destination, const std::stop_token& stop = {});

}  // namespace klt::Artifacts
