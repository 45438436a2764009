/*
 * Pins the texts on the cards of the detail page: the display line, the last session, the
 * technology rows, the live values and localized titles. The tests hand plain structs to
 * DetailCardRows and mostly compare whole lists, so the order of the rows counts as much as their
 * words. Two number styles meet here: disk sizes have a decimal comma under the German locale the
 * fixture sets, while memory sizes keep a point.
 */
#include "KaltrisApp/Screens/DetailCardRows.h"

#include <QLocale>

#include <clocale>

#include "QStringPrinting.h"

#include <gtest/gtest.h>

namespace klt {
namespace {

using namespace GamePhase;
using Rows = std::vector<DetailCardRows::Row>;

class DetailCardRowsTest : public testing::Test {
protected:
    // The default QLocale belongs to the whole process, so it is set for each test and put back to
    // C for the tests that follow.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    static Recipe recipe() {
        Recipe r;
        r.title = "Spiel";
        r.version = 3;
        r.engine = "wine@9.0";
        r.store.kind = "steam";
        r.store.appId = "1234";
        r.controller.mode = "none";
        r.graphicsProfiles = {{.id = "dx", .title = {{"de", "DirectX"}}, .components = {"dxvk@2.3", "vkd3d@1.1"}}};
        r.displayPresets = {{.id = "native", .resolution = "native"}, {.id = "scaled", .resolution = "1080p"}};
        return r;
    }
};

TEST_F(DetailCardRowsTest, DisplayLineUsesPixelsOnlyForANativePreset) {
    // Pixels are twice the points (1728 × 2 = 3456, 1117 × 2 = 2234), so the sentence shows which
    // of the two was used.
    Displays::Info display{.pointWidth = 1728, .pointHeight = 1117, .pixelWidth = 3456, .pixelHeight = 2234};
    Recipe r = recipe();
    EXPECT_EQ(DetailCardRows::displayLine(display, &r.displayPresets[0]),
              "Gespielt wird auf dem Hauptbildschirm mit 3456 × 2234 Pixeln.");
    EXPECT_EQ(DetailCardRows::displayLine(display, &r.displayPresets[1]),
              "Gespielt wird auf dem Hauptbildschirm mit 1728 × 1117 Pixeln.");
    EXPECT_EQ(DetailCardRows::displayLine(display, nullptr),
              "Gespielt wird auf dem Hauptbildschirm mit 1728 × 1117 Pixeln.");
    // Without a display there is no sentence at all, even for the native preset.
    EXPECT_EQ(DetailCardRows::displayLine(std::nullopt, &r.displayPresets[0]), std::nullopt);
}

TEST_F(DetailCardRowsTest, SessionRowsUseADecimalPointUnderAnyLocale) {
    // Puts the C library under German rules as well, where printf-style formatting would write
    // 12,5 instead of 12.5.
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    SessionSummary session{
        .start = Date{1'800'000'000}, .minutes = 42, .maxFootprintMB = 12800, .avgCPU = 37.4, .warnings = 2};
    Rows rows = DetailCardRows::sessionRows(session);
    // Put back before the assertions, because a failing ASSERT leaves the test at once and would
    // skip it.
    std::setlocale(LC_ALL, "C");
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].first, "Datum");
    EXPECT_FALSE(rows[0].second.isEmpty());
    Rows rest(rows.begin() + 1, rows.end());
    // Memory is divided by 1024: 12800 MB / 1024 = 12.5 GB. The CPU value is rounded, 37.4 to 37.
    Rows expected = {{"Dauer", "42 min"}, {"Max. Speicher", "12.5 GB"}, {"Ø CPU", "37 %"}, {"Auffälligkeiten", "2"}};
    EXPECT_EQ(rest, expected);
    EXPECT_TRUE(DetailCardRows::sessionRows(std::nullopt).empty());
}

TEST_F(DetailCardRowsTest, TechnologyRows) {
    Recipe r = recipe();
    DetailFacts f;
    f.phase = Ready{};
    f.storeName = "Steam";
    // Disk sizes count in powers of ten, so this reads 42,0 GB; the approximate flag below adds
    // the "ca. ".
    f.sizeBytes = 42'000'000'000;
    f.sizeApproximate = true;
    f.containerBytes = 3'500'000'000;
    Rows expected = {{"Store", "Steam (App 1234)"},
                     {"Engine", "wine@9.0"},
                     {"Grafik-Bausteine", "dxvk@2.3, vkd3d@1.1"},
                     {"Controller", "nicht unterstützt"},
                     {"Spielpaket", "v3"},
                     {"Speicherort", "Computer (intern)"},
                     {"Speicherplatz Spiel", "ca. 42,0 GB"},
                     {"Speicherplatz Container", "3,5 GB"}};
    EXPECT_EQ(DetailCardRows::technologyRows(r, f, &r.graphicsProfiles[0]), expected);

    // Battle.net, on the library, in needsSetup, no profile, no sizes, container 0.
    r.store.kind = "battlenet";
    r.store.appId = "Pro";
    r.controller.mode = "passthrough";
    f.phase = NeedsSetup{};
    f.storeName = "Battle.net";
    f.storageName = "SSD";
    f.sizeBytes.reset();
    f.containerBytes = 0;
    // Three of the eight rows drop out: the storage place in this phase, the game size because it
    // is unset, and the container size because 0 bytes gives no row.
    expected = {{"Store", "Battle.net (Pro)"},
                {"Engine", "wine@9.0"},
                {"Grafik-Bausteine", "–"},
                {"Controller", "passthrough"},
                {"Spielpaket", "v3"}};
    EXPECT_EQ(DetailCardRows::technologyRows(r, f, nullptr), expected);
    // Only the phase changes, so the storage row that now comes last is owed to Ready alone.
    f.phase = Ready{};
    EXPECT_EQ(DetailCardRows::technologyRows(r, f, nullptr).back(), DetailCardRows::Row("Speicherort", "SSD"));
    // Other stores never show where their files lie.
    r.store.kind = "ubisoft";
    // Five rows again although the phase is still Ready and a storage name is set: the store kind
    // alone takes the row away.
    EXPECT_EQ(DetailCardRows::technologyRows(r, f, nullptr).size(), 5u);
}

TEST_F(DetailCardRowsTest, LiveValuesTurnOrangeFromTheFirstWarning) {
    using Value = DetailCardRows::LiveValue;
    std::vector<Value> expected = {{"Spielzeit", "12 min", "clock", false},
                                   {"Speicher", "1.5 GB", "memorychip", false},
                                   {"CPU", "88 %", "cpu", false},
                                   {"Auffälligkeiten", "0", "waveform.path.ecg", false}};
    // 1536 MB / 1024 = 1.5 GB, and 87.6 rounds up to 88 %.
    EXPECT_EQ(DetailCardRows::liveValues(12, 1536, 87.6, 0), expected);
    EXPECT_TRUE(DetailCardRows::liveValues(12, 1536, 87.6, 1)[3].orange);
}

TEST_F(DetailCardRowsTest, LocalizedTitleFallsBackToTheId) {
    Recipe::LocalizedText title = {{"de", "Hoch"}};
    EXPECT_EQ(DetailCardRows::localizedTitle(title, "high", "de"), "Hoch");
    // The German title does not stand in for a missing language; the id does.
    EXPECT_EQ(DetailCardRows::localizedTitle(title, "high", "en"), "high");
}

}  // namespace
}  // namespace klt
