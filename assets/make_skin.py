#!/usr/bin/python3
"""Draws Korvel's skin: the main window's two backgrounds and the released
and pressed pictures of its image buttons, as JPEG files in skin/, and the
arrow buttons of the status pane's scroll bar, as PNG files there.

A developer tool (needs python3-pil and fonts-dejavu-core); its output is
checked in and the build copies it beside the executable. Run it again after
changing a colour or a place here:  /usr/bin/python3 assets/make_skin.py
"""

from pathlib import Path

from PIL import Image, ImageDraw, ImageFilter, ImageFont

OUT = Path(__file__).resolve().parent / "skin"
FONTS = Path("/usr/share/fonts/truetype/dejavu")
SCALE = 4  # everything is drawn four times larger and scaled down, for smooth edges

WIDTH = 521
HEIGHT_WITHOUT_STATUS = 245
HEIGHT_WITH_STATUS = 330

# A dark slate skin: deep blue-grey panels, a quiet teal accent.
SKY_TOP = (40, 52, 66)
SKY_BOTTOM = (16, 22, 30)
PANEL = (27, 36, 47)
EDGE_LIGHT = (84, 102, 122)
EDGE_DARK = (5, 8, 12)
ACCENT = (64, 170, 160)
TITLE = (214, 224, 234)
SUBTITLE = (140, 158, 176)

# The frames the main window's controls sit in: x, y, width, height.
BEVELS = [(361, 60, 137, 62), (28, 60, 331, 62), (28, 124, 331, 35), (183, 212, 309, 5)]
# The connection-status memo's place, framed on the taller background.
MEMO = (30, 229, 460, 78)
# The memo's scroll bar buttons are square, as wide as the bar.
SCROLL_ARROW_SIZE = 14


def font(name, size):
    return ImageFont.truetype(str(FONTS / name), size * SCALE)


def gradient(size, top, bottom):
    width, height = size
    column = Image.new("RGB", (1, height))
    for y in range(height):
        t = y / max(1, height - 1)
        column.putpixel((0, y), tuple(round(a + (b - a) * t) for a, b in zip(top, bottom)))
    return column.resize((width, height))


def box(draw, x, y, w, h, top_left, bottom_right, width=1):
    """A one-pixel (at final size) frame lit from the top left."""
    s = SCALE
    x0, y0, x1, y1 = x * s, y * s, (x + w) * s - 1, (y + h) * s - 1
    line = width * s
    draw.rectangle([x0, y0, x1, y0 + line - 1], fill=top_left)
    draw.rectangle([x0, y0, x0 + line - 1, y1], fill=top_left)
    draw.rectangle([x0, y1 - line + 1, x1, y1], fill=bottom_right)
    draw.rectangle([x1 - line + 1, y0, x1, y1], fill=bottom_right)


def lowered_bevel(draw, x, y, w, h, fill=None):
    if fill is not None and w > 4 and h > 4:
        draw.rectangle([(x + 1) * SCALE, (y + 1) * SCALE, (x + w - 1) * SCALE - 1, (y + h - 1) * SCALE - 1], fill=fill)
    box(draw, x, y, w, h, EDGE_DARK, EDGE_LIGHT)


def background(height, with_status):
    s = SCALE
    image = gradient((WIDTH * s, height * s), SKY_TOP, SKY_BOTTOM)
    # A soft light from the top left, so the surface is not flat.
    glow = Image.new("L", image.size, 0)
    ImageDraw.Draw(glow).ellipse([-160 * s, -220 * s, 360 * s, 150 * s], fill=38)
    glow = glow.filter(ImageFilter.GaussianBlur(60 * s))
    image = Image.composite(Image.new("RGB", image.size, (120, 150, 175)), image, glow)
    draw = ImageDraw.Draw(image)

    # The title and a thin accent line under it.
    draw.text((30 * s + s, 12 * s + s), "Korvel", font=font("DejaVuSans-Bold.ttf", 24), fill=EDGE_DARK)
    draw.text((30 * s, 12 * s), "Korvel", font=font("DejaVuSans-Bold.ttf", 24), fill=TITLE)
    draw.text((128 * s, 22 * s), "the Drossbane", font=font("DejaVuSans.ttf", 12), fill=SUBTITLE)
    draw.rectangle([30 * s, 45 * s, 410 * s, 46 * s - 1], fill=ACCENT)

    for x, y, w, h in BEVELS:
        lowered_bevel(draw, x, y, w, h, fill=PANEL if h > 5 else None)

    if with_status:
        x, y, w, h = MEMO
        lowered_bevel(draw, x - 2, y - 2, w + 4, h + 4, fill=PANEL)
        lowered_bevel(draw, x - 1, y - 1, w + 2, h + 2)

    # The window's own edge: lit outside line, dark inside line.
    box(draw, 0, 0, WIDTH, height, EDGE_LIGHT, EDGE_DARK)
    box(draw, 1, 1, WIDTH - 2, height - 2, (50, 63, 78), (10, 14, 19))
    return image.resize((WIDTH, height), Image.LANCZOS)


def plate(w, h, pressed):
    """The face of a button: a light metal plate, raised or pushed in."""
    s = SCALE
    top, bottom = ((236, 241, 246), (190, 201, 212)) if not pressed else ((176, 188, 201), (214, 222, 230))
    image = gradient((w * s, h * s), top, bottom)
    draw = ImageDraw.Draw(image)
    box(draw, 0, 0, w, h, EDGE_DARK, EDGE_DARK)
    if pressed:
        box(draw, 1, 1, w - 2, h - 2, (112, 124, 138), (226, 232, 238))
    else:
        box(draw, 1, 1, w - 2, h - 2, (255, 255, 255), (128, 140, 154))
    return image, draw


def glyph_button(w, h, pressed, paint):
    image, draw = plate(w, h, pressed)
    offset = SCALE if pressed else 0
    paint(draw, w * SCALE, h * SCALE, offset)
    return image.resize((w, h), Image.LANCZOS)


def question_mark(draw, w, h, offset):
    face = font("DejaVuSans-Bold.ttf", 15)
    left, top, right, bottom = draw.textbbox((0, 0), "?", font=face)
    x = (w - (right - left)) / 2 - left + offset
    y = (h - (bottom - top)) / 2 - top + offset
    draw.text((x, y), "?", font=face, fill=(22, 34, 52))


def dash(draw, w, h, offset):
    draw.rectangle([8 * SCALE + offset, h // 2 + 2 * SCALE + offset, w - 8 * SCALE + offset, h // 2 + 4 * SCALE + offset - 1],
                   fill=(22, 34, 52))


def cross(draw, w, h, offset):
    cx, cy, r = w / 2 + offset, h / 2 + offset, 5 * SCALE
    for a, b in (((cx - r, cy - r), (cx + r, cy + r)), ((cx - r, cy + r), (cx + r, cy - r))):
        draw.line([a, b], fill=(140, 28, 32), width=int(2.4 * SCALE))


def arrow_button(pressed, pointing_up):
    """A scroll bar button: a small slate plate with a light triangle."""
    s = SCALE
    size = SCROLL_ARROW_SIZE
    top, bottom = (EDGE_LIGHT, PANEL) if not pressed else (PANEL, EDGE_LIGHT)
    image = gradient((size * s, size * s), top, bottom)
    draw = ImageDraw.Draw(image)
    box(draw, 0, 0, size, size, EDGE_DARK, EDGE_DARK)
    offset = s if pressed else 0
    cx, cy, half = size * s / 2 + offset, size * s / 2 + offset, 3.5 * s
    tip, base = (cy - half * 0.7, cy + half * 0.7) if pointing_up else (cy + half * 0.7, cy - half * 0.7)
    draw.polygon([(cx, tip), (cx - half, base), (cx + half, base)], fill=TITLE)
    return image.resize((size, size), Image.LANCZOS)


def save(image, name):
    image.save(OUT / name, "JPEG", quality=94, subsampling=0, optimize=True)


def main():
    OUT.mkdir(exist_ok=True)
    save(background(HEIGHT_WITHOUT_STATUS, False), "Background.jpg")
    save(background(HEIGHT_WITH_STATUS, True), "BackgroundWithMemo.jpg")
    # Caption buttons: one pair of pictures per width, all 28 high.
    for width in (120, 150, 190):
        for pressed, look in ((False, "Up"), (True, "Down")):
            image, _ = plate(width, 28, pressed)
            save(image.resize((width, 28), Image.LANCZOS), f"Button{width}{look}.jpg")
    for name, w, paint in (("Help", 25, question_mark), ("Minimize", 26, dash), ("Close", 26, cross)):
        for pressed, look in ((False, "Up"), (True, "Down")):
            save(glyph_button(w, 22, pressed, paint), f"{name}{look}.jpg")
    # Small and sharp-edged: PNG, which JPEG would blur.
    for pointing_up, name in ((True, "ArrowUp"), (False, "ArrowDown")):
        for pressed, look in ((False, ""), (True, "Pressed")):
            arrow_button(pressed, pointing_up).save(OUT / f"{name}{look}.png", "PNG", optimize=True)


if __name__ == "__main__":
    main()
