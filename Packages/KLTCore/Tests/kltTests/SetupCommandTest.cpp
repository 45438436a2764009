// klt setup against the stand-in engine: its lines, the external library and the store's say.
#include "RuntimeKit/Stores/GameLibraries.h"
#include "kltTests/GameCommandTest.h"

#include <gtest/gtest.h>

namespace klt {
namespace {

namespace fs = std::filesystem;

// A single setup step, which is why the expected output counts "[1/1]".
struct SetupCommandTest : test::GameCommandTest {
    SetupCommandTest() { recipe.setup = {Action{Action::StoreInstallGame{}}}; }
};

// Each case runs setup from scratch with its own store kind and libraries, then compares the exact
// output, the error and the status.
TEST_F(SetupCommandTest, LinesAndFailuresByStoreAndLibraries) {
    // This path does not exist, which makes the library count as detached. Its name still appears
    // in the output and the error.
    const ExternalLibrary detached{"ext-0badf00d", "Spiele-SSD", "/media/none/Kaltris", "0BADF00D-0000", "d"};
    const ExternalLibrary attached{"ext-2", "Zwei", (temp / "two/Kaltris").string(), std::nullopt, "e"};
    // The folder alone makes this library count as attached.
    fs::create_directories(attached.path);
    // The expected outputs are put together from these pieces. The further setup gets, the more of
    // them follow: head alone is a refusal, step means that the install began, and done comes only
    // on success.
    const std::string head = "Richte Ember ein unter " + layout.root().string() + "\n";
    const std::string step = "Lege Wine-Prefix an …\n  [1/1] store.installGame …\n";
    const std::string steamOpens = "      Öffne Steam-Installation für App 1234 – bitte in Steam bestätigen\n";
    const std::string done = "Fertig. Als Nächstes: klt store ember  (Anmeldung) bzw. klt launch ember\n";
    const struct {
        std::string kind;
        std::vector<ExternalLibrary> libraries;
        std::vector<std::string> arguments;
        std::string output;
        std::string errors;
    } cases[] = {
        {"steam", {attached}, {"setup", "ember"}, head + step + steamOpens + done, ""},
        {"steam", {}, {"setup", "ember", "--extern"}, head, "Fehler: Kein externer Speicherort (klt library add)\n"},
        // The first library is taken even though its drive is detached; the install then says so.
        {"steam",
         {detached, attached},
         {"setup", "--extern", "ember"},
         head + "Speicherort für die Spieldateien: Spiele-SSD\n" + step,
         "Fehler: „Spiele-SSD“ ist nicht angesteckt\n"},
        // Any kind but Battle.net is set up by the Steam adapter.
        {"epic",
         {detached},
         {"setup", "ember", "--extern"},
         head + "Speicherort für die Spieldateien: Spiele-SSD\n" + step,
         "Fehler: „Spiele-SSD“ ist nicht angesteckt\n"},
        {"battlenet",
         {attached},
         {"setup", "ember", "--extern"},
         head,
         "Fehler: Battle.net installiert nicht auf den externen Speicherort: ohne --extern einrichten und danach mit "
         "klt move ember verschieben\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind + " " + ::testing::PrintToString(c.arguments));
        // Without this the prefix of the case before would still be there, and no case could show
        // that setup makes one.
        fs::remove_all(layout.root());
        // Clears the record of engine calls, so the last check of the loop sees just the calls of
        // this case.
        fs::remove(temp / "calls");
        // Replaces the saved libraries; the case with an empty list thus has none to choose from.
        GameLibraries::save(c.libraries, data);
        // Has to come before klt runs, since the kind decides who installs the game and whether
        // --extern is accepted.
        recipe.store.kind = c.kind;
        const test::KltResult result = klt(c.arguments);
        EXPECT_EQ(result.output, c.output);
        EXPECT_EQ(result.errors, c.errors);
        // Any expected error goes with status 1, also when some steps were already printed.
        EXPECT_EQ(result.status, c.errors.empty() ? 0 : 1);
        // A refusal comes before the prefix is made.
        EXPECT_EQ(calls().empty(), c.output == head);
    }
}

}  // namespace
}  // namespace klt
