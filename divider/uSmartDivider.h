#pragma once
// The Smart Divider: turns the editor's selection into curves and splits every curve into
// one new shape per filled contour, each carrying the holes that lie inside it.

#include "bindings/platform/Com.h"
#include "bindings/vgcore/VGCore.h"

#include <cstdint>

namespace lumbrava::divider {

// One subpath of the curve being divided.
struct TPart {
    platform::ComPtr<vgcore::IVGSubPath> Path;
    double Area = 0;     // |signed area| in document units squared
    bool Filled = false; // an outer contour (the area just inside it is filled); false: a hole
    bool Used = false;   // already put into a new shape
};

// Divides the selected shapes of the application's active document as one undoable
// command group and selects the new shapes. Returns how many shapes it created.
// Throws lumbrava::Error with a fixed message (or the editor's HostError); after a
// failure the document is back in its state before the call, and the application's
// switches are always restored.
std::int32_t DividirSelecao(const platform::ComPtr<vgcore::IVGApplication> &application);

// Adds to `created` one new shape per filled contour of the curve shape
// `shape`, each with the holes inside it and the shape's fill and outline, standing next to
// it in the stacking order. Returns how many it made. The caller deletes `shape`.
std::int32_t DividirCurva(const platform::ComPtr<vgcore::IVGApplication> &application,
                          const platform::ComPtr<vgcore::IVGShape> &shape,
                          const platform::ComPtr<vgcore::IVGShapeRange> &created);

// Whether `path` is an outer contour of `curve` (the filled side lies inside it); an open
// subpath, or one no probe decides, counts as filled.
bool SubcaminhoPreenchido(const platform::ComPtr<vgcore::IVGSubPath> &path,
                          const platform::ComPtr<vgcore::IVGCurve> &curve);

// Whether some node of `hole` lies inside `outer`.
bool VazadoPertence(const platform::ComPtr<vgcore::IVGSubPath> &outer,
                    const platform::ComPtr<vgcore::IVGSubPath> &hole);

} // namespace lumbrava::divider
