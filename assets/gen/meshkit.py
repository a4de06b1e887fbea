"""A tiny mesh builder and two writers: Autodesk ".3ds" (binary chunks) and DirectX ".x" (text).

Meshes are built in the 3D engine's own frame (left-handed, Y up). Every triangle is given with
the direction its front should face; the builder orders its corners so that the engine draws that
side (FRONT_SIGN below). The ".3ds" writer stores Z-up file coordinates and the reversed corner
order that the engine's 3ds reader undoes, so both formats load into the same mesh."""

import math
import struct

# Sign of the plain cross product (b - a) x (c - a) of a front-facing triangle, in engine
# coordinates, relative to its outward normal (checked with a render of the engine).
FRONT_SIGN = 1


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def norm(a):
    n = math.sqrt(dot(a, a)) or 1.0
    return (a[0] / n, a[1] / n, a[2] / n)


class Material:
    def __init__(self, name, colour=(255, 255, 255), texture=None, specular=(0, 0, 0), power=0.0,
                 emissive=(0, 0, 0)):
        self.name, self.colour, self.texture, self.specular, self.power = name, colour, texture, specular, power
        self.emissive = emissive  # glow of lit models, so that they never fall to black in the sea's dark


class Mesh:
    def __init__(self):
        self.materials = []
        self.tris = []  # (material index, [(pos, uv, normal, rgb)] * 3)

    def material(self, mat):
        self.materials.append(mat)
        return len(self.materials) - 1

    def tri(self, m, corners, facing, rgb=(255, 255, 255), smooth_normals=None):
        """corners: three (pos, uv); facing: the outward direction of the triangle's front."""
        (a, ua), (b, ub), (c, uc) = corners
        n = norm(facing)
        if dot(cross(sub(b, a), sub(c, a)), n) * FRONT_SIGN < 0:
            (b, ub), (c, uc) = (c, uc), (b, ub)
            if smooth_normals:
                smooth_normals = [smooth_normals[0], smooth_normals[2], smooth_normals[1]]
        normals = smooth_normals or [n, n, n]
        self.tris.append((m, [(a, ua, normals[0], rgb), (b, ub, normals[1], rgb), (c, uc, normals[2], rgb)]))

    def quad(self, m, p, uv, facing, rgb=(255, 255, 255)):
        """p: four corners in order around the quad, uv: their texture coordinates."""
        self.tri(m, [(p[0], uv[0]), (p[1], uv[1]), (p[2], uv[2])], facing, rgb)
        self.tri(m, [(p[0], uv[0]), (p[2], uv[2]), (p[3], uv[3])], facing, rgb)

    def box(self, m, lo, hi, rgb=(255, 255, 255), uv_scale=1.0, skip=()):
        """An axis-aligned box; faces named in `skip` ("+x", "-y", ...) are left out."""
        x0, y0, z0 = lo
        x1, y1, z1 = hi
        s = uv_scale
        faces = {
            "+x": ([(x1, y0, z0), (x1, y1, z0), (x1, y1, z1), (x1, y0, z1)], (1, 0, 0)),
            "-x": ([(x0, y0, z0), (x0, y1, z0), (x0, y1, z1), (x0, y0, z1)], (-1, 0, 0)),
            "+y": ([(x0, y1, z0), (x1, y1, z0), (x1, y1, z1), (x0, y1, z1)], (0, 1, 0)),
            "-y": ([(x0, y0, z0), (x1, y0, z0), (x1, y0, z1), (x0, y0, z1)], (0, -1, 0)),
            "+z": ([(x0, y0, z1), (x1, y0, z1), (x1, y1, z1), (x0, y1, z1)], (0, 0, 1)),
            "-z": ([(x0, y0, z0), (x1, y0, z0), (x1, y1, z0), (x0, y1, z0)], (0, 0, -1)),
        }
        for key, (p, n) in faces.items():
            if key in skip:
                continue
            self.quad(m, p, [(0, s), (s, s), (s, 0), (0, 0)], n, rgb)

    def bounds(self):
        pts = [c[0] for _, cs in self.tris for c in cs]
        return tuple(min(p[i] for p in pts) for i in range(3)), tuple(max(p[i] for p in pts) for i in range(3))


def chunk(cid, payload):
    return struct.pack("<HI", cid, 6 + len(payload)) + payload


def cstr(text):
    return text.encode("latin-1") + b"\0"


def write_3ds(mesh, path, object_name="object"):
    def colour(cid, rgb):
        return chunk(cid, chunk(0x0011, bytes(rgb)))

    mats = b""
    for mat in mesh.materials:
        body = chunk(0xA000, cstr(mat.name)) + colour(0xA010, mat.colour) + colour(0xA020, mat.colour)
        body += colour(0xA030, mat.specular)
        if mat.texture:
            body += chunk(0xA200, chunk(0x0030, struct.pack("<h", 100)) + chunk(0xA300, cstr(mat.texture)))
        mats += chunk(0xAFFF, body)

    objects = b""
    # One object per material keeps every object under the 65535-vertex limit of the format.
    for mi, mat in enumerate(mesh.materials):
        tris = [cs for m, cs in mesh.tris if m == mi]
        if not tris:
            continue
        if len(tris) * 3 > 65535:
            raise ValueError(f"{path}: material {mat.name} has too many triangles for one 3ds object")
        verts, uvs, faces = [], [], []
        for cs in tris:
            base = len(verts)
            for pos, uv, _n, _rgb in cs:
                verts.append((pos[0], pos[2], pos[1]))  # engine (X, Y up, Z) -> file (X, Y, Z up)
                uvs.append((uv[0], 1.0 - uv[1]))
            faces.append((base, base + 2, base + 1))  # the reader turns the order back
        vblock = struct.pack("<H", len(verts)) + b"".join(struct.pack("<3f", *v) for v in verts)
        ublock = struct.pack("<H", len(uvs)) + b"".join(struct.pack("<2f", *u) for u in uvs)
        fblock = struct.pack("<H", len(faces)) + b"".join(struct.pack("<4H", a, b, c, 7) for a, b, c in faces)
        group = chunk(0x4130, cstr(mat.name) + struct.pack("<H", len(faces)) +
                      b"".join(struct.pack("<H", i) for i in range(len(faces))))
        trimesh = chunk(0x4110, vblock) + chunk(0x4140, ublock) + chunk(0x4120, fblock + group)
        objects += chunk(0x4000, cstr(f"{object_name}{mi}") + chunk(0x4100, trimesh))

    edit = chunk(0x3D3E, struct.pack("<I", 3)) + mats + objects
    data = chunk(0x4D4D, chunk(0x0002, struct.pack("<I", 3)) + chunk(0x3D3D, edit))
    with open(path, "wb") as f:
        f.write(data)


def write_x(mesh, path, name="object"):
    def f(v):
        return f"{v:.5f}"

    verts, normals, uvs, colours, faces, face_mats = [], [], [], [], [], []
    for m, cs in mesh.tris:
        base = len(verts)
        for pos, uv, n, rgb in cs:
            verts.append(pos)
            normals.append(n)
            uvs.append(uv)
            colours.append(rgb)
        faces.append((base, base + 1, base + 2))
        face_mats.append(m)

    out = ["xof 0303txt 0032", f"Frame {name}_frame {{",
           " FrameTransformMatrix { 1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0;; }",
           f" Mesh {name} {{", f"  {len(verts)};"]
    out.append(",\n".join(f"  {f(p[0])};{f(p[1])};{f(p[2])};" for p in verts) + ";")
    out.append(f"  {len(faces)};")
    out.append(",\n".join(f"  3;{a},{b},{c};" for a, b, c in faces) + ";")
    out.append("  MeshNormals {")
    out.append(f"   {len(normals)};")
    out.append(",\n".join(f"   {f(n[0])};{f(n[1])};{f(n[2])};" for n in normals) + ";")
    out.append(f"   {len(faces)};")
    out.append(",\n".join(f"   3;{a},{b},{c};" for a, b, c in faces) + ";")
    out.append("  }")
    out.append("  MeshTextureCoords {")
    out.append(f"   {len(uvs)};")
    out.append(",\n".join(f"   {f(u[0])};{f(u[1])};" for u in uvs) + ";")
    out.append("  }")
    out.append("  MeshVertexColors {")
    out.append(f"   {len(colours)};")
    out.append(",\n".join(f"   {i};{c[0] / 255:.3f};{c[1] / 255:.3f};{c[2] / 255:.3f};1.000;;" for i, c in enumerate(colours)) + ";")
    out.append("  }")
    out.append("  MeshMaterialList {")
    out.append(f"   {len(mesh.materials)};")
    out.append(f"   {len(face_mats)};")
    out.append(",\n".join(f"   {m}" for m in face_mats) + ";")
    for mat in mesh.materials:
        r, g, b = (c / 255 for c in mat.colour)
        sr, sg, sb = (c / 255 for c in mat.specular)
        out.append(f"   Material {mat.name} {{")
        out.append(f"    {r:.3f};{g:.3f};{b:.3f};1.000;;")
        out.append(f"    {mat.power:.3f};")
        out.append(f"    {sr:.3f};{sg:.3f};{sb:.3f};;")
        er, eg, eb = (c / 255 for c in mat.emissive)
        out.append(f"    {er:.3f};{eg:.3f};{eb:.3f};;")
        if mat.texture:
            out.append(f'    TextureFilename {{ "{mat.texture}"; }}')
        out.append("   }")
    out.append("  }")
    out.append(" }")
    out.append("}")
    with open(path, "w", encoding="latin-1") as fh:
        fh.write("\n".join(out) + "\n")
