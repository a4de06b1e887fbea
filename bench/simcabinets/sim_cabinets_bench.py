#!/usr/bin/env python3
"""Games per second of the payout lab with several cabinets, one job against two.

Runs `tidewick-sim --cabinets 4` with `--jobs 1` and `--jobs 2` in turn (1 2 1 2 ...), times each
whole run from outside (start to exit, the combined report included), and prints the median games
per second of each and the median of the pairwise ratios. The cabinets of a run are separate
processes, so two jobs should come close to twice the speed of one on a machine with two free
cores. Both runs must report the same payout: the check that the speed was not bought with a
different result.

Usage: sim_cabinets_bench.py [--build BUILD] [--games N] [--runs R] [--cabinets C] [--player P]
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def run_lab(sim, folder, games, cabinets, jobs, player):
    shutil.rmtree(folder, ignore_errors=True)
    command = [sim, "--games", str(games), "--seed", "1", "--player", player, "--cabinets", str(cabinets),
               "--jobs", str(jobs), "--out", folder]
    started = time.monotonic()
    result = subprocess.run(command, capture_output=True, text=True)
    seconds = time.monotonic() - started
    if result.returncode != 0:
        sys.exit(f"tidewick-sim exited {result.returncode}: {result.stdout}{result.stderr}")
    with open(os.path.join(folder, "report.json"), encoding="utf-8") as report:
        figures = json.load(report)
    return seconds, figures["games"], figures["payout_percent"]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "..", "build"))
    parser.add_argument("--games", type=int, default=1000, help="games per cabinet (default 1000)")
    parser.add_argument("--runs", type=int, default=5, help="timed runs of each (default 5)")
    parser.add_argument("--cabinets", type=int, default=4)
    parser.add_argument("--player", default="random")
    options = parser.parse_args()
    sim = os.path.join(os.path.abspath(options.build), "tidewick-sim")
    work = tempfile.mkdtemp(prefix="tidewick-sim-cabinets-")
    try:
        # one run of each first, not counted: the page's gnuplot and the file cache warm up
        run_lab(sim, os.path.join(work, "warm"), options.games, options.cabinets, 2, options.player)
        speeds = {1: [], 2: []}
        payouts = {1: set(), 2: set()}
        ratios = []
        for _ in range(options.runs):
            pair = {}
            for jobs in (1, 2):
                seconds, games, payout = run_lab(sim, os.path.join(work, f"jobs{jobs}"), options.games,
                                                 options.cabinets, jobs, options.player)
                pair[jobs] = games / seconds
                speeds[jobs].append(pair[jobs])
                payouts[jobs].add(payout)
            ratios.append(pair[2] / pair[1])
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for jobs in (1, 2):
        s = speeds[jobs]
        print(f"--jobs {jobs}: {statistics.median(s):8.1f} games/s (min {min(s):.1f}, max {max(s):.1f}), "
              f"{options.cabinets} cabinets x {options.games} games, payout {sorted(payouts[jobs])}")
    print(f"--jobs 2 / --jobs 1: {statistics.median(ratios):.2f}x (median of {len(ratios)} pairs, "
          f"min {min(ratios):.2f}, max {max(ratios):.2f})")
    if payouts[1] != payouts[2] or len(payouts[1]) != 1:
        print("the payouts differ between the runs: the result depends on the jobs")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
