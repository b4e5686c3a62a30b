// The main of every test program: the same environment whether a case runs
// under CTest or by hand.
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    ::setenv("KESTROVE_SOURCE_DIR", KESTROVE_SOURCE_DIR, 1);
    ::setenv("KESTROVE_BUILD_DIR", KESTROVE_BUILD_DIR, 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
