/*
 * Table test for is_newer_version: parts are compared left to right, the first unequal pair
 * decides, and a shorter list counts as padded with zeros.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "update/self_update.h"

namespace kestrove {
namespace {

TEST(VersionCompare, FirstDifferingPartDecidesAndMissingPartsAreZero)
{
    using V = std::vector<std::uint32_t>;
    struct Case {
        V remote;
        V local;
        bool newer;
    };
    // For example, {1,1} against {1,1,0} pads to equal, so it is not newer. {1,0,9} loses at its
    // second part before the 9 is seen, and 4294967295, the top of the uint32 range, still
    // compares as larger.
    const Case cases[] = {
        {{1, 1, 0}, {1, 1, 0}, false}, {{1, 1}, {1, 1, 0}, false},     {{1, 1, 0, 0}, {1, 1, 0}, false},
        {{1, 1, 1}, {1, 1, 0}, true},  {{1, 2}, {1, 1, 0}, true},      {{2}, {1, 1, 0}, true},
        {{1, 0, 9}, {1, 1, 0}, false}, {{1, 1, 0, 1}, {1, 1, 0}, true}, {{0}, {1, 1, 0}, false},
        {{1, 1, 0}, {1, 1}, false},    {{4294967295u}, {1, 1, 0}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_newer_version(c.remote, c.local), c.newer)
            << ::testing::PrintToString(c.remote) << " vs " << ::testing::PrintToString(c.local);
    }
}

}  // namespace
}  // namespace kestrove
