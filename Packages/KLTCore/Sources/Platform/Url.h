#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// URLs held as their absolute text ("https://host/a/b", "file:///srv/catalog/").
// Parsing and reference resolution follow RFC 3986.
namespace klt::Url {

// True when the text parses as an absolute URL with a scheme; a file URL
// needs an absolute path ("file:/srv" or "file:///srv", not "file:srv").
bool isValid(std::string_view url);

// The scheme in lower case ("https", "file"); nothing for text that is no URL.
std::optional<std::string> scheme(std::string_view url);

bool isFile(std::string_view url);

// The host name ("catalog.example.org"); nothing for text that is no URL or has no host.
std::optional<std::string> host(std::string_view url);

// The last component of the decoded path, a trailing "/" ignored; "/" for
// the root path, "" for text that is no URL.
std::string lastPathComponent(std::string_view url);

// The reference resolved against the base: an absolute reference is taken as
// it is, a relative one inside the base's folder; an empty one gives the base
// and a fragment ("#top") the base with that fragment. Nothing when either
// text does not form a URL.
std::optional<std::string> resolve(std::string_view base, std::string_view reference);

// The URL with one path component appended (percent-encoded), keeping any
// query; "a/b" + "c" and "a/b/" + "c" both give "a/b/c".
std::string appendingPathComponent(std::string_view url, std::string_view component);

// The local path of a file URL (percent-decoded); nothing for other URLs.
std::optional<std::filesystem::path> filePath(std::string_view url);

// The file URL of an absolute path; a folder's URL ends with "/".
std::string fromPath(const std::filesystem::path& path, bool isDirectory);

}  // namespace klt::Url
