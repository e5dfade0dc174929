#include "geometry/uNestSelection.h"

#include "bindings/gdiplus/Region.h"
#include "bindings/platform/Errors.h"
#include "bindings/platform/NumberFormat.h"
#include "diagnostics/uNestLog.h"
#include "geometry/uNestContour.h"
#include "geometry/uNestUnits.h"
#include "i18n/uNestI18n.h"

namespace lumbrava::geometry {

namespace {

using platform::ComPtr;
using namespace lumbrava::vgcore;

constexpr unsigned kMaximoScans = 2000000;
// Logged in place of a value that could not be read.
constexpr int kLeituraFalhou = -9;

template <class Read> int lerOu(int fallback, Read read) {
    try {
        return read();
    } catch (const Error &) {
        return fallback;
    }
}

// The colour as both values, from an RGB copy so that the shape is not changed.
CorLida corDe(const ComPtr<IVGColor> &cor) {
    const ComPtr<IVGColor> rgb = cor->copy();
    rgb->convertToRGB();
    const int r = rgb->red();
    const int g = rgb->green();
    const int b = rgb->blue();
    return {r * 65536 + g * 256 + b, r + g * 256 + b * 65536};
}

} // namespace

CorLida LerCorFillOutline(const platform::ComPtr<vgcore::IVGFill> &Fill,
                          const platform::ComPtr<vgcore::IVGOutline> &Outline) {
    try {
        if (Fill && Fill->type() == kFillUniform)
            return corDe(Fill->uniformColor());
    } catch (const Error &) {
        // An unreadable fill leaves the outline to decide.
    }
    try {
        if (Outline && Outline->type() != kOutlineNone)
            return corDe(Outline->color());
    } catch (const Error &) {
    }
    return {};
}

CorLida LerCorForma(const platform::ComPtr<vgcore::IVGShape> &Shape) {
    CorLida cor;
    const int membros = lerOu(0, [&] {
        const ComPtr<IVGShapes> shapes = Shape->shapes();
        return shapes ? shapes->count() : 0;
    });
    if (membros > 0) {
        const ComPtr<IVGShapes> shapes = Shape->shapes();
        for (int i = 1; i <= membros; ++i) {
            const CorLida r = LerCorForma(shapes->item(i));
            if (r.CorRGB == kCoresMistas) {
                cor.CorRGB = kCoresMistas;
                return cor;
            }
            if (r.CorRGB == kSemCor)
                continue;
            if (cor.CorRGB < 0 || cor.CorRGB == r.CorRGB) {
                cor = r;
                continue;
            }
            cor.CorRGB = kCoresMistas;
            return cor;
        }
        if (cor.CorRGB >= 0)
            return cor;
    }
    try {
        cor = LerCorFillOutline(Shape->fill(), Shape->outline());
    } catch (const Error &) {
        cor = {};
    }
    if (cor.CorRGB == kSemCor) {
        try {
            if (Shape->type() == kShapeText) {
                const ComPtr<IVGText> texto = Shape->text();
                const ComPtr<IVGTextRange> range = texto ? texto->range() : nullptr;
                if (range)
                    cor = LerCorFillOutline(range->fill(), range->outline());
            }
        } catch (const Error &) {
            cor = {};
        }
    }
    return cor;
}

double MedirAreaContorno(const gdiplus::GraphicsPath &Path) {
    // A path the region refuses leaves it empty, so it counts as an invalid contour rather
    // than a graphics error.
    const gdiplus::Region regiao(Path);
    const unsigned count = regiao.GetRegionScansCount(nullptr);
    if (count == 0 || count > kMaximoScans)
        throw Error("Contorno inválido para calcular área.");
    std::vector<gdiplus::RectF> scans;
    if (regiao.GetRegionScans(nullptr, &scans) != gdiplus::Status::Ok)
        throw Error("Falha ao medir área do contorno.");
    double area = 0;
    for (const gdiplus::RectF &r : scans)
        area += static_cast<double>(r.Width) * static_cast<double>(r.Height);
    return area;
}

void CarregarSelecao(const platform::ComPtr<vgcore::IVGApplication> &application,
                     SelectionLoad &load) {
    load.pecas.clear();
    load.statusText.clear();
    load.anySelected = false;
    load.sourceDocument.reset();

    const ComPtr<IVGShapeRange> selecao =
        application ? application->activeSelectionRange() : ComPtr<IVGShapeRange>();
    const int count = selecao ? selecao->count() : 0;
    if (count <= 0) {
        load.statusText =
            i18n::Translate("no_selection") + "\r\n" + i18n::Translate("select_first");
        return;
    }
    load.anySelected = true;
    load.sourceDocument = application->activeDocument();
    const double f = FatorUnidadeDocumento(application);

    for (int i = 1; i <= count; ++i) {
        const ComPtr<IVGShape> shape = selecao->item(i);
        const double w = shape->width() * f;
        const double h = shape->height() * f;
        const CorLida cor = LerCorForma(shape);

        const int fill = lerOu(kLeituraFalhou, [&] {
            const ComPtr<IVGFill> preenchimento = shape->fill();
            return preenchimento ? preenchimento->type() : kLeituraFalhou;
        });
        const int outline = lerOu(kLeituraFalhou, [&] {
            const ComPtr<IVGOutline> contorno = shape->outline();
            return contorno ? contorno->type() : kLeituraFalhou;
        });
        const int filhos = lerOu(kLeituraFalhou, [&] {
            const ComPtr<IVGShapes> membros = shape->shapes();
            return membros ? membros->count() : 0;
        });
        host::NestLog(
            platform::formatText("Cor peça %d: tipo=%d filhos=%d fill=%d outline=%d RGB=%d", i,
                                 shape->type(), filhos, fill, outline, cor.CorRGB));

        auto peca = std::make_unique<TPecaNesting>();
        peca->ShapeRef = shape;
        peca->OriginalLeft = shape->leftX();
        peca->OriginalTop = shape->topY();
        try {
            peca->PathOriginal = ExtrairContorno(shape, f, application);
        } catch (const Error &e) {
            throw Error(platform::formatText("Peça %d: %s", i, std::string(e.what())));
        }
        peca->LarguraMm = w;
        peca->AlturaMm = h;
        peca->AreaMm = MedirAreaContorno(*peca->PathOriginal);
        peca->CorRGB = cor.CorRGB;
        peca->CorVisual = cor.CorVisual;
        try {
            peca->AnguloInicial = shape->rotationAngle();
        } catch (const Error &) {
            peca->AnguloInicial = 0;
        }
        load.pecas.push_back(std::move(peca));
    }

    load.statusText = platform::formatText(i18n::Translate("pieces_loaded"),
                                           static_cast<int>(load.pecas.size())) +
                      "\r\n" + i18n::Translate("click_calculate");
}

} // namespace lumbrava::geometry
