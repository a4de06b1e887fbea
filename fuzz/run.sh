#!/usr/bin/env bash
# Runs the libFuzzer targets of a fuzz build, each for a time budget, and reports executions and
# executions per second per target. See --help.
set -uo pipefail

usage() {
    cat <<'TEXT'
usage: fuzz/run.sh BUILD_DIR SECONDS [TARGET...]

Runs every fuzz target of BUILD_DIR (or the TARGETs named, e.g. "journal" or "fuzz-journal") for
SECONDS each, at the lowest priority, one after the other. Each target starts from its seed
corpus fuzz/corpus/<what>/ (the RAR targets also from the shared RAR test archives, when present)
and keeps what it learns in BUILD_DIR/fuzz-work/<what>/corpus, so a later run goes on from there.
A crash is kept as BUILD_DIR/fuzz-work/<what>/crash-*: turn it into a regression fixture by
copying it to fuzz/regressions/<what>/ (the test build replays that folder).

Build the targets first (clang 14 or later):
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DTIDEWICK_FUZZ=ON \
      -DTIDEWICK_TESTS=OFF -DTIDEWICK_BENCH=OFF
  cmake --build build-fuzz --target fuzz

Environment: FUZZ_JOBS=N runs N targets at a time (default 1); FUZZ_SEED the mutation seed (default
1, so that a short run such as CI's repeats itself; 0 draws one); FUZZ_ARGS adds libFuzzer options.
Prints one line per target: "<what> runs=N exec/s=R seconds=S result=ok|interrupted|CRASH" and
exits 1 when any target crashed or could not run.
TEXT
}

if [[ $# -lt 2 || "${1:-}" == "--help" || "${1:-}" == "-h" ]]; then
    usage
    [[ "${1:-}" == "--help" || "${1:-}" == "-h" ]] && exit 0
    exit 2
fi

build=$(cd "$1" && pwd) || { echo "run.sh: no build folder $1" >&2; exit 2; }
seconds=$2
shift 2
source_dir=$(cd "$(dirname "$0")/.." && pwd)
testdata=${TIDEWICK_TESTDATA_DIR:-$source_dir/../shared/testdata}
work=$build/fuzz-work
jobs=${FUZZ_JOBS:-1}

targets=()
if [[ $# -gt 0 ]]; then
    for name in "$@"; do targets+=("${name#fuzz-}"); done
else
    for program in "$build"/fuzz/fuzz-*; do
        [[ -x "$program" ]] && targets+=("$(basename "$program" | sed 's/^fuzz-//')")
    done
fi
if [[ ${#targets[@]} -eq 0 ]]; then
    echo "run.sh: no fuzz targets in $build/fuzz (build the 'fuzz' target)" >&2
    exit 2
fi

run_one() {
    local what=$1
    local program=$build/fuzz/fuzz-$what
    local dir=$work/$what
    mkdir -p "$dir/corpus"
    if [[ ! -x "$program" ]]; then
        echo "$what runs=0 exec/s=0 seconds=0 result=MISSING"
        return 1
    fi
    local seeds=("$source_dir/fuzz/corpus/$what")
    local options=()
    local environment=("ASAN_OPTIONS=${ASAN_OPTIONS:-}")
    case $what in
        rar4|rar5|rar-kdf) [[ -d "$testdata/rar" ]] && seeds+=("$testdata/rar") ;;
        # the engine's JPEG loader leaks its pixel buffer when the decoder gives up on a damaged
        # picture (inside the system's library): leaks are looked for neither after each input
        # nor at the end of the run
        picture)
            options+=(-detect_leaks=0)
            environment=("ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0")
            ;;
        # An operation of a reply target is two bytes and a reply of up to 255, against a 128-byte
        # receive buffer; two of the longest let a full reply follow a full one. Longer inputs
        # reach no further code (the same edges were found with 256 bytes as with 4096), only
        # more turns of the same loops, and every turn is a loopback round trip: left to grow
        # to libFuzzer's 4096, a run fell from 1,500 to 180 executions a second.
        reply-line|reply-comma|reply-pipe) options+=(-max_len=514) ;;
    esac
    local started=$SECONDS
    # the reply targets wait on sockets: a hang is a minute without an answer, not a slow unit
    env "${environment[@]}" nice -n 19 "$program" -max_total_time="$seconds" -print_final_stats=1 -timeout=60 -rss_limit_mb=3072 \
        -artifact_prefix="$dir/" -seed="${FUZZ_SEED:-1}" "${options[@]}" ${FUZZ_ARGS:-} "$dir/corpus" "${seeds[@]}" >"$dir/log" 2>&1
    local status=$?
    local elapsed=$((SECONDS - started))
    local runs rate
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log" | tail -1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$dir/log" | tail -1)
    local result=ok
    [[ $status -ne 0 || -z "$runs" ]] && result=CRASH
    # an interrupt (Ctrl-C; SIGUSR1 from campaign.sh --stop) ends the run early with its figures
    [[ -n "$runs" ]] && grep -aq "libFuzzer: run interrupted\|INFO: signal received" "$dir/log" && result=interrupted
    echo "$what runs=${runs:-0} exec/s=${rate:-0} seconds=$elapsed result=$result"
    [[ $result == ok || $result == interrupted ]] || { echo "  see $dir/log" >&2; return 1; }
}

failed=0
if [[ $jobs -le 1 ]]; then
    for what in "${targets[@]}"; do run_one "$what" || failed=1; done
else
    pids=()
    for what in "${targets[@]}"; do
        run_one "$what" &
        pids+=($!)
        if [[ ${#pids[@]} -ge $jobs ]]; then
            wait "${pids[0]}" || failed=1
            pids=("${pids[@]:1}")
        fi
    done
    for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
fi
exit $failed
