#!/usr/bin/env python3
"""Writes the SVG source of every picture of the media set and a job list that turns each into
its final file.

usage: pictures.py WORKDIR STAGEDIR

WORKDIR/svg/ receives the SVG files; WORKDIR/picture-jobs.txt receives one shell command per
line (render with rsvg-convert, then convert to PNG, TGA with alpha or JPEG with ImageMagick).
Texture-pack pictures land in STAGEDIR/texpack/, all others in STAGEDIR/qpk/.
"""

import os
import re
import shlex
import sys

import cards
import panels
import textures


def size_of(svg_text):
    m = re.search(r'width="(\d+)" height="(\d+)"', svg_text)
    return int(m.group(1)), int(m.group(2))


def job(svg_path, out_path, rsvg, convert):
    png = out_path + ".render.png"
    q = shlex.quote
    render = f"{q(rsvg)} {q(svg_path)} -o {q(png)}"
    if out_path.endswith(".jpg"):
        finish = f"{q(convert)} {q(png)} -strip -quality 88 {q(out_path)} && rm -f {q(png)}"
    elif out_path.endswith(".tga"):
        finish = f"{q(convert)} {q(png)} -strip -compress RLE {q(out_path)} && rm -f {q(png)}"
    else:  # .png: opaque pictures lose their alpha channel, alpha ones keep it
        finish = f"{q(convert)} {q(png)} -strip -define png:compression-level=9 {q(out_path)} && rm -f {q(png)}"
    return f"{render} && {finish}"


def main(argv):
    if len(argv) != 3 or argv[1] in ("-h", "--help"):
        print(__doc__.strip())
        return 0 if len(argv) == 2 else 2
    work, stage = argv[1], argv[2]
    rsvg = os.environ.get("RSVG_CONVERT", "rsvg-convert")
    convert = os.environ.get("IM_CONVERT", "convert")
    svg_dir = os.path.join(work, "svg")
    os.makedirs(svg_dir, exist_ok=True)
    for sub in ("qpk", "texpack"):
        os.makedirs(os.path.join(stage, sub), exist_ok=True)

    groups = [("qpk", cards.faces()), ("qpk", cards.backs()), ("qpk", textures.textures()),
              ("texpack", panels.texpack())]
    jobs = []
    for where, items in groups:
        for name, text in items.items():
            svg_path = os.path.join(svg_dir, name + ".svg")
            with open(svg_path, "w", encoding="utf-8") as f:
                f.write(text)
            jobs.append(job(svg_path, os.path.join(stage, where, name), rsvg, convert))
    with open(os.path.join(work, "picture-jobs.txt"), "w", encoding="utf-8") as f:
        f.write("\n".join(jobs) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
