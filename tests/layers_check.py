#!/usr/bin/env python3
"""The module layers, checked on every #include line of the module folders.

Bottom up: platform/ (the only module that sees the operating system's sockets and loader and the
third-party libraries; Irrlicht's headers come through platform/IrrlichtHeaders.h) -> app/ ->
media/ and cabinet/ -> poker/ -> game/ (the composition root); tools/ beside game/, programs of
their own that may link what they need. Nothing includes upward. Prints every offending line and
exits 1 when there is one.

Usage: layers_check.py [REPOSITORY]  (default: the folder above this script's)
"""
import os
import re
import sys

MODULES = ["platform", "app", "media", "cabinet", "poker", "game", "tools"]

# The module folders each folder must not include from.
FORBIDDEN = {
    "platform": {"app", "media", "cabinet", "poker", "game", "tools"},
    "app": {"media", "cabinet", "poker", "game", "tools"},
    "media": {"poker", "game", "tools"},
    "cabinet": {"poker", "game", "tools"},
    "poker": {"game", "tools"},
    "game": {"tools"},
    "tools": set(),
}

# System and third-party headers that no module but platform/ may include (tools/ aside).
PLATFORM_ONLY = re.compile(
    r"^(AL/|SDL2?/|SDL\.h|ft2build\.h|freetype|mad\.h|archive(_entry)?\.h|openssl/|zlib\.h|minizip/|"
    r"unzip\.h|irrlicht\.h|sys/socket\.h|sys/un\.h|netinet/|arpa/|netdb\.h|poll\.h|dlfcn\.h)"
)
# A header named by a FreeType macro (#include FT_FREETYPE_H).
FREETYPE_MACRO = re.compile(r"^FT_[A-Z0-9_]+_H$")

INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>|(\S+))')
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c", ".in")


def offences(root):
    for module in MODULES:
        folder = os.path.join(root, module)
        for directory, _, files in sorted(os.walk(folder)):
            for name in sorted(files):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(directory, name)
                relative = os.path.relpath(path, root)
                with open(path, encoding="utf-8", errors="replace") as source:
                    for number, line in enumerate(source, 1):
                        match = INCLUDE.match(line)
                        if not match:
                            continue
                        quoted, angled, macro = match.groups()
                        reason = None
                        if quoted:
                            target = quoted.split("/")[0] if "/" in quoted else None
                            if target in FORBIDDEN[module]:
                                reason = f"{module}/ includes {target}/"
                        elif module not in ("platform", "tools"):
                            header = angled or macro
                            if PLATFORM_ONLY.match(header) or FREETYPE_MACRO.match(header):
                                reason = f"{module}/ includes a platform-only header"
                        if reason:
                            yield f"{relative}:{number}: {reason}: {line.strip()}"


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    found = list(offences(root))
    for offence in found:
        print(offence)
    if found:
        print(f"{len(found)} include line(s) break the module layers")
        return 1
    print("module layers kept")
    return 0


if __name__ == "__main__":
    sys.exit(main())
