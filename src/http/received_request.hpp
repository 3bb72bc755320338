// A request that a connection has read whole: its line and headers as received, the print input
// its connection prepared, and the way back to that connection for its answer.
#pragma once

#include "http/print_input.hpp"
#include "http/request_queue.hpp"
#include "http/request_reading.hpp"

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace velquor {

// A head seen as a request, for framing an answer without taking the head: no body to read.
class HeadView final : public HttpRequest {
public:
    explicit HeadView(const RequestHead& head) : head_(head) {}

    std::string_view method() const override { return head_.method; }
    std::string_view target() const override { return head_.target; }
    unsigned version() const override { return head_.version; }
    std::span<const HttpHeader> headers() const override { return head_.headers; }
    PrintInput take_print_input() override { return {}; }

private:
    const RequestHead& head_;
};

class ReceivedRequest final : public PendingRequest {
public:
    // Hands an answer's bytes to the connection, from whichever thread answers.
    using Deliver = std::function<void(std::string bytes, bool keep_alive)>;

    explicit ReceivedRequest(RequestHead head);

    std::string_view method() const override { return head_.method; }
    std::string_view target() const override { return head_.target; }
    unsigned version() const override { return head_.version; }
    std::span<const HttpHeader> headers() const override { return head_.headers; }
    PrintInput take_print_input() override;
    void send_answer(std::string bytes, bool keep_alive) override;

    void set_print_input(PrintInput input) { input_ = std::move(input); }
    // Only a queued request points back at its connection, so that no cycle outlives a server.
    void answer_through(Deliver deliver) { deliver_ = std::move(deliver); }

private:
    RequestHead head_;
    PrintInput input_;
    Deliver deliver_;
};

} // namespace velquor
