/*
 * Throws on failing GDI+ status codes and turns a piece path into a region, under the path's own
 * fill mode or with its figures merged as solids.
 */
#include "geometry/uNestRefine.h"

#include "bindings/gdiplus/GraphicsPath.h"
#include "bindings/gdiplus/Region.h"
#include "bindings/platform/Errors.h"

#include <string>

namespace lumbrava::geometry {

void CheckGdipStatus(gdiplus::Status Status) {
    if (Status != gdiplus::Status::Ok) {
        throw Error("Erro GDI+ na geometria: " + std::to_string(static_cast<int>(Status)));
    }
}

std::unique_ptr<gdiplus::Region> RegionFromPath(const gdiplus::GraphicsPath &Path, bool KeepHoles) {
    if (KeepHoles) {
        auto region = std::make_unique<gdiplus::Region>(Path);
        // A path the region refuses (non-finite or out-of-range points) must not pass as an
        // empty region.
        CheckGdipStatus(region->GetLastStatus());
        return region;
    }
    auto region = std::make_unique<gdiplus::Region>();
    // A default GDI+ region is infinite, so without this the unions below would stay infinite.
    CheckGdipStatus(region->MakeEmpty());
    gdiplus::GraphicsPathIterator iterator(&Path);
    gdiplus::GraphicsPath figure(gdiplus::FillMode::Alternate);
    bool closed = false;
    // Figures are taken one at a time, so a hole inside its outer figure adds nothing to the
    // union.
    while (iterator.NextSubpath(&figure, &closed) >= 1) {
        CheckGdipStatus(region->Union(figure));
    }
    return region;
}

} // namespace lumbrava::geometry
