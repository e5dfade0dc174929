/*
 * Filters the offsets of one scan row with whole-word bit tests. OrdemDasFaixas picks the mask
 * rows worth reading, atualizar turns a grid row's taken cells into levels of free runs, and
 * calcular starts with every offset set and clears those where a mask run meets a taken cell.
 * calcular reads the levels as they stand, so atualizar has to run on a grid row after its cells
 * change and before the next scan.
 */
#include "nesting/RowCandidates.h"

#include "geometry/Bits.h"

namespace lumbrava::nesting {

std::vector<std::int32_t> OrdemDasFaixas(const TMascaraRotacao &m) {
    std::vector<std::int32_t> ordem;
    // Fim is inclusive: Fim < Inicio marks a row without a run, while Fim == Inicio is a run of
    // one cell and stays.
    for (std::int32_t i = 0; i < m.Rows && i < static_cast<std::int32_t>(m.FaixasCheias.size()); ++i)
        if (m.FaixasCheias[static_cast<std::size_t>(i)].Fim >=
            m.FaixasCheias[static_cast<std::size_t>(i)].Inicio)
            ordem.push_back(i);
    std::stable_sort(ordem.begin(), ordem.end(), [&](std::int32_t l, std::int32_t r) {
        const auto &fl = m.FaixasCheias[static_cast<std::size_t>(l)];
        const auto &fr = m.FaixasCheias[static_cast<std::size_t>(r)];
        return fl.Fim - fl.Inicio > fr.Fim - fr.Inicio;
    });
    return ordem;
}

void TErosoes::atualizar(const TRasterBits &grid, std::int32_t row) {
    std::uint64_t *e = nivel(row, 0);
    const std::int32_t words = grid.Stride();
    for (std::int32_t j = 0; j < words; ++j)
        e[j] = ~grid.Word(row, j);
    // The inversion turned the bits past the last column into free cells. With 70 columns only the
    // low 6 bits of the last word stay; at a multiple of 64 this mask would be 0 and wipe a full
    // word.
    if (cols_ % 64 != 0)
        e[words - 1] &= (std::uint64_t{1} << (cols_ % 64)) - 1;
    e[words] = 0;
    for (std::size_t k = 1; k < niveis_; ++k) {
        const std::uint64_t *prev = nivel(row, k - 1);
        std::uint64_t *next = nivel(row, k);
        for (std::size_t j = 0; j < palavras_; ++j)
            next[j] = prev[j];
        // Level k needs two adjoining runs of level k - 1: for k = 2, bits p and p + 2 of level 1
        // cover cells p .. p + 3. andShifted only clears bits, hence the copy first.
        andShifted(prev, std::int32_t{1} << (k - 1), next);
    }
}

bool TCandidatas::calcular(const TRasterBits &grid, const TErosoes &erosoes,
                           const TMascaraRotacao &m, std::vector<std::int32_t> &ordem,
                           std::int32_t gy, std::int32_t ultimoX) {
    const std::size_t n = erosoes.palavras();
    cand_.assign(n, 0);
    // Offsets 0..ultimoX.
    for (std::int32_t j = 0; j <= ultimoX / 64; ++j)
        cand_[static_cast<std::size_t>(j)] = ~std::uint64_t{0};
    // For ultimoX = 69 word 1 keeps bits 0..5. At 63 the word is already right, and the shift by
    // 64 would be undefined.
    if (ultimoX % 64 != 63)
        cand_[static_cast<std::size_t>(ultimoX / 64)] &= (std::uint64_t{1} << (ultimoX % 64 + 1)) - 1;
    bool poucas = false;
    for (std::size_t o = 0; o < ordem.size(); ++o) {
        const std::int32_t i = ordem[o];
        const TMascaraRotacao::TFaixa &run = m.FaixasCheias[static_cast<std::size_t>(i)];
        const std::int32_t row = gy + i;
        if (grid.LastWord(row) < 0)
            continue; // an empty grid row rules nothing out
        // Run of length len at p: cells p .. p + 2^k - 1 and p + len - 2^k .. p + len - 1.
        const std::int32_t len = run.Fim - run.Inicio + 1;
        const std::size_t k = TErosoes::nivelDe(len);
        const std::uint64_t *e = erosoes.nivel(row, k);
        // The two blocks may overlap: len 6 gives k = 2 and second = Inicio + 2, so cells 0..3 and
        // 2..5 of the run are covered.
        const std::int32_t second = run.Inicio + len - (std::int32_t{1} << k);
        if (poucas) {
            // Few offsets left: each is read on its own.
            bool any = false;
            // v is a copy of the word, so clearing bits in cand_ does not disturb the walk.
            for (std::size_t j = 0; j < n; ++j)
                for (std::uint64_t v = cand_[j]; v != 0; v &= v - 1) {
                    const int b = std::countr_zero(v);
                    const auto gx = static_cast<std::int32_t>(j * 64) + b;
                    if (!TErosoes::bit(e, gx + run.Inicio) || !TErosoes::bit(e, gx + second))
                        cand_[j] &= ~(std::uint64_t{1} << b);
                    else
                        any = true;
                }
            if (!any)
                return vazia(ordem, o);
            continue;
        }
        // Offset gx needs bits gx + Inicio and gx + second of the level.
        erosoes.andShifted(e, run.Inicio, cand_.data());
        erosoes.andShifted(e, second, cand_.data());
        std::size_t left = 0;
        for (std::size_t j = 0; j < n; ++j)
            left += static_cast<std::size_t>(geometry::popCount(cand_[j]));
        if (left == 0)
            return vazia(ordem, o);
        // Offsets are only ever cleared, so once few are left the remaining rows all take the
        // branch above.
        poucas = left <= kPoucas;
    }
    return true;
}

} // namespace lumbrava::nesting
