#pragma once

#include <filesystem>
#include <string>

namespace klt {

class DataRoot;

// One game's container: prefix, home, logs, caches and journal. Pure paths.
class GameLayout {
public:
    explicit GameLayout(std::filesystem::path root) : root_(std::move(root)) {}

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path prefix() const { return root_ / "prefix"; }
    std::filesystem::path driveC() const { return prefix() / "drive_c"; }
    std::filesystem::path home() const { return root_ / "home"; }
    std::filesystem::path logs() const { return root_ / "logs"; }
    std::filesystem::path cache() const { return root_ / "cache"; }
    std::filesystem::path shaderCache() const { return root_ / "shader-cache"; }
    std::filesystem::path tmp() const { return root_ / "tmp"; }
    std::filesystem::path downloads() const { return root_ / "downloads"; }
    std::filesystem::path journal() const { return root_ / "journal.json"; }
    std::filesystem::path state() const { return root_ / "state.json"; }

    // The data root that holds this container ("<root>/Games/<id>").
    DataRoot dataRoot() const;

    bool operator==(const GameLayout&) const = default;

private:
    std::filesystem::path root_;
};

// The folder that holds everything the system keeps. Pure paths.
class DataRoot {
public:
    explicit DataRoot(std::filesystem::path url) : url_(std::move(url)) {}

    // KLT_DATA_ROOT when set and not empty ("~" expanded, relative to the
    // working folder), else "Kaltris" in the application data folder.
    // Read afresh on every call.
    static DataRoot standard();

    const std::filesystem::path& url() const { return url_; }
    std::filesystem::path engines() const { return url_ / "Engines"; }
    std::filesystem::path components() const { return url_ / "Components"; }
    std::filesystem::path catalogCache() const { return url_ / "Catalog"; }
    std::filesystem::path downloads() const { return url_ / "Downloads"; }

    // The container of a game; the id must be one safe path component.
    GameLayout game(const std::string& id) const;

    bool operator==(const DataRoot&) const = default;

private:
    std::filesystem::path url_;
};

}  // namespace klt
