/*
 * Records finished setup steps as a map from a step's key to the time it was marked, kept in a
 * JSON file. markDone() changes memory alone, so a mark lasts only once save() has run.
 */
#include "RecipeEngine/Journal.h"

#include "KLTFoundation/Hashing.h"
#include "KLTFoundation/JSONCoding.h"
#include "Platform/AtomicFile.h"
#include "Platform/Files.h"

namespace klt {

void decode(const JSONValue& json, Journal& out) {
    JSONDecoding::Object(json).required("completed", out.completed);
}

JSONValue encode(const Journal& journal) {
    return JSONEncoding::Object().add("completed", journal.completed).take();
}

// An absent or undecodable file gives an empty journal, so no step counts as done.
Journal Journal::load(const std::filesystem::path& file) {
    std::optional<std::string> bytes = Files::readDocumentText(file);
    if (!bytes)
        return {};
    try {
        return JSONCoding::decode<Journal>(*bytes);
    } catch (const Error&) {
        return {};
    }
}

void Journal::save(const std::filesystem::path& file) const {
    AtomicFile::write(file, JSONCoding::encode(*this, {.prettyPrinted = true, .sortedKeys = true}));
}

std::string Journal::key(std::string_view recipeID, std::string_view phase, const Action& action) {
    // Sorted keys make equal steps encode alike. Changing any field changes the digest, so an
    // edited step gets a new key.
    std::string encoded = JSONCoding::encode(action, {.sortedKeys = true});
    std::string digest = Hashing::sha256(std::string_view(encoded)).substr(0, 16);
    return std::string(recipeID) + "/" + std::string(phase) + "/" + action.opName() + "/" + digest;
}

void Journal::markDone(const std::string& key) {
    completed.insert_or_assign(key, Date::now());
}

}  // namespace klt
