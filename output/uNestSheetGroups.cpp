/*
 * Decides which sheets of a layout are cut alike and writes or titles each kind once. Parts are
 * compared by position, colour and path points; sheets are compared by pairing up their parts;
 * grouping then keeps indices into the layout's list. Titles, file names and the writer take the
 * group's first sheet and its count from there, so nothing is copied out of the layout. The index
 * lists are only meaningful together with the same `chapas` list they were built from.
 */
#include "output/uNestSheetGroups.h"

#include "bindings/platform/NumberFormat.h"
#include "i18n/uNestI18n.h"
#include "output/uNestVector.h"

#include <cmath>
#include <filesystem>

namespace lumbrava::output {

namespace {

bool mesmoCaminho(const gdiplus::GraphicsPath *a, const gdiplus::GraphicsPath *b,
                  double tolerancia) {
    const int na = a ? a->GetPointCount() : 0;
    const int nb = b ? b->GetPointCount() : 0;
    if (na != nb)
        return false;
    // A null path and a path without points count as the same, so a part with no open lines
    // matches one whose line path is empty. Fill modes are compared only once both have points.
    if (na == 0)
        return true;
    if (a->GetFillMode() != b->GetFillMode())
        return false;
    std::vector<gdiplus::PointF> pa(static_cast<std::size_t>(na)), pb(pa.size());
    std::vector<std::uint8_t> ta(pa.size()), tb(pa.size());
    // A failed read counts as a difference, which keeps the two sheets apart instead of merging
    // them on unread points.
    if (a->GetPathPoints(pa.data(), na) != gdiplus::Status::Ok ||
        b->GetPathPoints(pb.data(), nb) != gdiplus::Status::Ok ||
        a->GetPathTypes(ta.data(), na) != gdiplus::Status::Ok ||
        b->GetPathTypes(tb.data(), nb) != gdiplus::Status::Ok)
        return false;
    // Points are compared index by index, so the same outline started at another vertex is a
    // different path.
    for (std::size_t i = 0; i < pa.size(); ++i)
        if (ta[i] != tb[i] || std::fabs(pa[i].X - pb[i].X) > tolerancia ||
            std::fabs(pa[i].Y - pb[i].Y) > tolerancia)
            return false;
    return true;
}

bool mesmaPeca(const geometry::TPecaNesting &a, const geometry::TPecaNesting &b,
               double tolerancia) {
    return std::fabs(a.PosXMm - b.PosXMm) <= tolerancia &&
           std::fabs(a.PosYMm - b.PosYMm) <= tolerancia &&
           std::fabs(a.AlturaRotacionadaMm - b.AlturaRotacionadaMm) <= tolerancia &&
           a.CorRGB == b.CorRGB && mesmoCaminho(a.PathFinal.get(), b.PathFinal.get(), tolerancia) &&
           mesmoCaminho(a.LinhasFinais.get(), b.LinhasFinais.get(), tolerancia);
}

} // namespace

bool ChapasIguais(const geometry::TChapaResultado &a, const geometry::TChapaResultado &b,
                  double toleranciaMm) {
    if (a.IdentificadorCor != b.IdentificadorCor || a.Pecas.size() != b.Pecas.size() ||
        a.LarguraChapaMm != b.LarguraChapaMm || a.AlturaChapaMm != b.AlturaChapaMm ||
        a.Forma != b.Forma)
        return false;
    // Marks the parts of `b` already paired, so duplicates are counted: parts P, P against P, Q
    // fail, since the second P finds only Q left.
    std::vector<bool> usada(b.Pecas.size(), false);
    for (const geometry::TPecaNesting *pa : a.Pecas) {
        bool achou = false;
        for (std::size_t j = 0; j < b.Pecas.size() && !achou; ++j) {
            // A null part pairs with nothing, so a sheet holding one equals no sheet, not even
            // itself.
            if (usada[j] || pa == nullptr || b.Pecas[j] == nullptr)
                continue;
            if (mesmaPeca(*pa, *b.Pecas[j], toleranciaMm))
                usada[j] = achou = true;
        }
        if (!achou)
            return false;
    }
    return true;
}

std::vector<TGrupoChapas>
AgruparChapas(const std::vector<std::unique_ptr<geometry::TChapaResultado>> &chapas, bool agrupar) {
    std::vector<TGrupoChapas> grupos;
    for (std::size_t k = 0; k < chapas.size(); ++k) {
        TGrupoChapas *igual = nullptr;
        // Each sheet is compared with a group's first sheet only, so small differences do not add
        // up along a group. Sheets A, B, A, A give the groups {0, 2, 3} and {1}.
        if (agrupar)
            for (TGrupoChapas &g : grupos)
                if (ChapasIguais(*chapas[g.primeira()], *chapas[k])) {
                    igual = &g;
                    break;
                }
        if (igual)
            igual->chapas.push_back(k);
        else
            grupos.push_back({{k}});
    }
    return grupos;
}

std::string TituloGrupoChapa(int numero, int vezes) {
    if (vezes > 1)
        return platform::formatText(i18n::Translate("sheet_group"), numero, vezes);
    return platform::formatText(i18n::Translate("report_sheet_title"), numero);
}

std::string RotuloNavegacaoGrupo(const geometry::TChapaResultado &chapa, int vezes, int total) {
    if (vezes > 1)
        return platform::formatText(i18n::Translate("sheet_group_label"), chapa.Numero, vezes,
                                    total, chapa.IdentificadorCor);
    return platform::formatText(i18n::Translate("sheet_label"), chapa.Numero, total,
                                chapa.IdentificadorCor);
}

std::string GroupSheetFileName(const std::string &fileName, int index, int count, int vezes,
                               VectorFormat format) {
    std::string name = VectorSheetFileName(fileName, index, count, format);
    if (vezes <= 1)
        return name;
    const std::string extension = VectorExtension(format);
    // Counts back from the end, so the name must end in `extension`: "base_Chapa02.svg" has 16
    // characters, ".svg" has 4, and "_x4" goes in at 12.
    name.insert(name.size() - extension.size(), "_x" + std::to_string(vezes));
    return name;
}

std::vector<std::string>
WriteGroupedVectorSheets(const std::vector<std::unique_ptr<geometry::TChapaResultado>> &chapas,
                         const std::vector<TGrupoChapas> &grupos, const std::string &fileName,
                         VectorFormat format, double larguraMm, double alturaMm,
                         bool includeSheetOutline, const TCommonLinesResult *common,
                         const TNestSheetLabels *labels) {
    // The count is of all sheets, not of groups, so a file keeps the number its sheet has in the
    // layout.
    const int count = static_cast<int>(chapas.size());
    std::vector<std::string> names;
    for (const TGrupoChapas &g : grupos) {
        const std::size_t k = g.primeira();
        const std::string name =
            GroupSheetFileName(fileName, static_cast<int>(k), count, g.vezes(), format);
        WriteVectorSheet(chapas, k, name, format, larguraMm, alturaMm, includeSheetOutline, common,
                         labels);
        // Added only after the write has returned, so the list never names a file whose write
        // threw.
        names.push_back(name);
    }
    return names;
}

} // namespace lumbrava::output
