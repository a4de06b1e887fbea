#!/usr/bin/env python3
"""Lays the texture-pack pictures over the scene previews at the places the game's media table
gives them (centres in 800 x 600 design pixels), so that their sizes can be judged on screen.

usage: mockup.py STAGEDIR PREVIEWDIR

Writes PREVIEWDIR/mock-menu.png and PREVIEWDIR/mock-table.png from preview-menu.png and
preview-table.png. Texts are left out: the game prints them at run time.
"""

import os
import subprocess
import sys

CONVERT = os.environ.get("IM_CONVERT", "convert")

MENU = [("bank credit.tga", 400, 79), ("octopus testicle.tga", 393, 491), ("clam.tga", 400, 345),
        ("50pound.tga", 400, 298), ("title.tga", 390, 210), ("1POUNDPLAY.tga", 697, 496),
        ("bubble_1.tga", 120, 400), ("bubble_2.tga", 610, 160), ("bubble_1.tga", 520, 90)]
# the action buttons stack upward from y 501 (height + 6 apart), the bet box on the RAISE line
TABLE = [("pot.tga", 81, 323), ("button_1.tga", 742, 501), ("button_1.tga", 742, 455),
         ("button_2.tga", 742, 409), ("box_plus_minus.tga", 654, 409), ("plus2.tga", 592, 409),
         ("Timer_Border.tga", 662, 548), ("Timer.tga", 662, 548), ("speechBubble_2.tga", 393, 71),
         ("DealerChipSmall.tga", 245, 457), ("box_Name.tga", 400, 152)]


def size(path):
    out = subprocess.run([CONVERT, path, "-format", "%w %h", "info:"], check=True, capture_output=True, text=True)
    w, h = out.stdout.split()
    return int(w), int(h)


def compose(stage, base, items, out):
    args = [CONVERT, base]
    for name, cx, cy in items:
        path = os.path.join(stage, "texpack", name)
        w, h = size(path)
        args += ["(", path, ")", "-geometry", f"+{cx - w // 2}+{cy - h // 2}", "-composite"]
    subprocess.run(args + [out], check=True)


def main(argv):
    if len(argv) != 3 or argv[1] in ("-h", "--help"):
        print(__doc__.strip())
        return 0 if len(argv) == 2 else 2
    stage, preview = argv[1], argv[2]
    compose(stage, os.path.join(preview, "preview-menu.png"), MENU, os.path.join(preview, "mock-menu.png"))
    compose(stage, os.path.join(preview, "preview-table.png"), TABLE, os.path.join(preview, "mock-table.png"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
