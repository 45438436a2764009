/*
 * Writes licence files in several formats to a temporary folder and compares what
 * LicenseText::read makes of them with the expected plain text, or with nullopt where no text can
 * be given.
 */
#include "KaltrisApp/Model/LicenseText.h"

#include "Support/TempFolder.h"

#include <gtest/gtest.h>

namespace klt {
namespace {

TEST(LicenseTextTest, FormattedFilesGiveTheirPlainText) {
    struct Case {
        std::string name;
        std::string bytes;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"a.rtf",
         "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 Helvetica;}}{\\colortbl;\\red0\\green0\\blue0;}"
         "{\\*\\generator Writer;}\\f0\\fs24 Lizenz f\\'fcr dxvk\\par\n"
         "Preis: 5\\u8364? \\{frei\\}\\par}",
         "Lizenz für dxvk\nPreis: 5€ {frei}\n"},
        {"b.html",
         "<!DOCTYPE html><html><head><style>p{color:red}</style><title>x</title></head>"
         "<body><h1>MIT&nbsp;License</h1><p>Copyright &copy; &amp; \n   more &#8364; &#x41;</p></body></html>",
         "MIT\u00a0License\nCopyright &copy; & more € A"},
        {"c.txt", "Plain licence\n", "Plain licence\n"},
        {"d.rtf", "{\\rtf1}", "{\\rtf1}"},  // no text in the document: the file's own bytes
        // Parameters too long for a number.
        {"h.rtf", "{\\rtf1 Lizenz \\u99999999999999999999 frei\\fs-99999999999999999999\\par}", "Lizenz frei\n"},
        // Characters beyond the first plane as UTF-16 halves; a lone half is no character.
        {"i.rtf", "{\\rtf1 Spa\\u223?\\u-10179?\\u-8704? \\u-10179?x\\u-8704?\\par}", "Spaß😀 \uFFFDx\uFFFD\n"},
        {"j.html", "<html><p>&#x1F600; &#xD83D;&#xDE00; &#0;</p></html>", "😀 \uFFFD\uFFFD \uFFFD"},
        {"e.txt", "", std::nullopt},
        {"f.txt", "  \n", std::nullopt},
        {"g.txt", "caf\xe9", std::nullopt},  // no UTF-8
        {"k.html", "<html><p>caf\xe9</p></html>", std::nullopt},
    };
    test::TempFolder folder;
    for (const Case& c : cases)
        EXPECT_EQ(LicenseText::read(test::writeFile(folder / c.name, c.bytes)), c.expected) << c.name;
    EXPECT_EQ(LicenseText::read(folder / "missing.txt"), std::nullopt);
    // A folder in place of a file gives nullopt as well, just like a missing path.
    EXPECT_EQ(LicenseText::read(folder.path()), std::nullopt);
}

}  // namespace
}  // namespace klt
