#!/usr/bin/env python3
"""Draws the keyboard's pictures and its click sound and writes them beside this script.

Writes the arrow bitmaps (24-bit BMP, and each as a PNG drawn eight times as large for screens
that show it larger), the message box icons (PNG, 128 x 128), the logo (256-colour BMP), the program icon (a 16-colour
BMP, and for the desktop an SVG and PNGs of every size in icons/) and KEYHIT.WAV (16-bit PCM).
Only the standard library is used, so the files are written byte by byte. The output is the same
on every run.
"""

import math
import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


# ---- BMP, PNG and WAV writers -----------------------------------------------------------------


def bmp_bytes(width, height, bits, rows, palette=()):
    """Returns an uncompressed bottom-up BMP file; `rows` are top-down lists of pixel values
    (RGB tuples for 24 bits, palette indexes otherwise)."""
    stride = (width * bits + 31) // 32 * 4
    body = bytearray()
    for row in reversed(rows):
        line = bytearray()
        if bits == 24:
            for r, g, b in row:
                line += bytes((b, g, r))
        elif bits == 8:
            line += bytes(row)
        elif bits == 4:
            for i in range(0, width, 2):
                high = row[i]
                low = row[i + 1] if i + 1 < width else 0
                line.append(high << 4 | low)
        line += bytes(stride - len(line))
        body += line
    table = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    offset = 14 + 40 + len(table)
    header = struct.pack("<2sIHHI", b"BM", offset + len(body), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, len(body), 2835, 2835,
                       len(palette), 0)
    return header + info + table + bytes(body)


def png_bytes(width, height, rows):
    """Returns a PNG file of RGBA rows (top-down lists of 4-tuples)."""

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(
            ">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    raw = b"".join(b"\0" + b"".join(bytes(p) for p in row) for row in rows)
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(raw, 9)) +
            chunk(b"IEND", b""))


def wav_bytes(rate, samples):
    """Returns a mono 16-bit PCM WAV file of `samples` (integers)."""
    data = b"".join(struct.pack("<h", s) for s in samples)
    fmt = struct.pack("<HHIIHH", 1, 1, rate, rate * 2, 2, 16)
    return (b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(data)) + b"WAVE" + b"fmt " +
            struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data)


# ---- Drawing helpers --------------------------------------------------------------------------


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy
    t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / length2))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def stroke_coverage(width, height, polylines, radius):
    """Returns a top-down grid of 0..1 coverage of round-capped strokes of `radius` pixels."""
    cover = [[0.0] * width for _ in range(height)]
    for line in polylines:
        for (ax, ay), (bx, by) in zip(line, line[1:]):
            x0 = max(0, int(min(ax, bx) - radius - 1))
            x1 = min(width - 1, int(max(ax, bx) + radius + 1))
            y0 = max(0, int(min(ay, by) - radius - 1))
            y1 = min(height - 1, int(max(ay, by) + radius + 1))
            for y in range(y0, y1 + 1):
                row = cover[y]
                for x in range(x0, x1 + 1):
                    d = segment_distance(x + 0.5, y + 0.5, ax, ay, bx, by)
                    c = radius + 0.5 - d
                    if c > row[x]:
                        row[x] = min(1.0, c)
    return cover


def arc(cx, cy, rx, ry, start, end, steps=16):
    """Returns points on an ellipse from angle `start` to `end` (degrees, 0 = right, 90 = down)."""
    return [(cx + rx * math.cos(math.radians(start + (end - start) * i / steps)),
             cy + ry * math.sin(math.radians(start + (end - start) * i / steps)))
            for i in range(steps + 1)]


# A small stroke alphabet on a grid: x 0..4, y 0 (cap height) .. 6 (base line), 2 = x-height,
# 8 = descender. Each glyph is (advance, polylines).
GLYPHS = {
    "Q": (5.6, [arc(2.2, 3, 2.2, 3, 0, 360, 32), [(2.9, 4.6), (4.6, 6.6)]]),
    "V": (5.0, [[(0, 0), (2.2, 6), (4.4, 0)]]),
    "K": (4.6, [[(0, 0), (0, 6)], [(3.8, 0), (0, 3.6)], [(1.3, 2.4), (4, 6)]]),
    "u": (4.0, [[(0, 2), (0, 4.6)] + arc(1.5, 4.6, 1.5, 1.4, 180, 0, 10), [(3, 2), (3, 6)]]),
    "i": (1.6, [[(0.3, 2), (0.3, 6)], [(0.3, 0.4), (0.3, 0.5)]]),
    "l": (1.6, [[(0.3, 0), (0.3, 6)]]),
    "o": (4.0, [arc(1.5, 4, 1.5, 2, 0, 360, 24)]),
    "m": (5.8, [[(0, 2), (0, 6)], [(0, 3.2)] + arc(1.25, 3.2, 1.25, 1.2, 180, 360, 8) +
                [(2.5, 6)], [(2.5, 3.2)] + arc(3.75, 3.2, 1.25, 1.2, 180, 360, 8) + [(5, 6)]]),
    "a": (4.0, [arc(1.5, 4, 1.5, 2, 0, 360, 24), [(3, 2), (3, 6)]]),
    "r": (2.8, [[(0, 2), (0, 6)], [(0, 3.4)] + arc(1.6, 3.4, 1.6, 1.4, 180, 290, 6)]),
    "t": (2.6, [[(0.8, 0.6), (0.8, 5.2)] + arc(1.8, 5.2, 1.0, 0.8, 180, 90, 5),
                [(0, 2), (2, 2)]]),
    "e": (4.0, [[(0, 4), (3, 4)] + arc(1.5, 4, 1.5, 2, 0, -300, 20)]),
    "y": (3.8, [[(0, 2), (1.6, 6)], [(3.2, 2), (1.2, 7.2), (0.6, 8)]]),
    "b": (4.0, [[(0, 0), (0, 6)], arc(1.5, 4, 1.5, 2, 0, 360, 24)]),
    "d": (4.0, [[(3, 0), (3, 6)], arc(1.5, 4, 1.5, 2, 0, 360, 24)]),
    " ": (2.4, []),
}


def text_strokes(text, left, base, scale, slant=0.0):
    """Returns the polylines of `text`, its base line at `base`, one grid unit `scale` pixels."""
    lines = []
    pen = left
    for ch in text:
        advance, glyph = GLYPHS[ch]
        for line in glyph:
            lines.append([(pen + (x + (6 - y) * slant) * scale, base + (y - 6) * scale)
                          for x, y in line])
        pen += (advance + 1.1) * scale
    return lines, pen


def text_width(text, scale):
    return sum((GLYPHS[ch][0] + 1.1) * scale for ch in text) - 1.1 * scale


def mix(a, b, t):
    return tuple(round(x + (y - x) * t) for x, y in zip(a, b))


# ---- The pictures -----------------------------------------------------------------------------

GREY = (192, 192, 192)
RED = (200, 16, 16)
DARK_RED = (110, 0, 0)


def arrow_rows(width, height, direction, scale=1):
    """Returns a red arrow on grey, pointing `direction` ('right', 'down', 'left', 'up'), in a
    width x height box drawn `scale` times as large."""
    # Drawn pointing right, then turned; every length is one of the box at scale 1, so the
    # larger pictures are the same arrow with finer edges.
    long_side, short_side = (width, height) if direction in ("right", "left") else (height, width)
    grid = [[GREY] * (long_side * scale) for _ in range(short_side * scale)]
    mid = (short_side - 1) / 2
    head = long_side * 0.45
    tip = long_side - 3
    for py in range(short_side * scale):
        for px in range(long_side * scale):
            x, y = (px + 0.5) / scale - 0.5, (py + 0.5) / scale - 0.5
            in_shaft = 3 <= x < long_side - head and abs(y - mid) <= short_side * 0.16
            in_head = long_side - head - 1 <= x <= tip and abs(y - mid) <= (tip - x) * (
                mid - 1.5) / head
            if in_shaft or in_head:
                edge = not (abs(y - mid) <= short_side * 0.16 - 1 or
                            abs(y - mid) <= (tip - x) * (mid - 1.5) / head - 1.2)
                grid[py][px] = DARK_RED if edge else RED
    if direction == "right":
        return grid
    if direction == "left":
        return [list(reversed(row)) for row in grid]
    turned = [[grid[x][y] for x in range(len(grid))] for y in range(len(grid[0]))]
    return turned if direction == "down" else list(reversed(turned))


def logo():
    """Returns (palette, rows) of the 500 x 161 logo: a dusk gradient, a quill and the name."""
    width, height = 500, 161
    steps = 64
    top, bottom = (18, 32, 74), (30, 110, 128)
    ink = (250, 244, 226)
    # Palette: 64 ground shades, each with four levels of ink over it.
    palette = [mix(mix(top, bottom, s / (steps - 1)), ink, a / 3) for s in range(steps)
               for a in range(4)]

    name = "Quillomar"
    scale = 9.5
    name_left = (width - text_width(name, scale)) / 2 + 30
    strokes, _ = text_strokes(name, name_left, 98, scale, slant=0.12)
    sub = "Virtual Keyboard"
    sub_scale = 3.2
    sub_left = (width - text_width(sub, sub_scale)) / 2 + 30
    sub_strokes, _ = text_strokes(sub, sub_left, 138, sub_scale)
    # A quill: a curved spine with its vanes drawn as slanting barbs, left of the name.
    spine = arc(110, 170, 90, 140, 200, 250, 24)
    barbs = []
    for i in range(2, len(spine) - 2, 1):
        (x, y), (nx, ny) = spine[i], spine[i + 1]
        dx, dy = nx - x, ny - y
        n = math.hypot(dx, dy)
        length = 13 * math.sin(math.pi * i / len(spine))
        barbs.append([(x, y), (x - dy / n * length + dx * 0.8, y + dx / n * length + dy * 0.8)])
        barbs.append([(x, y), (x + dy / n * length * 0.6 + dx * 0.8,
                               y - dx / n * length * 0.6 + dy * 0.8)])
    rule = [[(name_left + 10, 112), (width - 40, 112)]]

    cover = [stroke_coverage(width, height, strokes, 3.6),
             stroke_coverage(width, height, sub_strokes, 0.9),
             stroke_coverage(width, height, [spine], 1.4),
             stroke_coverage(width, height, barbs, 0.6),
             stroke_coverage(width, height, rule, 0.5)]
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            shade = round((y + x * 0.08) / (height + width * 0.08) * (steps - 1))
            c = max(layer[y][x] for layer in cover)
            row.append(shade * 4 + round(c * 3))
        rows.append(row)
    return palette, rows


# The sixteen colours of the VGA palette, by their usual indexes.
VGA = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
       (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
       (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)]
BLACK, DGREY, LGREY, WHITE, NAVY, TEAL = 0, 8, 7, 15, 4, 6


ICON_SIZE = 32


def icon_drawing():
    """Returns the icon, a keyboard seen from the front, as rectangles on a 32 x 32 grid painted
    in order: (left, top, right, bottom, VGA index), edges on grid lines. Every size of the icon
    is drawn from this one description."""
    shapes = [(1, 8, 31, 26, BLACK),      # outline of the case
              (2, 9, 30, 25, DGREY),      # case
              (2, 9, 30, 10, LGREY)]      # its lit top edge
    y = 11
    for offset, count in ((3, 9), (4, 8), (5, 8)):
        for x in range(offset, offset + 3 * count, 3):
            shapes += [(x, y, x + 2, y + 2, WHITE), (x + 2, y, x + 3, y + 3, BLACK),
                       (x, y + 2, x + 2, y + 3, LGREY)]
        y += 3
    shapes += [(8, 20, 23, 22, WHITE),    # space bar
               (8, 22, 23, 23, LGREY),
               (23, 20, 24, 23, BLACK),
               (24, 20, 27, 22, NAVY)]    # a coloured key for life
    return shapes


def icon_pixels(size):
    """Returns the icon at `size` x `size` pixels as rows of (colour index or None, coverage
    0..1) per layer painted, most recent last; each pixel keeps what covers it."""
    scale = size / ICON_SIZE
    layers = [[[] for _ in range(size)] for _ in range(size)]
    for left, top, right, bottom, colour in icon_drawing():
        x0, y0, x1, y1 = left * scale, top * scale, right * scale, bottom * scale
        for py in range(int(y0), min(size, math.ceil(y1))):
            cover_y = min(py + 1, y1) - max(py, y0)
            for px in range(int(x0), min(size, math.ceil(x1))):
                cover = cover_y * (min(px + 1, x1) - max(px, x0))
                if cover > 0:
                    layers[py][px].append((colour, cover))
    return layers


def icon_rgba(size):
    """Returns the icon as top-down rows of RGBA 4-tuples, each pixel's layers blended over
    transparency by how much of the pixel they cover."""
    rows = []
    for layer_row in icon_pixels(size):
        row = []
        for layers in layer_row:
            red = green = blue = alpha = 0.0
            for colour, cover in layers:
                r, g, b = VGA[colour]
                red, green, blue = (r * cover + red * (1 - cover), g * cover + green * (1 - cover),
                                    b * cover + blue * (1 - cover))
                alpha = cover + alpha * (1 - cover)
            if alpha == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append((round(red / alpha), round(green / alpha), round(blue / alpha),
                            round(alpha * 255)))
        rows.append(row)
    return rows


def icon_rows():
    """Returns the 32 x 32 icon as VGA palette indexes on the teal of the old desktop, and a
    mask of the pixels it covers."""
    rows, mask = [], []
    for layer_row in icon_pixels(ICON_SIZE):
        rows.append([layers[-1][0] if layers else TEAL for layers in layer_row])
        mask.append([bool(layers) for layers in layer_row])
    return rows, mask


def icon_svg():
    """Returns the icon as a scalable SVG picture."""
    rects = "".join(
        '  <rect x="%d" y="%d" width="%d" height="%d" fill="#%02x%02x%02x"/>\n' %
        ((left, top, right - left, bottom - top) + VGA[colour])
        for left, top, right, bottom, colour in icon_drawing())
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">\n'
            '%s</svg>\n' % (ICON_SIZE, ICON_SIZE, ICON_SIZE, ICON_SIZE, rects)).encode()


ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)

# How much larger than its bitmap each arrow is drawn for screens that show it larger.
ARROW_DETAIL = 8


def shape_coverage(size, inside, samples=4):
    """Returns a top-down grid of 0..1: how much of each pixel lies where `inside(x, y)`."""
    offsets = [(i + 0.5) / samples for i in range(samples)]
    return [[sum(inside(x + dx, y + dy) for dx in offsets for dy in offsets) / samples**2
             for x in range(size)] for y in range(size)]


def in_triangle(corners, inset=0.0):
    """Returns whether a point lies in the triangle, its edges moved `inset` pixels inwards."""
    edges = []
    for (ax, ay), (bx, by) in zip(corners, corners[1:] + corners[:1]):
        length = math.hypot(bx - ax, by - ay)
        edges.append((ax, ay, (ay - by) / length, (bx - ax) / length))
    return lambda x, y: all((x - ax) * nx + (y - ay) * ny >= inset for ax, ay, nx, ny in edges)


def layered_rgba(size, layers):
    """Returns rows of RGBA 4-tuples: `layers` of (RGB colour, coverage grid) painted in order
    over transparency."""
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            red = green = blue = alpha = 0.0
            for (r, g, b), grid in layers:
                c = grid[y][x]
                red, green, blue = r * c + red * (1 - c), g * c + green * (1 - c), b * c + blue * (
                    1 - c)
                alpha = c + alpha * (1 - c)
            row.append((0, 0, 0, 0) if alpha == 0 else
                       (round(red / alpha), round(green / alpha), round(blue / alpha),
                        round(alpha * 255)))
        rows.append(row)
    return rows


BOX_ICON_SIZE = 128
WHITE_RGB, BLACK_RGB = (255, 255, 255), (0, 0, 0)


def box_icon(kind):
    """Returns the message box icon `kind` ('question', 'information', 'warning', 'critical') as
    RGBA rows: a sign on a disc, or on a triangle for a warning."""
    size = BOX_ICON_SIZE
    centre = size / 2
    if kind == "warning":
        corners = [(centre, 8), (size - 6, size - 12), (6, size - 12)]
        outline, fill, ink = (120, 88, 0), (250, 206, 20), BLACK_RGB
        ground = [shape_coverage(size, in_triangle(corners)),
                  shape_coverage(size, in_triangle(corners, 5))]
        sign = [[(centre, 46), (centre, 82)], [(centre, 99), (centre, 99.1)]]
    else:
        outline, fill = ((120, 0, 0), (210, 32, 32)) if kind == "critical" else (
            (0, 40, 120), (20, 90, 210))
        ink = WHITE_RGB
        ground = [shape_coverage(size, lambda x, y: math.hypot(x - centre, y - centre) <= r)
                  for r in (60, 55)]
        sign = {
            "question": [arc(centre, 47, 19, 17, 190, 420, 24) + [(centre, 72)],
                         [(centre, 96), (centre, 96.1)]],
            "information": [[(centre, 34), (centre, 34.1)], [(centre, 55), (centre, 96)]],
            "critical": [[(42, 42), (86, 86)], [(86, 42), (42, 86)]],
        }[kind]
    return layered_rgba(size, [(outline, ground[0]), (fill, ground[1]),
                               (ink, stroke_coverage(size, size, sign, 7))])


BOX_ICONS = ("question", "information", "warning", "critical")


def click_samples(rate):
    """Returns a crisp click of 30 ms: a fast-decaying 3 kHz ping over a short noise burst."""
    count = rate * 30 // 1000
    seed = 12345
    samples = []
    for i in range(count):
        t = i / rate
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        noise = (seed / 0x3FFFFFFF - 1.0) * math.exp(-t / 0.0025)
        ping = math.sin(2 * math.pi * 3000 * t) * math.exp(-t / 0.009)
        thump = math.sin(2 * math.pi * 700 * t) * math.exp(-t / 0.012)
        fade = min(1.0, (count - i) / (rate * 0.004))
        value = (0.45 * noise + 0.4 * ping + 0.25 * thump) * fade
        samples.append(max(-32767, min(32767, round(value * 30000))))
    return samples


# ---- Writing ----------------------------------------------------------------------------------


def outputs():
    """Returns every file this script makes, as (name, bytes)."""
    files = []
    for name, w, h, direction in (("arrow_right.bmp", 33, 20, "right"),
                                  ("arrow_down.bmp", 20, 33, "down"),
                                  ("arrow_left.bmp", 33, 20, "left"),
                                  ("arrow_up.bmp", 20, 33, "up")):
        files.append((name, bmp_bytes(w, h, 24, arrow_rows(w, h, direction))))
        detail = [[colour + (255,) for colour in row]
                  for row in arrow_rows(w, h, direction, ARROW_DETAIL)]
        files.append((name.replace(".bmp", "_detail.png"),
                      png_bytes(w * ARROW_DETAIL, h * ARROW_DETAIL, detail)))
    palette, rows = logo()
    files.append(("logo.bmp", bmp_bytes(500, 161, 8, rows, palette)))
    icon, mask = icon_rows()
    files.append(("icon.bmp", bmp_bytes(32, 32, 4, icon, VGA)))
    for size in ICON_SIZES:
        files.append(("icons/%d.png" % size, png_bytes(size, size, icon_rgba(size))))
    files.append(("icons/scalable.svg", icon_svg()))
    for kind in BOX_ICONS:
        files.append(("box_%s.png" % kind, png_bytes(BOX_ICON_SIZE, BOX_ICON_SIZE, box_icon(kind))))
    files.append(("KEYHIT.WAV", wav_bytes(44100, click_samples(44100))))
    return files


def main():
    target = sys.argv[1] if len(sys.argv) > 1 else HERE
    for name, data in outputs():
        os.makedirs(os.path.dirname(os.path.join(target, name)), exist_ok=True)
        with open(os.path.join(target, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
