/*
 * A Unix-socket proxy between a client and a CUPS server socket that relays each connection both
 * ways and lets a test pause the client's bytes at a chosen point of an IPP request: Create-Job,
 * Release-Job, a given byte of a Send-Document body, or that body's end. An acceptor thread
 * connects each client to the upstream socket and starts one relay thread per direction. The
 * client-to-server relay feeds each read through a RequestReader, which follows the HTTP framing
 * and reports stall points with their offsets. At the armed point, bytes before it are forwarded,
 * the armed action runs on the relay thread, and only then does the rest follow. arm() goes before
 * the request to be stalled; wait_fired() and times_reached() report on it.
 */
#include "support/cups_stall_proxy.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace velquor::testing {
namespace {

// Operation codes, compared with bytes 2 and 3 of each request body.
constexpr int CREATE_JOB = 0x0005;
constexpr int SEND_DOCUMENT = 0x0006;
constexpr int RELEASE_JOB = 0x000D;

// Throws when the path does not fit in sun_path with its terminating zero.
sockaddr_un address_of(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        throw std::runtime_error("stall proxy: socket path too long: " + path);
    }
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    return address;
}

// Retries partial sends until every byte is out and reports false on an error or a zero send;
// MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE.
bool write_all(int fd, const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t sent = send(fd, bytes, size, MSG_NOSIGNAL);
        if (sent <= 0) {
            return false;
        }
        bytes += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

// ASCII-only lowering, for matching header names without regard to case.
std::string lower(std::string text) {
    std::ranges::transform(text, text.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return text;
}

// Follows the HTTP requests of one connection, client to server, far enough to tell the IPP
// operation of each and where in the bytes each stall point lies.
class RequestReader {
public:
    struct Event {
        std::size_t offset; // where in the bytes just fed the point is reached
        StallPoint point;
        std::size_t document_bytes = 0; // mid_document: body bytes of the request before `offset`
        std::size_t length = 0;         // mid_document: body bytes from `offset` on in this feed
    };

    // State carries across calls, so a request may be split between reads at any byte; each
    // handler advances `at` and may switch state_, and the offsets in the returned events are
    // relative to this buffer.
    std::vector<Event> feed(const char* bytes, std::size_t size) {
        std::vector<Event> events;
        std::size_t at = 0;
        while (at < size) {
            switch (state_) {
            case State::head:
                at = read_head(bytes, size, at);
                break;
            case State::fixed_body:
            case State::chunk_data: {
                // Takes only what this buffer holds of the body or chunk; remaining_ carries the
                // rest into the next call.
                const std::size_t taken = std::min(remaining_, size - at);
                body(bytes + at, taken, at, events);
                at += taken;
                remaining_ -= taken;
                if (remaining_ == 0 && state_ == State::chunk_data) {
                    // The two bytes of CRLF after a chunk's data are skipped before the next size
                    // line.
                    state_ = State::chunk_end;
                    remaining_ = 2;
                } else if (remaining_ == 0) {
                    // The end of a fixed body is the end of the request; the next bytes are a new
                    // head.
                    state_ = State::head;
                }
                break;
            }
            case State::chunk_size:
                at = read_chunk_size(bytes, size, at, events);
                break;
            case State::chunk_end: {
                const std::size_t taken = std::min(remaining_, size - at);
                at += taken;
                remaining_ -= taken;
                if (remaining_ == 0) {
                    state_ = State::chunk_size;
                }
                break;
            }
            case State::trailer:
                at = read_trailer(bytes, size, at);
                break;
            }
        }
        return events;
    }

private:
    enum class State { head, fixed_body, chunk_size, chunk_data, chunk_end, trailer };

    // Appends up to and including the next newline to line_; without a newline it takes everything
    // and reports the line incomplete, so a later feed finishes it.
    std::size_t read_line(const char* bytes, std::size_t size, std::size_t at, bool& complete) {
        const char* end = static_cast<const char*>(std::memchr(bytes + at, '\n', size - at));
        const std::size_t stop = end ? static_cast<std::size_t>(end - bytes) + 1 : size;
        line_.append(bytes + at, stop - at);
        complete = end != nullptr;
        return stop;
    }

    std::size_t read_head(const char* bytes, std::size_t size, std::size_t at) {
        bool complete = false;
        at = read_line(bytes, size, at, complete);
        if (!complete) {
            return at;
        }
        if (line_ != "\r\n" && line_ != "\n") {
            const std::string header = lower(line_);
            if (header.starts_with("content-length:")) {
                // substr(15) is what follows "content-length:"; stoull skips the leading spaces.
                content_length_ = std::stoull(header.substr(15));
            } else if (header.starts_with("transfer-encoding:") &&
                       header.find("chunked") != std::string::npos) {
                chunked_ = true;
            }
            line_.clear();
            return at;
        }
        // The blank line ends the head: per-request state is reset and the body mode chosen; a
        // head with neither chunking nor a positive length stays in head, so the next request is
        // read at once.
        line_.clear();
        body_bytes_ = 0;
        operation_ = -1;
        prefix_.clear();
        if (chunked_) {
            state_ = State::chunk_size;
        } else if (content_length_ > 0) {
            state_ = State::fixed_body;
            remaining_ = content_length_;
        }
        chunked_ = false;
        content_length_ = 0;
        return at;
    }

    std::size_t read_chunk_size(const char* bytes, std::size_t size, std::size_t at,
                                std::vector<Event>& events) {
        // The size line's offset in this buffer, or 0 when the line began in an earlier feed.
        const std::size_t line_start = line_.empty() ? at : 0;
        bool complete = false;
        at = read_line(bytes, size, at, complete);
        if (!complete) {
            return at;
        }
        // stoull stops at the first character that is not hex, so the CRLF after the size is
        // ignored.
        remaining_ = std::stoull(line_, nullptr, 16);
        line_.clear();
        if (remaining_ > 0) {
            state_ = State::chunk_data;
            return at;
        }
        // The zero-size chunk ends the body; for Send-Document the cut falls before its size line,
        // so holding the stream there keeps the request unfinished.
        if (operation_ == SEND_DOCUMENT) {
            events.push_back({line_start, StallPoint::document_end});
        }
        state_ = State::trailer;
        return at;
    }

    // Skips trailer lines up to the blank line that ends a chunked message.
    std::size_t read_trailer(const char* bytes, std::size_t size, std::size_t at) {
        bool complete = false;
        at = read_line(bytes, size, at, complete);
        if (complete) {
            if (line_ == "\r\n" || line_ == "\n") {
                state_ = State::head;
            }
            line_.clear();
        }
        return at;
    }

    // The body's first four bytes are the IPP version and operation.
    void body(const char* bytes, std::size_t size, std::size_t offset, std::vector<Event>& events) {
        // prefix_ gathers the first four body bytes across chunks and feeds; operation_ is known
        // only once all four have arrived, e.g. bytes 2 and 3 of 00 05 give 0x0005, CREATE_JOB.
        for (std::size_t i = 0; i < size && prefix_.size() < 4; ++i) {
            prefix_.push_back(bytes[i]);
            if (prefix_.size() == 4) {
                operation_ = static_cast<unsigned char>(prefix_[2]) << 8 |
                             static_cast<unsigned char>(prefix_[3]);
                if (operation_ == CREATE_JOB) {
                    // The cut falls right after the fourth byte, so the version and operation
                    // reach the server while the rest of the request is held.
                    events.push_back({offset + i + 1, StallPoint::create_job});
                } else if (operation_ == RELEASE_JOB) {
                    events.push_back({offset + i + 1, StallPoint::release_job});
                }
            }
        }
        // Each piece of a Send-Document body is reported with the body bytes before it, so
        // armed_cut can place a cut at a byte count that may fall inside any piece.
        if (operation_ == SEND_DOCUMENT) {
            events.push_back({offset, StallPoint::mid_document, body_bytes_, size});
        }
        body_bytes_ += size;
    }

    State state_ = State::head;
    std::string line_;
    std::size_t content_length_ = 0;
    bool chunked_ = false;
    std::size_t remaining_ = 0;
    std::size_t body_bytes_ = 0;
    int operation_ = -1;
    std::string prefix_;
};

} // namespace

// Shared by the acceptor and every relay thread; mutex guards the arming, fired, reached and
// links.
struct CupsStallProxy::State {
    std::string upstream;
    std::string listen_path;
    int listener = -1;
    // A pipe whose read end the acceptor polls beside the listener; a write to it makes
    // accept_connections return.
    int wake[2] = {-1, -1};
    std::thread acceptor;

    std::mutex mutex;
    std::condition_variable fired_changed;
    std::optional<StallPoint> armed;
    std::function<void()> action;
    std::size_t after_bytes = 0;
    bool fired = false;
    // How often each point was seen, armed or not.
    std::map<StallPoint, std::size_t> reached;

    // One connection passed on: its two sockets and a thread for each direction.
    struct Link {
        int client;
        int server;
        std::atomic<int> directions_done = 0;
        std::thread upstream;
        std::thread downstream;
    };
    // A list, so each Link keeps its address while its threads hold references to it and other
    // links are added or erased.
    std::list<Link> links;

    // Where in the bytes the armed point lies, when `event` reaches it.
    std::optional<std::size_t> armed_cut(const RequestReader::Event& event) {
        std::lock_guard lock(mutex);
        // A Send-Document body is reported once per piece; counting only the piece at body byte 0
        // makes each document count once.
        if (event.point != StallPoint::mid_document || event.document_bytes == 0) {
            ++reached[event.point];
        }
        if (!armed || *armed != event.point) {
            return std::nullopt;
        }
        if (event.point != StallPoint::mid_document) {
            return event.offset;
        }
        // Example: after_bytes 100 and a 60-byte piece with 50 bytes before it: 110 passes 100, so
        // the cut is at offset + 50; a piece that ends at or before byte 100 passes whole.
        if (event.document_bytes + event.length <= after_bytes) {
            return std::nullopt;
        }
        return event.offset +
               (after_bytes > event.document_bytes ? after_bytes - event.document_bytes : 0);
    }

    // The action is taken and disarmed under the lock but run outside it, so it may call arm or
    // times_reached; fired is set only after it returns, so wait_fired sees a finished action, and
    // the point fires once per arming.
    void fire() {
        std::function<void()> run;
        {
            std::lock_guard lock(mutex);
            run = std::move(action);
            armed.reset();
        }
        if (run) {
            run();
        }
        {
            std::lock_guard lock(mutex);
            fired = true;
        }
        fired_changed.notify_all();
    }

    void client_to_server(int client, int server) {
        RequestReader reader;
        std::vector<char> buffer(64 * 1024);
        for (;;) {
            const ssize_t got = read(client, buffer.data(), buffer.size());
            if (got <= 0) {
                break;
            }
            const auto size = static_cast<std::size_t>(got);
            std::size_t passed = 0;
            for (const auto& event : reader.feed(buffer.data(), size)) {
                const auto cut = armed_cut(event);
                if (!cut) {
                    continue;
                }
                // max keeps a second cut in the same buffer from writing bytes already passed.
                const std::size_t until = std::max(*cut, passed);
                if (!write_all(server, buffer.data() + passed, until - passed)) {
                    // The write half is shut so the server sees the end of the client's bytes.
                    shutdown(server, SHUT_WR);
                    return;
                }
                passed = until;
                fire();
            }
            if (!write_all(server, buffer.data() + passed, size - passed)) {
                break;
            }
        }
        // A half-close: the server sees the request end while its answers still flow back.
        shutdown(server, SHUT_WR);
    }

    static void server_to_client(int server, int client) {
        std::vector<char> buffer(64 * 1024);
        for (;;) {
            const ssize_t got = read(server, buffer.data(), buffer.size());
            if (got <= 0 || !write_all(client, buffer.data(), static_cast<std::size_t>(got))) {
                break;
            }
        }
        shutdown(client, SHUT_WR);
    }

    void accept_connections() {
        for (;;) {
            pollfd ready[2] = {{listener, POLLIN, 0}, {wake[0], POLLIN, 0}};
            // A poll error or any event on the wake pipe ends the acceptor.
            if (poll(ready, 2, -1) < 0 || ready[1].revents != 0) {
                return;
            }
            const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) {
                continue;
            }
            const int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const sockaddr_un address = address_of(upstream);
            // A client whose upstream connection fails is closed and dropped.
            if (connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
                close(server);
                close(client);
                continue;
            }
            // Finished links are reaped before a new one is added; the threads capture &link,
            // which stays valid because list nodes never move.
            std::lock_guard lock(mutex);
            forget_finished_links();
            Link& link = links.emplace_back(client, server);
            link.upstream = std::thread([this, &link] {
                client_to_server(link.client, link.server);
                // directions_done reaching 2 marks the link for forget_finished_links to join and
                // close.
                ++link.directions_done;
            });
            link.downstream = std::thread([&link] {
                server_to_client(link.server, link.client);
                ++link.directions_done;
            });
        }
    }

    // Joins before closing, so no relay is still reading or writing a descriptor when it is
    // closed.
    static void end(Link& link) {
        link.upstream.join();
        link.downstream.join();
        close(link.client);
        close(link.server);
    }

    // Called with the lock held.
    void forget_finished_links() {
        // Only links whose two relays both returned are joined here, so the joins never wait on
        // live traffic.
        std::erase_if(links, [](Link& link) {
            if (link.directions_done < 2) {
                return false;
            }
            end(link);
            return true;
        });
    }
};

CupsStallProxy::CupsStallProxy(std::string upstream_socket, std::filesystem::path socket_path)
    : state_(std::make_unique<State>()) {
    state_->upstream = std::move(upstream_socket);
    state_->listen_path = socket_path.string();
    // A leftover socket file at the path would make bind fail.
    std::filesystem::remove(socket_path);
    const sockaddr_un address = address_of(state_->listen_path);
    state_->listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (state_->listener < 0 ||
        bind(state_->listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(state_->listener, 64) != 0 || pipe2(state_->wake, O_CLOEXEC) != 0) {
        throw std::runtime_error("stall proxy: cannot listen on " + state_->listen_path);
    }
    // The acceptor gets a raw State pointer; the destructor joins it before state_ is destroyed.
    state_->acceptor = std::thread([state = state_.get()] { state->accept_connections(); });
}

CupsStallProxy::~CupsStallProxy() {
    (void)write(state_->wake[1], "x", 1);
    state_->acceptor.join();
    std::list<State::Link> links;
    {
        // Moved out, so that a relay still asking for the lock gets it; the nodes stay put.
        std::lock_guard lock(state_->mutex);
        links = std::move(state_->links);
    }
    for (auto& link : links) {
        // Shutting both sockets wakes relays blocked in read, so the joins below return.
        shutdown(link.client, SHUT_RDWR);
        shutdown(link.server, SHUT_RDWR);
    }
    for (auto& link : links) {
        State::end(link);
    }
    close(state_->listener);
    close(state_->wake[0]);
    close(state_->wake[1]);
    std::error_code ignored;
    std::filesystem::remove(state_->listen_path, ignored);
}

const std::string& CupsStallProxy::server() const {
    return state_->listen_path;
}

// Replaces any earlier arming and clears fired; after_bytes matters only for mid_document, and
// bytes fed before this call are never cut.
void CupsStallProxy::arm(StallPoint point, std::function<void()> action, std::size_t after_bytes) {
    std::lock_guard lock(state_->mutex);
    state_->armed = point;
    state_->action = std::move(action);
    state_->after_bytes = after_bytes;
    state_->fired = false;
}

// False when the armed point has not fired within `within`.
bool CupsStallProxy::wait_fired(std::chrono::milliseconds within) {
    std::unique_lock lock(state_->mutex);
    return state_->fired_changed.wait_for(lock, within, [this] { return state_->fired; });
}

} // namespace velquor::testing

namespace velquor::testing {

// Counts since construction, armed or not; 0 for a point never reached.
std::size_t CupsStallProxy::times_reached(StallPoint point) const {
    std::lock_guard lock(state_->mutex);
    const auto found = state_->reached.find(point);
    return found == state_->reached.end() ? 0 : found->second;
}

} // namespace velquor::testing
