#!/usr/bin/python3
"""Draws the application icon (a white printer with a green light on a blue rounded square) and
writes the five icon files into icons/. Run with Debian's python3 and python3-pil; the results are
committed, so the build itself needs neither."""
import io
import struct
import sys
from pathlib import Path

from PIL import Image, ImageDraw

BLUE = (0x25, 0x63, 0xEB, 255)
WHITE = (255, 255, 255, 255)
GREEN = (0x22, 0xC5, 0x5E, 255)

# The drawing, in units of the square's side: (shape, colour, box, corner radius).
DRAWING = [
    ("rect", BLUE, (0.02, 0.02, 0.98, 0.98), 0.20),  # the rounded square
    ("rect", WHITE, (0.29, 0.15, 0.71, 0.40), 0.02),  # paper waiting on top
    ("rect", WHITE, (0.14, 0.36, 0.86, 0.70), 0.08),  # printer body
    ("rect", BLUE, (0.24, 0.60, 0.76, 0.65), 0.00),  # output slot
    ("rect", WHITE, (0.29, 0.63, 0.71, 0.86), 0.02),  # receipt coming out
    ("rect", BLUE, (0.35, 0.70, 0.65, 0.73), 0.00),  # printed line
    ("rect", BLUE, (0.35, 0.77, 0.58, 0.80), 0.00),  # printed line
    ("circle", GREEN, (0.73, 0.47, 0.055), 0.0),  # power light
]

SUPERSAMPLE = 1024


def render(size):
    canvas = Image.new("RGBA", (SUPERSAMPLE, SUPERSAMPLE), (0, 0, 0, 0))
    draw = ImageDraw.Draw(canvas)
    s = SUPERSAMPLE
    for shape, colour, box, radius in DRAWING:
        if shape == "rect":
            x0, y0, x1, y1 = (round(v * s) for v in box)
            draw.rounded_rectangle((x0, y0, x1, y1), radius=round(radius * s), fill=colour)
        else:
            cx, cy, r = (v * s for v in box)
            draw.ellipse((cx - r, cy - r, cx + r, cy + r), fill=colour)
    return canvas.resize((size, size), Image.BOX)


def png_bytes(size):
    out = io.BytesIO()
    render(size).save(out, format="PNG", optimize=True)
    return out.getvalue()


def ico(sizes):
    images = [png_bytes(n) for n in sizes]
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    directory = b""
    for n, data in zip(sizes, images):
        side = 0 if n >= 256 else n  # 0 stands for 256 in the directory
        directory += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return header + directory + b"".join(images)


def icns(entries):
    body = b""
    for kind, n in entries:
        data = png_bytes(n)
        body += kind + struct.pack(">I", len(data) + 8) + data
    return b"icns" + struct.pack(">I", len(body) + 8) + body


def main():
    folder = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).parent.parent / "icons")
    folder.mkdir(exist_ok=True)
    (folder / "32x32.png").write_bytes(png_bytes(32))
    (folder / "128x128.png").write_bytes(png_bytes(128))
    (folder / "128x128@2x.png").write_bytes(png_bytes(256))
    (folder / "icon.icns").write_bytes(
        icns([(b"icp4", 16), (b"icp5", 32), (b"icp6", 64), (b"ic07", 128), (b"ic08", 256),
              (b"ic09", 512)]))
    (folder / "icon.ico").write_bytes(ico([32, 16, 24, 48, 64, 256]))


if __name__ == "__main__":
    main()
