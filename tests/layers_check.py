#!/usr/bin/env python3
"""The module layers, checked on every #include line of the source folders.

The product's modules, bottom up:

    platform/ -> app/ -> media/, cabinet/, poker/ -> screens/ -> game/

platform/ holds the stand-ins for the platform interfaces: it alone sees the operating system and
the third-party libraries. app/ is the engine frame. media/, cabinet/ and poker/ are peers: none
includes another (the rules reach the payout band, the ladder, prizes and the hall of fame through
hooks that game/ wires). screens/ shows the rules and takes the player's presses. game/ is the
composition root. A module includes itself and the modules below it, never one above or beside.

The programs and harnesses beside the product:

- tools/ may include every product module and tools/ itself (its programs share tools/support/),
  never tests/, bench/ or fuzz/: a shipped tool does not build on test code.
- bench/ and fuzz/ are programs too: every product module, tools/ (the simulator's money and
  command readers, the lab's figures) and their own folder; never tests/, nor each other.
- tests/X, for a product module X, tests that module: it may include any product module (a test
  puts the real pieces around what it tests: the video device's test draws media's pictures, the
  option store's test starts the engine), its own folder tests/X, the shared test library
  tests/support/ and the drivers in tools/support/ (the table driver, the shell process), but no
  other test folder and no tool: a fixture two test folders share belongs in tests/support/ (or
  tools/support/), not in one of them.
- tests/support/ is linked into every test program: any product module, nothing of tests/ but
  itself, tools/support/.
- Any other tests/ folder (tests/tools, tests/reliability) tests whole programs: every product
  module, tools/, its own folder, tests/support/.

Headers of the system and of libraries:

- Operating system headers (unistd.h, fcntl.h, sys/..., signal.h, dirent.h, pthread.h, dlfcn.h,
  poll.h, sockets, ...) and third-party library headers (SDL2, FreeType, OpenAL, libarchive,
  libcrypto, minizip, libmad, zlib, Irrlicht, X11, OpenGL) are for platform/ only among the product
  modules; Irrlicht reaches the others through platform/IrrlichtHeaders.h. So a port of the game
  touches one folder. nlohmann-json is the one library every module may use: it is header-only
  C++ with no system underneath, the cabinet's JSON files are written with it.
- tools/, tests/, bench/ and fuzz/ may include both kinds. They are programs and test harnesses:
  they start and wait for child processes, preload a shim under the C library, mount scratch
  disks, redirect their own output and check files with the libraries as an oracle of their own.
  None of it ships inside the game's modules, and the check would only push it into wrappers that
  exist for nobody else.

Everywhere: no file includes a .cpp or .c file; a source belongs to the one target that compiles it
(a program's main.cpp is never pulled into another program).

A folder that does not exist yet is checked as empty. Prints every offending line and exits 1 when
there is one.

Usage: layers_check.py [REPOSITORY]  (default: the folder above this script's)
"""
import os
import re
import sys

# Bottom up; each product module with the modules it may include besides itself.
PRODUCT_BELOW = {
    "platform": set(),
    "app": {"platform"},
    "media": {"platform", "app"},
    "cabinet": {"platform", "app"},
    "poker": {"platform", "app"},
    "screens": {"platform", "app", "media", "cabinet", "poker"},
    "game": {"platform", "app", "media", "cabinet", "poker", "screens"},
}
PRODUCT = set(PRODUCT_BELOW)
PROGRAM_FOLDERS = ["tools", "bench", "fuzz"]
# The first part of a quoted include that names one of our folders; anything else is a header of
# the system or of a library.
OUR_FOLDERS = PRODUCT | {"tools", "tests", "bench", "fuzz", "assets"}

# Third-party libraries' headers, for platform/ only among the product modules.
LIBRARY_HEADER = re.compile(
    r"^(AL/|SDL2?/|SDL\.h|ft2build\.h|freetype|mad\.h|archive(_entry)?\.h|openssl/|zlib\.h|minizip/|"
    r"unzip\.h|zip\.h|irrlicht\.h|irrlicht/|X11/|GL/|EGL/)"
)
# A header named by a FreeType macro (#include FT_FREETYPE_H).
FREETYPE_MACRO = re.compile(r"^FT_[A-Z0-9_]+_H$")
# The operating system's own headers (POSIX and Linux), for platform/ only among the product
# modules. The C and C++ standard headers (<cstdio>, <csignal>, <thread>, ...) are everyone's.
OS_HEADER = re.compile(
    r"^(unistd\.h|fcntl\.h|sys/|signal\.h|dirent\.h|pthread\.h|dlfcn\.h|poll\.h|termios\.h|spawn\.h|"
    r"sched\.h|semaphore\.h|netinet/|arpa/|net/|netdb\.h|linux/|asm/|syscall\.h|execinfo\.h|link\.h|"
    r"pwd\.h|grp\.h|glob\.h|wordexp\.h|libgen\.h|ftw\.h|fnmatch\.h|syslog\.h|mqueue\.h|utime\.h|"
    r"ucontext\.h|malloc\.h)"
)

INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>|(\S+))')
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c", ".in", ".inc")
INCLUDED_SOURCE = re.compile(r"\.(cpp|cc|c)$")


def folder_of(include):
    """The folder of ours that a quoted include names ("tests/support" for tests/ and tools/
    subfolders), or None for a header of the system or a library."""
    parts = include.split("/")
    if len(parts) < 2 or parts[0] not in OUR_FOLDERS:
        return None
    if parts[0] in ("tests", "tools") and len(parts) > 2:
        return parts[0] + "/" + parts[1]
    return parts[0]


def may_include(where, target):
    """Whether a file in the checked folder `where` ("poker", "tests/poker", "tools/sim") may
    include from our folder `target` ("app", "tests/support", "tools/shell")."""
    top = target.split("/")[0]
    if where in PRODUCT:
        return top == where or top in PRODUCT_BELOW[where]
    first, _, rest = where.partition("/")
    if first == "tools":
        return top in PRODUCT or top == "tools"
    if first in ("bench", "fuzz"):
        return top in PRODUCT or top in ("tools", first)
    # the test folders
    if target in (where, "tests/support", "tools/support"):
        return True
    if rest == "support" or rest in PRODUCT:
        return top in PRODUCT
    return top in PRODUCT or top == "tools"


def checked_folders(root):
    """(folder to walk, the name its rules go by) for every folder that exists."""
    for module in sorted(PRODUCT) + PROGRAM_FOLDERS:
        yield os.path.join(root, module), module
    tests = os.path.join(root, "tests")
    if os.path.isdir(tests):
        for name in sorted(os.listdir(tests)):
            if os.path.isdir(os.path.join(tests, name)):
                yield os.path.join(tests, name), "tests/" + name


def offence(where, quoted, angled, macro):
    """Why one include line breaks the layers, or None."""
    header = quoted or angled or macro
    if INCLUDED_SOURCE.search(header):
        return "includes a source file"
    if quoted:
        target = folder_of(quoted)
        if target is not None:
            return None if may_include(where, target) else f"{where}/ includes {target}/"
    top = where.split("/")[0]
    if top != "platform" and top in PRODUCT:
        if OS_HEADER.match(header):
            return f"{where}/ includes an operating system header"
        if LIBRARY_HEADER.match(header) or FREETYPE_MACRO.match(header):
            return f"{where}/ includes a platform-only library header"
    return None


def offences(root):
    for folder, where in checked_folders(root):
        if not os.path.isdir(folder):
            continue
        for directory, subfolders, files in os.walk(folder):
            subfolders.sort()
            # a tools/ subfolder goes by its own name, so that tools/support is told apart
            here = where
            if where == "tools":
                relative_folder = os.path.relpath(directory, folder)
                if relative_folder != ".":
                    here = "tools/" + relative_folder.split(os.sep)[0]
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
                        reason = offence(here, *match.groups())
                        if reason:
                            yield f"{relative}:{number}: {reason}: {line.strip()}"


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    found = list(offences(root))
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} include line(s) break the module layers")
        return 1
    print("module layers kept")
    return 0


if __name__ == "__main__":
    sys.exit(main())
