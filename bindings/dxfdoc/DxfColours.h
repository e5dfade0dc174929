#pragma once
// The DXF colour index (ACI) and true colours.

#include "bindings/dxfdoc/DxfOutlines.h"

namespace lumbrava::dxfdoc {

// The RGB value of colour index 1 to 255; index 7 (white on a dark screen, black on paper)
// reads as black. Other indices read as black.
Rgb8 aciColour(int index);

// The index whose colour is exactly `rgb`, or 0 when none is.
int aciIndexOf(Rgb8 rgb);

// A true colour value (group 420: red·65536 + green·256 + blue).
inline Rgb8 trueColour(int value) {
    return {(value >> 16) & 255, (value >> 8) & 255, value & 255};
}
inline int trueColourValue(Rgb8 c) {
    return c.r * 65536 + c.g * 256 + c.b;
}

} // namespace lumbrava::dxfdoc
