#pragma once
// Writing a computed layout back into the editor's document: every placed piece's shape is
// mirrored, turned and moved onto its sheet, the sheets side by side along x, 200 mm apart,
// as one undoable command group that is rolled back when anything fails. Toolkit-free: the
// window and the command-line program call the same functions.

#include "bindings/platform/Com.h"
#include "bindings/vgcore/VGCore.h"
#include "geometry/NestRecords.h"
#include "geometry/uNestContour.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace lumbrava::nesting {

// Name of the command group the apply runs in (the undo step the user sees).
inline constexpr const char *kGrupoAplicar = "Nesting - aplicar chapas";
// Gap between two sheets laid out in the document, mm.
inline constexpr double kIntervaloChapasMm = 200;

// The left edge of sheet `k` of `chapas` where the apply puts it, in document units of `f`
// millimetres: the sheets side by side from 0, kIntervaloChapasMm apart, each as wide as its
// own size or `larguraMm`.
double EsquerdaChapa(const std::vector<std::unique_ptr<geometry::TChapaResultado>> &chapas,
                     std::size_t k, double larguraMm, double f);

// What the apply reads of the window besides the application, document and sheets.
struct TOpcoesAplicar {
    std::string LarguraTexto = "1220"; // edtChapaLargura, in the display unit
    std::string AlturaTexto = "2440";  // edtChapaAltura, in the display unit
    double FatorUnidade = 1;           // millimetres per display unit
    bool DesenharContornoChapa = true; // a red rectangle marks each sheet
    bool PermitirVazados = true;       // holes stay open in the final overlap check
    geometry::TOpcoesContorno Contorno; // how the final check reads the moved outlines
    // Pieces placed on the first sheet where their shapes already stand (placed by hand): their
    // shapes are not moved.
    std::vector<const geometry::TPecaNesting *> FicamNoLugar;
    // A shaped sheet: each sheet is drawn as its outline, holes and defects, and the final
    // check also refuses a part that leaves its usable area (MargemMm from the outline, holes
    // and defects, less a rounding allowance). A sheet's own Forma (one taken from a stock)
    // stands in for it. Null: the rectangle.
    std::shared_ptr<const geometry::SheetShape> Forma;
    double MargemMm = 0;
};

// Applies `chapas` to the document (btnAplicarClick without its message box and closing).
// Returns false and does nothing without an application or without sheets. Otherwise checks
// that `sourceDocument` is still the active document and that no shape on a sheet was moved,
// resized or turned since loading, then moves the shapes sheet by sheet inside one command
// group, checking each sheet for overlaps, draws the sheet outlines when asked, and refreshes
// the active window. A piece that is a copy (Copia > 0) moves a duplicate of its shape made in
// the same group; the shapes riding with a piece (Acompanhantes) move with it. Returns true when the layout was applied. Throws lumbrava::Error with
// "Volte ao documento original e recalcule a seleção.", "Uma peça foi alterada. Recarregue e
// recalcule antes de aplicar.", the final overlap check's "Colisão detectada na chapa N entre
// as peças J e I. Aplicação cancelada." (1-based positions in the sheet, the earlier piece
// first) or "Falha na verificação final de colisão. Aplicação cancelada.", a contour
// extraction message, or a host's HostError; a failure inside the group undoes every change,
// and switch A and the reference point are restored on every path. `aplicadas`, when given,
// receives after success the shapes that now stand on each sheet (each piece's shape or
// duplicate, then the shapes riding with it), sheet by sheet; `partes`, when given, the same
// lists of the piece (its position in the sheet's Pecas) each of those shapes belongs to.
bool AplicarChapas(const platform::ComPtr<vgcore::IVGApplication> &application,
                   const platform::ComPtr<vgcore::IVGDocument> &sourceDocument,
                   const std::vector<std::unique_ptr<geometry::TChapaResultado>> &chapas,
                   const TOpcoesAplicar &opcoes,
                   std::vector<std::vector<platform::ComPtr<vgcore::IVGShape>>> *aplicadas =
                       nullptr,
                   std::vector<std::vector<std::size_t>> *partes = nullptr);

} // namespace lumbrava::nesting
