#!/usr/bin/env bash
# The long power-cut campaign: tests/reliability/powercut-long.sh BUILD_DIR [TRIALS]
# Runs the power-cut tests with TRIALS trials per program (default 1000): the writer of every
# file the game keeps, the game itself and the platform simulator, each killed at random moments
# inside its file writes (the game also at random moments of its whole run). Prints each test's
# figures: trials, cuts, and where the cuts fell (call, file, before/after/half way). Its files go
# to POWERCUT_FOLDER (default /dev/shm: a kill leaves the same files there, and syncs are free).
set -euo pipefail
if [[ $# -lt 1 || "$1" == "--help" ]]; then
    sed -n '2,7p' "$0" | sed 's/^# \{0,1\}//'
    [[ "${1:-}" == "--help" ]] && exit 0 || exit 2
fi
build=$1
trials=${2:-1000}
POWERCUT_FOLDER=${POWERCUT_FOLDER:-/dev/shm} POWERCUT_TRIALS=$trials "$build/tests/tests_reliability" --gtest_filter='PowerCut.*'
