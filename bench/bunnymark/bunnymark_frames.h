#pragma once
// What the bunnymark programs share: the bunny image and the frame timing.
#include <chrono>
#include <cstddef>

#include "graphics/bitmap.h"

namespace bunnymark {

const double warm_up_seconds = 1.0;

// A disc with a half-transparent rim on a transparent square, as in bunnymark.lua.
inline void make_bunny_pixels(zlt::graphics::Bitmap& bitmap) {
    bitmap.format = 1;
    bitmap.width = bitmap.height = 32;
    bitmap.pixels.assign(32 * 32 * 4, 0);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            float dx = x + 0.5f - 16.0f, dy = y + 0.5f - 16.0f;
            float d2 = dx * dx + dy * dy;
            unsigned char* p = &bitmap.pixels[static_cast<size_t>(y * 32 + x) * 4];
            p[0] = 255;
            p[1] = static_cast<unsigned char>(160 + 3 * y);
            p[2] = static_cast<unsigned char>(200 + x);
            p[3] = d2 < 12.0f * 12.0f ? 255 : (d2 < 15.0f * 15.0f ? 128 : 0);
        }
}

// Kept out of line so that a profiler can count only the measured frames
// (valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*timed_frames*').
template <class Frame>
__attribute__((noinline)) double timed_frames(double seconds, long frame_count, Frame& frame) {
    using Clock = std::chrono::steady_clock;
    long frames = 0;
    auto start = Clock::now();
    double elapsed = 0;
    do {
        frame();
        ++frames;
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (frame_count > 0 ? frames < frame_count : elapsed < seconds);
    return frames / elapsed;
}

// A negative `seconds` asks for that many frames after three warm-up
// frames instead of a timed run: equal work for instruction counts.
// `warmed` runs between the warm-up and the measured frames.
template <class Frame, class Warmed>
double measure(double seconds, Frame frame, Warmed warmed) {
    using Clock = std::chrono::steady_clock;
    if (seconds < 0) {
        for (int i = 0; i < 3; ++i) frame();
        warmed();
        return timed_frames(0.0, static_cast<long>(-seconds), frame);
    }
    auto start = Clock::now();
    while (std::chrono::duration<double>(Clock::now() - start).count() < warm_up_seconds) frame();
    warmed();
    return timed_frames(seconds, 0, frame);
}

template <class Frame>
double measure(double seconds, Frame frame) {
    return measure(seconds, frame, [] {});
}

}  // namespace bunnymark
