/*
 * Turns the sheet on display into finished texts: a navigation label, one statistics caption and a
 * hint listing the angles of its pieces. The requested index is brought into range first, then the
 * placed pieces are counted over all sheets and the hint is built from the chosen one. Sheets and
 * pieces are only read.
 */
#include "nesting/uNestStats.h"

#include "bindings/platform/Errors.h"
#include "bindings/platform/NumberFormat.h"
#include "i18n/uNestI18n.h"

#include <algorithm>

namespace lumbrava::nesting {

namespace {

// The piece's shape id, with its copy number for an extra copy; empty when it has none.
std::string nomePeca(const geometry::TPecaNesting &peca) {
    std::string nome;
    try {
        if (peca.ShapeRef)
            nome = peca.ShapeRef->name();
    } catch (const Error &) {
    }
    // Copia 0 is the first piece, so Copia 1 is shown as 2. A piece without a name gets no copy
    // number either and falls back to the plain angle line.
    if (!nome.empty() && peca.Copia > 0)
        nome += platform::formatText(i18n::Translate("report_copy"), peca.Copia + 1);
    return nome;
}

} // namespace

std::optional<TEstatisticasChapa>
AtualizarEstatisticas(const std::vector<std::unique_ptr<geometry::TChapaResultado>> &chapas,
                      int indiceExibido, std::size_t pecasCarregadas, double fatorUnidade,
                      const std::string &siglaUnidade) {
    if (chapas.empty())
        return std::nullopt;
    const int n = static_cast<int>(chapas.size());
    // With the empty list already dealt with, n - 1 is at least 0 and the range is valid: of 3
    // sheets, index -1 gives 0 and 7 gives 2.
    const int indice = std::clamp(indiceExibido, 0, n - 1);
    const geometry::TChapaResultado &s = *chapas[static_cast<std::size_t>(indice)];

    TEstatisticasChapa out;
    out.Navegacao =
        platform::formatText(i18n::Translate("sheet_label"), s.Numero, n, s.IdentificadorCor);
    out.AnteriorHabilitado = indice > 0;
    out.ProximaHabilitado = indice < n - 1;

    std::size_t colocadas = 0;
    for (const auto &chapa : chapas)
        colocadas += chapa->Pecas.size();

    std::string modelo;
    for (const char *key :
         {"sheet_stat", "on_sheet", "total_stat", "occupied", "usage", "useful_area"}) {
        if (!modelo.empty())
            modelo += "\r\n";
        modelo += i18n::Translate(key);
    }
    const double f = fatorUnidade;
    // One call formats all six lines, so the arguments must follow the placeholders from line to
    // line. The area goes from mm² to m² whatever the display unit: 1500000 gives 1.5.
    out.Estatisticas = platform::formatText(
        modelo, s.Numero, n, s.Pecas.size(), colocadas, pecasCarregadas, s.LarguraOcupadaMm / f,
        s.AlturaOcupadaMm / f, siglaUnidade, s.Aproveitamento, s.AreaUtilMm / 1000000.0);

    out.Dica = i18n::Translate("calculated_rotations");
    // The Portuguese lines keep their fixed wording; the other languages name the shape too.
    const bool comNome = i18n::CurrentLanguage() != i18n::kLanguagePt;
    for (std::size_t i = 0; i < s.Pecas.size(); ++i) {
        const geometry::TPecaNesting &peca = *s.Pecas[i];
        const std::string nome = comNome ? nomePeca(peca) : std::string();
        out.Dica += "\r\n" + (nome.empty() ? platform::formatText(i18n::Translate("part_angle"),
                                                                  i + 1, peca.AnguloRotacao)
                                           : platform::formatText(i18n::Translate("part_angle_id"),
                                                                  i + 1, nome, peca.AnguloRotacao));
    }
    return out;
}

} // namespace lumbrava::nesting
