"""The game's display font BOINKN.TTF ("Boink LET"), derived from Leckerli One.

The game sizes its captions by height and places them at fixed points laid out for a narrow,
small-eyed face; Leckerli One is round and wide and its capitals fill most of the em. So every
glyph is drawn narrower (NARROW, advances and kerning alike) and the em grows (EM_GROWTH) so
that a caption printed at a nominal size comes out smaller, while one fitted to an ink height
keeps its height and only gets narrower.

The numbers, measured on Leckerli One (1000 units to the em, capitals 0.79 em tall):
  - "MENU", "RULES", "START" are printed at 72 px centred on y 580: 57 px of ink reach y 609.
    With the em grown by 1.6 the ink is 36 px and ends at y 598.
  - "ALL IN" on an action button is fitted to 32 px of ink and starts 3 px into the button at
    x 689: 140 px wide it ran to x 829. At 0.72 of its width it is 101 px and ends at x 790,
    inside the button and the screen.
  - "START" (225 px at 72 px) centred on x 700 then spans 649..751, "CREDIT" at 80 px centred
    on x 692 spans 630..754 and its ink starts at y 18.

Renamed "Boink LET": the licence (SIL OFL 1.1) reserves the original's names for unmodified
copies, and the game asks for this family by name.

    font.py SOURCE.ttf OUT.ttf
"""

import sys

from fontTools.pens.transformPen import TransformPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont

FAMILY = "Boink LET"
POSTSCRIPT = "BoinkLET-Regular"
NARROW = 0.72  # horizontal scale of every outline, advance and kerning value
EM_GROWTH = 1.6  # unitsPerEm grows by this much: the outlines shrink against the em


def narrow_outlines(font):
    glyphs = font.getGlyphSet()
    glyf = font["glyf"]
    hmtx = font["hmtx"]
    # draw every outline before replacing any: composites read their components
    drawn = {}
    for name in font.getGlyphOrder():
        pen = TTGlyphPen(glyphs)
        glyphs[name].draw(TransformPen(pen, (NARROW, 0, 0, 1, 0, 0)))
        drawn[name] = pen.glyph()
    for name, glyph in drawn.items():
        glyph.recalcBounds(glyf)
        glyf[name] = glyph
        advance, _ = hmtx[name]
        hmtx[name] = (round(advance * NARROW), getattr(glyph, "xMin", 0))


def narrow_positioning(node, seen):
    """Scales every horizontal value of the GPOS tree (kerning, placements, anchors)."""
    if id(node) in seen:
        return
    seen.add(id(node))
    if isinstance(node, (list, tuple)):
        for item in node:
            narrow_positioning(item, seen)
        return
    if not hasattr(node, "__dict__"):
        return
    for key, value in vars(node).items():
        if key in ("XAdvance", "XPlacement", "XCoordinate") and isinstance(value, int):
            setattr(node, key, round(value * NARROW))
        else:
            narrow_positioning(value, seen)


def rename(font):
    names = font["name"]
    for record in list(names.names):
        if record.nameID in (1, 3, 4, 6, 16, 17, 18, 21, 22):
            names.removeNames(nameID=record.nameID)
    version = str(names.getName(5, 3, 1, 0x409) or "Version 1.0")
    for platform, encoding, language in ((3, 1, 0x409), (1, 0, 0)):
        names.setName(FAMILY, 1, platform, encoding, language)
        names.setName("Regular", 2, platform, encoding, language)
        names.setName(f"{FAMILY} Regular; {version}", 3, platform, encoding, language)
        names.setName(FAMILY, 4, platform, encoding, language)
        names.setName(POSTSCRIPT, 6, platform, encoding, language)
    names.setName(
        "Boink LET is Leckerli One narrowed for the game's captions.", 10, 3, 1, 0x409
    )
    font["post"].formatType = 2.0


def main(source, out):
    font = TTFont(source)
    narrow_outlines(font)
    if "GPOS" in font:
        narrow_positioning(font["GPOS"].table, set())
    # the hinting programs were written for the original outlines
    for table in ("prep", "fpgm", "cvt ", "hdmx", "LTSH", "VDMX", "DSIG"):
        if table in font:
            del font[table]
    head = font["head"]
    head.unitsPerEm = round(head.unitsPerEm * EM_GROWTH)
    os2 = font["OS/2"]
    os2.xAvgCharWidth = round(os2.xAvgCharWidth * NARROW)
    os2.usWidthClass = 3  # condensed
    rename(font)
    font["hhea"].advanceWidthMax = max(advance for advance, _ in font["hmtx"].metrics.values())
    font.save(out)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__.rsplit("\n", 2)[-2].strip())
    main(sys.argv[1], sys.argv[2])
