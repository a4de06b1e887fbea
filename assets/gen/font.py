"""The game's display font BOINKN.TTF ("Boink LET"), derived from Leckerli One.

The game sizes its captions by height and places them at fixed points laid out for a narrow,
small-eyed face; Leckerli One is round and wide and its capitals fill most of the em. So every
glyph is drawn narrower (NARROW, advances and kerning alike) and the em grows (EM_GROWTH) so
that a caption printed at a nominal size comes out smaller, while one fitted to an ink height
keeps its height and only gets narrower.

The two factors, measured by printing the game's captions with the game's renderer (ink boxes;
a text's picture is its ink plus one pixel, centred on the item's place):
  - The em: the fixed-size captions set it. "MENU", "RULES", "START" are printed at 72 px centred
    on y 580 and must end above the screen's bottom: Leckerli One's capitals (0.79 em with their
    swashes) were 57 px and reached y 609; on an em 1.5 times larger they are 38 px, y 561..599.
    The name entry's DELETE and ENTER keys use the same face at 30 px, so they can be at most
    30/72 of that: 16 px of ink, which a larger em would only shrink (1.6 gave 14 px).
  - The narrowing: the fitted captions set it. An action-button caption is fitted to 32 px of ink
    and starts 3 px into its 116 px button at x 684: "ALL IN" was 147 px wide; at 0.72 of its
    width it is 109 px and ends at x 796, inside the button. Narrower only cramps small texts.
  - With both, "START" spans x 645..755 (was 588..813), "CREDIT" at 80 px x 625..760 (was
    555..830, past the screen's edge), and the letter keys at 80 px are at most 43 px wide for
    their 61 px spacing.
The capitals G, J, Q and Y keep less than half of their tails below the baseline
(CAPITAL_DESCENT): a caption is centred on its ink, so a long tail lifted "G" above the other
letter keys and made a name with a "G" smaller than its neighbours in the hall of fame.
tests/media/CaptionFit_test.cpp checks these places against the staged font.

Renamed "Boink LET": the licence (SIL OFL 1.1) reserves the original's names for unmodified
copies, and the game asks for this family by name.

    font.py SOURCE.ttf OUT.ttf
"""

import sys

from fontTools.pens.filterPen import FilterPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont

FAMILY = "Boink LET"
POSTSCRIPT = "BoinkLET-Regular"
NARROW = 0.72  # horizontal scale of every outline, advance and kerning value
EM_GROWTH = 1.5  # unitsPerEm grows by this much: the outlines shrink against the em
CAPITAL_DESCENT = 0.45  # how far the capitals G, J, Q and Y keep reaching below the baseline
CAPITALS_WITH_DESCENT = "GJQY"


class ReshapePen(FilterPen):
    """Narrows every point and shortens what lies below the baseline by `descent`."""

    def __init__(self, out, descent):
        super().__init__(out)
        self.descent = descent

    def _map(self, points):
        return [(x * NARROW, y if y >= 0 else y * self.descent) for x, y in points]

    def moveTo(self, pt):
        self._outPen.moveTo(*self._map([pt]))

    def lineTo(self, pt):
        self._outPen.lineTo(*self._map([pt]))

    def curveTo(self, *points):
        self._outPen.curveTo(*self._map(points))

    def qCurveTo(self, *points):
        # a closed contour of off-curve points only ends with None
        mapped = self._map(points[:-1]) + ([None] if points[-1] is None else self._map(points[-1:]))
        self._outPen.qCurveTo(*mapped)

    def addComponent(self, glyphName, transformation):
        # the component is narrowed itself: only the placement is narrowed here
        xx, xy, yx, yy, dx, dy = transformation
        self._outPen.addComponent(glyphName, (xx, xy / NARROW, yx * NARROW, yy, dx * NARROW, dy))


def narrow_outlines(font):
    glyphs = font.getGlyphSet()
    glyf = font["glyf"]
    hmtx = font["hmtx"]
    # the capitals' long tails would make a word fitted to a height sit high and small
    shortened = {font.getBestCmap()[ord(c)] for c in CAPITALS_WITH_DESCENT}
    # draw every outline before replacing any: composites read their components
    drawn = {}
    for name in font.getGlyphOrder():
        pen = TTGlyphPen(glyphs)
        glyphs[name].draw(ReshapePen(pen, CAPITAL_DESCENT if name in shortened else 1.0))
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
    # the source's timestamp stays: the same source makes the same font, byte for byte
    font = TTFont(source, recalcTimestamp=False)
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
