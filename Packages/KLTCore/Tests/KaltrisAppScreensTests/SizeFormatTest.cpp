/*
 * Pins down how byte counts turn into text, with one table checked under a German and an American
 * locale, and how a free-space suffix is built from an optional count.
 */
#include "KaltrisApp/Screens/SizeFormat.h"

#include <gtest/gtest.h>

namespace klt {
namespace {

struct SizeCase {
    std::int64_t bytes;
    const char* german;
    const char* english;
};

TEST(SizeFormatTest, DecimalUnitsWithTheLocalesSeparatorsAndHalvesToEven) {
    const SizeCase cases[] = {
        {1'000'000'000, "1,0 GB", "1.0 GB"},
        {1'500'000'000, "1,5 GB", "1.5 GB"},
        {1'250'000'000, "1,2 GB", "1.2 GB"},  // a half rounds to the even digit
        {1'350'000'000, "1,4 GB", "1.4 GB"},
        {1'150'000'000, "1,2 GB", "1.2 GB"},  // not 1,1 as the binary double would give
        {1'250'000'001, "1,3 GB", "1.3 GB"},
        {1'999'999'999, "2,0 GB", "2.0 GB"},
        {1'234'560'000'000, "1.234,6 GB", "1,234.6 GB"},
        {999'999'999, "1.000 MB", "1,000 MB"},  // still the megabyte branch
        {2'500'000, "2 MB", "2 MB"},
        {3'500'000, "4 MB", "4 MB"},
        {499'999, "0 MB", "0 MB"},
        {0, "0 MB", "0 MB"},
        {-5'000'000, "-5 MB", "-5 MB"},
        {-2'000'000'000, "-2.000 MB", "-2,000 MB"},  // negative counts stay in megabytes
    };
    const QLocale german(QLocale::German, QLocale::Germany);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    for (const SizeCase& c : cases) {
        EXPECT_EQ(formatSize(c.bytes, german).toStdString(), c.german) << c.bytes;
        EXPECT_EQ(formatSize(c.bytes, english).toStdString(), c.english) << c.bytes;
    }
}

TEST(SizeFormatTest, FreeTextIsEmptyWithoutACount) {
    const QLocale german(QLocale::German, QLocale::Germany);
    // A missing count gives no text at all, whereas zero is a known count and is printed.
    EXPECT_EQ(freeText(std::nullopt, german), QString());
    EXPECT_EQ(freeText(12'345'000'000, german), QString(" (12,3 GB frei)"));
    EXPECT_EQ(freeText(0, german), QString(" (0 MB frei)"));
}

}  // namespace
}  // namespace klt
