// A process for the atomic-replace tests. It prints its process id on a line, then:
//   save <path>   replaces the file's content over and over until it is ended
//   wait          waits until it is ended
//   exit          ends at once
#include "platform/atomic_file.hpp"

#include <process.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>

int main(int argc, char** argv) {
    std::printf("%d\n", _getpid());
    std::fflush(stdout);
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode == "save" && argc > 2) {
        for (unsigned round = 0;; ++round) {
            (void)velquor::platform::replace_file(argv[2],
                                                  "{\"port\":" + std::to_string(round) + "}");
        }
    }
    if (mode == "wait") {
        std::this_thread::sleep_for(std::chrono::hours(1));
    }
    return 0;
}
