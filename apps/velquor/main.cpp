// The executable's entry point.
#include "shell/run.hpp"

namespace {

int process_main() {
    velquor::run();
}

} // namespace

int main() {
    return process_main();
}
