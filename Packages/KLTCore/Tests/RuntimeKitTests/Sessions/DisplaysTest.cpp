/*
 * Tests the description of connected displays in two ways: with fixed entries, handed to main()
 * through a provider function, and with a virtual X server whose single output has a known size.
 * The DISPLAY variable selects the server, so it is set only for the duration of the test.
 */
#include "RuntimeKit/Sessions/Displays.h"

#include "Support/TempFolder.h"
#include "Support/Xvfb.h"

#include <gtest/gtest.h>

namespace klt {
namespace {

using test::ScopedEnv;

// Pixel and point sizes differ by a factor of two here (3024 to 1512, 1964 to 982), so swapping
// them in target() would show.
const Displays::Info builtIn{1, true, 1512, 982, 3024, 1964, 120};
const Displays::Info second{2, false, 1920, 1080, 1920, 1080, 59.94};

TEST(DisplaysTest, TargetCarriesTheSizesAndNamesTheMainDisplay) {
    EXPECT_EQ(builtIn.target(), (DisplayTarget{3024, 1964, 1512, 982, "Display 1 (Hauptbildschirm)"}));
    EXPECT_EQ(second.target(), (DisplayTarget{1920, 1080, 1920, 1080, "Display 2"}));
}

TEST(DisplaysTest, MainIsTheFirstMarkedEntryOfTheProvider) {
    Displays::Info alsoMain = builtIn;
    alsoMain.id = 3;
    struct Case {
        std::vector<Displays::Info> list;
        std::optional<Displays::Info> main;
    };
    // Without a marked entry the result is empty; the first display is not taken as a substitute.
    const Case cases[] = {
        {{second, builtIn, alsoMain}, builtIn},
        {{second}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Displays::main([&] { return c.list; }), c.main) << c.list.size();

    // The refresh rate takes part in the comparison, so 59.94 and 60 make different entries.
    Displays::Info changed = second;
    changed.refreshRate = 60;
    EXPECT_NE(changed, second);
}

TEST(DisplaysTest, ListsTheOutputsOfTheXServer) {
    test::TempFolder folder;
    test::Xvfb xvfb("1366x768x24", folder / "xvfb.log");
    ScopedEnv display("DISPLAY", xvfb.display().c_str());

    std::vector<Displays::Info> displays = Displays::all();
    ASSERT_EQ(displays.size(), 1u);
    const Displays::Info& only = displays[0];
    EXPECT_EQ(only.target(),
              (DisplayTarget{1366, 768, 1366, 768, "Display " + std::to_string(only.id) + " (Hauptbildschirm)"}));
    // Xvfb's modes carry no timings: no rate rather than a division by zero.
    EXPECT_EQ(only.refreshRate, 0);
    EXPECT_EQ(Displays::main(), only);

    // Hides the server again while it is still running: without DISPLAY the list is empty and
    // nothing throws.
    ScopedEnv none("DISPLAY", nullptr);
    EXPECT_TRUE(Displays::all().empty());
    EXPECT_EQ(Displays::main(), std::nullopt);
}

}  // namespace
}  // namespace klt
