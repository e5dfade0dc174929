# Reads a DXF file with ezdxf and prints one line per polyline of the model space:
# layer, closed flag (1/0) and its vertices as x,y pairs separated by blanks.
import sys

import ezdxf

doc = ezdxf.readfile(sys.argv[1])
for e in doc.modelspace():
    if e.dxftype() != "POLYLINE":
        print("OTHER " + e.dxftype())
        continue
    points = " ".join("%.4f,%.4f" % (v.dxf.location.x, v.dxf.location.y) for v in e.vertices)
    print("%s|%d|%s" % (e.dxf.layer, 1 if e.is_closed else 0, points))
