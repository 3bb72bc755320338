#include "http/job_steps.hpp"

#include "core/escpos.hpp"
#include "printer/raw_print.hpp"

#include <memory>

namespace velquor {
namespace {

// A job with the count of what it holds: the share handed to the printer output points into it.
struct CountedJob {
    std::string job;
    HeldBytes held;
};

} // namespace

std::expected<std::uint64_t, std::string> raster_bytes(std::string_view image,
                                                       std::optional<std::uint32_t> width) {
    return logo_peak_bytes(image, width);
}

PreparedLogo raster_logo(std::string_view image, std::optional<std::uint32_t> width) {
    return logo_raster_from_image(image, width);
}

std::expected<std::string, std::string> build_job(const PrintRequest& request,
                                                  const std::optional<PreparedLogo>& logo) {
    return build_print_job(request, logo);
}

std::expected<void, std::string> print_job(std::string_view printer, std::string job,
                                           HeldBytes held) {
    auto counted = std::make_shared<CountedJob>(CountedJob{std::move(job), std::move(held)});
    std::shared_ptr<const std::string> share(counted, &counted->job);
    counted.reset();
    return print_raw(printer, std::move(share));
}

} // namespace velquor
