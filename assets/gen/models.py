#!/usr/bin/env python3
"""Writes the five models of the table scene.

usage: models.py OUTDIR

Sizes follow the scene: the table node is scaled 0.5 and its mesh is turned 90 degrees about X
and moved by (1, 0, -35), cards (scale 2.6) and glows are linked to it and laid out in its frame
(board cards 11.3 apart, hole cards at y -21.6 and 20, the deck row from x -36.75 to 38.6, the
burn pile at x 51.5); the sea bed is turned (90, 0, 180) and scaled (0.067, 0.065, 0.045) and
sits at the table's foot; the chest (scale 0.1) stands at (77.8, -1.3, -10.7) facing the menu
camera; the anchors (scale 0.044) stand on the sea bed at z -17.
"""

import math
import os
import sys

from meshkit import Material, Mesh, write_3ds, write_x

# ---------------------------------------------------------------- card
CARD_W, CARD_H, CARD_T = 3.9, 5.46, 0.02  # model units; x 2.6 in the table frame


def card():
    """A card lying in the X-Y plane of the table frame (Z up): back up, face down. Turned by
    (0, 180, 0) it shows its face, upright for the player, who sees the frame's -X to the right."""
    m = Mesh()
    face = m.material(Material("CardFace", texture="Card-1.png"))
    back = m.material(Material("CardBack", texture="Card-b.png"))
    w, h, t = CARD_W / 2, CARD_H / 2, CARD_T / 2
    corners = [(-w, -h), (w, -h), (w, h), (-w, h)]
    # the face is seen after the turn about Y, which mirrors X: u follows +X here
    m.quad(face, [(x, y, -t) for x, y in corners], [(x / CARD_W + 0.5, 0.5 - y / CARD_H) for x, y in corners],
           (0, 0, -1))
    m.quad(back, [(x, y, t) for x, y in corners], [(0.5 - x / CARD_W, 0.5 - y / CARD_H) for x, y in corners],
           (0, 0, 1))
    return m


# ---------------------------------------------------------------- table
CLOTH_A, CLOTH_B, CLOTH_R = 70.0, 40.0, 30.0  # half length, half width, corner radius (table frame)


def outline(offset, steps=10):
    """Points (x, y) and outward normals around the cloth's rounded rectangle grown by offset."""
    a, b, r = CLOTH_A - CLOTH_R, CLOTH_B - CLOTH_R, CLOTH_R + offset
    pts = []
    for cx, cy, start in ((a, b, 0), (-a, b, 90), (-a, -b, 180), (a, -b, 270)):
        for i in range(steps + 1):
            ang = math.radians(start + 90 * i / steps)
            pts.append(((cx + r * math.cos(ang), cy + r * math.sin(ang)), (math.cos(ang), math.sin(ang))))
    pts.append(pts[0])  # closed: the last point is the first again
    return pts


def table():
    m = Mesh()
    cloth = m.material(Material("Cloth", texture="3_A.jpg"))
    rail = m.material(Material("Rail", colour=(255, 238, 215), texture="tablewood.jpg"))
    gold = m.material(Material("Trim", colour=(236, 190, 72)))
    skirt = m.material(Material("Skirt", colour=(175, 150, 128), texture="tablewood.jpg"))
    under = m.material(Material("Under", colour=(70, 52, 40)))
    post = m.material(Material("Post", colour=(255, 236, 205), texture="tablewood.jpg"))

    def P(x, y, z):  # table frame (Z up) -> model (Y up) before the scene's turn and move
        return (x - 1.0, z + 35.0, -y)

    def N(x, y, z):
        return (x, z, -y)

    def ring(mat, off0, z0, off1, z1, facing_up=True, uv_v=(0, 1), steps=10):
        inner, outer = outline(off0, steps), outline(off1, steps)
        n = len(inner)
        length = 0.0
        for i in range(n - 1):
            (p0, _), (p1, _) = inner[i], inner[i + 1]
            (q0, n0), (q1, _) = outer[i], outer[i + 1]
            u0, u1 = length / 40.0, (length + math.dist(p0, p1)) / 40.0
            length += math.dist(p0, p1)
            if z0 == z1:
                facing = N(0, 0, 1 if facing_up else -1)
            else:
                facing = N(n0[0], n0[1], 0)
            m.quad(mat, [P(p0[0], p0[1], z0), P(p1[0], p1[1], z0), P(q1[0], q1[1], z1), P(q0[0], q0[1], z1)],
                   [(u0, uv_v[0]), (u1, uv_v[0]), (u1, uv_v[1]), (u0, uv_v[1])], facing)

    # cloth: a fan over the rounded rectangle, the picture upright for the player
    pts = outline(0)
    centre = P(0, 0, -0.3)

    def cuv(x, y):
        return ((CLOTH_A - x) / (2 * CLOTH_A), (CLOTH_B - y) / (2 * CLOTH_B))

    for i in range(len(pts) - 1):
        (p0, _), (p1, _) = pts[i], pts[i + 1]
        m.tri(cloth, [(centre, cuv(0, 0)), (P(p0[0], p0[1], -0.3), cuv(*p0)), (P(p1[0], p1[1], -0.3), cuv(*p1))],
              N(0, 0, 1))

    # inner lip, rail top, gold trim, skirt, underside
    lip_in, lip_out = outline(0), outline(0)
    for i in range(len(lip_in) - 1):
        (p0, n0), (p1, _) = lip_in[i], lip_in[i + 1]
        m.quad(rail, [P(p0[0], p0[1], -0.3), P(p1[0], p1[1], -0.3), P(p1[0], p1[1], 0), P(p0[0], p0[1], 0)],
               [(0, 0), (1, 0), (1, 0.02), (0, 0.02)], N(-n0[0], -n0[1], 0))
    del lip_out
    ring(rail, 0, 0, 9, 0, uv_v=(0, 0.6))
    ring(gold, 9, 0, 10, 0)
    ring(skirt, 10, 0, 10, -5, uv_v=(0, 0.3))
    ring(under, 10, -5, 0, -5, facing_up=False)
    # underside of the cloth area, down to the post
    for i in range(len(pts) - 1):
        (p0, _), (p1, _) = pts[i], pts[i + 1]
        m.tri(under, [(P(0, 0, -5), (0, 0)), (P(p0[0], p0[1], -5), (0, 0)), (P(p1[0], p1[1], -5), (0, 0))],
              N(0, 0, -1))

    # turned post and foot: rings of (radius, z) joined by bands
    profile = [(9, -5), (7, -12), (6.5, -20), (8, -27), (12, -30), (26, -32), (26, -35)]
    sides = 12
    for k in range(len(profile) - 1):
        (r0, z0), (r1, z1) = profile[k], profile[k + 1]
        for s in range(sides):
            a0, a1 = 2 * math.pi * s / sides, 2 * math.pi * (s + 1) / sides
            am = (a0 + a1) / 2
            slope = (r1 - r0) / max(abs(z0 - z1), 1e-3)  # outward normal of the turned surface
            facing = N(math.cos(am), math.sin(am), slope)
            m.quad(post, [P(r0 * math.cos(a0), r0 * math.sin(a0), z0), P(r0 * math.cos(a1), r0 * math.sin(a1), z0),
                          P(r1 * math.cos(a1), r1 * math.sin(a1), z1), P(r1 * math.cos(a0), r1 * math.sin(a0), z1)],
                   [(s / sides * 2, z0 / 20), ((s + 1) / sides * 2, z0 / 20), ((s + 1) / sides * 2, z1 / 20),
                    (s / sides * 2, z1 / 20)], facing)
    for s in range(sides):  # the foot's sole
        a0, a1 = 2 * math.pi * s / sides, 2 * math.pi * (s + 1) / sides
        m.tri(under, [(P(0, 0, -35), (0, 0)), (P(26 * math.cos(a0), 26 * math.sin(a0), -35), (0, 0)),
                      (P(26 * math.cos(a1), 26 * math.sin(a1), -35), (0, 0))], N(0, 0, -1))
    return m


# ---------------------------------------------------------------- sea bed
SB_SX, SB_SY, SB_SZ = 0.067, 0.065, 0.045  # the scene's scale of the sea bed (model X, Y, Z)


def seabed_height(wx, wy):
    """Height above the sea bed's plane, in scene units, at scene position (wx, wy)."""
    dunes = 2.2 * math.sin(wx / 37.0) * math.cos(wy / 51.0) + 1.3 * math.sin((wx + 2 * wy) / 23.0)
    # flat where the table, the anchors and the camera paths are
    dx, dy = wx / 70.0, (wy + 30.0) / 70.0
    flat = min(1.0, max(0.0, math.hypot(dx, dy) - 1.0))
    ridge = max(0.0, (wy - 250.0) / 350.0) ** 2 * 60.0 + max(0.0, (abs(wx) - 300.0) / 200.0) ** 2 * 40.0
    mound = 1.4 * math.exp(-((wx - 77.8) ** 2 + (wy + 1.3) ** 2) / 300.0)
    return dunes * flat + ridge + mound


def seabed():
    m = Mesh()
    sand = m.material(Material("Sand", colour=(255, 255, 255), texture="seabed.jpg", emissive=(70, 80, 80)))
    nx, ny = 36, 36
    x0, x1, y0, y1 = -480.0, 480.0, -220.0, 760.0

    def world(i, j):
        return x0 + (x1 - x0) * i / nx, y0 + (y1 - y0) * j / ny

    def model(wx, wy):
        # scene = turn(90, 0, 180) of (scale * model): scene x = -sx X, y = sz Z, z = sy Y
        return (-wx / SB_SX, seabed_height(wx, wy) / SB_SY, wy / SB_SZ)

    def tint(wx, wy):
        far = min(1.0, math.hypot(wx, wy + 60) / 650.0)
        return tuple(int(255 * (1 - far) + c * far) for c in (40, 90, 110))

    def normal(wx, wy):
        e = 1.0
        hx = (seabed_height(wx + e, wy) - seabed_height(wx - e, wy)) / (2 * e)
        hy = (seabed_height(wx, wy + e) - seabed_height(wx, wy - e)) / (2 * e)
        # scene normal (-hx, -hy, 1) back to the model's axes (X = -x, Y = z, Z = y)
        return (hx, 1.0, -hy)

    for i in range(nx):
        for j in range(ny):
            cs = [world(i, j), world(i + 1, j), world(i + 1, j + 1), world(i, j + 1)]
            pos = [model(*c) for c in cs]
            uvs = [(c[0] / 60.0, c[1] / 60.0) for c in cs]
            rgb = tint(*cs[0])
            norms = [normal(*c) for c in cs]
            m.tri(sand, [(pos[0], uvs[0]), (pos[1], uvs[1]), (pos[2], uvs[2])], (0, 1, 0), rgb,
                  smooth_normals=[norms[0], norms[1], norms[2]])
            m.tri(sand, [(pos[0], uvs[0]), (pos[2], uvs[2]), (pos[3], uvs[3])], (0, 1, 0), rgb,
                  smooth_normals=[norms[0], norms[2], norms[3]])

    # the open water: a curtain around the far side of the scene, teal near the sand and deep
    # navy above, glowing by itself (no light reaches that far), so the sea never looks like night
    low, high = (20, 96, 112), (3, 18, 40)
    bands = [(-30 + 49 * i, tuple(int(l + (h - l) * (i / 10) ** 0.8) for l, h in zip(low, high))) for i in range(11)]
    centre_x, centre_y, radius = 0.0, -60.0, 650.0
    steps = 28
    for b in range(len(bands) - 1):
        z0, colour = bands[b]
        z1 = bands[b + 1][0]
        water = m.material(Material(f"Water{b}", colour=(0, 0, 0), emissive=colour))
        for k in range(steps):
            a0 = math.radians(5 + 170 * k / steps)
            a1 = math.radians(5 + 170 * (k + 1) / steps)
            pts = []
            for a, z in ((a0, z0), (a1, z0), (a1, z1), (a0, z1)):
                wx, wy = centre_x + radius * math.cos(a), centre_y + radius * math.sin(a)
                pts.append((-wx / SB_SX, z / SB_SY, wy / SB_SZ))
            am = (a0 + a1) / 2
            inward = (radius * math.cos(am) / SB_SX, 0.0, -radius * math.sin(am) / SB_SZ)
            m.quad(water, pts, [(0, 0), (1, 0), (1, 1), (0, 1)], inward)
    return m


# ---------------------------------------------------------------- chest
def chest():
    """Model units (x 0.1 in the scene): 140 wide, 115 high, 90 deep; the front faces -Z."""
    m = Mesh()
    wood = m.material(Material("ChestWood", colour=(255, 255, 255), texture="chest.jpg", emissive=(90, 70, 50)))
    gold = m.material(Material("ChestGold", colour=(240, 190, 70), specular=(255, 240, 180), power=20,
                               emissive=(120, 90, 30)))
    lock = m.material(Material("ChestLock", colour=(70, 60, 50), emissive=(30, 25, 20)))
    m.box(wood, (-70, -60, -45), (70, 10, 45), uv_scale=1.0)

    def lid(mat, x0, x1, r, steps=12):
        for k in range(steps):
            a0, a1 = math.pi * k / steps, math.pi * (k + 1) / steps
            am = (a0 + a1) / 2
            p = lambda x, a: (x, 10 + r * math.sin(a), r * math.cos(a))
            m.quad(mat, [p(x0, a0), p(x1, a0), p(x1, a1), p(x0, a1)],
                   [(0, k / steps), (1, k / steps), (1, (k + 1) / steps), (0, (k + 1) / steps)],
                   (0, math.sin(am), math.cos(am)))
        for x, side in ((x0, -1), (x1, 1)):  # end caps
            for k in range(steps):
                a0, a1 = math.pi * k / steps, math.pi * (k + 1) / steps
                m.tri(mat, [((x, 10, 0), (0.5, 0.5)),
                            ((x, 10 + r * math.sin(a0), r * math.cos(a0)), (0.5 + 0.5 * math.cos(a0), 0.5 - 0.5 * math.sin(a0))),
                            ((x, 10 + r * math.sin(a1), r * math.cos(a1)), (0.5 + 0.5 * math.cos(a1), 0.5 - 0.5 * math.sin(a1)))],
                      (side, 0, 0))

    lid(wood, -70, 70, 45)
    for bx in (-52, 44):  # gold bands over body and lid
        m.box(gold, (bx, -61, -46.5), (bx + 8, 10, 46.5), skip=("+y",))
        lid(gold, bx, bx + 8, 47.5)
    m.box(gold, (-71, -61, -46.5), (71, -55, 46.5))  # base rim
    m.box(gold, (-12, -22, -48), (12, 8, -45))  # lock plate
    m.box(lock, (-4, -14, -49.5), (4, -2, -48))  # keyhole
    return m


# ---------------------------------------------------------------- anchor
def anchor():
    """Model units (x 0.044 in the scene): about 400 high with its crown at the origin, arms in X-Y."""
    m = Mesh()
    iron = m.material(Material("Iron", colour=(200, 200, 205), texture="anchor.jpg", specular=(90, 90, 90), power=8,
                               emissive=(150, 150, 160)))
    m.box(iron, (-12, 0, -12), (12, 330, 12), uv_scale=2.0)  # shank
    m.box(iron, (-9, 285, -110), (9, 305, 110), uv_scale=2.0)  # stock
    m.box(iron, (-14, 292 - 14, -124), (14, 292 + 14, -106))  # stock ends
    m.box(iron, (-14, 292 - 14, 106), (14, 292 + 14, 124))

    # ring at the top
    R, r, seg, tube = 35.0, 8.0, 18, 8
    cy = 330 + R - 4
    for i in range(seg):
        for j in range(tube):
            def tp(ii, jj):
                a, b = 2 * math.pi * ii / seg, 2 * math.pi * jj / tube
                ca, sa = math.cos(a), math.sin(a)
                return ((R + r * math.cos(b)) * ca, cy + (R + r * math.cos(b)) * sa, r * math.sin(b))
            a, b = 2 * math.pi * (i + 0.5) / seg, 2 * math.pi * (j + 0.5) / tube
            facing = (math.cos(b) * math.cos(a), math.cos(b) * math.sin(a), math.sin(b))
            m.quad(iron, [tp(i, j), tp(i + 1, j), tp(i + 1, j + 1), tp(i, j + 1)],
                   [(i / seg, j / tube), ((i + 1) / seg, j / tube), ((i + 1) / seg, (j + 1) / tube), (i / seg, (j + 1) / tube)],
                   facing)

    # arms: a square tube swept along the bottom arc
    AR, ACY, half = 115.0, 115.0, 11.0
    angles = [math.radians(a) for a in range(-155, -24, 10)]
    def section(t):
        c, s = math.cos(t), math.sin(t)
        centre = (AR * c, ACY + AR * s)
        out = (c, s)
        return [(centre[0] + out[0] * dx, centre[1] + out[1] * dx, dz) for dx, dz in
                ((-half, -half), (half, -half), (half, half), (-half, half))]
    for k in range(len(angles) - 1):
        s0, s1 = section(angles[k]), section(angles[k + 1])
        tm = (angles[k] + angles[k + 1]) / 2
        outs = [(-math.cos(tm), -math.sin(tm), 0), (0, 0, -1), (math.cos(tm), math.sin(tm), 0), (0, 0, 1)]
        for e in range(4):
            f = [(0, 0, -1), (math.cos(tm), math.sin(tm), 0), (0, 0, 1), (-math.cos(tm), -math.sin(tm), 0)][e]
            a, b = e, (e + 1) % 4
            m.quad(iron, [s0[a], s0[b], s1[b], s1[a]], [(0, 0), (1, 0), (1, 1), (0, 1)], f)
        del outs
    # flukes at both tips: thick kites pointing on along the arc
    for t, sense in ((angles[0], -1), (angles[-1], 1)):
        c, s = math.cos(t), math.sin(t)
        tip = (AR * c, ACY + AR * s)
        tang = (-s * sense, c * sense)
        rad = (c, s)
        kite = [(tip[0] + tang[0] * 55, tip[1] + tang[1] * 55), (tip[0] + rad[0] * 28, tip[1] + rad[1] * 28),
                (tip[0] - tang[0] * 12, tip[1] - tang[1] * 12), (tip[0] - rad[0] * 28, tip[1] - rad[1] * 28)]
        for z, fz in ((7, 1), (-7, -1)):
            pts = [(x, y, z) for x, y in kite]
            m.quad(iron, pts, [(0.5, 0), (1, 0.5), (0.5, 1), (0, 0.5)], (0, 0, fz))
        for e in range(4):
            (xa, ya), (xb, yb) = kite[e], kite[(e + 1) % 4]
            ex, ey = xb - xa, yb - ya
            nrm = (ey, -ex, 0)
            mid = ((xa + xb) / 2 - tip[0], (ya + yb) / 2 - tip[1])
            if nrm[0] * mid[0] + nrm[1] * mid[1] < 0:
                nrm = (-ey, ex, 0)
            m.quad(iron, [(xa, ya, -7), (xb, yb, -7), (xb, yb, 7), (xa, ya, 7)], [(0, 0), (1, 0), (1, 1), (0, 1)], nrm)
    m.box(iron, (-20, -6, -16), (20, 14, 16))  # crown
    return m


def main(argv):
    if len(argv) != 2 or argv[1] in ("-h", "--help"):
        print(__doc__.strip())
        return 0 if len(argv) == 2 else 2
    out = argv[1]
    os.makedirs(out, exist_ok=True)
    write_3ds(card(), os.path.join(out, "card.3ds"), "card")
    write_3ds(table(), os.path.join(out, "PokerTable.3ds"), "table")
    write_x(seabed(), os.path.join(out, "seabed.x"), "seabed")
    write_x(chest(), os.path.join(out, "pirateChest.x"), "chest")
    write_x(anchor(), os.path.join(out, "anchor.x"), "anchor")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
