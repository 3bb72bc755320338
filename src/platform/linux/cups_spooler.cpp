#include "platform/spooler.hpp"

#include <cups/cups.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

namespace velquor::platform {
namespace {

struct HttpClose {
    void operator()(http_t* http) const { httpClose(http); }
};
using Connection = std::unique_ptr<http_t, HttpClose>;

struct DestFree {
    void operator()(cups_dest_t* dest) const { cupsFreeDests(1, dest); }
};

// Called when a read or write on the connection has waited a whole time-out; 0 gives it up.
int give_up(http_t*, void*) {
    return 0;
}

// A connection to the server the environment names, whose reads and writes give up after
// `wait_s` without progress, so that a server that stops answering fails the step waiting on it.
Connection connect_to_server(double wait_s) {
    constexpr int connect_timeout_ms = 30000;
    Connection http(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                 connect_timeout_ms, nullptr));
    if (http) {
        httpSetTimeout(http.get(), wait_s, give_up, nullptr);
    }
    return http;
}

// Sends one request about the job. The server's status, or none when no answer came: a refusal
// of the HTTP layer (forbidden, say) is an answer too, and libcups reports it as a client error.
std::optional<ipp_status_t> job_request(http_t* http, ipp_op_t operation, int job_id) {
    ipp_t* request = ippNewRequest(operation);
    const std::string uri = "ipp://localhost/jobs/" + std::to_string(job_id);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    ipp_t* response = cupsDoRequest(http, request, "/jobs/");
    if (response != nullptr) {
        const ipp_status_t status = ippGetStatusCode(response);
        ippDelete(response);
        return status;
    }
    const ipp_status_t error = cupsLastError();
    if (error >= IPP_STATUS_ERROR_BAD_REQUEST && error < IPP_STATUS_ERROR_INTERNAL) {
        return error;
    }
    return std::nullopt;
}

bool succeeded(ipp_status_t status) {
    return status <= IPP_STATUS_OK_EVENTS_COMPLETE;
}

// Opening the printer looks the queue up, starting the document creates the job held
// (job-hold-until "indefinite"), starting the page opens the document's upload, the write sends
// the bytes in pieces, and ending the document reads CUPS's verdict on them. The job prints only
// once Release-Job is answered; until then cancelling it, or doing nothing at all, keeps every
// byte of it off the printer, whatever CUPS does late.
class CupsSpooler final : public Spooler {
public:
    bool open_printer(std::string_view printer_name) override {
        // A queue name is never empty; asking CUPS for "" would name no queue either.
        if (printer_name.empty()) {
            return false;
        }
        // A connection of the session's own: sessions on several threads never share one, and
        // nothing stays open after the close.
        http_ = connect_to_server(SESSION_WAIT_S);
        if (!http_) {
            return false;
        }
        // cupsCreateJob reports a missing queue as a file error: ask for the queue first.
        dest_.reset(cupsGetNamedDest(http_.get(), std::string(printer_name).c_str(), nullptr));
        if (!dest_) {
            http_.reset();
            return false;
        }
        return true;
    }

    bool start_document(std::string_view document_name) override {
        document_name_ = document_name;
        cups_option_t* options = nullptr;
        const int count = cupsAddOption("job-hold-until", "indefinite", 0, &options);
        job_id_ = cupsCreateJob(http_.get(), dest_->name, document_name_.c_str(), count, options);
        cupsFreeOptions(count, options);
        return job_id_ != 0;
    }

    bool start_page() override {
        return cupsStartDocument(http_.get(), dest_->name, job_id_, document_name_.c_str(),
                                 CUPS_FORMAT_RAW, 1) == HTTP_STATUS_CONTINUE;
    }

    // Pieces small enough that the count taken is known closely and a give-up is heard soon.
    bool write(const char* bytes, std::uint32_t size, std::uint32_t& written,
               const WriteProgress& progress) override {
        constexpr std::uint32_t piece_size = 64 * 1024;
        written = 0;
        while (written < size) {
            if (written > 0 && progress && !progress(written)) {
                return false;
            }
            const std::uint32_t piece = std::min(size - written, piece_size);
            if (cupsWriteRequestData(http_.get(), bytes + written, piece) != HTTP_STATUS_CONTINUE) {
                return false;
            }
            written += piece;
        }
        return true;
    }

    void end_page() override {}

    bool end_document() override { return succeeded(cupsFinishDocument(http_.get(), dest_->name)); }

    Release release_document() override {
        const auto status = job_request(http_.get(), IPP_OP_RELEASE_JOB, job_id_);
        if (!status) {
            return Release::unanswered;
        }
        return succeeded(*status) ? Release::released : Release::refused;
    }

    // Over a connection of its own: the session's may be stuck half-way through a request. A
    // stalled server is asked again a few times; should every try go unanswered, the job still
    // never prints, as nothing releases it.
    void cancel_document() override {
        if (job_id_ == 0) {
            return;
        }
        constexpr int tries = 6;
        for (int attempt = 0; attempt < tries; ++attempt) {
            if (attempt > 0) {
                std::this_thread::sleep_for(std::chrono::seconds(1));
            }
            const Connection http = connect_to_server(CANCEL_WAIT_S);
            if (http && job_request(http.get(), IPP_OP_CANCEL_JOB, job_id_)) {
                return;
            }
        }
    }

    void close_printer() override {
        dest_.reset();
        http_.reset();
    }

private:
    static constexpr double SESSION_WAIT_S = 30;
    static constexpr double CANCEL_WAIT_S = 10;

    Connection http_;
    std::unique_ptr<cups_dest_t, DestFree> dest_;
    std::string document_name_;
    int job_id_ = 0;
};

} // namespace

std::unique_ptr<Spooler> make_spooler() {
    return std::make_unique<CupsSpooler>();
}

} // namespace velquor::platform
