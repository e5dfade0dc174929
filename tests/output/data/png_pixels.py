# Prints "R G B A" of each pixel "X,Y" named after the PNG file (8-bit RGBA or RGB, as
# rsvg-convert writes), one line each; Python's own zlib, no imaging library.
import struct
import sys
import zlib

with open(sys.argv[1], 'rb') as f:
    data = f.read()
if data[:8] != b'\x89PNG\r\n\x1a\n':
    sys.exit('not a PNG file')
pos, idat = 8, b''
while pos < len(data):
    length, kind = struct.unpack('>I4s', data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + length]
    if kind == b'IHDR':
        width, height, depth, colour, _, _, interlace = struct.unpack('>IIBBBBB', body)
    elif kind == b'IDAT':
        idat += body
    pos += 12 + length
if depth != 8 or colour not in (2, 6) or interlace:
    sys.exit('unexpected PNG kind')
channels = 4 if colour == 6 else 3
stride = width * channels
raw = zlib.decompress(idat)
rows, prev = [], bytearray(stride)
for y in range(height):
    kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
    for i in range(stride):
        a = line[i - channels] if i >= channels else 0
        b = prev[i]
        c = prev[i - channels] if i >= channels else 0
        if kind == 1:
            line[i] = (line[i] + a) & 255
        elif kind == 2:
            line[i] = (line[i] + b) & 255
        elif kind == 3:
            line[i] = (line[i] + (a + b) // 2) & 255
        elif kind == 4:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    rows.append(line)
    prev = line
for arg in sys.argv[2:]:
    x, y = (int(v) for v in arg.split(','))
    px = rows[y][x * channels:(x + 1) * channels]
    print(' '.join(str(v) for v in (list(px) + [255])[:4]))
