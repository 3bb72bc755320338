// The whole logo path from PNG bytes (2000 × 1500 RGBA) to the raster at width 576, timed
// against Pillow doing the same steps on the same file; prints both medians and their ratio. Then
// the time to refuse a progressive JPEG that repeats one empty scan 20,000 times.
#include "core/logo/logo_raster.hpp"
#include "support/child_process.hpp"
#include "support/image_fixtures.hpp"
#include "support/jpeg_fixtures.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

// Size of the source picture, scaled down to 576 wide by logo_raster_from_image.
constexpr std::uint32_t WIDTH = 2000;
constexpr std::uint32_t HEIGHT = 1500;
// An odd count, so median picks the true middle run, index 7 of 15.
constexpr int RUNS = 15;

// A logo-like picture: soft gradients, a few solid shapes, a little noise, varying alpha.
std::string sample_png() {
    std::vector<std::uint8_t> rgba(std::size_t{WIDTH} * HEIGHT * 4);
    // Fixed seed: the linear congruential noise, and so the PNG, is the same every run.
    std::uint32_t noise = 12345;
    for (std::uint32_t y = 0; y < HEIGHT; ++y) {
        for (std::uint32_t x = 0; x < WIDTH; ++x) {
            noise = noise * 1103515245u + 12345u;
            // Takes three bits of the state and centres them, giving jitter from −4 to 3.
            const int jitter = static_cast<int>((noise >> 16) & 7) - 4;
            const double dx = x - 1000.0, dy = y - 750.0;
            // The ring: pixels within 60 of radius 500 around the centre (1000, 750).
            const bool ring = std::abs(std::hypot(dx, dy) - 500.0) < 60.0;
            const bool bar = y > 1200 && y < 1300 && x > 200 && x < 1800;
            std::uint8_t* p = &rgba[(std::size_t{y} * WIDTH + x) * 4];
            const int base = ring || bar ? 20 : 200;
            // Colour channels shift with x and y to form gradients; clamp keeps each in 0..255.
            p[0] = static_cast<std::uint8_t>(std::clamp(base + jitter + int(x / 40), 0, 255));
            p[1] = static_cast<std::uint8_t>(std::clamp(base + jitter + int(y / 30), 0, 255));
            p[2] = static_cast<std::uint8_t>(std::clamp(base + jitter, 0, 255));
            // Alpha is full on the ring and elsewhere cycles from 128 to 255 along diagonals.
            p[3] = static_cast<std::uint8_t>(ring ? 255 : 128 + (x + y) % 128);
        }
    }
    return velquor::testing::encode_png(
        {WIDTH, HEIGHT, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 8, std::move(rgba)});
}

// Takes the value at size/2 after sorting, so it requires a non-empty vector.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    // The Pillow script path may be given as the first argument.
    const std::string script = argc > 1 ? argv[1] : "bench/pillow_logo.py";
    const std::string png = sample_png();
    const std::string path = "/tmp/velquor_bench_logo.png";
    // The script reads the PNG from this file, which is removed once it has run.
    std::ofstream(path, std::ios::binary) << png;

    std::vector<double> times;
    std::size_t raster_size = 0;
    for (int i = 0; i < RUNS; ++i) {
        const auto start = std::chrono::steady_clock::now();
        // Only this call is timed; the error check comes after the clock stops.
        auto raster = velquor::logo_raster_from_image(png, 576);
        times.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!raster) {
            std::cerr << raster.error() << "\n";
            return 1;
        }
        raster_size = raster->bits.size();
    }
    const double ours = median(times);

    // The script gets the file, the width and the run count and must print its median in seconds
    // first, read by sscanf.
    const std::string command =
        "/usr/bin/python3 " + script + " " + path + " 576 " + std::to_string(RUNS);
    const auto measured = velquor::testing::run_command(command);
    double pillow = 0;
    if (measured.status != 0 || std::sscanf(measured.output.c_str(), "%lf", &pillow) != 1) {
        std::cerr << "could not run " << command << "\n";
        return 1;
    }
    std::remove(path.c_str());

    std::printf("logo raster, %u x %u RGBA PNG (%zu bytes) -> width 576 (%zu raster bytes)\n",
                WIDTH, HEIGHT, png.size(), raster_size);
    std::printf("  velquor  %8.2f ms (median of %d)\n", ours * 1e3, RUNS);
    std::printf("  pillow   %8.2f ms (median of %d)\n", pillow * 1e3, RUNS);
    // A ratio below 1 means ours took less time than Pillow.
    std::printf("  ratio    %8.3f (velquor / pillow)\n", ours / pillow);

    const std::string bomb = velquor::testing::repeated_scan_jpeg(8192, 8192, 20000);
    const auto start = std::chrono::steady_clock::now();
    // Timed to show how long refusing takes; the line prints the error text, or "decoded" if the
    // image was accepted.
    const auto refused = velquor::logo_raster_from_image(bomb, 576);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("scan bomb, 8192 x 8192 grey, 20001 scans (%zu bytes): %.2f ms, %s\n", bomb.size(),
                seconds * 1e3, refused ? "decoded" : refused.error().c_str());
    return 0;
}
