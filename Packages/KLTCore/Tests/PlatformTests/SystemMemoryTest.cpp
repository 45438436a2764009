/*
 * Compares the SystemMemory figures with what the kernel's sysinfo call reports at nearly the same
 * moment. Fixed totals must match exactly, while used swap may differ a little.
 */
#include "Platform/SystemMemory.h"

#include <gtest/gtest.h>
#include <sys/sysinfo.h>

namespace klt {
namespace {

TEST(SystemMemoryTest, FiguresAgreeWithTheKernel) {
    struct sysinfo kernel {};
    ASSERT_EQ(::sysinfo(&kernel), 0);
    // sysinfo counts memory in blocks of this many bytes, so its figures need multiplying before
    // they compare with byte counts.
    const std::uint64_t unit = kernel.mem_unit;
    SystemMemory::Figures figures = SystemMemory::figures();
    EXPECT_EQ(figures.physicalBytes, kernel.totalram * unit);
    EXPECT_EQ(figures.swapTotalBytes, kernel.totalswap * unit);
    // Swap can change between the two reads; a page-size step of drift is fine.
    const double swapUsed = static_cast<double>((kernel.totalswap - kernel.freeswap) * unit);
    // The accepted difference is 64 MiB in either direction.
    EXPECT_NEAR(static_cast<double>(figures.swapUsedBytes), swapUsed, 64.0 * 1024 * 1024);
    ASSERT_TRUE(figures.availablePercent.has_value());
    EXPECT_GT(*figures.availablePercent, 0);
    EXPECT_LE(*figures.availablePercent, 100);
    EXPECT_TRUE(SystemMemory::swapIns().has_value());
}

}  // namespace
}  // namespace klt
