// The queue between the connections and the one request thread: requests in the order they are
// ready, and the stop that ends the loop behind the requests already waiting. Once the loop has
// ended, the queue is closed: what came behind the stop, and anything later, is refused.
#pragma once

#include "http/http_request.hpp"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

namespace velquor {

// A request that a connection has read whole and that waits for its answer.
class PendingRequest : public HttpRequest {
public:
    // Hands the framed answer to the connection, which writes it, then reads on or closes.
    virtual void send_answer(std::string bytes, bool keep_alive) = 0;
};

class RequestQueue {
public:
    // False once the queue is closed: the request was not taken.
    bool push_request(std::shared_ptr<PendingRequest> request);
    // Stop and a failed listener both end the loop; the requests before them are still served.
    void push_end();
    // The next message, waiting as long as it takes; null for the end of the loop.
    std::shared_ptr<PendingRequest> pop();
    // Refuses all further requests and gives back those still waiting, for their answer.
    std::deque<std::shared_ptr<PendingRequest>> close();
    std::size_t size() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::shared_ptr<PendingRequest>> messages_;
    bool closed_ = false;
};

} // namespace velquor
