/*
 * Writes a finished layout into an open drawing, grows the page to fit its sheets and saves the
 * result. The path check stands apart so that it can run before any layout is computed. The layout
 * step must come before the save, which takes the same open drawing and writes its document.
 */
#include "cli/ApplyOutput.h"

#include "bindings/platform/Errors.h"
#include "bindings/platform/NumberFormat.h"
#include "cli/OutputFolder.h"
#include "i18n/uNestI18n.h"
#include "nesting/uNestApply.h"

#include <algorithm>


namespace lumbrava::cli {

void checkApplyOutput(const std::string &outPath, const std::string &inputPath) {
    checkOutputPath(outPath, inputPath, InputOverwrite::Allowed);
}

std::vector<std::vector<platform::ComPtr<vgcore::IVGShape>>>
applyLayout(const OpenDrawing &drawing, const platform::ComPtr<vgcore::IVGDocument> &sourceDocument,
            const std::vector<std::unique_ptr<geometry::TChapaResultado>> &sheets,
            const ApplyRequest &request, std::vector<std::vector<std::size_t>> *parts) {
    nesting::TOpcoesAplicar options;
    // The sheet in millimetres, written as the boxes would hold it with millimetres in force.
    options.LarguraTexto = platform::formatGeneral(request.sheetWidthMm);
    options.AlturaTexto = platform::formatGeneral(request.sheetHeightMm);
    options.FatorUnidade = 1;
    options.DesenharContornoChapa = request.sheetOutline;
    options.PermitirVazados = request.holes;
    options.Contorno = request.contour;
    options.FicamNoLugar = request.stay;
    options.Forma = request.sheetShape;
    options.MargemMm = request.marginMm;
    std::vector<std::vector<platform::ComPtr<vgcore::IVGShape>>> placed;
    // A false result leaves here as an error, before the page is touched.
    if (!nesting::AplicarChapas(drawing.application, sourceDocument, sheets, options, &placed,
                                parts))
        throw Error(i18n::Translate("cli_nothing_to_apply"));
    // The sheets lie side by side from the origin, 200 mm apart.
    const double f = drawing.document->millimetresPerUnit();
    const double n = static_cast<double>(sheets.size());
    // Each sheet counts with a gap after it and the last gap is taken off: two sheets 1000 mm wide
    // give 2 * 1200 - 200 = 2200 mm, then divided by f into document units.
    double right = (n * (request.sheetWidthMm + nesting::kIntervaloChapasMm) -
                    nesting::kIntervaloChapasMm) / f;
    double top = request.sheetHeightMm / f;
    if (std::any_of(sheets.begin(), sheets.end(), [](const auto &s) { return s->LarguraChapaMm > 0; })) {
        // Sheets of their own sizes (a stock).
        right = nesting::EsquerdaChapa(sheets, sheets.size() - 1, request.sheetWidthMm, f) +
                geometry::LarguraDaChapa(*sheets.back(), request.sheetWidthMm) / f;
        // Starts again from zero because every sheet may be lower than the requested height.
        top = 0;
        for (const auto &s : sheets)
            top = std::max(top, geometry::AlturaDaChapa(*s, request.sheetHeightMm) / f);
    }
    drawing.document->growPage(0, 0, right, top);
    return placed;
}

void saveApplied(const OpenDrawing &drawing, const std::string &outPath) {
    saveDrawing(*drawing.document, outPath, namesSameFile(outPath, drawing.document->path()));
}

} // namespace lumbrava::cli
