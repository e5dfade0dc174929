#pragma once
// The position scan's candidate filter: the free cells of the sheet grid's rows eroded by
// powers of two, and from them the offsets of one scan row that the full runs of a mask's
// rows leave. Every offset it rules out fails the raster fit test, so only the others are
// handed to it; the layout never depends on the filter, only the time. Neither class
// allocates once sized, and neither throws.

#include "nesting/uNestMasks.h"
#include "nesting/uNestRaster.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

namespace lumbrava::nesting {

// The rows of `m` that have a run of set cells (TMascaraRotacao::FaixasCheias), by decreasing
// run length (the most telling first), ties in row order: the order TCandidatas reads them in.
std::vector<std::int32_t> OrdemDasFaixas(const TMascaraRotacao &m);

// The free cells of every occupied grid row eroded by each power of two: bit p of level k
// of row r is set when cells p .. p + 2^k - 1 of the row are all free (cells beyond the last
// column count as taken). Two words of one level give a row's erosion by any length, so a
// mask row's run is tested on a whole grid row in two shifts and on one offset in two bit
// reads. Rows are worked out when a piece is placed on them; a row never placed on is empty
// and is never read.
class TErosoes {
public:
    // Sized for a grid of cols x rows (storage kept when the size stays); no row is worked out.
    void preparar(std::int32_t cols, std::int32_t rows) {
        palavras_ = static_cast<std::size_t>((cols + 63) / 64) + 1;
        niveis_ = static_cast<std::size_t>(std::bit_width(static_cast<std::uint32_t>(cols)));
        cols_ = cols;
        const std::size_t total = static_cast<std::size_t>(rows) * niveis_ * palavras_;
        if (total != tamanho_) {
            bits_ = std::make_unique_for_overwrite<std::uint64_t[]>(total);
            tamanho_ = total;
        }
    }

    // Works row `row` of `grid` out again.
    void atualizar(const TRasterBits &grid, std::int32_t row);

    // The level whose run 2^k is the largest not above `len` (1 <= len <= the grid's width).
    static std::size_t nivelDe(std::int32_t len) {
        return static_cast<std::size_t>(std::bit_width(static_cast<std::uint32_t>(len))) - 1;
    }

    const std::uint64_t *nivel(std::int32_t row, std::size_t k) const {
        return bits_.get() + (static_cast<std::size_t>(row) * niveis_ + k) * palavras_;
    }

    // Words per row and level: the grid row's words and one more, always 0.
    std::size_t palavras() const { return palavras_; }

    // into &= bits >> by (bit p takes bit p + by; beyond the row, 0), over `palavras()` words.
    void andShifted(const std::uint64_t *bits, std::int32_t by, std::uint64_t *into) const {
        const std::size_t n = palavras_;
        const auto words = static_cast<std::size_t>(by / 64);
        const unsigned s = static_cast<unsigned>(by % 64);
        for (std::size_t j = 0; j < n; ++j) {
            const std::size_t src = j + words;
            std::uint64_t v = src < n ? bits[src] >> s : 0;
            if (s != 0 && src + 1 < n)
                v |= bits[src + 1] << (64 - s);
            into[j] &= v;
        }
    }

    static bool bit(const std::uint64_t *bits, std::int32_t p) {
        return (bits[static_cast<std::size_t>(p / 64)] >> (p % 64)) & 1u;
    }

private:
    std::uint64_t *nivel(std::int32_t row, std::size_t k) {
        return bits_.get() + (static_cast<std::size_t>(row) * niveis_ + k) * palavras_;
    }

    std::unique_ptr<std::uint64_t[]> bits_;
    std::size_t tamanho_ = 0;
    std::size_t palavras_ = 0;
    std::size_t niveis_ = 0;
    std::int32_t cols_ = 0;
};

// Offsets of one scan row that no full run of the mask rules out: bit gx is set when, for
// every mask row i, grid row gy + i is free under the whole run of row i at offset gx. Every
// other offset fails the fit test, so only these are handed to it.
class TCandidatas {
public:
    // Works the offsets of scan row gy (0..ultimoX) out for mask `m`, reading the mask rows in
    // `ordem` (OrdemDasFaixas); false when no offset of the row is left. The order may change
    // (only the time depends on it).
    bool calcular(const TRasterBits &grid, const TErosoes &erosoes, const TMascaraRotacao &m,
                  std::vector<std::int32_t> &ordem, std::int32_t gy, std::int32_t ultimoX);

    // The candidate offsets in scan order: increasing, or decreasing with `towardsLeft`.
    template <class F> bool cada(bool towardsLeft, F &&f) const {
        const auto n = static_cast<std::int32_t>(cand_.size());
        if (!towardsLeft) {
            for (std::int32_t j = 0; j < n; ++j)
                for (std::uint64_t v = cand_[static_cast<std::size_t>(j)]; v != 0; v &= v - 1)
                    if (f(j * 64 + std::countr_zero(v)))
                        return true;
        } else {
            for (std::int32_t j = n - 1; j >= 0; --j)
                for (std::uint64_t v = cand_[static_cast<std::size_t>(j)]; v != 0;) {
                    const int bit = 63 - std::countl_zero(v);
                    v &= ~(std::uint64_t{1} << bit);
                    if (f(j * 64 + bit))
                        return true;
                }
        }
        return false;
    }

private:
    // No offset left after mask row ordem[o]: that row goes first for the next scan rows,
    // which are likely to be ruled out by it again. The order changes only the time.
    static bool vazia(std::vector<std::int32_t> &ordem, std::size_t o) {
        std::rotate(ordem.begin(), ordem.begin() + static_cast<std::ptrdiff_t>(o),
                    ordem.begin() + static_cast<std::ptrdiff_t>(o) + 1);
        return false;
    }

    // Below this many offsets, reading each on its own beats shifting the whole row.
    static constexpr std::size_t kPoucas = 12;

    std::vector<std::uint64_t> cand_;
};

} // namespace lumbrava::nesting
