// JPEG images through TurboJPEG: the header with what decoding will hold and the work its scans
// take, and the decode to grey or RGB, CMYK and YCCK converted to RGB.
#pragma once

#include "core/logo/image_decode.hpp"

#include <expected>
#include <string>
#include <string_view>

namespace velquor {

std::expected<ImageHeader, std::string> read_jpeg_header(std::string_view bytes);

std::expected<DecodedImage, std::string> decode_jpeg(std::string_view bytes);

} // namespace velquor
