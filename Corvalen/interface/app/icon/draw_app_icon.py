#!/usr/bin/env python3
"""Draws the application's icon from one description: corvalen.svg for the scalable size and
corvalen-N.png for the fixed sizes (drawn four times larger, then scaled down so edges are smooth).
Run it again after changing the picture: python3 draw_app_icon.py"""
import os
from PIL import Image, ImageDraw

HERE = os.path.dirname(os.path.abspath(__file__))
SIZES = [16, 24, 32, 48, 64, 128, 256]

# On a 256 by 256 canvas: a tile, a sheet behind and a sheet in front with a header row and a grid.
TILE = ((16, 16, 240, 240), 52, "#1d6a86")
BACK = ((84, 40, 216, 180), 14, "#8cc7d8")
FRONT = ((40, 76, 172, 216), 14, "#ffffff")
HEADER = ((40, 76, 172, 108), "#f2a541")
GRID = "#1d6a86"
COLUMNS = [84, 128]          # vertical lines of the front sheet
ROWS = [108, 144, 180]       # horizontal lines of the front sheet
LINE = 6


def svg():
    (x0, y0, x1, y1), r, fill = TILE
    parts = ['<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">',
             f'  <rect x="{x0}" y="{y0}" width="{x1 - x0}" height="{y1 - y0}" rx="{r}" fill="{fill}"/>']
    for (x0, y0, x1, y1), r, fill in (BACK, FRONT):
        parts.append(f'  <rect x="{x0}" y="{y0}" width="{x1 - x0}" height="{y1 - y0}" rx="{r}" fill="{fill}"/>')
    (x0, y0, x1, y1), fill = HEADER
    fx0, fy0, fx1, fy1 = FRONT[0]
    r = FRONT[1]
    # The header row keeps the sheet's rounded top corners.
    parts.append(f'  <path d="M{x0} {y1} V{y0 + r} A{r} {r} 0 0 1 {x0 + r} {y0} H{x1 - r} '
                 f'A{r} {r} 0 0 1 {x1} {y0 + r} V{y1} Z" fill="{fill}"/>')
    for x in COLUMNS:
        parts.append(f'  <rect x="{x - LINE // 2}" y="{fy0}" width="{LINE}" height="{fy1 - fy0 - r // 2}" fill="{GRID}"/>')
    for y in ROWS:
        parts.append(f'  <rect x="{fx0}" y="{y - LINE // 2}" width="{fx1 - fx0}" height="{LINE}" fill="{GRID}"/>')
    parts.append('</svg>')
    return "\n".join(parts) + "\n"


def png(size):
    k = 4 * size / 256
    img = Image.new("RGBA", (4 * size, 4 * size), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)

    def box(b):
        return tuple(round(v * k) for v in b)

    for b, r, fill in (TILE, BACK, FRONT):
        d.rounded_rectangle(box(b), round(r * k), fill=fill)
    (x0, y0, x1, y1), fill = HEADER
    r = FRONT[1]
    d.rounded_rectangle(box((x0, y0, x1, y1 + r)), round(r * k), fill=fill)
    d.rectangle(box((x0, y1, x1, y1 + r)), fill=FRONT[2])
    fx0, fy0, fx1, fy1 = FRONT[0]
    for x in COLUMNS:
        d.rectangle(box((x - LINE / 2, fy0, x + LINE / 2, fy1 - r / 2)), fill=GRID)
    for y in ROWS:
        d.rectangle(box((fx0, y - LINE / 2, fx1, y + LINE / 2)), fill=GRID)
    return img.resize((size, size), Image.LANCZOS)


def main():
    with open(os.path.join(HERE, "corvalen.svg"), "w") as f:
        f.write(svg())
    for size in SIZES:
        png(size).save(os.path.join(HERE, f"corvalen-{size}.png"), optimize=True)


if __name__ == "__main__":
    main()
