// The executable's entry point.
#include "run.hpp"

namespace {

int process_main() {
    velquor::run();
}

} // namespace

int main() {
    return process_main();
}
