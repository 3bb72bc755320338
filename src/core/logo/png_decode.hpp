// PNG images through libspng: the header with what decoding will hold, and the decode to grey or
// RGB at the image's own depth.
#pragma once

#include "core/logo/image_decode.hpp"

#include <expected>
#include <string>
#include <string_view>

namespace velquor {

std::expected<ImageHeader, std::string> read_png_header(std::string_view bytes);

std::expected<DecodedImage, std::string> decode_png(std::string_view bytes);

} // namespace velquor
