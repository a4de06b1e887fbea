"""Card faces and backs. A card is designed on a 250 x 350 canvas, rendered at twice that size and
then scaled to its 256 x 512 texture (TEXTURE_SIZE), which the card model maps back onto a card of
the same 5 : 7 proportions. (The SVG renderer misplaces centred text under a non-uniform scale, so
the stretch is left to ImageMagick.)"""

import math

from svgkit import FONT_FUN, FONT_PLAIN, suit, svg, text

CARD_W, CARD_H = 250, 350
TEXTURE_SIZE = "256x512"

# Suit 0..3 in the order of the card code: symbol and ink (a four-colour deck reads at a glance).
SUITS = [("club", "#13803a"), ("diamond", "#1559c2"), ("heart", "#d01f2a"), ("spade", "#111a2e")]
RANKS = ["A", "2", "3", "4", "5", "6", "7", "8", "9", "10", "J", "Q", "K"]

# Pip centres on the 250 x 350 canvas for the ranks Two to Ten; pips below the middle are turned.
L, C, R = 82, 125, 168
PIPS = {
    2: [(C, 88), (C, 262)],
    3: [(C, 88), (C, 175), (C, 262)],
    4: [(L, 88), (R, 88), (L, 262), (R, 262)],
    5: [(L, 88), (R, 88), (C, 175), (L, 262), (R, 262)],
    6: [(L, 88), (R, 88), (L, 175), (R, 175), (L, 262), (R, 262)],
    7: [(L, 88), (R, 88), (C, 131), (L, 175), (R, 175), (L, 262), (R, 262)],
    8: [(L, 88), (R, 88), (C, 131), (L, 175), (R, 175), (C, 219), (L, 262), (R, 262)],
    9: [(L, 88), (R, 88), (L, 146), (R, 146), (C, 175), (L, 204), (R, 204), (L, 262), (R, 262)],
    10: [(L, 88), (R, 88), (C, 117), (L, 146), (R, 146), (L, 204), (R, 204), (C, 233), (L, 262), (R, 262)],
}

PAPER = "#fbf6e4"
EDGE = '<rect x="3" y="3" width="244" height="344" rx="16" fill="none" stroke="#1d3b57" stroke-width="4"/>'


def corner_index(rank, symbol, ink):
    """Rank and suit in the top-left corner and, turned, in the bottom-right one."""
    if rank == "10":
        label = text(35, 60, rank, 50, ink, FONT_PLAIN + " Condensed", weight="bold", extra='letter-spacing="-4"')
    else:
        label = text(35, 62, rank, 56, ink, FONT_PLAIN, weight="bold")
    idx = label + suit(symbol, 35, 92, 36, ink)
    return idx + f'<g transform="rotate(180 125 175)">{idx}</g>'


def headgear(rank, ink):
    """A simple emblem above the letter of a court card: bandana for the Jack, crowns for the others."""
    if rank == "J":
        return (
            '<path d="M85,128 Q125,92 165,128 L160,140 Q125,120 90,140 Z" fill="#c42a2a" stroke="#5a0d0d" stroke-width="2"/>'
            '<circle cx="98" cy="134" r="4" fill="#fff"/><circle cx="125" cy="122" r="4" fill="#fff"/>'
            '<circle cx="152" cy="134" r="4" fill="#fff"/>'
            '<path d="M163,134 L182,150 L170,152 Z" fill="#c42a2a"/>'
        )
    points = "88,142 92,104 108,124 125,96 142,124 158,104 162,142"
    gems = f'<circle cx="125" cy="132" r="6" fill="{ink}"/>'
    crown = f'<polygon points="{points}" fill="url(#gold)" stroke="#6b4a08" stroke-width="2.5"/>{gems}'
    if rank == "K":
        crown += '<path d="M176,92 L176,150 M168,100 L176,88 L184,100 M166,92 L166,104 M186,92 L186,104" stroke="#6b4a08" stroke-width="4" fill="none"/>'
    return crown


def face(suit_index, rank_index):
    symbol, ink = SUITS[suit_index]
    rank = RANKS[rank_index]
    body = [f'<rect width="250" height="350" rx="16" fill="{PAPER}"/>', EDGE, corner_index(rank, symbol, ink)]
    if rank == "A":
        body.append('<circle cx="125" cy="175" r="78" fill="none" stroke="url(#gold)" stroke-width="6"/>')
        body.append(suit(symbol, 125, 175, 112, ink, stroke="#000"))
    elif rank in ("J", "Q", "K"):
        body.append(
            '<rect x="62" y="62" width="126" height="226" rx="10" fill="#e9f4f4" stroke="url(#gold)" stroke-width="6"/>'
        )
        body.append(headgear(rank, ink))
        body.append(text(125, 245, rank, 110, ink, FONT_FUN, stroke="#fff", width=4))
        body.append(suit(symbol, 125, 270, 26, ink))
    else:
        for x, y in PIPS[int(rank)]:
            body.append(suit(symbol, x, y, 44, ink, rotate=180 if y > 175 else 0))
    return svg(2 * CARD_W, 2 * CARD_H, "".join(body), view=(CARD_W, CARD_H))


def back_frame(inner):
    """The common back: white margin, deep-sea field, gold border, and the motif in the middle."""
    return (
        '<rect width="250" height="350" rx="16" fill="#f4f1e6"/>'
        '<rect x="12" y="12" width="226" height="326" rx="10" fill="url(#sea)"/>'
        '<g opacity="0.25" stroke="#9fe7ff" stroke-width="2" fill="none">'
        + "".join(
            f'<path d="M12,{y} q14,-10 28,0 t28,0 t28,0 t28,0 t28,0 t28,0 t28,0 t28,0"/>'
            for y in range(30, 340, 22)
        )
        + "</g>"
        '<rect x="20" y="20" width="210" height="310" rx="8" fill="none" stroke="url(#gold)" stroke-width="5"/>'
        + inner
    )


def back_compass():
    star = "125,95 137,163 205,175 137,187 125,255 113,187 45,175 113,163"
    small = "125,135 132,168 165,175 132,182 125,215 118,182 85,175 118,168"
    return back_frame(
        '<circle cx="125" cy="175" r="70" fill="#06304d" stroke="url(#gold)" stroke-width="4"/>'
        f'<polygon points="{star}" fill="url(#gold)" stroke="#6b4a08" stroke-width="2"/>'
        f'<polygon points="{small}" fill="#f4f1e6" transform="rotate(45 125 175)"/>'
        '<circle cx="125" cy="175" r="8" fill="#b8321e"/>'
        + text(125, 300, "TIDEWICK", 26, "url(#gold)", FONT_FUN)
    )


def chest_motif(cx, cy, s):
    return (
        f'<g transform="translate({cx},{cy}) scale({s})">'
        '<path d="M-60,-10 Q0,-60 60,-10 Z" fill="#7a4d26" stroke="#2b1608" stroke-width="3"/>'
        '<rect x="-60" y="-10" width="120" height="62" fill="#8a5a2e" stroke="#2b1608" stroke-width="3"/>'
        '<rect x="-60" y="-10" width="120" height="10" fill="url(#gold)"/>'
        '<rect x="-45" y="-40" width="10" height="92" fill="url(#gold)"/>'
        '<rect x="35" y="-40" width="10" height="92" fill="url(#gold)"/>'
        '<rect x="-9" y="4" width="18" height="22" rx="3" fill="url(#gold)" stroke="#6b4a08"/>'
        '<circle cx="0" cy="13" r="3" fill="#2b1608"/>'
        '<circle cx="-20" cy="-24" r="6" fill="#ffd84a"/><circle cx="10" cy="-30" r="6" fill="#ffd84a"/>'
        "</g>"
    )


def back_chest():
    return back_frame(chest_motif(125, 180, 1.3) + text(125, 300, "TIDEWICK", 26, "url(#gold)", FONT_FUN))


def _fan(radius, start, stop, bumps, cy):
    """A scallop shell's outline: an arc from angle start to stop (degrees) with a wavy rim."""
    pts = []
    steps = bumps * 4
    for i in range(steps + 1):
        a = math.radians(start + (stop - start) * i / steps)
        r = radius * (1.0 - 0.05 * (1 - math.cos(2 * math.pi * i / 4)) / 2)
        pts.append(f"{r * math.cos(a):.1f},{cy + r * math.sin(a):.1f}")
    return "M0," + str(cy) + " L" + " L".join(pts) + " Z"


def clam_motif(cx, cy, s, open_top=True):
    """A scallop opened like a treasure box: the upper fan behind, a pearl, the lower fan in front."""
    shell, ridge, edge = "#f6d9b8", "#d9956a", "#8a5a3a"
    top = ""
    if open_top:
        rays = "".join(
            f'<path d="M0,-4 L{76 * math.cos(math.radians(a)):.1f},{-4 + 76 * math.sin(math.radians(a)):.1f}" '
            f'stroke="{ridge}" stroke-width="3"/>' for a in range(200, 341, 14))
        fan = _fan(80, 195, 345, 11, -4)
        top = (f'<clipPath id="clamtop"><path d="{fan}"/></clipPath>'
               f'<path d="{fan}" fill="{shell}" stroke="{edge}" stroke-width="3"/>'
               f'<g clip-path="url(#clamtop)">{rays}</g>'
               '<ellipse cx="0" cy="0" rx="66" ry="16" fill="#f9cfd3" stroke="#c98a8f" stroke-width="2"/>')
    rays = "".join(
        f'<path d="M0,44 L{74 * math.cos(math.radians(a)):.1f},{44 - 52 * math.sin(math.radians(a)):.1f}" '
        f'stroke="{ridge}" stroke-width="3"/>' for a in range(12, 169, 13))
    bowl = "M-76,4 Q-40,16 0,10 Q40,16 76,4 Q60,44 0,48 Q-60,44 -76,4 Z"
    front = (f'<clipPath id="clamfront"><path d="{bowl}"/></clipPath>'
             f'<path d="{bowl}" fill="{shell}"/><g clip-path="url(#clamfront)">{rays}</g>'
             f'<path d="{bowl}" fill="none" stroke="{edge}" stroke-width="3"/>')
    return (f'<g transform="translate({cx},{cy}) scale({s})">{top}'
            '<circle cx="0" cy="-4" r="15" fill="url(#pearl)" stroke="#9a8fb0" stroke-width="1"/>'
            f'{front}</g>')


def back_clam():
    return back_frame(clam_motif(125, 170, 1.35) + text(125, 300, "TIDEWICK", 26, "url(#gold)", FONT_FUN))


def tentacle_path():
    return (
        "M-40,120 C-60,40 -30,-20 20,-40 C60,-55 80,-20 60,5 C45,22 20,12 28,-5 "
        "C34,-18 50,-10 44,-2 C40,6 30,0 34,-6 C44,-2 54,-18 40,-28 C10,-40 -20,-10 -10,40 C-5,70 0,100 10,120 Z"
    )


def back_tentacle():
    suckers = "".join(
        f'<circle cx="{x}" cy="{y}" r="{r}" fill="#f5c2d6" stroke="#7a1f4a" stroke-width="1.5"/>'
        for x, y, r in [(-22, 90, 7), (-28, 60, 7), (-26, 30, 6.5), (-16, 2, 6), (0, -20, 5.5), (22, -30, 5)]
    )
    return back_frame(
        '<g transform="translate(125,175) scale(1.15)">'
        f'<path d="{tentacle_path()}" fill="#b23a78" stroke="#4d0f2e" stroke-width="3"/>{suckers}</g>'
        + text(125, 300, "TIDEWICK", 26, "url(#gold)", FONT_FUN)
    )


def backs():
    view = (CARD_W, CARD_H)
    w, h = 2 * CARD_W, 2 * CARD_H
    return {
        "Card-b.png": svg(w, h, back_compass(), view=view),
        "Card-b_chest.png": svg(w, h, back_chest(), view=view),
        "Card-b_Clam.png": svg(w, h, back_clam(), view=view),
        "Card-b_testicle.png": svg(w, h, back_tentacle(), view=view),
    }


def faces():
    """Card-1.png .. Card-52.png: picture N = suit * 13 + rank + 1."""
    return {f"Card-{s * 13 + r + 1}.png": face(s, r) for s in range(4) for r in range(13)}
