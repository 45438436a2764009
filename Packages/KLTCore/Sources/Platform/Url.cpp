/*
 * Wraps libcurl's URL parser in functions that take and return plain text. Each call parses its
 * input into a fresh handle, reads or changes parts of it and frees it on return, so no state is
 * shared between calls. File URLs get their own treatment at both ends: parse normalises and
 * checks them on the way in, and text assembles them on the way out. Code that changes a handle
 * therefore has to get its result through text, not straight from libcurl.
 */
#include "Platform/Url.h"

#include <curl/curl.h>

#include <cctype>
#include <memory>

namespace klt::Url {

namespace {

struct HandleFree {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
using Handle = std::unique_ptr<CURLU, HandleFree>;

// Copies the part into a string and releases libcurl's buffer, so callers own nothing that needs
// curl_free. A part the URL does not have and a failed read both give nothing.
std::optional<std::string> part(CURLU* handle, CURLUPart which, unsigned flags = 0) {
    char* text = nullptr;
    if (curl_url_get(handle, which, &text, flags) != CURLUE_OK)
        return std::nullopt;
    std::string result(text);
    curl_free(text);
    return result;
}

bool startsWithFileSlash(std::string_view url) {
    constexpr std::string_view prefix = "file:/";
    if (url.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i])
            return false;
    return url.size() == prefix.size() || url[prefix.size()] != '/';
}

// A file URL needs an absolute path; libcurl takes "file:foo" as the path "foo".
// "file:/x" is "file:///x", which libcurl reads except for the bare root "file:/".
Handle parse(std::string_view url) {
    Handle handle(curl_url());
    if (!handle)
        return nullptr;
    std::string text(url);
    if (startsWithFileSlash(text))
        text.insert(5, "//");
    // The flag lets schemes parse that this libcurl cannot transfer; without it they would be
    // rejected as unsupported.
    if (curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return nullptr;
    if (part(handle.get(), CURLUPART_SCHEME) == "file" &&
        !part(handle.get(), CURLUPART_PATH).value_or("").starts_with('/'))
        return nullptr;
    return handle;
}

// The URL's text. libcurl writes a file URL with the root path as "file://(nil)",
// so file URLs are put together here.
std::optional<std::string> text(CURLU* handle) {
    if (part(handle, CURLUPART_SCHEME) != "file")
        return part(handle, CURLUPART_URL);
    std::string url = "file://" + part(handle, CURLUPART_PATH).value_or("/");
    if (const auto query = part(handle, CURLUPART_QUERY))
        url += "?" + *query;
    if (const auto fragment = part(handle, CURLUPART_FRAGMENT))
        url += "#" + *fragment;
    return url;
}

bool isUnreserved(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

// Works byte by byte, so a multi-byte UTF-8 character yields several escapes: "ä" becomes
// "%C3%A4". With keepSlash false a "/" becomes "%2F" and cannot split a component in two.
std::string percentEncoded(std::string_view text, bool keepSlash) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string result;
    for (const unsigned char c : text) {
        if (isUnreserved(c) || (keepSlash && c == '/')) {
            result += char(c);
        } else {
            result += '%';
            result += hex[c >> 4];
            result += hex[c & 0xF];
        }
    }
    return result;
}

}  // namespace

bool isValid(std::string_view url) {
    return parse(url) != nullptr;
}

std::optional<std::string> scheme(std::string_view url) {
    const Handle handle = parse(url);
    return handle ? part(handle.get(), CURLUPART_SCHEME) : std::nullopt;
}

std::optional<std::string> host(std::string_view url) {
    const Handle handle = parse(url);
    return handle ? part(handle.get(), CURLUPART_HOST) : std::nullopt;
}

bool isFile(std::string_view url) {
    return scheme(url) == "file";
}

std::string lastPathComponent(std::string_view url) {
    const Handle handle = parse(url);
    if (!handle)
        return "";
    // The path is decoded before it is split, so an escaped slash separates too: "/a%2Fb/" gives
    // "b".
    std::string path = part(handle.get(), CURLUPART_PATH, CURLU_URLDECODE).value_or("/");
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (path == "/" || path.empty())
        return "/";
    return path.substr(path.rfind('/') + 1);
}

std::optional<std::string> resolve(std::string_view base, std::string_view reference) {
    const Handle handle = parse(base);
    if (!handle)
        return std::nullopt;
    std::string target(reference);
    if (startsWithFileSlash(target))
        target.insert(5, "//");
    // An empty or fragment-only reference names the base document itself;
    // libcurl would take it for a path relative to the base's folder.
    const bool sameDocument = target.empty() || target.front() == '#';
    // A null pointer removes the fragment, so an empty reference gives the base without its own
    // one; the + 1 skips the "#", which libcurl adds itself.
    const CURLUcode result =
        sameDocument ? curl_url_set(handle.get(), CURLUPART_FRAGMENT, target.empty() ? nullptr : target.c_str() + 1, 0)
                     : curl_url_set(handle.get(), CURLUPART_URL, target.c_str(), CURLU_NON_SUPPORT_SCHEME);
    if (result != CURLUE_OK)
        return std::nullopt;
    // Parsing the result again holds it to the same rules as isValid.
    auto resolved = text(handle.get());
    if (!resolved || !parse(*resolved))
        return std::nullopt;
    return resolved;
}

std::string appendingPathComponent(std::string_view url, std::string_view component) {
    const Handle handle = parse(url);
    if (!handle)
        return std::string(url) + "/" + percentEncoded(component, false);
    std::string path = part(handle.get(), CURLUPART_PATH).value_or("/");
    if (path.empty() || path.back() != '/')
        path += '/';
    // The existing path was read undecoded, so its escapes survive and only the new component is
    // encoded: "/a%20b" and "c d" give "/a%20b/c%20d".
    path += percentEncoded(component, false);
    curl_url_set(handle.get(), CURLUPART_PATH, path.c_str(), 0);
    return text(handle.get()).value_or(std::string(url));
}

std::optional<std::filesystem::path> filePath(std::string_view url) {
    const Handle handle = parse(url);
    if (!handle || part(handle.get(), CURLUPART_SCHEME) != "file")
        return std::nullopt;
    return part(handle.get(), CURLUPART_PATH, CURLU_URLDECODE);
}

std::string fromPath(const std::filesystem::path& path, bool isDirectory) {
    std::string text = std::filesystem::absolute(path).lexically_normal().string();
    if (isDirectory && text.back() != '/')
        text += '/';
    return "file://" + percentEncoded(text, true);
}

}  // namespace klt::Url
