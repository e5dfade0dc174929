#pragma once
// The whole 2-D graphics layer: paths, regions, matrices, pens, brushes, bitmaps, drawing.

#include "bindings/gdiplus/Bitmap.h"
#include "bindings/gdiplus/GdiPlusTypes.h"
#include "bindings/gdiplus/Graphics.h"
#include "bindings/gdiplus/GraphicsPath.h"
#include "bindings/gdiplus/Matrix.h"
#include "bindings/gdiplus/Pen.h"
#include "bindings/gdiplus/Region.h"
