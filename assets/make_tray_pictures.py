#!/usr/bin/env python3
"""Draws Korvel's three tray pictures as PNG files, Python standard library only.

    TRAYICON       mail waiting: a yellow envelope with a red badge
    TRAYICONNOMSG  no mail: a pale blue, empty envelope
    KORVELDIS      not checking: a grey envelope crossed by a red "no" sign

Each picture is drawn at every size in SIZES (32 for the classic tray, larger
ones for high-density panels) and written as tray/<NAME>-<size>.png beside
this script. The build ships the checked-in output; run this script again
only to change the pictures:  python3 assets/make_tray_pictures.py
"""

import math
import os
import struct
import zlib

SIZES = (16, 22, 32, 48, 64, 128)
SUPERSAMPLE = 4  # samples per pixel side, for smooth edges


def hex_colour(text, alpha=255):
    return (int(text[1:3], 16), int(text[3:5], 16), int(text[5:7], 16), alpha)


# Shapes work in a unit square (0..1 both ways, y downwards); each is a test
# "is this point inside".
def rounded_rect(x0, y0, x1, y1, r):
    def inside(x, y):
        dx = max(x0 + r - x, 0.0, x - (x1 - r))
        dy = max(y0 + r - y, 0.0, y - (y1 - r))
        return dx * dx + dy * dy <= r * r and x0 <= x <= x1 and y0 <= y <= y1
    return inside


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r_out, r_in):
    return lambda x, y: r_in * r_in <= (x - cx) ** 2 + (y - cy) ** 2 <= r_out * r_out


def segment(ax, ay, bx, by, width):
    vx, vy = bx - ax, by - ay
    length2 = vx * vx + vy * vy

    def inside(x, y):
        t = max(0.0, min(1.0, ((x - ax) * vx + (y - ay) * vy) / length2))
        px, py = ax + t * vx, ay + t * vy
        return (x - px) ** 2 + (y - py) ** 2 <= (width / 2) ** 2
    return inside


def clipped(shape, clip):
    return lambda x, y: shape(x, y) and clip(x, y)


def envelope(paper, ink):
    """An envelope across the square: outline, paper, and the flap's V."""
    body = rounded_rect(0.10, 0.24, 0.90, 0.78, 0.05)
    paper_area = rounded_rect(0.155, 0.295, 0.845, 0.725, 0.02)
    return [
        (body, ink),
        (paper_area, paper),
        (clipped(segment(0.14, 0.28, 0.50, 0.56, 0.075), paper_area), ink),
        (clipped(segment(0.86, 0.28, 0.50, 0.56, 0.075), paper_area), ink),
    ]


def tray_icon():
    badge = hex_colour("#E53935")
    return envelope(hex_colour("#FFD23F"), hex_colour("#3A2E00")) + [
        (circle(0.78, 0.27, 0.215), hex_colour("#FFFFFF")),
        (circle(0.78, 0.27, 0.165), badge),
    ]


def tray_icon_no_message():
    return envelope(hex_colour("#DDE8F5"), hex_colour("#1F3A5F"))


def korvel_disabled():
    red = hex_colour("#D32F2F")
    return envelope(hex_colour("#B0B0B0"), hex_colour("#4A4A4A")) + [
        (ring(0.5, 0.5, 0.47, 0.37), red),
        (clipped(segment(0.17, 0.17, 0.83, 0.83, 0.10), circle(0.5, 0.5, 0.40)), red),
    ]


PICTURES = {
    "TRAYICON": tray_icon,
    "TRAYICONNOMSG": tray_icon_no_message,
    "KORVELDIS": korvel_disabled,
}


def blend(under, over, coverage):
    """Paints colour `over` with the given coverage on top of `under` (premultiplied sums)."""
    a_over = over[3] / 255.0 * coverage
    a_under = under[3] / 255.0
    a_out = a_over + a_under * (1 - a_over)
    if a_out == 0:
        return (0, 0, 0, 0)
    channels = [
        (over[i] * a_over + under[i] * a_under * (1 - a_over)) / a_out for i in range(3)
    ]
    return tuple(int(round(c)) for c in channels) + (int(round(a_out * 255)),)


def render(shapes, size):
    samples = SUPERSAMPLE * SUPERSAMPLE
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            colour = (0, 0, 0, 0)
            for shape, fill in shapes:
                hits = 0
                for sy in range(SUPERSAMPLE):
                    y = (py + (sy + 0.5) / SUPERSAMPLE) / size
                    for sx in range(SUPERSAMPLE):
                        x = (px + (sx + 0.5) / SUPERSAMPLE) / size
                        if shape(x, y):
                            hits += 1
                if hits:
                    colour = blend(colour, fill, hits / samples)
            row.append(colour)
        rows.append(row)
    return rows


def png_bytes(rows):
    height, width = len(rows), len(rows[0])
    raw = b"".join(b"\x00" + bytes(v for pixel in row for v in pixel) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def write_whole(path, data):
    """Writes beside the target and renames over it, so a picture is never half-written."""
    partial = path + ".part"
    with open(partial, "wb") as out:
        out.write(data)
        out.flush()
        os.fsync(out.fileno())
    os.replace(partial, path)


def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "tray")
    os.makedirs(folder, exist_ok=True)
    for name, draw in PICTURES.items():
        for size in SIZES:
            write_whole(os.path.join(folder, "%s-%d.png" % (name, size)), png_bytes(render(draw(), size)))
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
