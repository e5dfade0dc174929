/*
 * Converts lengths between the parameter box texts and millimetres, the common unit: reading
 * multiplies by FatorUnidade, writing divides by it and formats through TextoCaixa. The three box
 * readers differ only in how they treat text that is not a number. No function here remembers the
 * unit in force, so the caller must pass the one the texts are really written in. The document
 * factor is separate and maps the host's unit codes, not the display indices.
 */
#include "geometry/uNestUnits.h"

#include "bindings/platform/NumberFormat.h"
#include "i18n/uNestI18n.h"

namespace lumbrava::geometry {

double FatorUnidade(int unidade) {
    switch (unidade) {
    case kUnidadeCm:
        return 10.0;
    case kUnidadePolegada:
        return 25.4;
    default:
        return 1.0;
    }
}

std::string SiglaUnidade(int unidade) {
    switch (unidade) {
    case kUnidadeCm:
        return "cm";
    case kUnidadePolegada:
        return "in";
    default:
        return "mm";
    }
}

// Asks the host again on every call, so a change of active document or of its unit shows in the
// next result.
double FatorUnidadeDocumento(const platform::ComPtr<vgcore::IVGApplication> &application) {
    if (!application)
        return 1.0;
    const platform::ComPtr<vgcore::IVGDocument> document = application->activeDocument();
    if (!document)
        return 1.0;
    switch (document->unit()) {
    case vgcore::kUnitInch:
        return 25.4;
    case vgcore::kUnitMillimetre:
        return 1.0;
    case vgcore::kUnitCentimetre:
        return 10.0;
    case vgcore::kUnitMetre:
        return 1000.0;
    default:
        return 1.0;
    }
}

double LerCaixaMm(std::string_view texto, int unidade, double padrao) {
    return platform::tryParseFloat(texto).value_or(padrao) * FatorUnidade(unidade);
}

std::optional<double> TentarLerCaixaMm(std::string_view texto, int unidade) {
    const std::optional<double> valor = platform::tryParseFloat(texto);
    if (!valor)
        return std::nullopt;
    return *valor * FatorUnidade(unidade);
}

double LerCaixaMmEstrito(std::string_view texto, int unidade) {
    return platform::parseFloat(texto) * FatorUnidade(unidade);
}

std::string TextoCaixa(double valor) {
    return platform::formatGeneral(valor);
}

CaixasParametros ConverterUnidade(const CaixasParametros &textos, int unidadeAnterior,
                                  int unidadeNova) {
    const double antigo = FatorUnidade(unidadeAnterior);
    const double novo = FatorUnidade(unidadeNova);
    const auto converter = [&](const std::string &texto, double padraoMm) {
        // The default is divided by the old factor because the next line multiplies every value by
        // it. With centimetres in force, a bad width becomes 1220 / 10 = 122, then 122 * 10 /
        // 25.4, about 48.03 inches.
        const double valor = platform::tryParseFloat(texto).value_or(padraoMm / antigo);
        return TextoCaixa(valor * antigo / novo);
    };
    CaixasParametros r;
    r.Largura = converter(textos.Largura, kPadraoLarguraMm);
    r.Altura = converter(textos.Altura, kPadraoAlturaMm);
    r.Espacamento = converter(textos.Espacamento, kPadraoEspacamentoMm);
    r.Margem = converter(textos.Margem, kPadraoMargemMm);
    return r;
}

std::string LegendaChapa(int unidade) {
    return platform::formatText(i18n::Translate("sheet_dimensions"), SiglaUnidade(unidade));
}

std::string LegendaUsinagem(int unidade) {
    return platform::formatText(i18n::Translate("machining"), SiglaUnidade(unidade));
}

std::string TextoPreset(int indice) {
    // Indices from FMaterialCount on belong to saved materials, which have no row in the table, so
    // they give an empty text.
    if (indice < 0 || indice >= FMaterialCount)
        return {};
    const PresetChapa &p = kPresetsChapa[static_cast<std::size_t>(indice)];
    return p.Chave.empty() ? std::string(p.Texto) : i18n::Translate(p.Chave);
}

std::optional<std::array<std::string, 2>> TextosPreset(int indice, int unidade,
                                                       const TamanhoChapa &material) {
    if (indice == 0)
        return std::nullopt;
    // A negative index passes both branches below and keeps the defaults set here.
    TamanhoChapa tamanho;
    if (indice > 0 && indice < FMaterialCount) {
        const PresetChapa &p = kPresetsChapa[static_cast<std::size_t>(indice)];
        tamanho = {p.LarguraMm, p.AlturaMm};
    } else if (indice >= FMaterialCount) {
        tamanho = material;
    }
    // Sizes are held in millimetres up to here; entry 2 in centimetres gives "150" and "500".
    const double fator = FatorUnidade(unidade);
    return std::array<std::string, 2>{TextoCaixa(tamanho.LarguraMm / fator),
                                      TextoCaixa(tamanho.AlturaMm / fator)};
}

} // namespace lumbrava::geometry
