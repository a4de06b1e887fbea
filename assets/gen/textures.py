"""Textures of the 3D scene: the four table cloths, the card glow, and the textures of the table
wood, sea bed, chest and anchors. Sides are powers of two (the software renderer shrinks others)."""

from cards import chest_motif, clam_motif, tentacle_path
from svgkit import FONT_FUN, suit, svg, text

# Cloth colour schemes: felt base, felt shade, emblem ink.
CLOTHS = {
    "3_A.jpg": ("#0f6b5a", "#083d35", "#e7c45a", "compass"),
    "3_B.jpg": ("#11507d", "#082a47", "#f0d27a", "clam"),
    "3_D.jpg": ("#12707a", "#063b44", "#ffd86b", "chest"),
    "3_E.jpg": ("#5b2a6e", "#2c1238", "#f2c14e", "tentacle"),
}


def felt(base, shade):
    return (
        f'<defs><radialGradient id="felt" cx="0.5" cy="0.5" r="0.7">'
        f'<stop offset="0" stop-color="{base}"/><stop offset="1" stop-color="{shade}"/></radialGradient>'
        '<filter id="fibre" x="0" y="0" width="1" height="1">'
        '<feTurbulence type="fractalNoise" baseFrequency="0.55" numOctaves="2" seed="11"/>'
        '<feColorMatrix type="matrix" values="0 0 0 0 1  0 0 0 0 1  0 0 0 0 1  0.35 0 0 0 -0.12"/>'
        '<feComposite in2="SourceAlpha" operator="in"/></filter></defs>'
        '<rect width="1024" height="512" fill="url(#felt)"/>'
        '<rect width="1024" height="512" fill="#000" filter="url(#fibre)"/>'
    )


def emblem(kind, ink):
    if kind == "compass":
        star = "0,-120 22,-22 120,0 22,22 0,120 -22,22 -120,0 -22,-22"
        return (f'<g transform="translate(512,256)" opacity="0.35"><circle r="140" fill="none" stroke="{ink}" stroke-width="6"/>'
                f'<polygon points="{star}" fill="{ink}"/><polygon points="{star}" fill="{ink}" transform="rotate(45) scale(0.6)"/></g>')
    if kind == "clam":
        return f'<g opacity="0.35">{clam_motif(512, 250, 2.4)}</g>'
    if kind == "chest":
        return f'<g opacity="0.3">{chest_motif(512, 260, 2.0)}</g>'
    return (f'<g transform="translate(512,250) scale(1.8)" opacity="0.35">'
            f'<path d="{tentacle_path()}" fill="{ink}"/></g>')


def cloth(name):
    base, shade, ink, kind = CLOTHS[name]
    corners = "".join(suit(s, x, y, 48, ink, rotate=r) for s, x, y, r in
                      [("spade", 70, 70, -20), ("heart", 954, 70, 20), ("club", 70, 442, 20), ("diamond", 954, 442, -20)])
    border = (f'<rect x="18" y="18" width="988" height="476" rx="40" fill="none" stroke="{ink}" stroke-width="5" opacity="0.8"/>'
              f'<rect x="30" y="30" width="964" height="452" rx="30" fill="none" stroke="{ink}" stroke-width="2" '
              'stroke-dasharray="14 8" opacity="0.6"/>')
    return svg(1024, 512, felt(base, shade) + emblem(kind, ink) + border
               + f'<g opacity="0.55">{corners}</g>'
               + text(512, 470, "TIDEWICK", 44, ink, FONT_FUN, extra='opacity="0.45" letter-spacing="6"'))


def card_glow():
    """A gold halo round a card lying on the cloth. The glow lies flat under the card at scale 55,
    where the 256-pixel picture spans 17.6 table units and a card (10.14 by 14.2) covers the middle
    148 by 206 pixels; the band runs just outside the card's edge, fading out before the picture's."""
    return svg(256, 256,
               '<defs><filter id="halo" x="-30%" y="-30%" width="160%" height="160%"><feGaussianBlur stdDeviation="4.5"/></filter></defs>'
               '<rect x="50" y="20" width="156" height="216" rx="16" fill="none" stroke="#ffa31a" stroke-width="16" filter="url(#halo)"/>'
               '<rect x="51" y="21" width="154" height="214" rx="15" fill="none" stroke="#ffe066" stroke-width="4"/>')


def wood_planks():
    planks = "".join(
        f'<rect x="0" y="{y}" width="512" height="64" fill="{c}"/>'
        f'<rect x="0" y="{y}" width="512" height="3" fill="#24140a"/>'
        for y, c in zip(range(0, 512, 64), ["#6b4424", "#5e3b1f", "#74492a", "#61401f"] * 2))
    nails = "".join(f'<circle cx="{x}" cy="{y + 32}" r="4" fill="#2e2a26"/>' for y in range(0, 512, 64) for x in (20, 492))
    return svg(512, 512,
               planks + '<rect width="512" height="512" fill="#000" filter="url(#grain)"/>'
               '<rect width="512" height="512" fill="#7a8a70" opacity="0.12"/>' + nails)


def sand():
    return svg(512, 512,
               '<defs><filter id="ripples" x="0" y="0" width="1" height="1">'
               '<feTurbulence type="fractalNoise" baseFrequency="0.008 0.05" numOctaves="3" seed="5"/>'
               '<feColorMatrix type="matrix" values="0 0 0 0 0.35  0 0 0 0 0.27  0 0 0 0 0.13  1.2 0 0 0 -0.45"/>'
               '<feComposite in2="SourceAlpha" operator="in"/></filter></defs>'
               '<rect width="512" height="512" fill="#c2a468"/>'
               '<rect width="512" height="512" fill="#000" filter="url(#ripples)"/>'
               '<rect width="512" height="512" fill="#000" filter="url(#grit)" opacity="0.5"/>'
               + "".join(f'<ellipse cx="{x}" cy="{y}" rx="{r}" ry="{r * 0.7}" fill="#8d8272" stroke="#5a5046" stroke-width="1"/>'
                         for x, y, r in [(60, 80, 6), (300, 140, 4), (420, 380, 7), (150, 420, 5), (250, 260, 3)]))


def chest_wood():
    # Upper half: planks of the chest body; lower half: dark iron for the lock plate.
    planks = "".join(f'<rect x="0" y="{y}" width="512" height="42" fill="{c}"/><rect x="0" y="{y}" width="512" height="3" fill="#2b1608"/>'
                     for y, c in zip(range(0, 512, 42), ["#8a5a2e", "#7a4d26", "#94653a"] * 5))
    return svg(512, 512, planks + '<rect width="512" height="512" fill="#000" filter="url(#grain)"/>')


def iron():
    return svg(256, 256,
               '<defs><filter id="rust" x="0" y="0" width="1" height="1">'
               '<feTurbulence type="fractalNoise" baseFrequency="0.04" numOctaves="4" seed="2"/>'
               '<feColorMatrix type="matrix" values="0 0 0 0 0.72  0 0 0 0 0.38  0 0 0 0 0.16  1.4 0 0 0 -0.6"/>'
               '<feComposite in2="SourceAlpha" operator="in"/></filter></defs>'
               '<rect width="256" height="256" fill="#7d878c"/>'
               '<rect width="256" height="256" fill="#000" filter="url(#rust)"/>'
               '<rect width="256" height="256" fill="#000" filter="url(#grit)" opacity="0.6"/>')


def textures():
    """File name -> svg text; the build renders each at its own size."""
    items = {name: cloth(name) for name in CLOTHS}
    items.update({"card glow.tga": card_glow(), "tablewood.jpg": wood_planks(), "seabed.jpg": sand(),
                  "chest.jpg": chest_wood(), "anchor.jpg": iron()})
    return items
