#!/usr/bin/env python3
"""The layer check's rules on a small repository made for the purpose: each case is one include
line in one file, kept or reported. Then a repository that lacks most of the folders the design
names: no error. Exits 1 when the check judges anything otherwise.

Usage: layers_check_test.py  (finds layers_check.py beside itself)
"""
import os
import subprocess
import sys
import tempfile

# (file, include line, reported)
CASES = [
    ("poker/Table.cpp", '#include "poker/Cards.h"', False),
    ("poker/Table.cpp", '#include "app/EngineCore.h"', False),
    ("poker/Rules.cpp", '#include "media/Image2D.h"', True),
    ("poker/Rules2.cpp", '#include "cabinet/Journal.h"', True),
    ("cabinet/Journal.cpp", '#include "poker/Cards.h"', True),
    ("media/Sound.cpp", '#include "cabinet/Journal.h"', True),
    ("app/Core.cpp", '#include "media/Image2D.h"', True),
    ("platform/Clock.cpp", '#include "app/EngineCore.h"', True),
    ("game/Loop.cpp", '#include "screens/Menu.h"', False),
    ("screens/Menu.cpp", '#include "poker/Table.h"', False),
    ("screens/Menu2.cpp", '#include "game/Loop.h"', True),
    ("game/Wiring.cpp", '#include "tools/support/Driver.h"', True),
    ("cabinet/History.cpp", "#include <nlohmann/json.hpp>", False),
    ("cabinet/Link.cpp", "#include <unistd.h>", True),
    ("app/File.cpp", "#include <sys/stat.h>", True),
    ("media/Mp3.cpp", "#include <mad.h>", True),
    ("media/Text.cpp", "#include FT_FREETYPE_H", True),
    ("media/Thread.cpp", "#include <thread>", False),
    ("media/Signal.cpp", "#include <csignal>", False),
    ("platform/File.cpp", "#include <fcntl.h>", False),
    ("platform/Zip.cpp", "#include <zlib.h>", False),
    ("tools/sim/Sim.cpp", '#include "game/Engine.h"', False),
    ("tools/sim/Sim2.cpp", '#include "tests/poker/Driver.h"', True),
    ("tools/sim/Sim3.cpp", "#include <sys/wait.h>", False),
    ("tools/support/Driver.cpp", '#include "tests/support/TestSupport.h"', True),
    ("tests/poker/Table_test.cpp", '#include "poker/Table.h"', False),
    ("tests/poker/Table_test.cpp", '#include "app/EngineCore.h"', False),
    ("tests/poker/Table_test.cpp", '#include "tests/poker/Fixture.h"', False),
    ("tests/poker/Table_test.cpp", '#include "tests/support/TestSupport.h"', False),
    ("tests/poker/Table_test.cpp", '#include "tools/support/Driver.h"', False),
    ("tests/poker/Table_test.cpp", "#include <sys/wait.h>", False),
    ("tests/poker/Media_test.cpp", '#include "media/Image2D.h"', False),
    ("tests/poker/Game_test.cpp", '#include "game/Loop.h"', False),
    ("tests/poker/Shared_test.cpp", '#include "tests/game/Screens.h"', True),
    ("tests/poker/Tools_test.cpp", '#include "tools/sim/Sim.h"', True),
    ("tests/support/TestSupport.cpp", '#include "app/EngineCore.h"', False),
    ("tests/support/Extra.cpp", '#include "media/Image2D.h"', False),
    ("tests/tools/Sim_test.cpp", '#include "tools/sim/Sim.h"', False),
    ("tests/reliability/Cut_test.cpp", '#include "game/Engine.h"', False),
    ("tests/reliability/Cut_test.cpp", '#include "tools/shell/Shell.h"', False),
    ("bench/poker_bench.cpp", '#include "poker/Table.h"', False),
    ("bench/sim_bench.cpp", '#include "tools/sim/Sim.h"', False),
    ("bench/test_bench.cpp", '#include "tests/support/TestSupport.h"', True),
    ("fuzz/targets/shell.cpp", '#include "tools/shell/ShellCommands.h"', False),
    ("fuzz/targets/shell2.cpp", '#include "tools/shell/main.cpp"', True),
    ("fuzz/targets/bench.cpp", '#include "bench/Frame.h"', True),
    ("fuzz/targets/os.cpp", "#include <unistd.h>", False),
]


def main():
    check = os.path.join(os.path.dirname(os.path.abspath(__file__)), "layers_check.py")
    with tempfile.TemporaryDirectory() as root:
        for number, (path, line, _) in enumerate(CASES):
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "a") as source:
                source.write(f"// case {number}\n{line}\n")
        result = subprocess.run([sys.executable, check, root], capture_output=True, text=True)
        reported = result.stdout.splitlines()
        wrong = []
        for path, line, expected in CASES:
            found = any(report.startswith(path + ":") and report.endswith(line) for report in reported)
            if found != expected:
                wrong.append(f"{path}: {line}: {'not reported' if expected else 'reported'}")
        expected_code = 1 if any(expected for _, _, expected in CASES) else 0
        if result.returncode != expected_code:
            wrong.append(f"exit status {result.returncode}, not {expected_code}")
        if wrong:
            wrong.append(result.stdout)
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(os.path.join(root, "poker"))
        with open(os.path.join(root, "poker", "Cards.cpp"), "w") as source:
            source.write('#include "poker/Cards.h"\n')
        result = subprocess.run([sys.executable, check, root], capture_output=True, text=True)
        if result.returncode != 0:
            wrong.append(f"missing folders: exit status {result.returncode}: {result.stdout}")
    for line in wrong:
        print(line)
    if wrong:
        return 1
    print("layer rules judged as designed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
