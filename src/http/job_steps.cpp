#include "http/job_steps.hpp"

#include "core/escpos.hpp"
#include "core/logo/image_decode.hpp"
#include "core/logo/logo_raster.hpp"
#include "printer/raw_print.hpp"

namespace velquor {
namespace {

// The raster block's own bytes beyond its rows: line feeds, alignment, the command and its sizes.
constexpr std::uint64_t BLOCK_FRAME_BYTES = 17;

} // namespace

std::expected<std::uint64_t, std::string> raster_bytes(std::string_view image,
                                                       std::optional<std::uint32_t> width) {
    const auto header = read_image_header(image);
    if (!header) {
        return std::unexpected("failed to decode logo image: " + header.error());
    }
    const std::uint32_t target_width = logo_target_width(width);
    const std::uint64_t rows = logo_target_height(target_width, header->width, header->height);
    // Refused from the header alone, before any pixel is held.
    if (header->decoded_bytes > MAX_DECODED_IMAGE_BYTES || rows > MAX_LOGO_HEIGHT) {
        return 0;
    }
    return header->decoded_bytes + (target_width + 7) / 8 * rows + BLOCK_FRAME_BYTES;
}

PreparedLogo raster_logo(std::string_view image, std::optional<std::uint32_t> width) {
    return logo_block_from_image(image, width);
}

PreparedLogo raster_download(const std::expected<std::string, std::string>& download,
                             std::optional<std::uint32_t> width) {
    if (!download) {
        return std::unexpected(download.error());
    }
    return raster_logo(*download, width);
}

std::expected<std::string, std::string> build_job(PrintRequest request,
                                                  const std::optional<PreparedLogo>& logo) {
    if (!request.logo) {
        return build_print_job(request, std::nullopt);
    }
    if (!logo) {
        return std::unexpected("failed to download logo (" + *request.logo + "): not fetched");
    }
    if (!*logo) {
        return std::unexpected(logo->error());
    }
    // The logo block follows the drawer pulse; the builder makes the rest without it.
    request.logo.reset();
    auto job = build_print_job(request, std::nullopt);
    if (job) {
        job->insert(request.drawer ? DRAWER_PULSE.size() : 0, **logo);
    }
    return job;
}

std::expected<void, std::string> print_job(std::string_view printer, const std::string& job) {
    return print_raw(printer, job);
}

} // namespace velquor
