#include "platform/spooler.hpp"

#include <cups/cups.h>

#include <string>

namespace velquor::platform {
namespace {

struct HttpClose {
    void operator()(http_t* http) const { httpClose(http); }
};

struct DestFree {
    void operator()(cups_dest_t* dest) const { cupsFreeDests(1, dest); }
};

// Called when a read or write on the connection has waited a whole time-out; 0 gives it up.
int give_up(http_t*, void*) {
    return 0;
}

// Opening the printer looks the queue up, starting the document creates the job, starting the page
// opens the document's upload, and the write sends the bytes and finishes the document, so the
// write's outcome is CUPS's verdict on the whole job. A job that did not get its document is
// cancelled when the document ends, so nothing half-sent is left waiting in the queue.
class CupsSpooler final : public Spooler {
public:
    bool open_printer(std::string_view printer_name) override {
        // A queue name is never empty; asking CUPS for "" would name no queue either.
        if (printer_name.empty()) {
            return false;
        }
        // A connection of the session's own, to the server the environment names: sessions on
        // several threads never share one, and nothing stays open after the close.
        constexpr int connect_timeout_ms = 30000;
        http_.reset(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                 connect_timeout_ms, nullptr));
        if (!http_) {
            return false;
        }
        // A server that stops answering fails the step waiting on it, so the session's thread
        // ends even after its caller has stopped waiting for it.
        constexpr double wait_timeout_s = 30;
        httpSetTimeout(http_.get(), wait_timeout_s, give_up, nullptr);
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
        job_id_ = cupsCreateJob(http_.get(), dest_->name, document_name_.c_str(), 0, nullptr);
        return job_id_ != 0;
    }

    bool start_page() override {
        return cupsStartDocument(http_.get(), dest_->name, job_id_, document_name_.c_str(),
                                 CUPS_FORMAT_RAW, 1) == HTTP_STATUS_CONTINUE;
    }

    bool write(const char* bytes, std::uint32_t size, std::uint32_t& written) override {
        const bool sent = cupsWriteRequestData(http_.get(), bytes, size) == HTTP_STATUS_CONTINUE;
        // Finishing reads CUPS's answer to the document; only an accepted document counts as sent.
        const ipp_status_t status = cupsFinishDocument(http_.get(), dest_->name);
        document_accepted_ = sent && status <= IPP_STATUS_OK_EVENTS_COMPLETE;
        written = document_accepted_ ? size : 0;
        return document_accepted_;
    }

    void end_page() override {}

    void end_document() override {
        if (!document_accepted_) {
            cupsCancelJob2(http_.get(), dest_->name, job_id_, 0);
        }
    }

    void close_printer() override {
        dest_.reset();
        http_.reset();
    }

private:
    std::unique_ptr<http_t, HttpClose> http_;
    std::unique_ptr<cups_dest_t, DestFree> dest_;
    std::string document_name_;
    int job_id_ = 0;
    bool document_accepted_ = false;
};

} // namespace

std::unique_ptr<Spooler> make_spooler() {
    return std::make_unique<CupsSpooler>();
}

} // namespace velquor::platform
