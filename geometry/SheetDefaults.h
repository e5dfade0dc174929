#pragma once
// The sheet and gaps a run uses when nothing else is given: the window's starting values.

namespace lumbrava::geometry {

// Millimetres.
inline constexpr double kPadraoLarguraMm = 1220;
inline constexpr double kPadraoAlturaMm = 2440;
inline constexpr double kPadraoEspacamentoMm = 15;
inline constexpr double kPadraoMargemMm = 15;

} // namespace lumbrava::geometry
