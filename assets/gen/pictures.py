#!/usr/bin/env python3
"""Writes the SVG source of every picture of the media set and a job list that turns each into
its final file.

usage: pictures.py WORKDIR STAGEDIR

WORKDIR/svg/ receives the SVG files; WORKDIR/picture-jobs.txt receives one shell command per
line (render with rsvg-convert, then convert to PNG, TGA with alpha or JPEG with ImageMagick).
Texture-pack pictures land in STAGEDIR/texpack/, all others in STAGEDIR/qpk/.
"""

import os
import shlex
import sys

import cards
import panels
import textures


def job(svg_path, out_path, rsvg, convert, resize=None):
    png = out_path + ".render.png"
    q = shlex.quote
    render = f"{q(rsvg)} {q(svg_path)} -o {q(png)}"
    if resize:
        render += f" && {q(convert)} {q(png)} -resize {q(resize + '!')} {q(png)}"
    if out_path.endswith(".jpg"):
        finish = f"{q(convert)} {q(png)} -strip -quality 88 {q(out_path)} && rm -f {q(png)}"
    elif out_path.endswith(".tga"):
        # stored top row first: the 3D engine's TGA reader shows bottom-up TGAs upside down
        finish = f"{q(convert)} {q(png)} -strip -orient TopLeft -compress RLE {q(out_path)} && rm -f {q(png)}"
    else:  # .png: every named .png is opaque (cards, backs, the loading picture)
        finish = (f"{q(convert)} {q(png)} -strip -alpha off -define png:compression-level=9 {q(out_path)} "
                  f"&& rm -f {q(png)}")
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

    groups = [("qpk", cards.faces(), cards.TEXTURE_SIZE), ("qpk", cards.backs(), cards.TEXTURE_SIZE),
              ("qpk", textures.textures(), None), ("texpack", panels.texpack(), None)]
    jobs = []
    for where, items, resize in groups:
        for name, text in items.items():
            svg_path = os.path.join(svg_dir, name + ".svg")
            with open(svg_path, "w", encoding="utf-8") as f:
                f.write(text)
            jobs.append(job(svg_path, os.path.join(stage, where, name), rsvg, convert, resize))
    with open(os.path.join(work, "picture-jobs.txt"), "w", encoding="utf-8") as f:
        f.write("\n".join(jobs) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
