#pragma once
// Bit counting for the raster scans.

#include <bit>
#include <cstdint>

namespace lumbrava::geometry {

// Where a count runs: in code that may use the processor's instruction (a build for such a
// processor, or a function marked [[gnu::target("popcnt")]]), or in portable code.
enum class PopCountCode { Portable, Instruction };

// Set bits of a word. With the instruction, that instruction; in portable code a few shifts,
// which beat the library routine such a build would call for each word.
template <PopCountCode kCode = PopCountCode::Portable>
constexpr int popCount(std::uint64_t x) noexcept {
#if defined(__POPCNT__)
    constexpr bool kInstruction = true;
#else
    constexpr bool kInstruction = kCode == PopCountCode::Instruction;
#endif
    if constexpr (kInstruction) {
        return std::popcount(x);
    } else {
        x -= (x >> 1) & 0x5555555555555555u;
        x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
        x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0fu;
        return static_cast<int>((x * 0x0101010101010101u) >> 56);
    }
}

} // namespace lumbrava::geometry
