// The default window icon: the first image of icons/icon.ico, decoded when the executable is built.
#pragma once

#include <cstdint>
#include <span>

namespace velquor {

struct WindowIcon {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::span<const std::uint8_t> rgba; // 8-bit R, G, B, A per pixel, rows from the top
};

extern const WindowIcon DEFAULT_WINDOW_ICON;

} // namespace velquor
