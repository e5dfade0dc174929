#include "output/uNestLabels.h"

#include "bindings/platform/Errors.h"
#include "i18n/uNestI18n.h"

namespace lumbrava::output {

std::string NomeForma(const geometry::TPecaNesting &peca) {
    try {
        if (peca.ShapeRef)
            return peca.ShapeRef->name();
    } catch (const Error &) {
    }
    return {};
}

int CopiasDaForma(const std::vector<std::unique_ptr<geometry::TPecaNesting>> &pecas,
                  const geometry::TPecaNesting &peca) {
    if (!peca.ShapeRef)
        return 1;
    int n = 0;
    for (const auto &p : pecas)
        if (p && p->ShapeRef.get() == peca.ShapeRef.get())
            ++n;
    return n > 0 ? n : 1;
}

std::string RotuloPeca(std::string_view nome, int copia, int copias) {
    std::string rotulo = nome.empty() ? i18n::Translate("report_no_id") : std::string(nome);
    if (copias > 1)
        rotulo += " " + std::to_string(copia) + "/" + std::to_string(copias);
    return rotulo;
}

std::string RotuloPeca(const geometry::TPecaNesting &peca, int copias) {
    return RotuloPeca(NomeForma(peca), peca.Copia + 1, copias);
}

} // namespace lumbrava::output
