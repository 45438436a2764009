/*
 * Converts recipe steps between JSON and the Action variant. Decoding reads "op" first, finds the
 * variant alternative with that op and lets the matching read overload fill it from the same JSON
 * object; encoding writes "op" and then hands the active alternative to its write overload. The
 * two overload sets mirror each other, so a key changed in one has to change in the other or a
 * step no longer survives the round trip. A new step kind needs its own op and capability, a place
 * in the variant and one overload in each set.
 */
#include "RecipeEngine/Action.h"

#include "KLTFoundation/JSONCoding.h"
#include "KLTFoundation/SafeName.h"

#include <utility>

namespace klt {

// The base class is initialised before op_, so the message is built from op while it still holds
// its text; only then is it moved.
UnknownActionError::UnknownActionError(std::string op)
    : Error("Unbekannte Rezept-Aktion '" + op + "' – App-Update nötig"), op_(std::move(op)) {}

// Each alternative carries its own op constant, and the generic lambda picks that of the active
// one. A kind without an op does not compile.
std::string Action::opName() const {
    return std::visit([](const auto& step) { return std::string(step.op); }, kind);
}

std::string Action::capability() const {
    return std::visit([](const auto& step) { return std::string(step.capability); }, kind);
}

namespace {

// A field with a default: the member initialiser stays unless the key holds a value.
template <class T>
void defaulted(const JSONDecoding::Object& object, std::string_view key, T& field) {
    // The current value serves as the fallback. Moving it out is harmless, because the call's
    // result is assigned straight back to the field.
    field = object.value(key, std::move(field));
}

// A JSON value that must be present; a null is a JSON null, not a missing value.
JSONValue requiredValue(const JSONDecoding::Object& object, std::string_view key) {
    // Only an absent key ends in the error; a key that holds null is found and passes through as a
    // value.
    const JSONValue* json = object.find(key);
    if (!json) {
        DecodingError error(DecodingError::Kind::keyNotFound, "Schlüssel fehlt");
        error.prependKey(key);
        throw error;
    }
    return JSONDecoding::underKey(key, [&] { return JSONDecoding::as<JSONValue>(*json); });
}

void read(const JSONDecoding::Object& object, Action::Download& out) {
    object.required("id", out.id);
    // The id names the downloaded file.
    SafeName::requireDecodedComponent(out.id, "id", "Download-ID");
    object.required("url", out.url);
    // Without a checksum the step still decodes, while a missing id or url is an error.
    object.optional("sha256", out.sha256);
}

// Given only "exe", args keeps its member initialiser and timeoutSeconds goes through optional,
// which lets the key be absent.
void read(const JSONDecoding::Object& object, Action::Run& out) {
    object.required("exe", out.exe);
    defaulted(object, "args", out.args);
    object.optional("timeoutSeconds", out.timeoutSeconds);
}

void read(const JSONDecoding::Object& object, Action::WaitForFile& out) {
    object.required("path", out.path);
    defaulted(object, "timeoutSeconds", out.timeoutSeconds);
}

void read(const JSONDecoding::Object& object, Action::WaitForProcessExit& out) {
    object.required("name", out.name);
    defaulted(object, "timeoutSeconds", out.timeoutSeconds);
}

void read(const JSONDecoding::Object& object, Action::Registry& out) {
    object.required("entries", out.entries);
}

void read(const JSONDecoding::Object& object, Action::JSONSet& out) {
    object.required("file", out.file);
    object.required("pointer", out.pointer);
    // Goes through requiredValue so that a recipe can set a pointer to null on purpose; leaving
    // the key out remains an error.
    out.value = requiredValue(object, "value");
    // The key is "as", although the member is called asType; the write overload uses the same key.
    object.optional("as", out.asType);
    defaulted(object, "ifExists", out.ifExists);
    defaulted(object, "create", out.create);
}

void read(const JSONDecoding::Object& object, Action::JSONMerge& out) {
    object.required("file", out.file);
    // Null is accepted here as well, as a value of its own.
    out.value = requiredValue(object, "value");
    defaulted(object, "ifExists", out.ifExists);
}

void read(const JSONDecoding::Object& object, Action::YAMLSet& out) {
    object.required("file", out.file);
    object.required("path", out.path);
    object.required("value", out.value);
    defaulted(object, "create", out.create);
}

void read(const JSONDecoding::Object& object, Action::INISet& out) {
    object.required("file", out.file);
    object.required("section", out.section);
    object.required("key", out.key);
    object.required("value", out.value);
    defaulted(object, "create", out.create);
}

void read(const JSONDecoding::Object& object, Action::TextReplace& out) {
    object.required("file", out.file);
    object.required("regex", out.regex);
    object.required("replacement", out.replacement);
    defaulted(object, "ifExists", out.ifExists);
}

void read(const JSONDecoding::Object& object, Action::Copy& out) {
    object.required("from", out.from);
    object.required("to", out.to);
    defaulted(object, "overwrite", out.overwrite);
}

void read(const JSONDecoding::Object& object, Action::Symlink& out) {
    object.required("target", out.target);
    object.required("link", out.link);
}

void read(const JSONDecoding::Object& object, Action::ImportExisting& out) {
    object.required("candidates", out.candidates);
    object.required("to", out.to);
    // Here "optional" is a field of the step with a default, not a call that makes a key optional.
    defaulted(object, "optional", out.optional);
}

// This kind has no fields, but readKind calls read for every alternative, so the empty overload
// has to exist.
void read(const JSONDecoding::Object&, Action::StoreInstallGame&) {}

// The add calls chain on the same object, so the keys are handed over in the order written here.
void write(JSONEncoding::Object& out, const Action::Download& step) {
    out.add("id", step.id).add("url", step.url).add("sha256", step.sha256);
}

void write(JSONEncoding::Object& out, const Action::Run& step) {
    out.add("exe", step.exe).add("args", step.args).add("timeoutSeconds", step.timeoutSeconds);
}

void write(JSONEncoding::Object& out, const Action::WaitForFile& step) {
    out.add("path", step.path).add("timeoutSeconds", step.timeoutSeconds);
}

void write(JSONEncoding::Object& out, const Action::WaitForProcessExit& step) {
    out.add("name", step.name).add("timeoutSeconds", step.timeoutSeconds);
}

void write(JSONEncoding::Object& out, const Action::Registry& step) {
    out.add("entries", step.entries);
}

// The value is passed on as JSON, not as text, so numbers, lists and objects keep their type.
void write(JSONEncoding::Object& out, const Action::JSONSet& step) {
    out.add("file", step.file).add("pointer", step.pointer).add("value", step.value).add("as", step.asType);
    out.add("ifExists", step.ifExists).add("create", step.create);
}

void write(JSONEncoding::Object& out, const Action::JSONMerge& step) {
    out.add("file", step.file).add("value", step.value).add("ifExists", step.ifExists);
}

void write(JSONEncoding::Object& out, const Action::YAMLSet& step) {
    out.add("file", step.file).add("path", step.path).add("value", step.value).add("create", step.create);
}

void write(JSONEncoding::Object& out, const Action::INISet& step) {
    out.add("file", step.file).add("section", step.section).add("key", step.key).add("value", step.value);
    out.add("create", step.create);
}

void write(JSONEncoding::Object& out, const Action::TextReplace& step) {
    out.add("file", step.file).add("regex", step.regex).add("replacement", step.replacement);
    out.add("ifExists", step.ifExists);
}

void write(JSONEncoding::Object& out, const Action::Copy& step) {
    out.add("from", step.from).add("to", step.to).add("overwrite", step.overwrite);
}

void write(JSONEncoding::Object& out, const Action::Symlink& step) {
    out.add("target", step.target).add("link", step.link);
}

void write(JSONEncoding::Object& out, const Action::ImportExisting& step) {
    out.add("candidates", step.candidates).add("to", step.to).add("optional", step.optional);
}

// std::visit in encode needs an overload for every alternative, even one that adds nothing beyond
// "op".
void write(JSONEncoding::Object&, const Action::StoreInstallGame&) {}

// The kind whose op equals the text exactly, read from the object.
template <size_t index = 0>
Action::Kind readKind(std::string_view op, const JSONDecoding::Object& object) {
    // The index runs one past the last alternative when no op matched, which ends the recursion
    // with an error that names the op.
    if constexpr (index == std::variant_size_v<Action::Kind>) {
        throw UnknownActionError(std::string(op));
    } else {
        using Step = std::variant_alternative_t<index, Action::Kind>;
        // The comparison is case-sensitive. An op that belongs to the third alternative fails at
        // index 0 and 1 and is read at index 2; should two kinds share an op, the earlier one
        // would win.
        if (op != Step::op)
            return readKind<index + 1>(op, object);
        // The step starts out with its member initialisers, which the defaulted fields rely on for
        // absent keys.
        Step step;
        read(object, step);
        return step;
    }
}

}  // namespace

// The kind is assigned only after the whole step has been read, so an exception on the way leaves
// the previous kind in place.
void decode(const JSONValue& json, Action& out) {
    JSONDecoding::Object object(json);
    out.kind = readKind(object.required<std::string>("op"), object);
}

// Only key and type have to be present; an entry may come without a name or a value.
void decode(const JSONValue& json, Action::RegistryEntry& out) {
    JSONDecoding::Object object(json);
    object.required("key", out.key);
    object.optional("name", out.name);
    object.required("type", out.type);
    object.optional("value", out.value);
}

// The "op" comes from the active alternative itself, so it is the text by which decode finds the
// same kind again.
JSONValue encode(const Action& action) {
    JSONEncoding::Object out;
    out.add("op", action.opName());
    std::visit([&](const auto& step) { write(out, step); }, action.kind);
    return out.take();
}

JSONValue encode(const Action::RegistryEntry& entry) {
    return JSONEncoding::Object()
        .add("key", entry.key)
        .add("name", entry.name)
        .add("type", entry.type)
        .add("value", entry.value)
        .take();
}

}  // namespace klt
