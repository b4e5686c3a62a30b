#!/usr/bin/python3
"""Renders the launcher's pictures from the SVG sources beside this script.

Every output is written only from the SVG, the embedded fonts (for lettering)
and fixed settings, with no timestamps or other metadata, so a second run
gives the same bytes.

Lettering: an element <path data-text="..." data-font="X.ttf" data-size="N"
data-x="X" data-y="Y" [data-anchor="start|middle|end"] .../> gets its outline
from the font of assets/fonts, so no picture depends on the fonts installed on
the machine that renders it.
"""
import io
import re
import struct
import subprocess
import sys
import tempfile
import zlib
from pathlib import Path

from fontTools.pens.svgPathPen import SVGPathPen
from fontTools.pens.transformPen import TransformPen
from fontTools.ttLib import TTFont
from PIL import Image

HERE = Path(__file__).resolve().parent
ASSETS = HERE.parent
FONTS = ASSETS / "fonts"
OUT = ASSETS / "pictures"

# source, output, width, height, mode ("RGB", "RGBA"), format ("png-stored":
# a PNG whose pixels are stored uncompressed, see stored_png_bytes)
PICTURES = [
    ("window-icon.svg", "window-icon.ico", 96, 96, "RGBA", "ico"),
    ("background.svg", "background.png", 2048, 1153, "RGB", "png-stored"),
    ("logo.svg", "logo.png", 960, 960, "RGB", "png"),
    ("play-horse.svg", "play-horse.png", 128, 128, "RGBA", "png"),
    ("voice-row.svg", "voice-row.png", 128, 128, "RGBA", "png"),
    ("news-strip.svg", "news-strip.jpg", 1024, 505, "RGB", "jpg"),
    ("voice-button.svg", "voice-button.png", 128, 128, "RGBA", "png"),
    ("teamspeak.svg", "teamspeak.png", 128, 120, "RGBA", "png"),
    ("dashboard.svg", "dashboard.png", 128, 128, "RGBA", "png"),
    ("site.svg", "site.png", 128, 128, "RGBA", "png"),
    ("cache-clean.svg", "cache-clean.png", 120, 128, "RGBA", "png"),
    ("stat-play-time.svg", "stat-play-time.png", 128, 128, "RGBA", "png"),
    ("stat-stories.svg", "stat-stories.png", 128, 128, "RGBA", "png"),
    ("stat-missions.svg", "stat-missions.png", 128, 85, "RGBA", "png"),
    ("stat-money-spent.svg", "stat-money-spent.png", 128, 128, "RGBA", "png"),
]

_fonts = {}


def lettering(text, font_file, size, x, y, anchor):
    font = _fonts.setdefault(font_file, TTFont(FONTS / font_file))
    glyphs = font.getGlyphSet()
    cmap = font.getBestCmap()
    scale = size / font["head"].unitsPerEm
    names = [cmap[ord(c)] for c in text]
    width = sum(glyphs[n].width for n in names) * scale
    start = {"start": 0.0, "middle": width / 2, "end": width}[anchor]
    pen = SVGPathPen(glyphs, ntos=lambda v: f"{v:.2f}".rstrip("0").rstrip("."))
    advance = 0.0
    for glyph_name in names:
        # Font units grow upwards; SVG's y grows downwards.
        moved = TransformPen(pen, (scale, 0, 0, -scale, x - start + advance, y))
        glyphs[glyph_name].draw(moved)
        advance += glyphs[glyph_name].width * scale
    return pen.getCommands()


def expand_lettering(svg):
    def replace(match):
        element = match.group(0)
        attrs = dict(re.findall(r'(data-[a-z]+)="([^"]*)"', element))
        d = lettering(attrs["data-text"], attrs["data-font"], float(attrs["data-size"]),
                      float(attrs["data-x"]), float(attrs["data-y"]), attrs.get("data-anchor", "start"))
        element = re.sub(r'\sdata-[a-z]+="[^"]*"', "", element)
        return element.replace("<path", f'<path d="{d}"', 1)

    return re.sub(r"<path\b[^>]*data-text=[^>]*>", replace, svg)


def render(source, width, height):
    svg = expand_lettering((HERE / source).read_text(encoding="utf-8"))
    with tempfile.TemporaryDirectory() as work:
        # Beside the sources, so that <use> and <image> may reach shared files.
        expanded = HERE / f".{source}.expanded.svg"
        expanded.write_text(svg, encoding="utf-8")
        try:
            png = Path(work) / "out.png"
            subprocess.run(["rsvg-convert", "--width", str(width), "--height", str(height),
                            "--output", str(png), str(expanded)], check=True)
            image = Image.open(png)
            image.load()
        finally:
            expanded.unlink()
    if image.size != (width, height):
        sys.exit(f"{source}: rendered {image.size}, wanted {(width, height)}")
    return image


def png_bytes(image):
    buffer = io.BytesIO()
    image.save(buffer, format="PNG", optimize=True)
    return buffer.getvalue()


def stored_png_bytes(image):
    """An RGB PNG with unfiltered rows in stored (uncompressed) deflate blocks.

    The grain of the background defeats compression anyway (3.4 MB of 7), and
    inflating it cost the launcher's start 45 ms; stored rows decode in a
    few. The build compresses this file with zstd inside the executable
    (assets/CMakeLists.txt), which unpacks far faster than inflate.
    """
    width, height = image.size
    raw = image.tobytes()
    stride = width * 3
    rows = b"".join(b"\0" + raw[y * stride:(y + 1) * stride] for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 0))
            + chunk(b"IEND", b""))


def icon_bytes(png, width, height):
    # One directory entry whose image is the PNG itself (Vista-style icon).
    header = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(png), 6 + 16)
    return header + entry + png


def main():
    OUT.mkdir(exist_ok=True)
    wanted = set(sys.argv[1:])
    for source, output, width, height, mode, kind in PICTURES:
        if wanted and output not in wanted and source not in wanted:
            continue
        image = render(source, width, height)
        if mode == "RGB":
            # Opaque pictures: no alpha channel at all.
            ground = Image.new("RGBA", image.size, (0, 0, 0, 255))
            image = Image.alpha_composite(ground, image.convert("RGBA")).convert("RGB")
        else:
            image = image.convert("RGBA")
        if kind == "png":
            data = png_bytes(image)
        elif kind == "png-stored":
            data = stored_png_bytes(image)
        elif kind == "jpg":
            buffer = io.BytesIO()
            image.save(buffer, format="JPEG", quality=86, optimize=True, subsampling="4:2:0")
            data = buffer.getvalue()
        else:
            data = icon_bytes(png_bytes(image), width, height)
        (OUT / output).write_bytes(data)
        print(f"{output}: {width} x {height} {mode}, {len(data)} bytes")


if __name__ == "__main__":
    main()
