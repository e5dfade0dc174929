#pragma once
// Bit counting for the raster scans.

#include <cstdint>

namespace lumbrava::geometry {

// Set bits of a word. Written as shifts so that a build for a processor without the
// instruction calls no library routine; GCC turns it into the instruction wherever the
// function it is inlined into may use one (a build for such a processor, or a function
// marked [[gnu::target("popcnt")]]).
constexpr int popCount(std::uint64_t x) noexcept {
    x -= (x >> 1) & 0x5555555555555555u;
    x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
    x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0fu;
    return static_cast<int>((x * 0x0101010101010101u) >> 56);
}

} // namespace lumbrava::geometry
