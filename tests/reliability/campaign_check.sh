#!/usr/bin/env bash
# fuzz/campaign.sh over a build of stand-in fuzz programs: a new record starts from the carried
# figures of fuzz/record.tsv, a target with no rate on this machine first runs briefly to take
# one, a target that is new to the record starts from 0, and the campaign ends when every target
# has its goal. The stand-ins answer libFuzzer's options at once, so no run takes real time.
# usage: campaign_check.sh SOURCE_DIR
set -uo pipefail
source_dir=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
check() { # what, command...
    local what=$1
    shift
    if ! "$@"; then
        echo "FAILED: $what" >&2
        failures=$((failures + 1))
    fi
}

# A stand-in for a libFuzzer program: it runs -runs=N units or -max_total_time=S seconds at
# RATE units a second, whichever is fewer, and prints the final figures as libFuzzer does.
mkdir -p "$work/build/fuzz"
make_target() { # name, rate
    cat >"$work/build/fuzz/fuzz-$1" <<STANDIN
#!/usr/bin/env bash
rate=$2 runs=-1 seconds=0
for option in "\$@"; do
    case \$option in
        -runs=*) runs=\${option#-runs=} ;;
        -max_total_time=*) seconds=\${option#-max_total_time=} ;;
    esac
done
units=\$((rate * seconds))
((runs >= 0 && runs < units)) && units=\$runs
echo "stat::number_of_executed_units: \$units"
echo "stat::average_exec_per_sec:     \$rate"
STANDIN
    chmod +x "$work/build/fuzz/fuzz-$1"
}
# two targets the repository's record carries, one it does not, and the slow one that never
# takes part
make_target zip 1000
make_target journal 200
make_target brand-new 500
make_target rar-kdf 10

# a copy of the scripts, with a record of our own in place of the repository's
mkdir -p "$work/src/fuzz/corpus"
cp "$source_dir/fuzz/campaign.sh" "$source_dir/fuzz/run.sh" "$work/src/fuzz/"
{
    printf '# what\tcumulative\texec/s\tthis run\tresult\tat (UTC)\tload\n'
    printf 'zip\t40000\t-\t+0\tcarried\t2026-12-14\t-\n'
    printf 'journal\t45000\t-\t+0\tcarried\t2026-12-14\t-\n'
    printf 'gone\t7\t-\t+0\tcarried\t2026-12-14\t-\n'
} >"$work/src/fuzz/record.tsv"
campaign=$work/src/fuzz/campaign.sh
record=$work/build/campaign/record.tsv

status=$("$campaign" "$work/build" --status 50000)
check "the status before any run: $status" grep -q "^zip  *40000  *10000 left  no rate on this machine yet" <<<"$status"
check "a new target starts at 0: $status" grep -q "^brand-new  *0  *50000 left" <<<"$status"
check "rar-kdf and a target the build lacks are left out: $status" \
    test -z "$(grep "rar-kdf\|gone" <<<"$status")"

RATE_RUN=2 "$campaign" "$work/build" 50000
check "the new record starts from the carried lines" grep -q "^zip	40000	-	+0	carried" "$record"
# each target first runs RATE_RUN seconds: zip 2,000 units at 1,000/s, journal 400, brand-new 1,000
check "zip's rate run" grep -q "^zip	42000	1000	+2000	ok" "$record"
check "journal's rate run" grep -q "^journal	45400	200	+400	ok" "$record"
check "brand-new's rate run" grep -q "^brand-new	1000	500	+1000	ok" "$record"
# then each runs to the goal and no further
for what in zip journal brand-new; do
    check "$what reaches the goal" bash -c "awk -F'\t' '\$1 == \"$what\" { last = \$2 } END { exit last != 50000 }' '$record'"
done
check "rar-kdf never runs" test -z "$(grep '^rar-kdf' "$record")"
first_runs=$(grep -v '^#' "$record" | grep -v carried | head -3 | cut -f4 | sort | tr '\n' ' ')
check "the rate runs come before the long runs: $first_runs" test "$first_runs" = "+1000 +2000 +400 "
check "the campaign says it finished" grep -q "finished" "$work/build/campaign/campaign.log"
status=$("$campaign" "$work/build" --status 50000)
check "the status after the campaign: $status" test "$(grep -c ' done$' <<<"$status")" -eq 3

# the figures go back to the repository's record, as carried lines, the target it lacks kept
"$campaign" "$work/build" --carry >/dev/null
for line in "zip	50000" "brand-new	50000" "gone	7"; do
    check "--carry writes $line" grep -q "^$line	-	+0	carried" "$work/src/fuzz/record.tsv"
done

if ((failures > 0)); then
    echo "campaign_check: $failures failed; the record:" >&2
    cat "$record" >&2
    exit 1
fi
echo "campaign_check: all passed"
