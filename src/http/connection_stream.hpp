// A connection's socket as its session writes on it: each answer tried at once and finished
// within the write bound, the drain before closing, and the close itself.
#pragma once

#include "http/http_session.hpp"

#include <utility>

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/basic_stream.hpp>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace velquor {

class ConnectionStream {
public:
    using Stream = boost::beast::basic_stream<boost::asio::ip::tcp, ConnectionExecutor>;

    ConnectionStream(ConnectionSocket socket, std::chrono::milliseconds write_bound,
                     std::chrono::milliseconds linger_bound)
        : stream_(std::move(socket)), write_bound_(write_bound), linger_bound_(linger_bound) {
        boost::system::error_code ignored;
        stream_.socket().non_blocking(true, ignored); // for the writes tried at once
    }

    // `closed` runs once, when the stream closes: on a close asked for, after a failed write or at
    // the end of the drain.
    void on_close(std::function<void()> closed) { on_close_ = std::move(closed); }

    Stream& stream() { return stream_; }
    ConnectionExecutor executor() { return stream_.get_executor(); }
    bool closed() const { return closed_; }
    // What the next write sends; its memory is kept from one answer to the next.
    std::string& out() { return out_; }

    // Writes out() whole, then runs next() on the executor, `owner` held meanwhile; a failed
    // write, or one that stalls past the write bound, closes the stream instead. Most answers
    // fit the socket's buffer at once: then no wait is set up.
    template <typename Next> void write(std::shared_ptr<void> owner, Next next) {
        boost::system::error_code ec;
        const std::size_t sent = stream_.socket().write_some(boost::asio::buffer(out_), ec);
        if (ec && ec != boost::asio::error::would_block) {
            return close();
        }
        if (!ec && sent == out_.size()) {
            return boost::asio::post(executor(), [this, owner = std::move(owner), next] {
                if (!closed_) {
                    next();
                }
            });
        }
        stream_.expires_after(write_bound_);
        boost::asio::async_write(
            stream_, boost::asio::buffer(out_) + sent,
            [this, owner = std::move(owner), next](boost::system::error_code error, std::size_t) {
                stream_.expires_never();
                error || closed_ ? close() : next();
            });
    }

    // Half-closes and drains what the peer still sends for a while, then closes: closing with
    // unread input would reset the connection, and the peer could lose the answer just written.
    void linger(std::shared_ptr<void> owner) {
        boost::system::error_code ignored;
        stream_.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
        stream_.expires_after(linger_bound_);
        out_.resize(DRAIN_BYTES); // the last answer is out: its buffer takes what is drained
        drain(std::move(owner));
    }

    void close() {
        if (std::exchange(closed_, true)) {
            return;
        }
        boost::system::error_code ignored;
        stream_.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
        stream_.close();
        on_close_();
    }

private:
    void drain(std::shared_ptr<void> owner) {
        stream_.async_read_some(boost::asio::buffer(out_),
                                [this, owner](boost::system::error_code ec, std::size_t) mutable {
                                    ec ? close() : drain(std::move(owner));
                                });
    }

    Stream stream_;
    std::chrono::milliseconds write_bound_;
    std::chrono::milliseconds linger_bound_;
    std::function<void()> on_close_;
    static constexpr std::size_t DRAIN_BYTES = 4096;

    std::string out_;
    bool closed_ = false;
};

} // namespace velquor
