#!/usr/bin/env python3
"""Draws the bundled icon set: one black-on-transparent 64-pixel PNG per symbol name, which the
interface tints at run time. Run it again after changing a glyph: python3 draw_icons.py"""
import os
from PIL import Image, ImageDraw

S = 64
W = 5  # stroke width


def canvas():
    img = Image.new("RGBA", (S, S), (0, 0, 0, 0))
    return img, ImageDraw.Draw(img)


def folder(d):
    d.rounded_rectangle((6, 14, 58, 52), 5, outline="black", width=W)
    d.polygon([(6, 18), (6, 10), (24, 10), (30, 16)], fill="black")


def doc(d):
    d.polygon([(14, 6), (40, 6), (52, 18), (52, 58), (14, 58)], outline="black", width=W)
    d.line([(40, 6), (40, 18), (52, 18)], fill="black", width=W)


def glyphs():
    g = {}

    def add(name):
        def wrap(fn):
            g[name] = fn
            return fn
        return wrap

    @add("folder")
    def _(d): folder(d)

    @add("folder.badge.plus")
    def _(d):
        folder(d)
        d.line([(32, 24), (32, 44)], fill="black", width=W)
        d.line([(22, 34), (42, 34)], fill="black", width=W)

    @add("doc.badge.checkmark")
    def _(d):
        doc(d)
        d.line([(22, 36), (30, 44), (44, 28)], fill="black", width=W, joint="curve")

    @add("doc.on.doc")
    def _(d):
        d.rectangle((8, 4, 40, 44), outline="black", width=W)
        d.rectangle((22, 18, 56, 60), fill=(0, 0, 0, 0), outline="black", width=W)

    @add("gear")
    def _(d):
        import math
        for i in range(8):
            a = i * math.pi / 4
            d.line([(32 + 18 * math.cos(a), 32 + 18 * math.sin(a)), (32 + 28 * math.cos(a), 32 + 28 * math.sin(a))],
                   fill="black", width=9)
        d.ellipse((12, 12, 52, 52), outline="black", width=W + 3)
        d.ellipse((26, 26, 38, 38), fill="black")

    @add("stop.circle")
    def _(d):
        d.ellipse((4, 4, 60, 60), outline="black", width=W)
        d.rectangle((22, 22, 42, 42), fill="black")

    @add("xmark.octagon.fill")
    def _(d):
        d.regular_polygon((32, 32, 29), 8, rotation=22.5, fill="black")
        clear = (0, 0, 0, 0)
        d.line([(22, 22), (42, 42)], fill=clear, width=W + 1)
        d.line([(42, 22), (22, 42)], fill=clear, width=W + 1)

    @add("xmark.circle.fill")
    def _(d):
        d.ellipse((4, 4, 60, 60), fill="black")
        d.line([(22, 22), (42, 42)], fill=(0, 0, 0, 0), width=W + 1)
        d.line([(42, 22), (22, 42)], fill=(0, 0, 0, 0), width=W + 1)

    @add("minus.circle.fill")
    def _(d):
        d.ellipse((4, 4, 60, 60), fill="black")
        d.line([(18, 32), (46, 32)], fill=(0, 0, 0, 0), width=W + 2)

    @add("forward.end.fill")
    def _(d):
        d.polygon([(8, 12), (28, 32), (8, 52)], fill="black")
        d.polygon([(28, 12), (48, 32), (28, 52)], fill="black")
        d.rectangle((50, 12, 56, 52), fill="black")

    @add("exclamationmark.triangle.fill")
    def _(d):
        d.polygon([(32, 4), (62, 58), (2, 58)], fill="black")
        d.line([(32, 22), (32, 40)], fill=(0, 0, 0, 0), width=W + 1)
        d.ellipse((29, 45, 35, 51), fill=(0, 0, 0, 0))

    @add("info.circle")
    def _(d):
        d.ellipse((4, 4, 60, 60), outline="black", width=W)
        d.line([(32, 28), (32, 48)], fill="black", width=W + 1)
        d.ellipse((28, 15, 36, 23), fill="black")

    @add("questionmark.circle")
    def _(d):
        d.ellipse((4, 4, 60, 60), outline="black", width=W)
        d.arc((22, 14, 42, 34), 180, 90, fill="black", width=W)
        d.line([(32, 33), (32, 40)], fill="black", width=W)
        d.ellipse((29, 44, 35, 50), fill="black")

    @add("key")
    def _(d):
        d.ellipse((4, 20, 28, 44), outline="black", width=W)
        d.line([(27, 32), (60, 32)], fill="black", width=W)
        d.line([(50, 32), (50, 42)], fill="black", width=W)
        d.line([(58, 32), (58, 40)], fill="black", width=W)

    @add("arrow.right")
    def _(d):
        d.line([(6, 32), (54, 32)], fill="black", width=W)
        d.line([(38, 16), (56, 32), (38, 48)], fill="black", width=W, joint="curve")

    @add("arrow.left.arrow.right")
    def _(d):
        d.line([(8, 22), (56, 22)], fill="black", width=W)
        d.line([(44, 10), (56, 22), (44, 34)], fill="black", width=W)
        d.line([(8, 42), (56, 42)], fill="black", width=W)
        d.line([(20, 30), (8, 42), (20, 54)], fill="black", width=W)

    @add("square.stack.3d.up")
    def _(d):
        for y in (34, 22, 10):
            d.polygon([(32, y), (58, y + 10), (32, y + 20), (6, y + 10)], fill=(0, 0, 0, 0), outline="black", width=4)

    @add("rectangle.split.3x1")
    def _(d):
        d.rectangle((4, 14, 60, 50), outline="black", width=W)
        d.line([(23, 14), (23, 50)], fill="black", width=W)
        d.line([(41, 14), (41, 50)], fill="black", width=W)

    @add("wand.and.sparkles")
    def _(d):
        d.line([(8, 56), (40, 24)], fill="black", width=W + 2)
        for cx, cy, r in ((48, 12, 7), (54, 34, 5), (28, 8, 5)):
            d.line([(cx - r, cy), (cx + r, cy)], fill="black", width=3)
            d.line([(cx, cy - r), (cx, cy + r)], fill="black", width=3)

    @add("magnifyingglass")
    def _(d):
        d.ellipse((6, 6, 42, 42), outline="black", width=W)
        d.line([(38, 38), (58, 58)], fill="black", width=W + 3)

    @add("tablecells")
    def _(d):
        d.rectangle((4, 10, 60, 54), outline="black", width=W)
        for y in (25, 40):
            d.line([(4, y), (60, y)], fill="black", width=3)
        for x in (23, 42):
            d.line([(x, 10), (x, 54)], fill="black", width=3)

    @add("square.grid.3x2")
    def _(d):
        for x in (4, 24, 44):
            for y in (12, 34):
                d.rectangle((x, y, x + 16, y + 16), outline="black", width=4)

    @add("house")
    def _(d):
        d.polygon([(32, 6), (60, 30), (4, 30)], outline="black", width=W)
        d.rectangle((12, 30, 52, 58), outline="black", width=W)

    @add("square.and.arrow.down")
    def _(d):
        d.line([(20, 24), (8, 24), (8, 58), (56, 58), (56, 24), (44, 24)], fill="black", width=W, joint="curve")
        d.line([(32, 4), (32, 44)], fill="black", width=W)
        d.line([(20, 32), (32, 44), (44, 32)], fill="black", width=W)

    @add("square.and.arrow.down.on.square")
    def _(d):
        d.rectangle((4, 26, 46, 60), outline="black", width=4)
        d.line([(30, 4), (30, 40)], fill="black", width=W)
        d.line([(18, 28), (30, 40), (42, 28)], fill="black", width=W)
        d.line([(46, 20), (60, 20), (60, 48)], fill="black", width=4)

    @add("plus")
    def _(d):
        d.line([(32, 8), (32, 56)], fill="black", width=W + 1)
        d.line([(8, 32), (56, 32)], fill="black", width=W + 1)

    @add("arrow.up.arrow.down")
    def _(d):
        d.line([(20, 8), (20, 56)], fill="black", width=W)
        d.line([(8, 20), (20, 8), (32, 20)], fill="black", width=W)
        d.line([(44, 8), (44, 56)], fill="black", width=W)
        d.line([(32, 44), (44, 56), (56, 44)], fill="black", width=W)

    @add("arrow.triangle.2.circlepath")
    def _(d):
        d.arc((8, 8, 56, 56), 200, 340, fill="black", width=W)
        d.arc((8, 8, 56, 56), 20, 160, fill="black", width=W)
        d.polygon([(52, 14), (60, 30), (44, 28)], fill="black")
        d.polygon([(12, 50), (4, 34), (20, 36)], fill="black")

    @add("lock.shield")
    def _(d):
        d.polygon([(32, 4), (58, 14), (54, 42), (32, 60), (10, 42), (6, 14)], outline="black", width=W)
        d.rectangle((24, 30, 40, 44), fill="black")
        d.arc((26, 20, 38, 34), 180, 360, fill="black", width=3)

    @add("checkmark")
    def _(d):
        d.line([(10, 34), (26, 50), (54, 16)], fill="black", width=W + 2, joint="curve")

    @add("chevron.right")
    def _(d):
        d.line([(24, 12), (44, 32), (24, 52)], fill="black", width=W + 1, joint="curve")

    @add("chevron.down")
    def _(d):
        d.line([(12, 24), (32, 44), (52, 24)], fill="black", width=W + 1, joint="curve")

    @add("icloud.and.arrow.down")
    def _(d):
        d.ellipse((4, 24, 28, 48), outline="black", width=4)
        d.ellipse((18, 10, 50, 42), outline="black", width=4)
        d.ellipse((38, 24, 60, 48), outline="black", width=4)
        d.rectangle((16, 30, 48, 46), fill=(0, 0, 0, 0))
        d.line([(16, 46), (48, 46)], fill="black", width=4)
        d.line([(32, 26), (32, 60)], fill="black", width=W)
        d.line([(22, 50), (32, 60), (42, 50)], fill="black", width=W)

    return g


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    names = sorted(glyphs().items())
    for name, draw in names:
        img, d = canvas()
        draw(d)
        img.save(os.path.join(here, name + ".png"), optimize=True)
    with open(os.path.join(here, "..", "icons.qrc"), "w") as qrc:
        qrc.write("<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n<qresource prefix=\"/symbols\">\n")
        for name, _ in names:
            qrc.write(f"  <file alias=\"{name}.png\">icons/{name}.png</file>\n")
        qrc.write("</qresource>\n</RCC>\n")


if __name__ == "__main__":
    main()
