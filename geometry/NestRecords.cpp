/*
 * Returns a piece to its unplaced state, dropping the cached collision region with the placement
 * so that no later check meets the old position.
 */
#include "geometry/NestRecords.h"

namespace lumbrava::geometry {

void TPecaNesting::Resetar() {
    IndiceChapa = 0;
    PosXMm = 0;
    PosYMm = 0;
    LarguraRotacionadaMm = 0;
    AlturaRotacionadaMm = 0;
    AnguloRotacao = 0;
    Espelhada = false;
    Encaixou = false;
    MotivoNaoEncaixe = TMotivoNaoEncaixe::Nenhum;
    PathFinal.reset();
    LinhasFinais.reset();
    RegiaoFinal.reset();
    ContornoRegiaoFinal.clear();
}

} // namespace lumbrava::geometry
