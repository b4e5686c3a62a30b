#!/usr/bin/python3
"""Finishes the embedded fonts after scripts/make-fonts.sh has unpacked them.

- Alegreya Sans Medium comes without its typographic family name, so it would
  stand alone as the family "Alegreya Sans Medium"; it gets back "Alegreya
  Sans" / "Medium" so that weight 500 joins the default family.
- Inter and Bebas Neue come from Debian as OpenType CFF; the launcher carries
  TrueType only, so their outlines are turned into quadratic curves.
- Every font is checked for the characters the launcher shows.

Timestamps are left as they are, so the output is the same on every run.
"""
import sys
from pathlib import Path

from fontTools.pens.cu2quPen import Cu2QuPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont, newTable

# Letters of the launcher's Portuguese texts and the punctuation its texts use.
REQUIRED = "áàâãéêíóôõúçÁÀÂÃÉÊÍÓÔÕÚÇ" "–—…×•"
# Symbols that come from the system's fallback fonts where a face lacks them.
FALLBACK = {"★": "DejaVu Sans", "◆": "DejaVu Sans", "→": "DejaVu Sans", "🤠": "Noto Color Emoji"}


def set_typographic_name(font, family, style):
    name = font["name"]
    for record in list(name.names):
        if record.nameID == 1:
            name.setName(family, 16, record.platformID, record.platEncID, record.langID)
            name.setName(style, 17, record.platformID, record.platEncID, record.langID)


def cff_to_truetype(font, max_error=1.0):
    order = font.getGlyphOrder()
    glyphs = font.getGlyphSet()
    glyf = newTable("glyf")
    glyf.glyphOrder = order
    glyf.glyphs = {}
    for glyph_name in order:
        pen = TTGlyphPen(glyphs)
        # CFF contours run counter-clockwise, TrueType ones clockwise.
        glyphs[glyph_name].draw(Cu2QuPen(pen, max_error, reverse_direction=True))
        glyf[glyph_name] = pen.glyph()
    del font["CFF "]
    if "VORG" in font:
        del font["VORG"]
    font["glyf"] = glyf
    font["loca"] = newTable("loca")
    maxp = font["maxp"]
    maxp.tableVersion = 0x00010000
    for field in ("maxZones", "maxTwilightPoints", "maxStorage", "maxFunctionDefs",
                  "maxInstructionDefs", "maxStackElements", "maxSizeOfInstructions",
                  "maxComponentElements", "maxPoints", "maxContours",
                  "maxCompositePoints", "maxCompositeContours", "maxComponentDepth"):
        setattr(maxp, field, 0)
    maxp.maxZones = 1
    font["head"].glyphDataFormat = 0
    post = font["post"]
    post.formatType = 2.0
    post.extraNames = []
    post.mapping = {}
    post.glyphOrder = order
    font.sfntVersion = "\x00\x01\x00\x00"


def check_coverage(path):
    font = TTFont(path, lazy=True)
    cmap = font.getBestCmap()
    missing = [c for c in REQUIRED if ord(c) not in cmap]
    if missing:
        sys.exit(f"{path.name}: faltam os caracteres {''.join(missing)}")
    fallbacks = sorted({FALLBACK[c] + " (" + c for c in FALLBACK if ord(c) not in cmap})
    note = ", ".join(f + ")" for f in fallbacks) if fallbacks else "none"
    print(f"{path.name}: {len(cmap)} characters; fallback: {note}")


def main():
    out = Path(sys.argv[1])
    inter_otf, bebas_otf = sys.argv[2], sys.argv[3]

    medium = out / "AlegreyaSans-Medium.ttf"
    font = TTFont(medium, recalcTimestamp=False)
    set_typographic_name(font, "Alegreya Sans", "Medium")
    font.save(medium)

    for source, target in ((inter_otf, "Inter-Regular.ttf"), (bebas_otf, "BebasNeue-Regular.ttf")):
        font = TTFont(source, recalcTimestamp=False)
        cff_to_truetype(font)
        font.save(out / target)

    for path in sorted(out.glob("*.ttf")):
        check_coverage(path)


if __name__ == "__main__":
    main()
