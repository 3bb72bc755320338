// The main of test programs that use the web-view harness. The web engine cannot be shut down
// and started again in one process, and tearing it down at exit races its own threads, so the
// process ends the way the program does: straight after the work, with the tests' result.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::fflush(nullptr);
    std::_Exit(result);
}
