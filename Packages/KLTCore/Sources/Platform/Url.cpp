#include "Platform/Url.h"

#include <curl/curl.h>

#include <memory>

namespace klt::Url {

namespace {

struct HandleFree {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
using Handle = std::unique_ptr<CURLU, HandleFree>;

Handle parse(std::string_view url) {
    Handle handle(curl_url());
    if (!handle)
        return nullptr;
    const std::string text(url);
    if (curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return nullptr;
    return handle;
}

std::optional<std::string> part(CURLU* handle, CURLUPart which, unsigned flags = 0) {
    char* text = nullptr;
    if (curl_url_get(handle, which, &text, flags) != CURLUE_OK)
        return std::nullopt;
    std::string result(text);
    curl_free(text);
    return result;
}

bool isUnreserved(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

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

bool isFile(std::string_view url) {
    return scheme(url) == "file";
}

std::string lastPathComponent(std::string_view url) {
    const Handle handle = parse(url);
    if (!handle)
        return "";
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
    const std::string text(reference);
    if (curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        return std::nullopt;
    }
    return part(handle.get(), CURLUPART_URL);
}

std::string appendingPathComponent(std::string_view url, std::string_view component) {
    const Handle handle = parse(url);
    if (!handle)
        return std::string(url) + "/" + percentEncoded(component, false);
    std::string path = part(handle.get(), CURLUPART_PATH).value_or("/");
    if (path.empty() || path.back() != '/')
        path += '/';
    path += percentEncoded(component, false);
    curl_url_set(handle.get(), CURLUPART_PATH, path.c_str(), 0);
    return part(handle.get(), CURLUPART_URL).value_or(std::string(url));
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
