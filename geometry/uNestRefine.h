#pragma once
// Checking graphics status codes and building regions from piece outlines.

#include "bindings/gdiplus/GdiPlusTypes.h"

#include <memory>

namespace lumbrava::gdiplus {
class GraphicsPath;
class Region;
} // namespace lumbrava::gdiplus

namespace lumbrava::geometry {

// Raises lumbrava::Error "Erro GDI+ na geometria: <number>" unless Status is Ok.
void CheckGdipStatus(gdiplus::Status Status);

// A new region of the path. KeepHoles: the path under its own fill mode (inner figures of an
// alternate-fill outline are holes). Otherwise the union of every figure taken as solid, so
// holes are filled. Raises the geometry error on a failing region operation, leaving
// nothing allocated.
std::unique_ptr<gdiplus::Region> RegionFromPath(const gdiplus::GraphicsPath &Path, bool KeepHoles);

} // namespace lumbrava::geometry
