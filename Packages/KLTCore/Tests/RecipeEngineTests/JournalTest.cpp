/*
 * Checks the record of finished actions: how an action becomes a stable key, and how marked keys
 * and their times survive a save and a load. Key tests decode JSON into an Action first, so
 * defaults and ignored keys take part. File tests work in a temporary folder. Loading turns bad
 * input into an empty journal, while saving passes its errors on.
 */
#include "RecipeEngine/Journal.h"

#include "KLTFoundation/Hashing.h"
#include "KLTFoundation/JSONCoding.h"
#include "Support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace klt {
namespace {

using namespace std::chrono_literals;

using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

Action parse(std::string_view json) {
    return JSONCoding::decode<Action>(json);
}

// Holds the first two key parts fixed, so two results can differ only through the action.
std::string setupKey(std::string_view json) {
    return Journal::key("ember-coast", "setup", parse(json));
}

TEST(JournalTest, KeyHashesTheCompactSortedEncodedAction) {
    // The hash input is a stored format: journals written by earlier runs must keep matching.
    const std::string input = R"({"from":"${a}\/x","op":"copy","overwrite":true,"to":"b"})";
    // The hashed text is not the JSON as written: keys are sorted, the slash is escaped and the
    // default overwrite is filled in.
    EXPECT_EQ(setupKey(R"({"op":"copy","to":"b","from":"${a}/x"})"),
              "ember-coast/setup/copy/" + Hashing::sha256(std::string_view(input)).substr(0, 16));
}

TEST(JournalTest, KeysAreStableUnderTheFormOfTheRecipeText) {
    struct Case {
        const char* written;
        const char* rewritten;
    };
    // Each pair differs in writing only: a default spelled out (120 seconds), member order, an
    // ignored key, null for an absent name, or a number such as 1.50 for 1.5 and 1e2 for 100.
    const Case sameKey[] = {
        {R"({"op":"waitForFile","path":"p"})", R"({"op":"waitForFile","path":"p","timeoutSeconds":120})"},
        {R"({"op":"run","exe":"e"})", R"({"exe":"e","args":[],"op":"run","comment":"ignored"})"},
        {R"({"op":"json.set","file":"f","pointer":"/a","value":{"b":1.50,"a":[1.0,"x"]}})",
         R"({"op":"json.set","file":"f","pointer":"/a","value":{"a":[1,"x"],"b":1.5},"ifExists":false})"},
        {R"({"op":"json.merge","file":"f","value":{"z":{"y":1e2,"x":null}}})",
         R"({"op":"json.merge","file":"f","value":{"z":{"x":null,"y":100}}})"},
        {R"({"op":"registry","entries":[{"key":"K","type":"dword","value":1.0,"name":null}]})",
         R"({"op":"registry","entries":[{"type":"dword","key":"K","value":1}]})"},
    };
    for (const auto& [written, rewritten] : sameKey) {
        SCOPED_TRACE(written);
        EXPECT_EQ(setupKey(written), setupKey(rewritten));
    }

    // Here the meaning differs: overwrite false departs from the default true, number 1 is not
    // text "1", and a run with a timeout is not one without.
    const Case differentKey[] = {
        {R"({"op":"copy","from":"a","to":"b"})", R"({"op":"copy","from":"a","to":"c"})"},
        {R"({"op":"copy","from":"a","to":"b"})", R"({"op":"copy","from":"a","to":"b","overwrite":false})"},
        {R"({"op":"json.set","file":"f","pointer":"/a","value":1})",
         R"({"op":"json.set","file":"f","pointer":"/a","value":"1"})"},
        {R"({"op":"json.set","file":"f","pointer":"/a","value":1.5})",
         R"({"op":"json.set","file":"f","pointer":"/a","value":1.25})"},
        {R"({"op":"run","exe":"e"})", R"({"op":"run","exe":"e","timeoutSeconds":60})"},
    };
    for (const auto& [one, other] : differentKey) {
        SCOPED_TRACE(one);
        const std::string a = setupKey(one);
        const std::string b = setupKey(other);
        EXPECT_NE(a, b);
        // Cut at the last slash, both keys share a prefix such as ember-coast/setup/copy, so only
        // the 16 hash characters tell them apart.
        EXPECT_EQ(a.substr(0, a.rfind('/')), b.substr(0, b.rfind('/')));
        EXPECT_EQ(a.size() - a.rfind('/') - 1, 16u);
    }
}

TEST(JournalTest, SavesPrettyPrintedWithSortedKeysAndLoadsBack) {
    test::TempFolder folder;
    const auto file = folder / "Games" / "ember-coast" / "journal.json";  // folders do not exist yet
    Journal journal;
    // The entries are out of order, and 19:04:05+01:00 is the same instant as 18:04:05Z, so the
    // file must show sorted keys and UTC times.
    journal.completed = {{"g/setup/run/b", *Date::parseISO8601("2026-03-01T18:04:05Z")},
                         {"g/setup/copy/a", *Date::parseISO8601("2026-03-01T19:04:05+01:00")}};
    journal.save(file);
    EXPECT_EQ(test::readFile(file),
              "{\n"
              "  \"completed\" : {\n"
              "    \"g\\/setup\\/copy\\/a\" : \"2026-03-01T18:04:05Z\",\n"
              "    \"g\\/setup\\/run\\/b\" : \"2026-03-01T18:04:05Z\"\n"
              "  }\n"
              "}");
    EXPECT_EQ(Journal::load(file), journal);
    // Written through a temporary file that replaced the target: nothing else is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1);
}

TEST(JournalTest, UnreadableOrMalformedFilesLoadAsEmpty) {
    test::TempFolder folder;
    EXPECT_TRUE(Journal::load(folder / "missing.json").completed.empty());
    EXPECT_TRUE(Journal::load(folder.path()).completed.empty());
    // Valid JSON of the wrong shape counts as malformed too, as do times with fractional seconds
    // or a date alone.
    for (const char* text :
         {"", "not json", "[]", R"({})", R"({"completed":[]})", R"({"completed":{"k":1}})",
          R"({"completed":{"k":"2026-03-01T18:04:05.250Z"}})", R"({"completed":{"k":"2026-03-01"}})"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(Journal::load(test::writeFile(folder / "journal.json", text)).completed.empty());
    }
    // With a valid time the same shape loads, so the empty results above come from the content and
    // not from how the file is written.
    EXPECT_EQ(Journal::load(test::writeFile(folder / "journal.json", R"({"completed":{"k":"2026-03-01T18:04:05Z"}})"))
                  .completed.size(),
              1u);
}

TEST(JournalTest, MarkDoneIsDoneAndReset) {
    Journal journal;
    const std::string key = Journal::key("g", "setup", Action(Action::StoreInstallGame{}));
    EXPECT_FALSE(journal.isDone(key));
    // Starts from a very old time, so the check below fails unless markDone replaces an existing
    // entry.
    journal.completed[key] = Date::distantPast();
    journal.markDone(key);
    EXPECT_TRUE(journal.isDone(key));
    EXPECT_GT(journal.completed.at(key), Date::now() - 60s);
    journal.markDone("other");
    journal.reset();
    EXPECT_FALSE(journal.isDone(key));
    EXPECT_FALSE(journal.isDone("other"));
}

TEST(JournalTest, SaveFailuresArePassedOn) {
    test::TempFolder folder;
    // A plain file stands where save needs a folder, so creating the parent must fail.
    test::writeFile(folder / "file", "x");
    Journal journal;
    journal.markDone("k");
    EXPECT_THAT([&] { journal.save(folder / "file" / "journal.json"); },
                ThrowsMessage<Error>(HasSubstr("/file kann nicht angelegt werden")));
    EXPECT_TRUE(journal.isDone("k"));
}

}  // namespace
}  // namespace klt
