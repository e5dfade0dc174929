#include "cli/ApplyOutput.h"

#include "bindings/platform/Errors.h"
#include "bindings/platform/NumberFormat.h"
#include "cli/OutputFolder.h"
#include "nesting/uNestApply.h"

#include <filesystem>
#include <system_error>

namespace lumbrava::cli {

namespace {

// Whether `out` names the file the drawing was read from (also through another spelling or
// a link).
bool namesInput(const std::string &out, const std::string &input) {
    if (input.empty())
        return false;
    std::error_code ec;
    if (std::filesystem::equivalent(out, input, ec))
        return true;
    std::error_code ecOut, ecIn;
    const auto a = std::filesystem::weakly_canonical(out, ecOut);
    const auto b = std::filesystem::weakly_canonical(input, ecIn);
    return !ecOut && !ecIn && a == b;
}

} // namespace

void checkApplyOutput(const std::string &outPath) {
    checkOutputFolder(outPath);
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
    drawing.document->save(request.outPath, namesInput(request.outPath, drawing.document->path()));
}

} // namespace lumbrava::cli
