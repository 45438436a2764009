#pragma once

#include "Platform/Error.h"
#include "RecipeEngine/Action.h"
#include "RecipeEngine/Variables.h"

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

namespace klt {

// Carries out the file kinds of recipe actions ("json.set", "json.merge",
// "yaml.set", "ini.set", "text.replace", "copy", "symlink", "importExisting")
// with every path and value resolved against one set of variables.
//
// What an action writes, copies to, links or removes must lie inside one of
// the writable roots (the game's container, its external library folder),
// compared with symbolic links resolved; anything else is refused before the
// file system is touched. Sources may be read from anywhere. A changed file is
// written whole and atomically, so a failure leaves the old one as it was.
class FileActions {
public:
    // The action changed something (or rewrote a settings file).
    struct Applied {
        bool operator==(const Applied&) const = default;
    };
    // Nothing to do; the German reason goes to the log after "übersprungen: ".
    struct Skipped {
        std::string reason;
        bool operator==(const Skipped&) const = default;
    };
    using Outcome = std::variant<Applied, Skipped>;

    // A failing file action; what() is the German message.
    class ActionError : public Error {
    public:
        using Error::Error;
    };

    FileActions(Variables variables, std::vector<std::filesystem::path> writableRoots);

    const Variables& variables() const { return variables_; }

    // True for the eight file kinds, false for the others.
    static bool handles(const Action& action);

    // Carries the action out. Throws ActionError, Variables::UnresolvedError,
    // the JSON and YAML errors, a bad pattern's error and file errors.
    Outcome apply(const Action& action) const;

    // A pattern with "*" or "?" gives the existing paths that match it, in
    // byte order, possibly none (no tilde or brace expansion; brackets work).
    // Any other text gives itself, whether it exists or not.
    static std::vector<std::string> expandGlob(const std::string& pattern);

    // A copy-on-write clone of a file or folder tree where the file system
    // can, else a copy keeping modes, times and links (Platform/FileCopy).
    // `to` must not exist; its folder must.
    static void cloneTree(const std::filesystem::path& from, const std::filesystem::path& to);

private:
    Outcome jsonSet(const Action::JSONSet& action) const;
    Outcome jsonMerge(const Action::JSONMerge& action) const;
    Outcome yamlSet(const Action::YAMLSet& action) const;
    Outcome iniSet(const Action::INISet& action) const;
    Outcome textReplace(const Action::TextReplace& action) const;
    Outcome copy(const Action::Copy& action) const;
    Outcome symlink(const Action::Symlink& action) const;
    Outcome importExisting(const Action::ImportExisting& action) const;

    // The resolved path, refused unless it lies inside a writable root.
    std::filesystem::path writablePath(const std::string& text) const;

    Variables variables_;
    std::vector<std::filesystem::path> writableRoots_;
};

}  // namespace klt
