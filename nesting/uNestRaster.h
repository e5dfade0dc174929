#pragma once
// A packed one-bit raster of square cells: the sheet's occupancy grid and a piece's mask.

#include <cstdint>
#include <vector>

namespace lumbrava::nesting {

// Cell (x, y) is bit x mod 64 of word x div 64 of row y; row 0 is the bottom row, column 0
// the left one. Invariants: every non-zero word of a row lies between that row's first and
// last word bounds (which only widen until the next Clear), bits beyond the last column are
// always 0, and Stride() * Height() <= 16,000,000 words. A plain value: copying copies the
// bits.
class TRasterBits {
public:
    // An empty raster of AWidth x AHeight cells (1..100000 columns, at least 1 row, at most
    // 16,000,000 words). Throws ArgumentError "Dimensoes invalidas para mascara raster."
    TRasterBits(std::int32_t AWidth, std::int32_t AHeight);

    // Whether a raster of AWidth x AHeight cells may be created (the constructor's check).
    static bool validSize(std::int32_t AWidth, std::int32_t AHeight) noexcept;

    // Every cell free; every row's bounds back to empty (first = Stride(), last = -1).
    void Clear() noexcept;

    // Marks cell (X, Y). Throws ArgumentError "Pixel fora da mascara." outside the raster.
    void SetPixel(std::int32_t X, std::int32_t Y);

    // Marks cells X0..X1 of row Y, as SetPixel on each would; nothing when X1 < X0. Throws
    // ArgumentError "Pixel fora da mascara." when any of them lies outside the raster.
    void SetRun(std::int32_t X0, std::int32_t X1, std::int32_t Y);

    // True when Mask, with its cell (0, 0) on cell (X, Y), lies wholly inside this raster
    // and none of its set cells meets a set cell here. A null Mask or any offset that puts
    // it partly outside gives false. Allocation-free; the innermost test of the nesting run.
    bool Fits(const TRasterBits *Mask, std::int32_t X, std::int32_t Y) const noexcept;

    // ORs the set cells of Mask into this raster at (X, Y); does not test for overlap.
    // Throws ArgumentError "Posicao raster invalida." for a null Mask or negative offsets,
    // "Mascara fora da chapa." when Mask would reach outside; the raster is then unchanged.
    void Place(const TRasterBits *Mask, std::int32_t X, std::int32_t Y);

    std::int32_t Width() const noexcept { return FWidth; }
    std::int32_t Height() const noexcept { return FHeight; }
    // 64-bit words per row.
    std::int32_t Stride() const noexcept { return FStride; }

    // Whether cell (X, Y) is set. Throws ArgumentError "Pixel fora da mascara." outside.
    bool GetPixel(std::int32_t X, std::int32_t Y) const;

    // Bounds of row Y (0 <= Y < Height(), unchecked): the first and last word index that
    // may be non-zero; Stride() and -1 for a row untouched since the last Clear.
    std::int32_t FirstWord(std::int32_t Y) const noexcept {
        return FFirstWord[static_cast<std::size_t>(Y)];
    }
    std::int32_t LastWord(std::int32_t Y) const noexcept {
        return FLastWord[static_cast<std::size_t>(Y)];
    }

    // Word J (0 <= J < Stride(), unchecked) of row Y.
    std::uint64_t Word(std::int32_t Y, std::int32_t J) const noexcept {
        return FWords[static_cast<std::size_t>(Y) * static_cast<std::size_t>(FStride) +
                      static_cast<std::size_t>(J)];
    }

    // The Stride() words of row Y (0 <= Y < Height(), unchecked).
    const std::uint64_t *Row(std::int32_t Y) const noexcept {
        return FWords.data() + static_cast<std::size_t>(Y) * static_cast<std::size_t>(FStride);
    }

    bool operator==(const TRasterBits &) const = default;

private:
    std::int32_t FWidth;
    std::int32_t FHeight;
    std::int32_t FStride;
    std::vector<std::uint64_t> FWords;
    std::vector<std::int32_t> FFirstWord;
    std::vector<std::int32_t> FLastWord;
};

} // namespace lumbrava::nesting
