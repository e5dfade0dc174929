#include "cli/SheetOutput.h"

#include "bindings/dxfdoc/DxfDocument.h"
#include "bindings/dxfdoc/DxfWriter.h"
#include "bindings/platform/Errors.h"
#include "bindings/platform/SafeFile.h"
#include "cli/VectorOutput.h"
#include "i18n/uNestI18n.h"
#include "nesting/uNestApply.h"
#include "output/uNestExport.h"

#include <ostream>

namespace lumbrava::cli {

void writeSheetFiles(const VectorOutputs &outputs, const OpenDrawing &drawing,
                     const std::vector<std::vector<platform::ComPtr<vgcore::IVGShape>>> &placed,
                     double sheetWidthMm, double sheetHeightMm, std::ostream &out) {
    if (!outputs.wantsSheetFiles())
        return;
    if (placed.empty())
        throw Error(i18n::Translate("cli_nothing_to_export"));
    svgdoc::SvgDocument &document = *drawing.document;
    const double f = document.millimetresPerUnit();
    const double w = sheetWidthMm / f, h = sheetHeightMm / f;
    const int count = static_cast<int>(placed.size());
    const auto shapesOf = [&](int k) { return placed[static_cast<std::size_t>(k)]; };
    // Where apply put sheet k.
    const auto leftOf = [&](int k) { return k * (w + nesting::kIntervaloChapasMm / f); };
    if (outputs.sheetsSvgPath) {
        std::vector<std::string> names;
        for (int k = 0; k < count; ++k) {
            names.push_back(output::VectorSheetFileName(*outputs.sheetsSvgPath, k, count,
                                                        output::VectorFormat::Svg));
            platform::writeFileAtomically(
                names.back(),
                document.pageText(shapesOf(k), leftOf(k), 0, w, h, outputs.sheetOutline));
        }
        out << exportedFilesLine(names) << '\n';
    }
    if (outputs.sheetsDxfPath) {
        const bool fromDxf = dxfdoc::isDxfPath(document.path());
        std::vector<std::string> names;
        for (int k = 0; k < count; ++k) {
            dxfdoc::DxfWriteOptions options;
            options.unitCode = document.unit();
            options.offsetX = leftOf(k);
            options.layersByColour = !fromDxf;
            options.document = &document;
            if (outputs.sheetOutline)
                options.sheet = {w, h};
            names.push_back(output::VectorSheetFileName(*outputs.sheetsDxfPath, k, count,
                                                        output::VectorFormat::Dxf));
            platform::writeFileAtomically(
                names.back(),
                dxfdoc::shapesToDxf(shapesOf(k),
                                    fromDxf ? document.layers()
                                            : std::vector<svgdoc::SvgDocument::LayerInfo>{},
                                    options));
        }
        out << exportedFilesLine(names) << '\n';
    }
}

} // namespace lumbrava::cli
