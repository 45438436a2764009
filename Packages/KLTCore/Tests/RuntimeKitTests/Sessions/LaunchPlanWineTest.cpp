/*
 * Runs a hand-built plan's registry file through a real Wine prefix and checks what Wine stores on
 * disk. A plan's entries are rendered to a file, imported by regedit, and read back as raw lines
 * from the prefix's user.reg and system.reg. Two imports go into the same prefix, so the second
 * can undo part of the first. The prefix has to be stopped before the files are read, because
 * Wine's server holds the registry in memory and writes it out when it ends.
 */
#include "RuntimeKit/Sessions/LaunchPlan.h"

#include "KLTFoundation/ProcessRunner.h"
#include "Support/TempFolder.h"
#include "Support/WineHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>

namespace klt {
namespace {

namespace fs = std::filesystem;
using Entry = Action::RegistryEntry;

const std::string layers = R"(HKEY_CURRENT_USER\Software\Microsoft\Windows NT\CurrentVersion\AppCompatFlags\Layers)";

// Imports the plan's registry file into the prefix with Wine's regedit, as the session does.
void import(const test::WineHarness& wine, const fs::path& prefix, const LaunchPlan& plan) {
    fs::path file = test::writeFile(prefix.parent_path() / "tmp/klt-settings.reg", plan.registryFile());
    // Wine maps drive Z: to the root of the host's file system, so an absolute path needs only the
    // prefix and turned slashes: /tmp/a.reg becomes Z:\tmp\a.reg.
    std::string windowsPath = "Z:" + file.string();
    std::replace(windowsPath.begin(), windowsPath.end(), '/', '\\');
    auto environment = wine.environment(prefix);
    // The locale decides Wine's ANSI code page; a German one gives Windows-1252, the encoding in
    // which the file is written.
    environment["LANG"] = "de_DE.UTF-8";
    auto result = ProcessRunner().run(wine.wine(), {"regedit", "/S", windowsPath}, environment,
                                      {.timeout = std::chrono::seconds(120)});
    EXPECT_EQ(result.status, 0) << result.output;
}

std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The value lines of one key's block in a registry file of the prefix, after
// Wine has written it; key names compare without regard to case, as in Windows.
std::vector<std::string> block(const fs::path& file, const std::string& key) {
    std::string text = test::readFile(file);
    // The line break before the bracket anchors the match at a line start, and the "] " after the
    // key keeps a subkey from matching. The offset found in the lowercased copy is valid in the
    // original, since the conversion replaces byte by byte.
    size_t start = lowercased(text).find(lowercased("\n[" + key + "] "));
    if (start == std::string::npos)
        return {};
    std::vector<std::string> lines;
    size_t line = text.find('\n', start + 1) + 1;
    // A block ends at an empty line or the next key's bracket. Lines starting with "#" are Wine's
    // own notes, such as the key's time, and are dropped because they change from run to run.
    while (line < text.size() && text[line] != '\n' && text[line] != '[') {
        size_t end = text.find('\n', line);
        std::string content = text.substr(line, end - line);
        if (content.rfind("#", 0) != 0)
            lines.push_back(content);
        line = end + 1;
    }
    return lines;
}

// Wine's regedit reads the Windows-1252 file as written: umlauts, the euro
// sign, quotes and backslashes arrive unchanged, and a delete entry removes
// the mark an earlier import left.
TEST(LaunchPlanWineTest, RegeditImportsTheRegistryFile) {
    auto& wine = test::WineHarness::shared();
    test::TempFolder folder;
    fs::path prefix = wine.copyPrefix(folder / "Games/regedit");
    test::PrefixStop stop(wine, prefix);

    LaunchPlan plan;
    plan.registry = {
        {R"(HKEY_CURRENT_USER\Software\Klt Test)", R"(Pfad\Ordner)", "sz",
         JSONValue::string(R"(C:\Spiele\"Größe" – 5 €)")},
        {R"(HKEY_CURRENT_USER\Software\Klt Test)", std::nullopt, "sz", JSONValue::string("Standard")},
        {R"(HKEY_CURRENT_USER\Control Panel\Desktop)", "LogPixels", "dword", JSONValue::integer(192)},
        {layers, "game.exe", "sz", JSONValue::string("~ HIGHDPIAWARE")},
        {R"(HKEY_CURRENT_USER\Software\Klt Test)", "Bytes", "hex", JSONValue::string("46,00,01")},
        {R"(HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services\WineBus)", "Enable SDL", "dword",
         JSONValue::integer(1)},
    };
    import(wine, prefix, plan);
    // The second plan deletes the mark for game.exe and adds one for other.exe, so the key still
    // exists and shows that only the named value went.
    plan.registry = {{layers, "game.exe", "delete", std::nullopt}, {layers, "other.exe", "sz", JSONValue::string("x")}};
    import(wine, prefix, plan);
    wine.stopPrefix(prefix);

    // Wine doubles backslashes and writes characters outside ASCII as \x escapes. The ß takes four
    // digits, \x00df, because the "e" after it would otherwise be read as a further hex digit.
    EXPECT_EQ(block(prefix / "user.reg", R"(Software\\Klt Test)"),
              (std::vector<std::string>{R"(@="Standard")", R"("Bytes"=hex:46,00,01)",
                                        R"("Pfad\\Ordner"="C:\\Spiele\\\"Gr\xf6\x00dfe\" \x2013 5 \x20ac")"}));
    std::vector<std::string> desktop = block(prefix / "user.reg", R"(Control Panel\\Desktop)");
    // 192 is 0xc0. The block is searched rather than compared whole, so other values under this
    // key do not matter.
    EXPECT_NE(std::find(desktop.begin(), desktop.end(), R"("LogPixels"=dword:000000c0)"), desktop.end());
    EXPECT_EQ(block(prefix / "user.reg", R"(Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Layers)"),
              std::vector<std::string>{R"("other.exe"="x")"});
    std::vector<std::string> bus = block(prefix / "system.reg", R"(System\\CurrentControlSet\\Services\\WineBus)");
    EXPECT_NE(std::find(bus.begin(), bus.end(), R"("Enable SDL"=dword:00000001)"), bus.end());
}

}  // namespace
}  // namespace klt
