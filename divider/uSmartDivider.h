#pragma once
// The Smart Divider: turns the editor's selection into curves and splits every curve into
// one new shape per filled contour, each carrying the holes that lie inside it.

#include "bindings/platform/Com.h"
#include "bindings/vgcore/VGCore.h"

#include <cstdint>

namespace lumbrava::divider {

// Divides the selected shapes of the application's active document as one undoable
// command group and selects the new shapes. Returns how many shapes it created.
// Throws lumbrava::Error with a fixed message (or the editor's HostError); after a
// failure the document is back in its state before the call.
std::int32_t DividirSelecao(const platform::ComPtr<vgcore::IVGApplication> &application);

} // namespace lumbrava::divider
