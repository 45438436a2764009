#pragma once

#include "KLTFoundation/Date.h"
#include "KLTFoundation/JSONValue.h"
#include "RecipeEngine/Action.h"

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace klt {

// Which setup actions of a game have finished, so that a setup started again
// skips them. Kept in the container's journal.json:
//
//   {
//     "completed" : {
//       "ember-coast\/setup\/run\/3f1c0a9b2d4e5f60" : "2026-03-01T18:04:05Z"
//     }
//   }
//
// An action's key holds a hash of its full encoded form, so a step whose
// content changes in a newer recipe counts as not done and runs again.
struct Journal {
    // Key → when the action finished. Only the presence of a key is consulted.
    std::map<std::string, Date> completed{};

    // The journal in the file; empty when the file is missing, unreadable or
    // malformed (a broken journal makes the whole setup run again). Never fails.
    static Journal load(const std::filesystem::path& file);
    // Writes the file atomically (pretty-printed, sorted keys), creating its folder.
    void save(const std::filesystem::path& file) const;

    // "<recipe id>/<phase>/<op>/<first 16 hex digits of the SHA-256 of the
    // action's compact, key-sorted encoded form>".
    static std::string key(std::string_view recipeID, std::string_view phase, const Action& action);

    bool isDone(const std::string& key) const { return completed.contains(key); }
    // Records the key with the current time, replacing an earlier time.
    void markDone(const std::string& key);
    void reset() { completed.clear(); }

    bool operator==(const Journal&) const = default;
};

void decode(const JSONValue& json, Journal& out);
JSONValue encode(const Journal& journal);

}  // namespace klt
