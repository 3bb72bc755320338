// What a JPEG's markers tell before anything is decoded: its frame, whether Adobe's marker marks
// it, and its scans with the samples they cover, so that a file whose scans would keep the decoder
// busy for minutes is refused before its first scan.
#pragma once

#include <cstdint>
#include <string_view>

namespace velquor {

// a / b rounded up: how many blocks or MCUs of b samples cover a.
constexpr std::uint64_t div_up(std::uint64_t a, std::uint64_t b) {
    return (a + b - 1) / b;
}

struct JpegStructure {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int components = 0;
    int max_h_samples = 1;
    int max_v_samples = 1;
    bool progressive = false;
    // Adobe's APP14 marker before the first scan: its CMYK samples are stored inverted.
    bool adobe = false;
    std::uint32_t scans = 0;
    // Summed over the scans: 64 for each 8×8 block of each component a scan carries. The decoder
    // visits every such block in its scan however few bytes the scan takes.
    std::uint64_t scan_samples = 0;
    // The first scan carries fewer components than the frame, or the frame is progressive: the
    // decoder keeps every coefficient of the image until the last scan.
    bool multiple_scans = false;
    // Those coefficients: two bytes each, every component's blocks rounded up to whole MCUs.
    std::uint64_t coefficient_bytes = 0;
};

// Walks the markers from the start of image to its end (or the end of the bytes), stepping over
// each scan's entropy-coded data the way libjpeg finds its end. Never fails: what it cannot read
// the decoder refuses in its own words.
JpegStructure read_jpeg_structure(std::string_view bytes);

} // namespace velquor
