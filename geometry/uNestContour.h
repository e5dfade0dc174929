#pragma once
// Reading the real outline of an editor shape as a piece path: curves, groups, texts
// (converted on a temporary copy) and other shapes through their curve form. No shape is
// ever replaced by its bounding box: what cannot be read is refused with its reason.

#include "bindings/gdiplus/GraphicsPath.h"
#include "bindings/platform/Com.h"
#include "bindings/vgcore/VGCore.h"
#include "geometry/NestGeometry.h"

#include <memory>
#include <string>
#include <vector>

namespace lumbrava::geometry {

// Deepest group level read below the selected shape (which is level 0).
inline constexpr int kProfundidadeMaxima = 64;

// How far the end of a drawn outline may stop short of its start, mm, and still read as
// closed: generator and export programs leave gaps of a few hundredths of a millimetre, while
// a curve visibly left open (1 mm and more) stays open.
inline constexpr double kFolgaFechamentoPadraoMm = 0.2;

// How forgiving the reading of outlines is. The defaults read drawings as a person sees them;
// kContornoEstrito refuses every open subpath.
struct TOpcoesContorno {
    // An open subpath whose end lies within this distance (mm) of its start is closed by a
    // straight line, and the open subpaths of the shape (its members' included) whose ends
    // meet within it are chained end to end, a chain that closes round an area reading as a
    // closed figure; 0 leaves every open subpath open.
    double FolgaFechamentoMm = kFolgaFechamentoPadraoMm;
    // Open subpaths, and open members of a group, that lie inside the closed outlines of the
    // same shape or on them (slits, score lines, hinge cuts and ticks ending on the edge),
    // within FolgaFechamentoMm, ride with it and add nothing to its outline; an open one that
    // is the whole shape, or that leaves the outline, is refused all the same.
    bool AceitarLinhasInternas = true;
};
inline constexpr TOpcoesContorno kContornoEstrito{0, false};

// The outline of `Shape` in millimetres in the piece frame (origin at the shape's left and
// top edges, y down), one closed figure per closed subpath, alternate fill so that inner
// figures are holes. `Factor` is millimetres per document unit. `Application` (may be null)
// is used to restore the selection around a text conversion. `Opcoes` says which open
// subpaths are read as closed or carried along (above). Throws lumbrava::Error with
// the refusal message, "Aninhamento excessivo de grupos." or "Geometria vazia ou
// degenerada.", or the host's HostError; nothing is left allocated and a temporary text
// copy is always deleted.
std::unique_ptr<gdiplus::GraphicsPath>
ExtrairContorno(const platform::ComPtr<vgcore::IVGShape> &Shape, double Factor,
                const platform::ComPtr<vgcore::IVGApplication> &Application,
                const TOpcoesContorno &Opcoes = {});

// A shape read as a piece: its closed outline and the open lines riding with it.
struct TFormaLida {
    // The outline as ExtrairContorno gives it; null for a shape drawn with open lines only.
    std::unique_ptr<gdiplus::GraphicsPath> Contorno;
    // The open lines (TOpcoesContorno::AceitarLinhasInternas) in the same frame, one open
    // figure each, curves flattened; null when the shape has none. They are no part of
    // Contorno.
    std::unique_ptr<gdiplus::GraphicsPath> Linhas;
    // For a shape of open lines only: the type code of the shape holding its first line.
    int TipoAberto = 0;
};

// Reads `Shape` as ExtrairContorno does and keeps its open lines. A shape drawn with open
// lines only (a line, a polyline, an open path, a group of them) is not refused here: it gives
// its lines and no outline, for the caller to decide whether they ride with another shape
// (else RecusarLinhasAbertas). Throws what ExtrairContorno throws for every other shape.
TFormaLida LerForma(const platform::ComPtr<vgcore::IVGShape> &Shape, double Factor,
                    const platform::ComPtr<vgcore::IVGApplication> &Application,
                    const TOpcoesContorno &Opcoes = {});

// Logs and throws the refusal ExtrairContorno gives a shape of open lines only, `Tipo` its
// TFormaLida::TipoAberto ("subcontorno aberto ou sem segmentos").
[[noreturn]] void RecusarLinhasAbertas(int Tipo);

// Whether the polyline `Linha` lies inside the closed `Figuras` (holes filled: inside any of
// them) or on their outlines, within Opcoes.FolgaFechamentoMm: the test open lines pass to
// ride with an outline. Both in one frame, millimetres.
bool LinhaDentroOuSobre(const std::vector<std::vector<gdiplus::PointF>> &Figuras,
                        const std::vector<gdiplus::PointF> &Linha, const TOpcoesContorno &Opcoes);

// The figures of a path as polylines (each start point begins one), closed or not.
std::vector<std::vector<gdiplus::PointF>> FigurasDoPath(const gdiplus::GraphicsPath &Path);

// A document point (units, y up) as a piece-frame point: X = x*f - L, Y = T - y*f, where L
// and T are the shape's left and top edges already multiplied by f. Raises ArgumentError
// "A geometria exige valores finitos." for a coordinate beyond single precision.
TNestPoint PontoPeca(double x, double y, double Factor, double L, double T);

// Logs "Contorno recusado: tipo=<type>; <reason>" and throws lumbrava::Error with the message
// that names the shape's type code and the reason.
[[noreturn]] void RecusarContorno(const platform::ComPtr<vgcore::IVGShape> &Shape,
                                  const std::string &Reason);
// The same for a shape whose type code is already known.
[[noreturn]] void RecusarContorno(int Tipo, const std::string &Reason);

} // namespace lumbrava::geometry
