/*
 * Checks the wording of file sizes from bytes up to terabytes.
 */
#include "Platform/ByteCountFormatter.h"

#include <gtest/gtest.h>

namespace klt {
namespace {

// Rounding can lift a value into the next unit: 999499 stays at 999 KB, but 999500 would round to
// 1000 KB and so becomes 1 MB. Megabytes show up to one decimal, gigabytes up to two.
TEST(ByteCountFormatterTest, SizesUseDecimalUnitsAndAGermanComma) {
    const std::vector<std::pair<std::uint64_t, std::string>> cases{
        {0, "0 Byte"},    {999, "999 Byte"},   {1000, "1 KB"},    {1499, "1 KB"},          {999499, "999 KB"},
        {999500, "1 MB"}, {1234567, "1,2 MB"}, {1000000, "1 MB"}, {4294967296, "4,29 GB"}, {1500000000000, "1,5 TB"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(ByteCountFormatter::fileString(bytes), text) << bytes;
}

}  // namespace
}  // namespace klt
