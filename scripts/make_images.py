#!/usr/bin/env python3
"""Draws every image the tree ships: the start menu's materials, the test
stage's TGAs and the sample service's pictures. Python standard library only;
the same bytes on every run and every machine (PNGs are written with stored
deflate blocks, so no compressor version enters).

  make_images.py            writes the images below the tree
  make_images.py --check    exits 1, naming them, when a committed image
                            differs from what this script draws
"""

import argparse
import os
import struct
import sys
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


class Canvas:
    """RGBA pixels, row 0 at the top."""

    def __init__(self, width, height, color=(0, 0, 0, 0)):
        self.width = width
        self.height = height
        self.pixels = [list(color) for _ in range(width * height)]

    def put(self, x, y, color):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y * self.width + x] = list(color)

    def rect(self, left, top, width, height, color):
        for y in range(top, top + height):
            for x in range(left, left + width):
                self.put(x, y, color)

    def frame(self, left, top, width, height, thickness, color):
        self.rect(left, top, width, thickness, color)
        self.rect(left, top + height - thickness, width, thickness, color)
        self.rect(left, top, thickness, height, color)
        self.rect(left + width - thickness, top, thickness, height, color)

    def disc(self, cx, cy, radius, color):
        for y in range(self.height):
            for x in range(self.width):
                if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= radius * radius:
                    self.put(x, y, color)

    def rows(self):
        return [self.pixels[y * self.width:(y + 1) * self.width] for y in range(self.height)]


def png(canvas):
    """An 8-bit RGBA PNG."""
    raw = bytearray()
    for row in canvas.rows():
        raw.append(0)
        for pixel in row:
            raw.extend(pixel)
    # A zlib stream of stored blocks: header, blocks of at most 65535 bytes, Adler-32.
    stream = bytearray(b"\x78\x01")
    for start in range(0, max(len(raw), 1), 65535):
        block = raw[start:start + 65535]
        last = 1 if start + 65535 >= len(raw) else 0
        stream += struct.pack("<BHH", last, len(block), len(block) ^ 0xFFFF) + block
    stream += struct.pack(">I", zlib.adler32(bytes(raw)))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", canvas.width, canvas.height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", bytes(stream)) + chunk(b"IEND", b"")


def tga(canvas):
    """An uncompressed 32-bit TGA (type 2), 8 alpha bits, the bottom row first
    (the origin at the lower left, as the player's reader takes every TGA)."""
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, canvas.width, canvas.height, 32, 0x08)
    body = bytearray()
    for row in reversed(canvas.rows()):
        for red, green, blue, alpha in row:
            body += bytes((blue, green, red, alpha))
    return header + bytes(body)


def solid_png(width, height, color):
    """A one-colour opaque PNG (the fixture service's thumbnails)."""
    return png(Canvas(width, height, tuple(color) + (255,)))


# ---- the start menu ----

def white_box():
    return Canvas(8, 8, (255, 255, 255, 255))


def thumbnail_placeholder():
    # A grey card with a darker frame and a picture sign: no thumbnail to show.
    canvas = Canvas(160, 90, (72, 78, 88, 255))
    canvas.frame(0, 0, 160, 90, 2, (110, 118, 130, 255))
    canvas.frame(56, 25, 48, 40, 2, (150, 158, 170, 255))
    for y in range(40, 61):
        half = (y - 40) * 4 // 5
        canvas.rect(74 - half, y, 2 * half + 1, 1, (120, 128, 140, 255))
    canvas.disc(94, 34, 4, (190, 196, 206, 255))
    return canvas


# ---- the test stage ----

def stage_background():
    # A room: wall above, floor below, a door and a window.
    canvas = Canvas(256, 128, (92, 112, 150, 255))
    canvas.rect(0, 88, 256, 40, (122, 84, 46, 255))
    canvas.rect(0, 86, 256, 2, (70, 50, 30, 255))
    canvas.rect(24, 30, 40, 58, (96, 60, 30, 255))
    canvas.frame(24, 30, 40, 58, 2, (60, 36, 18, 255))
    canvas.disc(56, 62, 2, (220, 190, 60, 255))
    canvas.rect(150, 20, 64, 40, (170, 210, 240, 255))
    canvas.frame(150, 20, 64, 40, 3, (240, 240, 240, 255))
    canvas.rect(180, 20, 3, 40, (240, 240, 240, 255))
    for x in range(0, 256, 32):
        canvas.rect(x, 100 + (x // 32) % 2 * 12, 32, 1, (104, 70, 38, 255))
    return canvas


def stage_key():
    canvas = Canvas(16, 16)
    gold = (236, 196, 48, 255)
    canvas.disc(4.5, 7.5, 3.5, gold)
    canvas.disc(4.5, 7.5, 1.5, (0, 0, 0, 0))
    canvas.rect(7, 7, 8, 2, gold)
    canvas.rect(12, 9, 2, 3, gold)
    canvas.rect(9, 9, 2, 2, gold)
    return canvas


def stage_coin():
    canvas = Canvas(16, 16)
    canvas.disc(8, 8, 7, (200, 150, 30, 255))
    canvas.disc(8, 8, 5.5, (248, 210, 70, 255))
    canvas.rect(7, 4, 2, 8, (200, 150, 30, 255))
    return canvas


def stage_book():
    canvas = Canvas(16, 16)
    canvas.rect(2, 2, 12, 12, (170, 40, 40, 255))
    canvas.rect(3, 3, 2, 10, (120, 20, 20, 255))
    canvas.rect(7, 5, 5, 2, (240, 220, 180, 255))
    canvas.rect(13, 3, 1, 10, (240, 236, 220, 255))
    return canvas


def stage_window():
    # The speak window's frame: deep blue, a light rim.
    canvas = Canvas(64, 32, (24, 32, 80, 224))
    canvas.frame(0, 0, 64, 32, 2, (200, 210, 250, 255))
    return canvas


def stage_gui_item():
    # The speak window's item: a small arrow, "go on".
    canvas = Canvas(16, 16)
    for y in range(4, 12):
        half = 4 - abs(y - 7.5)
        canvas.rect(5, y, int(half * 1.6) + 1, 1, (255, 255, 255, 255))
    return canvas


# ---- the sample service ----

def sample_hero():
    canvas = Canvas(64, 64, (255, 128, 0, 255))
    canvas.frame(0, 0, 64, 64, 3, (96, 40, 0, 255))
    return canvas


def sample_ball():
    # White, so that a sprite's colour tints it.
    canvas = Canvas(32, 32)
    canvas.disc(16, 16, 15, (255, 255, 255, 255))
    return canvas


def sample_walker():
    # Four cells of 32 x 32 in a row: a figure in four steps.
    canvas = Canvas(128, 32)
    legs = [(-5, 5), (-2, 2), (5, -5), (2, -2)]
    for cell, (front, back) in enumerate(legs):
        left = cell * 32
        canvas.disc(left + 16, 6, 5, (250, 210, 170, 255))
        canvas.rect(left + 11, 11, 10, 11, (60, 120, 220, 255))
        canvas.rect(left + 14 + front, 22, 4, 9, (40, 40, 60, 255))
        canvas.rect(left + 14 + back, 22, 4, 9, (80, 80, 110, 255))
        canvas.rect(left + 8 - front // 2, 12, 3, 8, (250, 210, 170, 255))
        canvas.rect(left + 21 - back // 2, 12, 3, 8, (250, 210, 170, 255))
    return canvas


def sample_thumbnail(background, motif):
    # A card of the sample's colour with a lighter motif in its middle.
    canvas = Canvas(160, 90, background + (255,))
    canvas.frame(0, 0, 160, 90, 3, tuple(min(255, c + 60) for c in background) + (255,))
    motif(canvas)
    return canvas


SAMPLE_THUMBNAILS = {
    2: ((40, 60, 120), lambda c: [c.rect(30 + i * 26, 30 + (i % 2) * 14, 18, 18, (240, 240, 240, 255))
                                  for i in range(4)]),
    3: ((30, 100, 70), lambda c: [c.rect(20 + i * 34, 40, 20, 20, (255, 128, 0, 255)) for i in range(4)]),
    4: ((90, 50, 110), lambda c: c.rect(64, 25, 32, 40, (60, 120, 220, 255))),
    5: ((110, 40, 40), lambda c: [c.disc(50, 45, 16, (255, 255, 255, 255)), c.rect(110, 15, 10, 60, (240, 200, 60, 255))]),
    6: ((40, 90, 110), lambda c: [c.rect(25, 25, 50, 40, (230, 230, 230, 255)), c.rect(85, 25, 50, 40, (255, 128, 0, 255))]),
    7: ((30, 40, 90), lambda c: c.frame(20, 50, 120, 30, 3, (200, 210, 250, 255))),
    8: ((90, 90, 30), lambda c: [c.rect(50 + i * 22, 30, 14, 30, (250, 250, 250, 255)) for i in range(3)]),
    9: ((60, 60, 60), lambda c: c.rect(60, 30, 40, 30, (120, 230, 140, 255))),
}


IMAGES = {
    "resources/system/projects/start_menu/materials/white.png": lambda: png(white_box()),
    "resources/system/projects/start_menu/materials/placeholder.png": lambda: png(thumbnail_placeholder()),
    "resources/escape_game_test/images/background.tga": lambda: tga(stage_background()),
    "resources/escape_game_test/images/key.tga": lambda: tga(stage_key()),
    "resources/escape_game_test/images/coin.tga": lambda: tga(stage_coin()),
    "resources/escape_game_test/images/book.tga": lambda: tga(stage_book()),
    "resources/escape_game_test/images/window.tga": lambda: tga(stage_window()),
    "resources/escape_game_test/images/gui_item.tga": lambda: tga(stage_gui_item()),
    "service/sample/materials/hero.png": lambda: png(sample_hero()),
    "service/sample/thumbs/1.png": lambda: solid_png(32, 32, (255, 128, 0)),
    "service/sample/materials/ball.png": lambda: png(sample_ball()),
    "service/sample/materials/walker.png": lambda: png(sample_walker()),
    "service/sample/materials/window.png": lambda: png(stage_window()),
}
IMAGES.update({"service/sample/thumbs/%d.png" % project: (lambda b=background, m=motif: png(sample_thumbnail(b, m)))
               for project, (background, motif) in SAMPLE_THUMBNAILS.items()})


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--check", action="store_true")
    parser.add_argument("--root", default=ROOT)
    args = parser.parse_args()
    differing = []
    for relative, draw in sorted(IMAGES.items()):
        path = os.path.join(args.root, relative)
        data = draw()
        if args.check:
            try:
                with open(path, "rb") as f:
                    if f.read() == data:
                        continue
            except OSError:
                pass
            differing.append(relative)
        else:
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
    for relative in differing:
        print("differs from what make_images.py draws: " + relative)
    return 1 if differing else 0


if __name__ == "__main__":
    sys.exit(main())
