// An HttpRequest made of plain values, for driving the routes and the framing without sockets.
#pragma once

#include "fetch/logo_download.hpp"
#include "http/http_request.hpp"
#include "http/job_steps.hpp"
#include "http/print_input.hpp"

#include <string>
#include <utility>
#include <vector>

namespace velquor::testing {

// Each accessor returns its field as set, so a test changes what the routes see by changing one
// field; the constructor fills all of them but the version.
struct FakeRequest : HttpRequest {
    std::string method_text = "GET";
    std::string target_text = "/status";
    unsigned version_number = 11;
    std::vector<HttpHeader> header_list;
    std::expected<std::string, BodyError> body;
    // Counts calls to take_print_input, so a test can tell whether a route read the body at all.
    int body_reads = 0;

    FakeRequest(std::string method, std::string target, std::vector<HttpHeader> headers = {},
                std::expected<std::string, BodyError> request_body = std::string())
        : method_text(std::move(method)), target_text(std::move(target)),
          header_list(std::move(headers)), body(std::move(request_body)) {}

    std::string_view method() const override { return method_text; }
    std::string_view target() const override { return target_text; }
    unsigned version() const override { return version_number; }
    std::span<const HttpHeader> headers() const override { return header_list; }
    // As a connection prepares it: read, and the logo fetched and rastered.
    PrintInput take_print_input() override {
        ++body_reads;
        PrintInput input = read_print_input(header_list, body);
        // A download is tried only when logo_to_fetch yields a URL; a success is rastered at the
        // request's logo_width, while a failure becomes a logo that holds the download's error.
        if (const std::string* url = logo_to_fetch(input)) {
            const auto download = download_logo(*url);
            input.logo = download ? raster_logo(*download, input.request->logo_width)
                                  : PreparedLogo(std::unexpected(download.error()));
        }
        return input;
    }
};

} // namespace velquor::testing
