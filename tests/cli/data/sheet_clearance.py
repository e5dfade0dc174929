"""Reads a sheet file written by plycado nest --dxf with ezdxf and measures, on its own, how
the parts (closed polylines on layer "Plycado Pro") stand to the sheet: every closed polyline
and circle of SHEET.dxf (moved so that their box starts at the origin, as --sheet-shape places
a sheet), or with no SHEET.dxf the sheet outline and defects the file itself draws.

Usage: sheet_clearance.py PARTS.dxf [SHEET.dxf [--in-place]]
(--in-place: SHEET.dxf is taken where it lies, in the frame of PARTS.dxf's sheet.)
Prints "parts N", "outside K" (parts with a point outside the sheet's area: outside the
outline, in a hole or in a defect), "clearance D" (the least distance, mm, from a part's
edge to the outline, a hole or a defect) and "gap G" (the least distance between the outer
outlines of two parts, those lying inside no other polyline; "inf" with fewer than two) and
"area A" (mm², the parts' outlines less their holes)."""
import math
import sys

import ezdxf


def polylines(doc, layers=None):
    rings, circles = [], []
    for e in doc.modelspace():
        if layers is not None and e.dxf.layer not in layers:
            continue
        if e.dxftype() == "POLYLINE":
            rings.append([(v.dxf.location[0], v.dxf.location[1]) for v in e.vertices])
        elif e.dxftype() == "LWPOLYLINE":
            rings.append([(p[0], p[1]) for p in e.get_points()])
        elif e.dxftype() == "CIRCLE":
            circles.append((e.dxf.center[0], e.dxf.center[1], e.dxf.radius))
    return rings, circles


def seg_point(p, a, b):
    vx, vy = b[0] - a[0], b[1] - a[1]
    l2 = vx * vx + vy * vy
    t = 0 if l2 == 0 else max(0, min(1, ((p[0] - a[0]) * vx + (p[1] - a[1]) * vy) / l2))
    return math.hypot(p[0] - a[0] - t * vx, p[1] - a[1] - t * vy)


def crosses(a, b, c, d):
    def side(p, q, r):
        return (q[0] - p[0]) * (r[1] - p[1]) - (q[1] - p[1]) * (r[0] - p[0])
    d1, d2, d3, d4 = side(a, b, c), side(a, b, d), side(c, d, a), side(c, d, b)
    return d1 * d2 < 0 and d3 * d4 < 0


def seg_seg(a, b, c, d):
    if crosses(a, b, c, d):
        return 0.0
    return min(seg_point(a, c, d), seg_point(b, c, d), seg_point(c, a, b), seg_point(d, a, b))


def inside(p, rings):
    n = 0
    for r in rings:
        for i in range(len(r)):
            a, b = r[i], r[(i + 1) % len(r)]
            if (a[1] > p[1]) != (b[1] > p[1]):
                if a[0] + (p[1] - a[1]) / (b[1] - a[1]) * (b[0] - a[0]) > p[0]:
                    n += 1
    return n % 2 == 1


def edges(ring):
    return [(ring[i], ring[(i + 1) % len(ring)]) for i in range(len(ring))]


def main():
    parts_doc = ezdxf.readfile(sys.argv[1])
    parts, _ = polylines(parts_doc, {"Plycado Pro"})
    if len(sys.argv) > 2:
        rings, circles = polylines(ezdxf.readfile(sys.argv[2]))
        xs = [p[0] for r in rings for p in r] + [c[0] - c[2] for c in circles]
        ys = [p[1] for r in rings for p in r] + [c[1] - c[2] for c in circles]
        dx, dy = (0, 0) if "--in-place" in sys.argv[3:] else (min(xs), min(ys))
        rings = [[(x - dx, y - dy) for x, y in r] for r in rings]
        circles = [(x - dx, y - dy, rad) for x, y, rad in circles]
    else:
        rings, circles = polylines(parts_doc, {"Plycado Pro - Chapa", "defects"})
    boundary = [e for r in rings for e in edges(r)]
    outside = 0
    clearance = float("inf")
    for part in parts:
        part_edges = edges(part)
        bad = False
        for p in part:
            if not inside(p, rings) or any(math.hypot(p[0] - x, p[1] - y) < rad
                                           for x, y, rad in circles):
                bad = True
        outside += bad
        for a, b in part_edges:
            for c, d in boundary:
                clearance = min(clearance, seg_seg(a, b, c, d))
            for x, y, rad in circles:
                clearance = min(clearance, abs(seg_point((x, y), a, b) - rad))
    outer = [r for r in parts if not any(q is not r and inside(r[0], [q]) for q in parts)]
    boxes = [(min(x for x, _ in r), min(y for _, y in r), max(x for x, _ in r),
              max(y for _, y in r)) for r in outer]
    gap = float("inf")
    for i in range(len(outer)):
        for j in range(i + 1, len(outer)):
            a0, b0 = boxes[i], boxes[j]
            if max(b0[0] - a0[2], a0[0] - b0[2], b0[1] - a0[3], a0[1] - b0[3]) >= gap:
                continue
            for a, b in edges(outer[i]):
                for c, d in edges(outer[j]):
                    gap = min(gap, seg_seg(a, b, c, d))
    area = 0.0
    for r in parts:
        a = abs(sum(p[0] * q[1] - q[0] * p[1] for p, q in edges(r))) / 2
        area += -a if sum(inside(r[0], [q]) for q in parts if q is not r) % 2 else a
    print("parts", len(parts))
    print("outside", outside)
    print("clearance %.3f" % clearance)
    print("gap %.3f" % gap)
    print("area %.1f" % area)


main()
