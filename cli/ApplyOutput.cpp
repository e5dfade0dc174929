#include "cli/ApplyOutput.h"

#include "bindings/platform/Errors.h"
#include "bindings/platform/NumberFormat.h"
#include "cli/OutputFolder.h"
#include "nesting/uNestApply.h"


namespace lumbrava::cli {

void checkApplyOutput(const std::string &outPath, const std::string &inputPath) {
    checkOutputPath(outPath, inputPath, InputOverwrite::Allowed);
}

void applyAndSave(const OpenDrawing &drawing,
                  const platform::ComPtr<vgcore::IVGDocument> &sourceDocument,
                  const std::vector<std::unique_ptr<geometry::TChapaResultado>> &sheets,
                  const ApplyRequest &request) {
    nesting::TOpcoesAplicar options;
    // The sheet in millimetres, written as the boxes would hold it with millimetres in force.
    options.LarguraTexto = platform::formatGeneral(request.sheetWidthMm);
    options.AlturaTexto = platform::formatGeneral(request.sheetHeightMm);
    options.FatorUnidade = 1;
    options.DesenharContornoChapa = request.sheetOutline;
    options.PermitirVazados = request.holes;
    options.Contorno = request.contour;
    if (!nesting::AplicarChapas(drawing.application, sourceDocument, sheets, options))
        throw Error("nothing to apply: no part fits on a sheet");
    drawing.document->save(request.outPath, namesSameFile(request.outPath, drawing.document->path()));
}

} // namespace lumbrava::cli
