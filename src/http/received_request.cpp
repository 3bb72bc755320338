#include "http/received_request.hpp"

#include <utility>

namespace velquor {

ReceivedRequest::ReceivedRequest(RequestHead head) : head_(std::move(head)) {
    input_.body = std::unexpected(BodyError{"the body was not read"});
}

PrintInput ReceivedRequest::take_print_input() {
    PrintInput taken = std::move(input_);
    input_ = PrintInput{};
    input_.body = std::unexpected(BodyError{"the body was already read"});
    return taken;
}

void ReceivedRequest::send_answer(std::string bytes, bool keep_alive) {
    std::exchange(deliver_, nullptr)(std::move(bytes), keep_alive);
}

} // namespace velquor
