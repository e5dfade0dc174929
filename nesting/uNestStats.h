#pragma once
// The figures shown for the sheet on display after a run: navigation label, statistics
// caption and hint, and which of the previous/next buttons may be used.

#include "geometry/NestRecords.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumbrava::nesting {

struct TEstatisticasChapa {
    std::string Navegacao;    // "sheet_label": number, sheet count, colour group
    std::string Estatisticas; // six lines joined by "\r\n"
    // "calculated_rotations", then a "part_angle" line for each piece ("part_angle_id", with
    // the shape's id, in the languages other than Portuguese)
    std::string Dica;
    bool AnteriorHabilitado = false;
    bool ProximaHabilitado = false;
};

// The texts for sheet `indiceExibido` of `chapas` in the current language, lengths divided
// by `fatorUnidade` (mm per display unit) and followed by `siglaUnidade`, numbers with the
// user's decimal separator. `pecasCarregadas` is the number of loaded pieces. An index
// outside the list is taken as the nearest sheet. nullopt when there are no sheets: the
// labels keep what they show.
std::optional<TEstatisticasChapa>
AtualizarEstatisticas(const std::vector<std::unique_ptr<geometry::TChapaResultado>> &chapas,
                      int indiceExibido, std::size_t pecasCarregadas, double fatorUnidade,
                      const std::string &siglaUnidade);

} // namespace lumbrava::nesting
