#!/usr/bin/python3
"""Writes icons/: the game's icon, the player's marker (the filled smiling face, byte 2
of the font table in web/vga_font.cpp) in the PC's yellow on its blue, as an SVG and as
PNGs at the sizes desktops and web app manifests ask for, a maskable PNG and favicon.ico.

    tools/make_icons.py           # writes icons/
    tools/make_icons.py --check   # exits 1 when a file in icons/ is not what it would write

Standard library only. Each pixel of the glyph is a square cell of a 16-cell grid (20 for
the maskable icon, whose face must sit inside the middle 80 % circle), so the small sizes
stay sharp; the PNGs are sampled nearest-neighbour from that grid. Drawn from the font table, the
icons share its licence, CC BY-SA 4.0 (see web/vga_font.cpp)."""
import pathlib
import re
import struct
import sys
import zlib

ROOT = pathlib.Path(__file__).resolve().parents[1]
ICONS = ROOT / "icons"
YELLOW = (0xFF, 0xFF, 0x55)  # colour 14
BLUE = (0x00, 0x00, 0xAA)  # colour 1
SIZES = (16, 22, 24, 32, 48, 64, 128, 192, 256, 512)
FAVICON_SIZES = (16, 32, 48)


def face_rows():
    """The glyph's lit rows as strings of '#' and '.', blank rows trimmed."""
    source = (ROOT / "web" / "vga_font.cpp").read_text(encoding="utf-8")
    line = re.search(r"^\s*\{([^}]*)\},\s*// 2$", source, re.MULTILINE).group(1)
    rows = [int(byte, 16) for byte in line.split(",")]
    rows = [row for row in rows if row]
    return ["".join("#" if row & (0x80 >> bit) else "." for bit in range(8)) for row in rows]


def layout(grid):
    """The lit cells of the face centred in a grid of grid x grid cells."""
    rows = face_rows()
    left, top = (grid - len(rows[0])) // 2, (grid - len(rows)) // 2
    return [(left + x, top + y) for y, row in enumerate(rows) for x, lit in enumerate(row) if lit == "#"]


def hex_colour(rgb):
    return "#%02x%02x%02x" % rgb


def runs(grid):
    """The lit cells as horizontal runs (x, y, width), so the SVG stays small."""
    found = []
    for x, y in sorted(layout(grid), key=lambda cell: (cell[1], cell[0])):
        if found and found[-1][1] == y and found[-1][0] + found[-1][2] == x:
            found[-1] = (found[-1][0], y, found[-1][2] + 1)
        else:
            found.append((x, y, 1))
    return found


def svg(grid=16, corner=3):
    cells = "".join('<rect x="%d" y="%d" width="%d" height="1"/>' % run for run in runs(grid))
    return (
        '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d" '
        'shape-rendering="crispEdges">\n'
        "<title>Veltrano</title>\n"
        '<rect width="%d" height="%d" rx="%d" fill="%s"/>\n'
        '<g fill="%s">%s</g>\n'
        "</svg>\n" % (grid * 16, grid * 16, grid, grid, grid, grid, corner, hex_colour(BLUE), hex_colour(YELLOW), cells)
    )


def pixels(size, grid=16, corner=3):
    """RGBA rows: the rounded blue square (corner 0: full bleed) with the yellow face."""
    lit = set(layout(grid))
    radius = corner * size / grid
    out = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            cell = (px * grid // size, py * grid // size)
            colour = YELLOW if cell in lit else BLUE
            row += bytes(colour) + bytes([255 if inside(px + 0.5, py + 0.5, size, radius) else 0])
        out.append(bytes(row))
    return out


def inside(x, y, size, radius):
    """Whether a pixel centre is inside the square with rounded corners."""
    cx = min(max(x, radius), size - radius)
    cy = min(max(y, radius), size - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius**2


def png(rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    size = len(rows)
    raw = b"".join(b"\0" + row for row in rows)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def ico(images):
    """An ICO holding PNG images, as every current browser reads it."""
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, data = b"", b""
    for size, image in images:
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image), offset + len(data))
        data += image
    return header + entries + data


def files():
    made = {"veltrano.svg": svg().encode()}
    for size in SIZES:
        made["veltrano-%d.png" % size] = png(pixels(size))
    made["veltrano-maskable-512.png"] = png(pixels(512, grid=20, corner=0))
    made["favicon.ico"] = ico([(size, png(pixels(size))) for size in FAVICON_SIZES])
    return made


def main():
    check = sys.argv[1:] == ["--check"]
    stale = []
    ICONS.mkdir(exist_ok=True)
    for name, content in files().items():
        path = ICONS / name
        if check:
            if not path.is_file() or path.read_bytes() != content:
                stale.append(name)
        else:
            path.write_bytes(content)
    if stale:
        print("icons/ is not what tools/make_icons.py writes: %s; run tools/make_icons.py" % " ".join(stale))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
