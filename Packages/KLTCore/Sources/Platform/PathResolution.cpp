/*
 * Resolves paths component by component, as the kernel does, but goes on past components that do
 * not exist. resolve keeps a finished result and a queue of pending components, and a link's
 * target goes back to the front of that queue. resolved and location differ in whether a link in
 * last place is followed. The remaining functions compare or tidy paths without looking at links.
 */
#include "Platform/PathResolution.h"

#include "Platform/Error.h"

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <deque>
#include <string>

namespace klt::PathResolution {

namespace {

namespace fs = std::filesystem;

// Linux gives up after 40 links as well.
constexpr int maxLinks = 40;

// A trailing slash yields an empty component, which is dropped: "/a/b/" gives "a" and "b".
std::deque<fs::path> componentsOf(const fs::path& path) {
    std::deque<fs::path> components;
    for (const fs::path& component : path.relative_path())
        if (!component.empty())
            components.push_back(component);
    return components;
}

std::string linkText(const fs::path& link) {
    std::string target(256, '\0');
    for (;;) {
        ssize_t length = ::readlink(link.c_str(), target.data(), target.size());
        if (length < 0)
            throw systemError("Symbolischer Link " + link.string() + " kann nicht gelesen werden", errno);
        // readlink cuts a long target without an error, so a completely filled buffer may be
        // incomplete. It is then doubled, from 256 to 512 and so on, and read again.
        if (static_cast<size_t>(length) < target.size()) {
            target.resize(static_cast<size_t>(length));
            return target;
        }
        target.resize(target.size() * 2);
    }
}

fs::path resolve(const fs::path& path, bool followLast) {
    const fs::path original = fs::absolute(path);
    std::deque<fs::path> pending = componentsOf(original);
    fs::path result = "/";
    int links = 0;
    while (!pending.empty()) {
        fs::path component = pending.front();
        pending.pop_front();
        if (component == ".")
            continue;
        if (component == "..") {
            // Links before the ".." are already resolved here, so it leads to the parent of the
            // link's target. The parent of "/" is "/" itself.
            result = result.parent_path();
            continue;
        }
        fs::path next = result / component;
        struct stat info {};
        bool follow = followLast || !pending.empty();
        // A failed lstat counts as no link, which is how missing components are kept as written.
        if (follow && ::lstat(next.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
            // Counts the links of the whole path, so a loop ends here with ELOOP.
            if (++links > maxLinks)
                throw systemError("Pfad " + original.string() + " kann nicht aufgelöst werden", ELOOP);
            fs::path target = linkText(next);
            std::deque<fs::path> inner = componentsOf(target);
            // With "/a/link/x" and a link to "../b", the queue becomes "..", "b", "x" while the
            // result is still "/a"; this leads to "/b/x".
            pending.insert(pending.begin(), inner.begin(), inner.end());
            if (target.is_absolute())
                result = "/";
            continue;
        }
        result = next;
    }
    return result;
}

}  // namespace

fs::path resolved(const fs::path& path) {
    return resolve(path, true);
}

fs::path location(const fs::path& path) {
    return resolve(path, false);
}

bool isWithin(const fs::path& path, const fs::path& root) {
    // Whole components are compared, so "/data/ab" does not lie within "/data/a".
    auto rootEnd = std::mismatch(root.begin(), root.end(), path.begin(), path.end()).first;
    // A trailing slash of the root leaves one empty component.
    return rootEnd == root.end() || (std::next(rootEnd) == root.end() && rootEnd->empty());
}

fs::path standardized(const fs::path& path) {
    std::string text = path.lexically_normal().string();
    // "/a/b/../c/" is normalized to "/a/c/" and loses its slash here; the size check keeps "/"
    // intact.
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

fs::path absoluteStandardized(const fs::path& path) {
    std::error_code ignored;
    // If the path cannot be made absolute, the result is an empty path, not an exception.
    return standardized(fs::absolute(path, ignored));
}

}  // namespace klt::PathResolution
