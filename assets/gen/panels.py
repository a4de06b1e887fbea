"""The 2D pictures of the texture pack: menu decoration, table furniture, buttons, bubbles, the
loading picture. Each is drawn at the pixel size it is shown at on the 800 x 600 screen."""

from cards import chest_motif, clam_motif, tentacle_path
from svgkit import FONT_FUN, FONT_PLAIN, suit, svg, text, wood_rect


def bubble_1():
    return svg(64, 64,
               '<circle cx="32" cy="32" r="30" fill="url(#bubble)"/>'
               '<circle cx="32" cy="32" r="29" fill="none" stroke="#dffaff" stroke-opacity="0.7" stroke-width="1.5"/>'
               '<ellipse cx="22" cy="19" rx="9" ry="5" fill="#fff" fill-opacity="0.85" transform="rotate(-35 22 19)"/>'
               '<circle cx="44" cy="45" r="3" fill="#fff" fill-opacity="0.5"/>')


def bubble_2():
    def b(cx, cy, r):
        return (f'<circle cx="{cx}" cy="{cy}" r="{r}" fill="url(#bubble)"/>'
                f'<circle cx="{cx}" cy="{cy}" r="{r - 0.8}" fill="none" stroke="#dffaff" stroke-opacity="0.7" stroke-width="1.2"/>'
                f'<circle cx="{cx - r * 0.35}" cy="{cy - r * 0.4}" r="{r * 0.22}" fill="#fff" fill-opacity="0.85"/>')
    return svg(64, 64, b(26, 36, 22) + b(50, 16, 11) + b(52, 48, 8))


def bank_credit():
    rope = ('<path d="M200,40 Q400,95 600,40" fill="none" stroke="#c9a46a" stroke-width="7" stroke-dasharray="9 4"/>'
            '<path d="M200,40 Q400,95 600,40" fill="none" stroke="#6e5128" stroke-width="1.5"/>')
    shells = "".join(f'<g transform="translate({x},{y})">'
                     '<path d="M-12,6 Q0,-18 12,6 Z" fill="#f2c9b0" stroke="#8a5a3a" stroke-width="1.5"/>'
                     '<path d="M0,6 L0,-8 M-6,6 L-3,-6 M6,6 L3,-6" stroke="#8a5a3a" stroke-width="1"/></g>'
                     for x, y in [(300, 66), (400, 76), (500, 66)])
    plaque = lambda x: (wood_rect(x, 36, 208, 84, 14, rim_width=5)
                        + f'<rect x="{x + 14}" y="48" width="180" height="60" rx="8" fill="#062b40" fill-opacity="0.75" stroke="#d9b44a" stroke-width="1.5"/>')
    return svg(800, 150, f'<g filter="url(#shadow)">{rope}{shells}{plaque(8)}{plaque(584)}</g>')


def tentacle():
    suckers = "".join(
        f'<circle cx="{x}" cy="{y}" r="{r}" fill="#f5c2d6" stroke="#7a1f4a" stroke-width="1.5"/>'
        for x, y, r in [(-22, 90, 7), (-28, 60, 7), (-26, 30, 6.5), (-16, 2, 6), (0, -20, 5.5), (22, -30, 5)])
    return svg(200, 300,
               '<g transform="translate(95,150) scale(1.2)" filter="url(#shadow)">'
               f'<path d="{tentacle_path()}" fill="#b23a78" stroke="#4d0f2e" stroke-width="3"/>'
               '<path d="M-30,110 C-45,40 -20,-10 20,-30" fill="none" stroke="#e07aab" stroke-width="4" stroke-opacity="0.6"/>'
               f'{suckers}</g>')


def clam():
    return svg(260, 170, f'<g filter="url(#shadow)">{clam_motif(128, 104, 1.28)}</g>')


def fifty_pound():
    return svg(150, 80,
               '<g filter="url(#shadow)">'
               '<rect x="4" y="4" width="140" height="70" rx="6" fill="#cfe6b8" stroke="#3b6b2a" stroke-width="3"/>'
               '<rect x="11" y="11" width="126" height="56" rx="4" fill="none" stroke="#6c9a4c" stroke-width="1.5" stroke-dasharray="3 2"/>'
               '<ellipse cx="108" cy="39" rx="22" ry="18" fill="#a9cf8c"/>'
               + suit("spade", 108, 39, 22, "#3b6b2a")
               + text(44, 50, "£50", 30, "#1f4a15", FONT_FUN)
               + text(74, 22, "BANK OF THE DEEP", 9, "#1f4a15", FONT_PLAIN, weight="bold")
               + text(74, 66, "FIFTY POUNDS", 9, "#1f4a15", FONT_PLAIN, weight="bold") + "</g>")


def pound_play():
    # drawn at 128 pixels: centred at (697, 496) on the menu, the coin ends above the START caption
    return svg(128, 128,
               '<g filter="url(#shadow)">'
               '<circle cx="88" cy="88" r="82" fill="url(#goldh)" stroke="#6b4a08" stroke-width="4"/>'
               '<circle cx="88" cy="88" r="66" fill="none" stroke="#8c5d0c" stroke-width="3" stroke-dasharray="4 5"/>'
               + text(88, 104, "£1", 64, "#fff7d0", FONT_FUN, stroke="#6b2a00", width=6)
               + text(88, 48, "ONLY", 20, "#5a3300", FONT_FUN)
               + text(88, 142, "PER PLAY", 22, "#5a3300", FONT_FUN) + "</g>", view=(180, 180))


RULES = [
    "Heads-up Texas Hold'em against the creatures",
    "of the deep. You each get two cards; five shared",
    "cards come face up. Best five-card hand wins,",
    "or bluff your rival into folding!",
    "Take all of a rival's chips to meet the next one.",
    "Ten rivals guard the treasure: the prize of the",
    "last one you beat is yours. Act before the timer",
    "bar runs out, or the table acts for you.",
]


def helpscreen():
    # the menu's title (at alpha 0.7) lies over the scroll's top 85 pixels while the rules are
    # shown, so the scroll carries the rules alone, below it
    lines = "".join(text(300, 114 + 28 * i, line, 17, "#3a2410", FONT_PLAIN, weight="bold")
                    for i, line in enumerate(RULES))
    return svg(600, 360,
               '<g filter="url(#shadow)">'
               '<path d="M30,24 Q300,4 570,24 L570,334 Q300,354 30,334 Z" fill="#f3e3b8" stroke="#7a5526" stroke-width="4"/>'
               '<rect x="30" y="24" width="540" height="310" fill="#000" filter="url(#grit)" opacity="0.25"/>'
               '<rect x="10" y="14" width="26" height="332" rx="12" fill="url(#wood)" stroke="#3b230f" stroke-width="3"/>'
               '<rect x="564" y="14" width="26" height="332" rx="12" fill="url(#wood)" stroke="#3b230f" stroke-width="3"/>'
               + lines + "</g>")


def title():
    """Title of the menu, shown above the clam (it ends just above the banknote in its mouth)."""
    waves = ('<path d="M30,88 q25,-14 50,0 t50,0 t50,0 t50,0 t50,0 t50,0 t50,0 t50,0 t50,0" fill="none" '
             'stroke="#7fe3ff" stroke-width="4" stroke-linecap="round" opacity="0.8"/>')
    return svg(520, 128,
               f'<g filter="url(#shadow)">{waves}'
               + text(260, 82, "Tidewick", 88, "url(#gold)", FONT_FUN, stroke="#2a1400", width=7)
               + '<path d="M140,92 L380,92 L366,122 L154,122 Z" fill="#0b4f73" stroke="url(#gold)" stroke-width="3"/>'
               + text(260, 115, "DEEP SEA HOLD'EM", 20, "#f6f1de", FONT_FUN) + "</g>")


def dealer_chip():
    notches = "".join(f'<rect x="29" y="3" width="6" height="10" fill="#b8321e" transform="rotate({a} 32 32)"/>'
                      for a in range(0, 360, 45))
    return svg(64, 64,
               '<g filter="url(#shadow)"><circle cx="32" cy="32" r="28" fill="#f4f1e6" stroke="#6b4a08" stroke-width="2"/>'
               f'{notches}<circle cx="32" cy="32" r="17" fill="url(#goldh)" stroke="#6b4a08" stroke-width="1.5"/>'
               + text(32, 42, "D", 28, "#3a2000", FONT_FUN) + "</g>")


def box_name():
    return svg(208, 30,
               '<rect x="1.5" y="1.5" width="205" height="27" rx="9" fill="url(#teal)" stroke="url(#gold)" stroke-width="3"/>'
               '<path d="M146,5 L146,25" stroke="#d9b44a" stroke-width="2"/>')


def pot():
    # the amount is centred 12 right of and 3 below the picture's centre, on the plaque (116 x 44)
    coins = "".join(f'<ellipse cx="{x}" cy="{y}" rx="11" ry="5" fill="url(#goldh)" stroke="#6b4a08" stroke-width="1"/>'
                    for x, y in [(36, 20), (56, 14), (76, 16), (98, 20), (118, 24), (48, 26), (88, 25), (66, 7)])
    return svg(150, 110,
               '<g filter="url(#shadow)">'
               '<path d="M8,28 Q4,100 75,106 Q146,100 142,28 Z" fill="#30363c" stroke="#101418" stroke-width="3"/>'
               f'{coins}'
               '<ellipse cx="75" cy="28" rx="66" ry="9" fill="none" stroke="#5c666e" stroke-width="5"/>'
               '<rect x="29" y="36" width="116" height="44" rx="9" fill="#0b2233" stroke="url(#gold)" stroke-width="2"/>'
               '</g>')


def round_button(symbol):
    mark = ('<rect x="13" y="21" width="22" height="6" rx="2" fill="#3a2000"/>' if symbol == "-" else
            '<rect x="13" y="21" width="22" height="6" rx="2" fill="#3a2000"/><rect x="21" y="13" width="6" height="22" rx="2" fill="#3a2000"/>')
    return svg(48, 48,
               '<g filter="url(#shadow)"><circle cx="23" cy="23" r="20" fill="url(#goldh)" stroke="#6b4a08" stroke-width="2"/>'
               '<circle cx="23" cy="23" r="15" fill="url(#gold)"/>'
               f'<g transform="translate(-1,-1)">{mark}</g></g>')


def bet_box():
    # 56 wide, so that centred at x 654 it ends 4 pixels short of the action buttons (centred at
    # 742, 112 wide) and starts 10 pixels right of the "+" (centred 62 to its left, 48 wide)
    return svg(56, 40,
               '<rect x="1.5" y="1.5" width="53" height="37" rx="8" fill="#062b40" stroke="url(#gold)" stroke-width="3"/>'
               '<rect x="5" y="5" width="46" height="30" rx="5" fill="none" stroke="#1b8fa8" stroke-width="1"/>')


def action_button(pressed):
    # 112 wide: centred at x 742 it ends 2 pixels inside the screen's right edge
    if pressed:
        body = (wood_rect(3, 4, 106, 34, 10, fill="url(#woodpressed)", rim="#9c7a22", rim_width=3)
                + '<rect x="6" y="7" width="100" height="6" rx="3" fill="#000" fill-opacity="0.35"/>')
        return svg(112, 40, body)
    body = (wood_rect(3, 2, 106, 34, 10, rim_width=3)
            + '<rect x="8" y="5" width="96" height="7" rx="3.5" fill="#fff" fill-opacity="0.22"/>')
    return svg(112, 40, f'<g filter="url(#shadow)">{body}</g>')


def speech_bubble():
    return svg(220, 140,
               '<g filter="url(#shadow)">'
               '<path d="M24,4 L196,4 Q216,4 216,24 L216,90 Q216,110 196,110 L120,110 L92,136 L96,110 '
               'L24,110 Q4,110 4,90 L4,24 Q4,4 24,4 Z" fill="#fffdf4" stroke="#1d3b57" stroke-width="3"/></g>')


def think_bubble():
    lobes = [(40, 44, 28), (80, 34, 28), (125, 32, 28), (168, 42, 28), (184, 74, 24), (150, 92, 26),
             (105, 96, 26), (60, 92, 26), (32, 72, 22), (110, 62, 45), (68, 64, 32)]
    cloud = "".join(f'<circle cx="{x}" cy="{y}" r="{r}"/>' for x, y, r in lobes)
    rim = "".join(f'<circle cx="{x}" cy="{y}" r="{r + 3}"/>' for x, y, r in lobes)
    return svg(220, 150,
               '<g filter="url(#shadow)">'
               f'<g fill="#1d3b57">{rim}</g>'
               f'<g fill="#fffdf4">{cloud}</g>'
               '<circle cx="84" cy="130" r="7" fill="#fffdf4" stroke="#1d3b57" stroke-width="3"/>'
               '<circle cx="71" cy="143" r="4" fill="#fffdf4" stroke="#1d3b57" stroke-width="2.5"/></g>')


def timer_bar():
    return svg(180, 18,
               '<defs><linearGradient id="urgency" x1="0" y1="0" x2="1" y2="0">'
               '<stop offset="0" stop-color="#3fdc5a"/><stop offset="0.55" stop-color="#f5d33c"/>'
               '<stop offset="1" stop-color="#e8382a"/></linearGradient></defs>'
               '<rect x="0" y="0" width="180" height="18" rx="6" fill="url(#urgency)"/>'
               '<rect x="2" y="2" width="176" height="5" rx="2.5" fill="#fff" fill-opacity="0.35"/>')


def timer_border():
    return svg(192, 30,
               '<path fill-rule="evenodd" fill="url(#gold)" stroke="#6b4a08" stroke-width="1.5" '
               'd="M12,1 L180,1 Q191,1 191,12 L191,18 Q191,29 180,29 L12,29 Q1,29 1,18 L1,12 Q1,1 12,1 Z '
               'M12,6 L180,6 Q186,6 186,12 L186,18 Q186,24 180,24 L12,24 Q6,24 6,18 L6,12 Q6,6 12,6 Z"/>')


def loading_picture():
    rays = "".join(f'<polygon points="{x},0 {x + 60},0 {x + 260},600 {x + 140},600" fill="#bff4ff" opacity="0.07"/>'
                   for x in (80, 300, 520))
    weeds = "".join(f'<path d="M{x},600 q-20,-60 0,-120 t0,-120" fill="none" stroke="#1f7a4a" stroke-width="9" '
                    f'stroke-linecap="round" opacity="0.85"/>' for x in (60, 90, 720, 750))
    fan = "".join(
        f'<g transform="translate(400,470) rotate({a})"><rect x="-30" y="-120" width="60" height="84" rx="6" '
        f'fill="#fbf6e4" stroke="#1d3b57" stroke-width="2"/>' + suit(s, 0, -78, 30, c) + "</g>"
        for a, s, c in [(-30, "club", "#13803a"), (-10, "diamond", "#1559c2"), (10, "heart", "#d01f2a"),
                        (30, "spade", "#111a2e")])
    bubbles = "".join(f'<circle cx="{x}" cy="{y}" r="{r}" fill="url(#bubble)"/>'
                      for x, y, r in [(120, 420, 14), (140, 360, 9), (660, 380, 16), (690, 300, 10), (600, 200, 7)])
    return svg(800, 600,
               '<rect width="800" height="600" fill="url(#sea)"/>' + rays
               + '<path d="M0,540 Q200,500 400,530 T800,520 L800,600 L0,600 Z" fill="#c8a86a"/>'
               + '<path d="M0,560 Q220,530 420,555 T800,548 L800,600 L0,600 Z" fill="#a98a50"/>'
               + weeds + chest_motif(640, 500, 0.9) + clam_motif(170, 520, 0.7) + fan + bubbles
               + text(400, 205, "Tidewick", 150, "url(#gold)", FONT_FUN, stroke="#2a1400", width=9)
               + text(400, 262, "DEEP SEA HOLD'EM", 34, "#f6f1de", FONT_FUN, stroke="#03263d", width=4)
               + text(400, 586, "Loading the treasure...", 20, "#f6f1de", FONT_FUN))


def texpack():
    """Entry name -> (svg text, width, height)."""
    items = {
        "bubble_1.tga": bubble_1(), "bubble_2.tga": bubble_2(), "bank credit.tga": bank_credit(),
        "octopus testicle.tga": tentacle(), "clam.tga": clam(), "50pound.tga": fifty_pound(),
        "1POUNDPLAY.tga": pound_play(), "helpscreen.tga": helpscreen(), "title.tga": title(),
        "DealerChipSmall.tga": dealer_chip(), "box_Name.tga": box_name(), "pot.tga": pot(),
        "minus.tga": round_button("-"), "plus2.tga": round_button("+"), "box_plus_minus.tga": bet_box(),
        "button_1.tga": action_button(False), "button_2.tga": action_button(True),
        "speechBubble_2.tga": speech_bubble(), "speechBubble.tga": think_bubble(),
        "Timer.tga": timer_bar(), "Timer_Border.tga": timer_border(),
        "Pellmark Logo - 800x600.png": loading_picture(),
    }
    return items
