"""Small SVG building blocks shared by the picture generators: gradients, wood grain, felt and
sand noise, drop shadows, suit symbols and text with an outline. Standard library only."""

from xml.sax.saxutils import escape

FONT_FUN = "Leckerli One"  # the playful display face (fonts-leckerli-one)
FONT_PLAIN = "DejaVu Sans"  # card indices and small print (fonts-dejavu-core)

SUIT_PATHS = {
    "heart": "M0,0.46 C-0.12,0.34 -0.5,0.1 -0.5,-0.16 C-0.5,-0.42 -0.18,-0.52 0,-0.27 "
    "C0.18,-0.52 0.5,-0.42 0.5,-0.16 C0.5,0.1 0.12,0.34 0,0.46 Z",
    "diamond": "M0,-0.5 L0.38,0 L0,0.5 L-0.38,0 Z",
    "spade": "M0,-0.5 C0.12,-0.36 0.5,-0.14 0.5,0.1 C0.5,0.34 0.22,0.42 0.06,0.26 L0.14,0.5 "
    "L-0.14,0.5 L-0.06,0.26 C-0.22,0.42 -0.5,0.34 -0.5,0.1 C-0.5,-0.14 -0.12,-0.36 0,-0.5 Z",
    "club": "M-0.07,0.08 C-0.18,0.3 -0.48,0.34 -0.48,0.06 C-0.48,-0.16 -0.22,-0.2 -0.12,-0.08 "
    "C-0.3,-0.26 -0.2,-0.5 0,-0.5 C0.2,-0.5 0.3,-0.26 0.12,-0.08 C0.22,-0.2 0.48,-0.16 0.48,0.06 "
    "C0.48,0.34 0.18,0.3 0.07,0.08 L0.16,0.5 L-0.16,0.5 Z",
}


def svg(width, height, body, view=None):
    """A whole SVG document of the given pixel size; `view` is the viewBox (default the size)."""
    vw, vh = view if view else (width, height)
    return (
        f'<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" '
        f'width="{width}" height="{height}" viewBox="0 0 {vw} {vh}">\n{DEFS}\n{body}\n</svg>\n'
    )


DEFS = """<defs>
<linearGradient id="gold" x1="0" y1="0" x2="0" y2="1">
 <stop offset="0" stop-color="#fff6c2"/><stop offset="0.35" stop-color="#f5c842"/>
 <stop offset="0.7" stop-color="#b27a12"/><stop offset="1" stop-color="#f2d06b"/></linearGradient>
<linearGradient id="goldh" x1="0" y1="0" x2="1" y2="1">
 <stop offset="0" stop-color="#fff2b0"/><stop offset="0.5" stop-color="#e2ad2c"/>
 <stop offset="1" stop-color="#8c5d0c"/></linearGradient>
<linearGradient id="sea" x1="0" y1="0" x2="0" y2="1">
 <stop offset="0" stop-color="#1b8fa8"/><stop offset="0.45" stop-color="#0b4f73"/>
 <stop offset="1" stop-color="#031a33"/></linearGradient>
<linearGradient id="wood" x1="0" y1="0" x2="0" y2="1">
 <stop offset="0" stop-color="#9a6a3c"/><stop offset="0.5" stop-color="#7a4d26"/>
 <stop offset="1" stop-color="#55331a"/></linearGradient>
<linearGradient id="woodpressed" x1="0" y1="0" x2="0" y2="1">
 <stop offset="0" stop-color="#4a2c15"/><stop offset="0.5" stop-color="#66401f"/>
 <stop offset="1" stop-color="#7d5028"/></linearGradient>
<linearGradient id="teal" x1="0" y1="0" x2="0" y2="1">
 <stop offset="0" stop-color="#137a7f"/><stop offset="1" stop-color="#07373f"/></linearGradient>
<radialGradient id="bubble" cx="0.5" cy="0.5" r="0.5">
 <stop offset="0" stop-color="#bff4ff" stop-opacity="0.08"/>
 <stop offset="0.75" stop-color="#9ee8ff" stop-opacity="0.25"/>
 <stop offset="0.93" stop-color="#e6fbff" stop-opacity="0.85"/>
 <stop offset="1" stop-color="#e6fbff" stop-opacity="0"/></radialGradient>
<radialGradient id="pearl" cx="0.35" cy="0.35" r="0.7">
 <stop offset="0" stop-color="#ffffff"/><stop offset="0.6" stop-color="#e8e2f0"/>
 <stop offset="1" stop-color="#a79cb8"/></radialGradient>
<filter id="grain" x="0" y="0" width="1" height="1">
 <feTurbulence type="fractalNoise" baseFrequency="0.012 0.22" numOctaves="3" seed="7"/>
 <feColorMatrix type="matrix" values="0 0 0 0 0.16  0 0 0 0 0.08  0 0 0 0 0.02  1.6 0 0 0 -0.55"/>
 <feComposite in2="SourceAlpha" operator="in"/></filter>
<filter id="grit" x="0" y="0" width="1" height="1">
 <feTurbulence type="fractalNoise" baseFrequency="0.9" numOctaves="2" seed="3"/>
 <feColorMatrix type="matrix" values="0 0 0 0 0  0 0 0 0 0  0 0 0 0 0  0.9 0 0 0 -0.35"/>
 <feComposite in2="SourceAlpha" operator="in"/></filter>
<filter id="shadow" x="-20%" y="-20%" width="140%" height="140%">
 <feGaussianBlur in="SourceAlpha" stdDeviation="2.5"/><feOffset dx="2" dy="3" result="b"/>
 <feComponentTransfer><feFuncA type="linear" slope="0.6"/></feComponentTransfer>
 <feMerge><feMergeNode/><feMergeNode in="SourceGraphic"/></feMerge></filter>
<filter id="soft"><feGaussianBlur stdDeviation="6"/></filter>
""" + "".join(
    f'<path id="{name}" d="{d}"/>\n' for name, d in SUIT_PATHS.items()
) + "</defs>"


def suit(name, x, y, size, fill, rotate=0, stroke=None):
    s = f' stroke="{stroke}" stroke-width="{0.04}"' if stroke else ""
    return (
        f'<use xlink:href="#{name}" fill="{fill}"{s} '
        f'transform="translate({x:.2f},{y:.2f}) rotate({rotate}) scale({size:.2f})"/>'
    )


def text(x, y, content, size, fill="#fff", font=FONT_FUN, stroke=None, width=0, anchor="middle",
         weight="normal", extra=""):
    s = f' stroke="{stroke}" stroke-width="{width}" paint-order="stroke" stroke-linejoin="round"' if stroke else ""
    return (
        f'<text x="{x}" y="{y}" font-family="{font}" font-size="{size}" font-weight="{weight}" '
        f'text-anchor="{anchor}" fill="{fill}"{s} {extra}>{escape(content)}</text>'
    )


def wood_rect(x, y, w, h, r, fill="url(#wood)", rim="url(#gold)", rim_width=4):
    """A weathered wooden panel with a gilded rim."""
    shape = f'x="{x}" y="{y}" width="{w}" height="{h}" rx="{r}"'
    return (
        f'<rect {shape} fill="{fill}"/>'
        f'<rect {shape} fill="#000" filter="url(#grain)"/>'
        f'<rect {shape} fill="none" stroke="{rim}" stroke-width="{rim_width}"/>'
    )
