#include "geometry/uNestRefine.h"

#include "bindings/gdiplus/GraphicsPath.h"
#include "bindings/gdiplus/Region.h"
#include "bindings/platform/Errors.h"

#include <string>

namespace lumbrava::geometry {

namespace {

// Up to this many figures the union is built one figure at a time, as it always was (its
// outlines, and so every layout, stay as they were); beyond, in one pass, since the growing
// region makes each step cost all the points before it.
constexpr int kFigurasUmaAUma = 256;

int contarFiguras(const gdiplus::GraphicsPath &path) {
    int n = 0;
    for (const std::uint8_t tipo : path.types())
        if ((tipo & gdiplus::PathPointType::TypeMask) == gdiplus::PathPointType::Start)
            ++n;
    return n;
}

} // namespace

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
    if (contarFiguras(Path) > kFigurasUmaAUma) {
        auto region = std::make_unique<gdiplus::Region>();
        CheckGdipStatus(region->MakeUnionOfFigures(Path));
        return region;
    }
    auto region = std::make_unique<gdiplus::Region>();
    CheckGdipStatus(region->MakeEmpty());
    gdiplus::GraphicsPathIterator iterator(&Path);
    gdiplus::GraphicsPath figure(gdiplus::FillMode::Alternate);
    bool closed = false;
    while (iterator.NextSubpath(&figure, &closed) >= 1) {
        CheckGdipStatus(region->Union(figure));
    }
    return region;
}

} // namespace lumbrava::geometry
