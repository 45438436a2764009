#pragma once

// One recipe step. In recipe.json an action is a JSON object whose "op"
// member names its kind:
//
//   {"op": "ini.set", "file": "${drive_c}/game/settings.ini",
//    "section": "Video", "key": "VSync", "value": "0"}
//
// Decoding fills in the defaults of the kind (the member initialisers
// below); encoding writes every field, defaults included, so that a short
// and a spelled-out form of the same step encode alike (the setup journal
// hashes the encoded form).

#include "KLTFoundation/JSONValue.h"
#include "Platform/Error.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace klt {

// A recipe names an op this build does not know. what():
// "Unbekannte Rezept-Aktion '<op>' – App-Update nötig".
class UnknownActionError : public Error {
public:
    explicit UnknownActionError(std::string op);
    const std::string& op() const { return op_; }

private:
    std::string op_;
};

// The records of the action kinds, named as Action::Download etc. They sit in
// a base so that they are complete (defaults included) before Action's
// variant is built from them.
struct ActionKinds {
    // One Windows registry value. type is "sz", "dword", "hex" or "delete";
    // an absent name is the key's default value.
    struct RegistryEntry {
        std::string key{};
        std::optional<std::string> name{};
        std::string type{};
        std::optional<JSONValue> value{};

        bool operator==(const RegistryEntry&) const = default;
    };

    // id names the downloaded file and is one safe path component.
    struct Download {
        static constexpr std::string_view op = "download", capability = "action.download";
        std::string id{};
        std::string url{};
        std::optional<std::string> sha256{};
        bool operator==(const Download&) const = default;
    };
    // A Windows program under Wine.
    struct Run {
        static constexpr std::string_view op = "run", capability = "action.run";
        std::string exe{};
        std::vector<std::string> args{};
        std::optional<int64_t> timeoutSeconds{};
        bool operator==(const Run&) const = default;
    };
    struct WaitForFile {
        static constexpr std::string_view op = "waitForFile", capability = "action.waitForFile";
        std::string path{};
        int64_t timeoutSeconds = 120;
        bool operator==(const WaitForFile&) const = default;
    };
    struct WaitForProcessExit {
        static constexpr std::string_view op = "waitForProcessExit", capability = "action.waitForProcessExit";
        std::string name{};
        int64_t timeoutSeconds = 600;
        bool operator==(const WaitForProcessExit&) const = default;
    };
    struct Registry {
        static constexpr std::string_view op = "registry", capability = "action.registry";
        std::vector<RegistryEntry> entries{};
        bool operator==(const Registry&) const = default;
    };
    // value is any JSON value; asType (JSON key "as") types a string value.
    struct JSONSet {
        static constexpr std::string_view op = "json.set", capability = "action.json";
        std::string file{};
        std::string pointer{};
        JSONValue value{};
        std::optional<std::string> asType{};
        bool ifExists = false;
        bool create = false;
        bool operator==(const JSONSet&) const = default;
    };
    struct JSONMerge {
        static constexpr std::string_view op = "json.merge", capability = "action.json";
        std::string file{};
        JSONValue value{};
        bool ifExists = false;
        bool operator==(const JSONMerge&) const = default;
    };
    // value must be a JSON string.
    struct YAMLSet {
        static constexpr std::string_view op = "yaml.set", capability = "action.yaml";
        std::string file{};
        std::string path{};
        std::string value{};
        bool create = true;
        bool operator==(const YAMLSet&) const = default;
    };
    // value must be a JSON string.
    struct INISet {
        static constexpr std::string_view op = "ini.set", capability = "action.ini";
        std::string file{};
        std::string section{};
        std::string key{};
        std::string value{};
        bool create = true;
        bool operator==(const INISet&) const = default;
    };
    struct TextReplace {
        static constexpr std::string_view op = "text.replace", capability = "action.text";
        std::string file{};
        std::string regex{};
        std::string replacement{};
        bool ifExists = true;
        bool operator==(const TextReplace&) const = default;
    };
    struct Copy {
        static constexpr std::string_view op = "copy", capability = "action.copy";
        std::string from{};
        std::string to{};
        bool overwrite = true;
        bool operator==(const Copy&) const = default;
    };
    struct Symlink {
        static constexpr std::string_view op = "symlink", capability = "action.symlink";
        std::string target{};
        std::string link{};
        bool operator==(const Symlink&) const = default;
    };
    struct ImportExisting {
        static constexpr std::string_view op = "importExisting", capability = "action.importExisting";
        std::vector<std::string> candidates{};
        std::string to{};
        bool optional = true;
        bool operator==(const ImportExisting&) const = default;
    };
    struct StoreInstallGame {
        static constexpr std::string_view op = "store.installGame", capability = "action.store";
        bool operator==(const StoreInstallGame&) const = default;
    };

    bool operator==(const ActionKinds&) const = default;
};

struct Action : ActionKinds {
    using Kind = std::variant<Download, Run, WaitForFile, WaitForProcessExit, Registry, JSONSet, JSONMerge, YAMLSet,
                              INISet, TextReplace, Copy, Symlink, ImportExisting, StoreInstallGame>;

    Kind kind;

    Action() = default;
    // Implicit, so that a kind's record is an action: Action a = Action::Copy{.from = f, .to = t};
    template <class Step>
    Action(Step&& step) requires(std::is_constructible_v<Kind, Step&&> &&
                                 !std::is_same_v<std::remove_cvref_t<Step>, Action>)
        : kind(std::forward<Step>(step)) {}

    // The "op" text: "download", "json.set", "store.installGame", …
    std::string opName() const;
    // The capability name the kind relies on: "action.json" for both JSON kinds, …
    std::string capability() const;

    // Same kind and every field equal (JSON values by JSONValue equality).
    bool operator==(const Action&) const = default;
};

// The JSON form of recipe.json. Decoding throws UnknownActionError for an
// unknown "op" (compared exactly) and the decoder's DecodingError otherwise;
// JSON values come out members sorted by key and numbers re-texted.
void decode(const JSONValue& json, Action& out);
void decode(const JSONValue& json, Action::RegistryEntry& out);
// "op" first, then the fields in order; only download's sha256, run's
// timeoutSeconds and json.set's "as" are left out when absent.
JSONValue encode(const Action& action);
JSONValue encode(const Action::RegistryEntry& entry);

}  // namespace klt
