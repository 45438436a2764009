#include "RuntimeKit/Provisioning/Artifacts.h"

#include "KLTFoundation/Hashing.h"
#include "KLTFoundation/ProcessRunner.h"
#include "KLTFoundation/SafeName.h"
#include "Platform/ByteCountFormatter.h"
#include "Platform/Files.h"
#include "Platform/FolderSwap.h"
#include "Platform/PathResolution.h"
#include "Platform/UUID.h"
#include "Platform/Url.h"
#include "RecipeEngine/FileActions.h"
#include "RuntimeKit/Provisioning/Downloader.h"

#include <functional>

namespace klt::Artifacts {

namespace {

const std::filesystem::path tarTool = "/usr/bin/tar";
const std::filesystem::path archiveTool = "/usr/bin/bsdtar";

// The local name; the digest and URL are outside input, so the name must
// stay one component of the download folder.
std::string localName(const Artifact& artifact, const std::string& source) {
    const std::string fileName = Url::lastPathComponent(source);
    const std::string name = artifact.sha256.substr(0, 12) + "-" + fileName;
    if (fileName.empty() || fileName == "/" || name.find_first_of(std::string("/\0", 2)) != std::string::npos) {
        throw DownloadError("Ungültiger Dateiname „" + name + "“ für " + source);
    }
    return name;
}

bool hasDigest(const std::filesystem::path& file, const std::string& sha256) {
    try {
        return std::filesystem::is_regular_file(file) && Hashing::sha256(file) == sha256;
    } catch (const std::exception&) {
        return false;
    }
}

// The scheme follows the catalog's: a server's catalog may not name local
// files, a folder's catalog fetches nothing from the network.
void requireCatalogScheme(const std::string& source, const std::string& base) {
    const bool fromFolder = Url::isFile(base);
    const auto scheme = Url::scheme(source);
    const bool allowed = fromFolder ? scheme == "file" : scheme == "http" || scheme == "https";
    if (!allowed)
        throw DownloadError("Ungültige Adresse „" + source + "“: " +
                            (fromFolder ? "ein Katalog aus einem Ordner nennt nur Dateien (file:)"
                                        : "ein Katalog über http(s) lädt nur über http(s)"));
}

std::filesystem::path clone(const std::filesystem::path& from, const std::filesystem::path& target,
                            const Artifact& artifact) {
    // A folder would be copied whole, a device or FIFO read without end.
    std::error_code error;
    if (!std::filesystem::is_regular_file(from, error))
        throw DownloadError(from.string() + " ist keine Datei");
    Files::remove(target);
    FileActions::cloneTree(from, target);
    if (Hashing::sha256(target) != artifact.sha256) {
        throw DownloadError("Prüfsumme falsch: " + from.filename().string());
    }
    return target;
}

// What an archive may leave: folders, files and links, owned by whoever
// unpacks, without set-id bits. Device files and FIFOs are refused.
void requirePlainEntries(const std::filesystem::path& folder, const std::filesystem::path& archive) {
    std::filesystem::recursive_directory_iterator entries(folder);
    for (const auto& entry : entries) {
        const auto status = entry.symlink_status();
        const auto type = status.type();
        if (type != std::filesystem::file_type::regular && type != std::filesystem::file_type::directory &&
            type != std::filesystem::file_type::symlink)
            throw DownloadError("„" + entry.path().lexically_relative(folder).string() + "“ in " +
                                archive.filename().string() + " ist eine Gerätedatei oder FIFO");
        constexpr auto setID = std::filesystem::perms::set_uid | std::filesystem::perms::set_gid;
        if (type != std::filesystem::file_type::symlink &&
            (status.permissions() & setID) != std::filesystem::perms::none)
            std::filesystem::permissions(entry.path(), setID, std::filesystem::perm_options::remove);
    }
}

// Unpacks with the tool into a fresh ".tmp-<UUID>" folder beside the
// destination, checks what it left, then swaps the item that `unpacked`
// picks inside that folder into place; a failure removes all of it.
void unpack(const std::filesystem::path& program, const std::vector<std::string>& arguments,
            const std::filesystem::path& temporary, const std::function<std::filesystem::path()>& unpacked,
            const std::filesystem::path& destination, const std::filesystem::path& archive, const Check& check,
            const std::stop_token& stop) {
    struct Cleanup {
        const std::filesystem::path& folder;
        ~Cleanup() {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    } cleanup{temporary};
    runTool(program, arguments, stop);
    requirePlainEntries(temporary, archive);
    const std::filesystem::path item = unpacked();
    if (check)
        check(item);
    FolderSwap::install(item, destination);
}

// The unpacked member; a link would be installed as a link to wherever it
// points, with the manifest written through it. A trailing "/" would make
// the checks see the link's target.
std::filesystem::path member(const std::filesystem::path& folder, const std::string& subpath,
                             const std::filesystem::path& archive) {
    const auto item = PathResolution::standardized(folder / subpath);
    const std::string name = "„" + subpath + "“ in " + archive.filename().string();
    if (std::filesystem::is_symlink(item))
        throw DownloadError(name + " ist ein symbolischer Link");
    if (!PathResolution::isWithin(PathResolution::resolved(item), PathResolution::resolved(folder)))
        throw DownloadError(name + " führt aus dem Archiv hinaus");
    return item;
}

std::filesystem::path temporaryFolder(const std::filesystem::path& destination) {
    const auto folder = destination.parent_path() / (".tmp-" + UUID::make());
    Files::createDirectories(folder);
    return folder;
}

}  // namespace

std::string directoryURL(const std::string& base) {
    if (!base.empty() && base.back() == '/')
        return base;
    return Url::isValid(base + "/") ? base + "/" : base;
}

std::string sourceURL(const Artifact& artifact, const std::string& base) {
    if (auto resolved = Url::resolve(directoryURL(base), artifact.url))
        return *resolved;
    return Url::appendingPathComponent(base, artifact.url);
}

std::filesystem::path download(const Artifact& artifact, const std::string& base, const std::filesystem::path& folder,
                               const LogSink& log, const std::stop_token& stop) {
    const std::string source = sourceURL(artifact, base);
    requireCatalogScheme(source, base);
    const auto target = folder / localName(artifact, source);
    Files::createDirectories(folder);
    if (hasDigest(target, artifact.sha256))
        return target;
    if (const auto path = Url::filePath(source))
        return clone(*path, target, artifact);

    log("Lade " + Url::lastPathComponent(source) + " (" +
        ByteCountFormatter::fileString(std::uint64_t(std::max<int64_t>(artifact.size, 0))) + ") …");
    Downloader::fetch(source, target, artifact.sha256, log, stop, std::uint64_t(std::max<int64_t>(artifact.size, 0)));
    return target;
}

void runTool(const std::filesystem::path& program, const std::vector<std::string>& arguments,
             const std::stop_token& stop) {
    // The tools' listings and warnings could fill memory; nobody reads them.
    const auto result =
        ProcessRunner().run(program, arguments, {{"PATH", "/usr/bin:/bin"}}, {.logFile = "/dev/null"}, stop);
    if (!result.succeeded()) {
        throw DownloadError(program.filename().string() + " endete mit Status " + std::to_string(result.status));
    }
}

void extractAAR(const std::filesystem::path& archive, const std::filesystem::path& destination,
                const std::stop_token& stop, const Check& check) {
    const auto temporary = temporaryFolder(destination);
    unpack(
        archiveTool,
        {"-x", "--no-same-owner", "--no-same-permissions", "-f", archive.string(), "-C", temporary.string()}, temporary,
        [&] { return temporary; }, destination, archive, check, stop);
}

void extractTarXZ(const std::filesystem::path& archive, const std::string& subpath,
                  const std::filesystem::path& destination, const std::stop_token& stop) {
    if (!subpath.empty())
        SafeName::requireRelativePath(subpath);
    const auto temporary = temporaryFolder(destination);
    // "--" keeps a member name from being read as an option.
    unpack(
        tarTool,
        {"-xJf", archive.string(), "--no-same-owner", "--no-same-permissions", "-C", temporary.string(), "--", subpath},
        temporary, [&] { return subpath.empty() ? temporary : member(temporary, subpath, archive); }, destination,
        archive, {}, stop);
}

}  // namespace klt::Artifacts
