#!/usr/bin/python3
"""Draws Korvel's program icon: a white envelope on a deep blue tile with a
gold bell badge. One description of the shapes gives both the SVG and the
PNG sizes (drawn four times larger and scaled down, for smooth edges).

Run from this folder: /usr/bin/python3 make-icons.py (needs python3-pil).
"""
import os
from PIL import Image, ImageDraw

GRID = 256
BLUE = "#1d3c6e"
WHITE = "#ffffff"
GOLD = "#f2b705"
SIZES = [16, 22, 24, 32, 48, 64, 128, 256]

TILE = (12, 12, 244, 244, 44)                   # x0, y0, x1, y1, corner radius
ENVELOPE = (40, 82, 200, 190)                   # x0, y0, x1, y1
FLAP = [(40, 82), (120, 146), (200, 82)]        # the fold, drawn as a line
FLAP_WIDTH = 12
BADGE = (192, 78, 42)                           # centre x, y, radius
BELL = [(176, 98), (180, 66), (192, 58), (204, 66), (208, 98)]
BELL_CLAPPER = (192, 104, 7)


def svg():
    x0, y0, x1, y1, r = TILE
    ex0, ey0, ex1, ey1 = ENVELOPE
    cx, cy, cr = BADGE
    kx, ky, kr = BELL_CLAPPER
    flap = " ".join(f"{x},{y}" for x, y in FLAP)
    bell = " ".join(f"{x},{y}" for x, y in BELL)
    return f"""<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="{GRID}" height="{GRID}" viewBox="0 0 {GRID} {GRID}">
  <rect x="{x0}" y="{y0}" width="{x1 - x0}" height="{y1 - y0}" rx="{r}" fill="{BLUE}"/>
  <rect x="{ex0}" y="{ey0}" width="{ex1 - ex0}" height="{ey1 - ey0}" fill="{WHITE}"/>
  <polyline points="{flap}" fill="none" stroke="{BLUE}" stroke-width="{FLAP_WIDTH}" stroke-linejoin="round"/>
  <circle cx="{cx}" cy="{cy}" r="{cr}" fill="{GOLD}" stroke="{BLUE}" stroke-width="6"/>
  <polygon points="{bell}" fill="{WHITE}"/>
  <circle cx="{kx}" cy="{ky}" r="{kr}" fill="{WHITE}"/>
</svg>
"""


def png(size):
    k = size * 4 / GRID
    s = lambda v: round(v * k)
    image = Image.new("RGBA", (size * 4, size * 4), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    x0, y0, x1, y1, r = TILE
    draw.rounded_rectangle([s(x0), s(y0), s(x1), s(y1)], radius=s(r), fill=BLUE)
    draw.rectangle([s(v) for v in ENVELOPE], fill=WHITE)
    draw.line([(s(x), s(y)) for x, y in FLAP], fill=BLUE, width=max(1, s(FLAP_WIDTH)), joint="curve")
    cx, cy, cr = BADGE
    draw.ellipse([s(cx - cr), s(cy - cr), s(cx + cr), s(cy + cr)], fill=GOLD, outline=BLUE, width=max(1, s(6)))
    draw.polygon([(s(x), s(y)) for x, y in BELL], fill=WHITE)
    kx, ky, kr = BELL_CLAPPER
    draw.ellipse([s(kx - kr), s(ky - kr), s(kx + kr), s(ky + kr)], fill=WHITE)
    return image.resize((size, size), Image.LANCZOS)


def main():
    with open("korvel.svg", "w") as out:
        out.write(svg())
    for size in SIZES:
        png(size).save(f"korvel-{size}.png", optimize=True)


if __name__ == "__main__":
    os.chdir(os.path.dirname(os.path.abspath(__file__)))
    main()
