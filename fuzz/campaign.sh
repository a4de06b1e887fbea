#!/usr/bin/env bash
# A long fuzz campaign over run.sh: one target at a time until each has GOAL executions, and a
# record of the executions every target has had. See --help.
set -uo pipefail

usage() {
    cat <<'TEXT'
usage: fuzz/campaign.sh BUILD_DIR [GOAL]
       fuzz/campaign.sh BUILD_DIR --status [GOAL]
       fuzz/campaign.sh BUILD_DIR --stop
       fuzz/campaign.sh BUILD_DIR --carry

Runs the fuzz targets of BUILD_DIR one at a time through fuzz/run.sh (lowest priority, a new seed
each run, the sanitizer options CI uses but a smaller quarantine) until each has GOAL executions
(default 10000000). Next is always the target with the least time left to GOAL at its last rate,
for at most CHUNK seconds (default 1800) a run, so that every target moves and the record stays
current. A unit counts as a hang after FUZZ_TIMEOUT seconds (default 600): at the lowest priority
a run can wait a minute or more for a processor while the machine is busy.

AddressSanitizer holds freed memory back, 256 MB by default, to catch a use after free. A campaign
holds 16 MB: more than most targets free in an input (a RAR reader's dictionary window can be
larger and is then held only briefly), and the reply, library and RAR targets run 1.2-1.3 times as
fast. Set ASAN_OPTIONS to run with other options.

BUILD_DIR/campaign/record.tsv holds one line per run, tab-separated: target, cumulative
executions, executions per second, "+" the executions of this run, result (ok, interrupted,
CRASH or carried), time (UTC), load average. A new record starts from fuzz/record.tsv, the
executions of the campaigns on earlier machines ("carried" lines, with no rate); when a campaign
ends, "fuzz/campaign.sh BUILD_DIR --carry" writes each target's figure back there, to be committed.
A target with no rate on this machine yet (carried or new) first runs for RATE_RUN seconds
(default 60) to take one.
rar-kdf never takes part: its derivation bounds its rate, which is all it reports.

"fuzz/campaign.sh BUILD_DIR --status [GOAL]" prints each target's executions and what is left.

BUILD_DIR/campaign/hold names targets to pass over, one a line; a crash adds its target there and
copies the log and input to BUILD_DIR/campaign/. Creating BUILD_DIR/campaign/stop ends the campaign
after the run in progress; "fuzz/campaign.sh BUILD_DIR --stop" also interrupts the runs in progress,
whose executions are then recorded as "interrupted" (a run killed outright records nothing).
BUILD_DIR/campaign/campaign.log says what runs when.

Several campaigns may run at once on one BUILD_DIR, one per processor: each takes a target no other
is running (BUILD_DIR/campaign/running/<target> while it runs).
TEXT
}

if [[ $# -lt 1 || "${1:-}" == "--help" || "${1:-}" == "-h" ]]; then
    usage
    [[ "${1:-}" == "--help" || "${1:-}" == "-h" ]] && exit 0
    exit 2
fi

build=$(cd "$1" && pwd) || { echo "campaign.sh: no build folder $1" >&2; exit 2; }
if [[ "${2:-}" == "--stop" ]]; then
    mkdir -p "$build/campaign"
    touch "$build/campaign/stop"
    # libFuzzer ends a run after the input in hand on SIGUSR1, with its final figures (SIGINT
    # would do as much, but the picture target's engine takes SIGINT for itself)
    pkill -USR1 -f "^$build/fuzz/fuzz-" || true
    exit 0
fi
mode=run
case ${2:-} in
    --status) mode=status; shift ;;
    --carry) mode=carry; shift ;;
esac
goal=${2:-10000000}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
dir=$build/campaign
record=$dir/record.tsv
if [[ $mode == carry ]]; then
    [[ -f "$record" ]] || { echo "campaign.sh: no record $record" >&2; exit 2; }
    carried=$source_dir/fuzz/record.tsv
    # each target's highest figure, from either record; rates stay behind, as they hold only for
    # the machine that measured them
    {
        printf "# what\tcumulative\texec/s\tthis run\tresult\tat (UTC)\tload\n"
        printf "# the executions of every campaign up to %s, on the machines that ran them; a figure known\n" "$(date -u +%F)"
        printf "# only as \"10 million reached\" (or rounded) is carried at the least it can stand for\n"
        awk -F'\t' -v day="$(date -u +%F)" '
            !/^#/ && NF >= 2 && (!($1 in total) || $2 + 0 > total[$1]) { total[$1] = $2 + 0 }
            END { for (what in total) printf "%s\t%d\t-\t+0\tcarried\t%s\t-\n", what, total[what], day }
        ' "$carried" "$record" | sort
    } >"$carried.new" && mv "$carried.new" "$carried"
    echo "campaign.sh: $carried holds the figures of $record"
    exit 0
fi
chunk=${CHUNK:-1800}
rate_run=${RATE_RUN:-60}
mkdir -p "$dir/running"
touch "$dir/hold"
[[ -f "$record" ]] || cp "$source_dir/fuzz/record.tsv" "$record"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:quarantine_size_mb=16}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$source_dir/.ci/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# the targets this build has (rar-kdf reports a rate only)
built=""
for program in "$build"/fuzz/fuzz-*; do
    [[ -x "$program" ]] || continue
    what=$(basename "$program" | sed 's/^fuzz-//')
    [[ "$what" != rar-kdf ]] && built+=" $what"
done

# "target cumulative rate" for each target of the build: the rate of its last run on this machine
# that ended well (one that failed or stalled says nothing of the next, and a carried line has
# none), -1 where there is none
standing() {
    awk -F'\t' -v built="$built" '
        BEGIN { n = split(built, names, " "); for (i = 1; i <= n; ++i) total[names[i]] = 0 }
        !/^#/ && ($1 in total) {
            total[$1] = $2
            if ($3 + 0 > 0 && ($5 == "ok" || $5 == "interrupted" || $5 == "")) rate[$1] = $3
        }
        END { for (what in total) printf "%s %d %d\n", what, total[what], (what in rate) ? rate[what] : -1 }
    ' "$record"
}

if [[ $mode == status ]]; then
    standing | sort | while read -r what total rate; do
        left=$((total < goal ? goal - total : 0))
        if ((left == 0)); then
            note="done"
        elif ((rate > 0)); then
            note="about $((left / rate / 60)) min at $rate/s"
        else
            note="no rate on this machine yet"
        fi
        printf "%-16s %12d  %12d left  %s\n" "$what" "$total" "$left" "$note"
    done
    exit 0
fi

while [[ ! -f "$dir/stop" ]]; do
    # the targets other campaigns are running; a campaign killed outright leaves a stale mark
    running=""
    for held in "$dir"/running/*; do
        [[ -d "$held" ]] || continue
        if kill -0 "$(cat "$held/pid" 2>/dev/null || echo 0)" 2>/dev/null; then
            running+=" $(basename "$held")"
        else
            rm -rf "$held"
        fi
    done
    # target, cumulative, seconds left at the last rate: the one with the least left (a target
    # with no rate yet is -1: it goes first, for a short run that takes one)
    pick=$(standing | awk -v goal="$goal" -v holdfile="$dir/hold" -v running="$running" '
        BEGIN {
            while ((getline line < holdfile) > 0) held[line] = 1
            n = split(running, names, " ")
            for (i = 1; i <= n; ++i) held[names[i]] = 1
        }
        !($1 in held) && $2 < goal { printf "%s %d %d\n", $1, $2, ($3 > 0 ? (goal - $2) / $3 : -1) }
    ' | sort -k3,3n | head -1)
    [[ -z "$pick" ]] && break
    read -r what total need <<<"$pick"
    # another campaign may have taken the same target a moment ago
    mkdir "$dir/running/$what" 2>/dev/null || { sleep 1; continue; }
    echo $$ >"$dir/running/$what/pid"
    left=$((goal - total))
    if ((need < 0)); then
        seconds=$rate_run
        echo "$(date -u +%H:%M:%S) $what from $total for $seconds s to take its rate" >>"$dir/campaign.log"
    else
        seconds=$((need + need / 4 + 60))
        ((seconds > chunk)) && seconds=$chunk
        echo "$(date -u +%H:%M:%S) $what from $total for up to $seconds s (about $need s left)" >>"$dir/campaign.log"
    fi
    touch "$dir/.started-$what"
    # at the lowest priority a run can wait a minute or more for a processor while the machine is
    # busy: a unit counts as a hang after FUZZ_TIMEOUT seconds (default 600), not run.sh's minute
    line=$(FUZZ_SEED=0 FUZZ_ARGS="-runs=$left -timeout=${FUZZ_TIMEOUT:-600}" "$source_dir/fuzz/run.sh" "$build" "$seconds" "$what" 2>&1 | head -1)
    runs=$(sed -n 's/.* runs=\([0-9]*\).*/\1/p' <<<"$line")
    rate=$(sed -n 's/.* exec\/s=\([0-9]*\).*/\1/p' <<<"$line")
    result=$(sed -n 's/.* result=\([A-Za-z]*\).*/\1/p' <<<"$line")
    printf "%s\t%d\t%s\t+%s\t%s\t%s\t%s\n" "$what" $((total + ${runs:-0})) "${rate:-0}" "${runs:-0}" \
        "${result:-FAILED}" "$(date -u +%H:%M)" "$(cut -d' ' -f1 /proc/loadavg)" >>"$record"
    echo "$(date -u +%H:%M:%S) $line" >>"$dir/campaign.log"
    rm -rf "$dir/running/$what"
    if [[ "${result:-}" != "ok" && "${result:-}" != "interrupted" ]]; then
        cp "$build/fuzz-work/$what/log" "$dir/crash-$what.log"
        # only the inputs of this run (inputs kept from earlier runs stay where they are)
        find "$build/fuzz-work/$what" -maxdepth 1 -newer "$dir/.started-$what" \
            \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) -exec cp {} "$dir/" \;
        echo "$what" >>"$dir/hold"
    fi
done
echo "$(date -u +%H:%M:%S) finished" >>"$dir/campaign.log"
