/*
 * Stores a grid of cells as 64-bit words and tests or merges one grid against another at any
 * column offset by shifting whole words. Each row carries the range of word indices that may be
 * non-zero, which SetPixel and Place widen and Fits uses to skip rows that cannot meet. Fits and
 * Place split the offset the same way, so a mask is tested against exactly the words it would
 * later be merged into. Place does not test for overlap, so a caller that needs none calls Fits
 * first.
 */
#include "nesting/uNestRaster.h"

#include "bindings/platform/Errors.h"

#include <algorithm>

namespace lumbrava::nesting {

namespace {

constexpr std::int32_t kMaxWidth = 100000;
constexpr std::int64_t kMaxWords = 16000000;

// Rounds up to whole words: 64 columns take 1 word, 65 take 2.
std::int32_t strideOf(std::int32_t width) { return (width + 63) / 64; }

// Validates before any member allocates, so a refused size allocates nothing.
std::int32_t checkedWidth(std::int32_t width, std::int32_t height) {
    if (!TRasterBits::validSize(width, height))
        throw ArgumentError("Dimensoes invalidas para mascara raster.");
    return width;
}

} // namespace

bool TRasterBits::validSize(std::int32_t AWidth, std::int32_t AHeight) noexcept {
    // The width limit is tested before strideOf runs, so its + 63 cannot overflow; the product is
    // widened to 64 bits because a large height would overflow 32.
    return AWidth > 0 && AHeight > 0 && AWidth <= kMaxWidth &&
           static_cast<std::int64_t>(strideOf(AWidth)) * AHeight <= kMaxWords;
}

TRasterBits::TRasterBits(std::int32_t AWidth, std::int32_t AHeight)
    : FWidth(checkedWidth(AWidth, AHeight)), FHeight(AHeight), FStride(strideOf(AWidth)),
      FWords(static_cast<std::size_t>(FStride) * static_cast<std::size_t>(FHeight)),
      FFirstWord(static_cast<std::size_t>(FHeight), FStride),
      FLastWord(static_cast<std::size_t>(FHeight), -1) {
    // The words start zeroed and the bounds empty: the state Clear gives, without a second
    // pass over up to 128 MB.
}

void TRasterBits::Clear() noexcept {
    std::fill(FWords.begin(), FWords.end(), 0);
    std::fill(FFirstWord.begin(), FFirstWord.end(), FStride);
    std::fill(FLastWord.begin(), FLastWord.end(), -1);
}

void TRasterBits::SetPixel(std::int32_t X, std::int32_t Y) {
    if (X < 0 || X >= FWidth || Y < 0 || Y >= FHeight)
        throw ArgumentError("Pixel fora da mascara.");
    const std::int32_t j = X / 64;
    const auto row = static_cast<std::size_t>(Y);
    FWords[row * static_cast<std::size_t>(FStride) + static_cast<std::size_t>(j)] |=
        std::uint64_t{1} << (X % 64);
    FFirstWord[row] = std::min(FFirstWord[row], j);
    FLastWord[row] = std::max(FLastWord[row], j);
}

bool TRasterBits::GetPixel(std::int32_t X, std::int32_t Y) const {
    if (X < 0 || X >= FWidth || Y < 0 || Y >= FHeight)
        throw ArgumentError("Pixel fora da mascara.");
    return (Word(Y, X / 64) >> (X % 64)) & 1u;
}

bool TRasterBits::Fits(const TRasterBits *Mask, std::int32_t X, std::int32_t Y) const noexcept {
    // Subtracting the mask's size avoids overflow in X + width. A mask larger than this raster
    // makes the right side negative, so every X or Y from 0 up is refused.
    if (Mask == nullptr || X < 0 || Y < 0 || X > FWidth - Mask->FWidth ||
        Y > FHeight - Mask->FHeight)
        return false;
    // Column offset X splits into whole words and a bit shift: X = 70 gives a = 1, s = 6, so mask
    // bit 0 lands on bit 6 of host word 1.
    const std::int32_t a = X / 64;
    const unsigned s = static_cast<unsigned>(X % 64);
    // With a shift, the mask's last word can spill into one more host word, so the range test
    // below must reach one further.
    const std::int32_t carry = s != 0 ? 1 : 0;
    const auto hostStride = static_cast<std::size_t>(FStride);
    const auto maskStride = static_cast<std::size_t>(Mask->FStride);
    const std::int32_t *hostFirst = FFirstWord.data() + Y;
    const std::int32_t *hostLast = FLastWord.data() + Y;
    const std::int32_t *maskFirst = Mask->FFirstWord.data();
    const std::int32_t *maskLast = Mask->FLastWord.data();
    // Both pointers start at word 0 of their row; the host's is already moved by a words.
    const std::uint64_t *host = FWords.data() + static_cast<std::size_t>(Y) * hostStride +
                                static_cast<std::size_t>(a);
    const std::uint64_t *mask = Mask->FWords.data();
    const std::int32_t rows = Mask->FHeight;

    for (std::int32_t i = 0; i < rows; ++i, host += hostStride, mask += maskStride) {
        const std::int32_t last = maskLast[i];
        if (last < 0)
            continue;
        const std::int32_t first = maskFirst[i];
        // Skips the row when the word ranges are disjoint. An untouched host row has last = -1,
        // which is below any first + a, so it is always skipped.
        if (hostLast[i] < first + a || hostFirst[i] > last + a + carry)
            continue;
        // Aligned offsets get their own loop because the spill would need a shift by 64 - 0 = 64,
        // which is undefined for a 64-bit word.
        if (s == 0) {
            for (std::int32_t j = first; j <= last; ++j)
                if (mask[j] & host[j])
                    return false;
        } else {
            for (std::int32_t j = first; j <= last; ++j) {
                const std::uint64_t w = mask[j];
                if (w == 0)
                    continue;
                // Example with s = 6: mask bit 60 belongs at 66, so it drops out of w << 6 and
                // reappears as bit 2 of w >> 58, tested against word j + 1.
                if ((w << s) & host[j])
                    return false;
                // The spill is non-zero only for cells inside the mask, hence inside the
                // host row: word j + 1 is then within the row.
                const std::uint64_t w2 = w >> (64 - s);
                if (w2 != 0 && (w2 & host[j + 1]) != 0)
                    return false;
            }
        }
    }
    return true;
}

void TRasterBits::Place(const TRasterBits *Mask, std::int32_t X, std::int32_t Y) {
    if (Mask == nullptr || X < 0 || Y < 0)
        throw ArgumentError("Posicao raster invalida.");
    if (X > FWidth - Mask->FWidth || Y > FHeight - Mask->FHeight)
        throw ArgumentError("Mascara fora da chapa.");
    const std::int32_t a = X / 64;
    const unsigned s = static_cast<unsigned>(X % 64);
    const auto hostStride = static_cast<std::size_t>(FStride);
    const auto maskStride = static_cast<std::size_t>(Mask->FStride);

    for (std::int32_t i = 0; i < Mask->FHeight; ++i) {
        const auto mi = static_cast<std::size_t>(i);
        const std::int32_t first = Mask->FFirstWord[mi];
        const std::int32_t last = Mask->FLastWord[mi];
        // An untouched mask row has first = its stride and last = -1, so it leaves the host row's
        // bounds alone.
        if (first > last)
            continue;
        const auto r = static_cast<std::size_t>(Y + i);
        std::uint64_t *host = FWords.data() + r * hostStride + static_cast<std::size_t>(a);
        const std::uint64_t *mask = Mask->FWords.data() + mi * maskStride;
        std::int32_t lo = FFirstWord[r];
        std::int32_t hi = FLastWord[r];
        for (std::int32_t j = first; j <= last; ++j) {
            const std::uint64_t w = mask[j];
            if (w == 0)
                continue;
            host[j] |= w << s;
            // When all of w's bits spill, word a + j gains nothing yet still counts in the bounds.
            // They may be wider than the set words but never narrower, which is what Fits relies
            // on.
            lo = std::min(lo, a + j);
            hi = std::max(hi, a + j);
            if (s != 0) {
                const std::uint64_t w2 = w >> (64 - s);
                if (w2 != 0) {
                    host[j + 1] |= w2;
                    hi = std::max(hi, a + j + 1);
                }
            }
        }
        FFirstWord[r] = lo;
        FLastWord[r] = hi;
    }
}

} // namespace lumbrava::nesting
