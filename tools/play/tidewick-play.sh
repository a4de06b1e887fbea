#!/usr/bin/env bash
# tidewick-play: the game against the platform simulator, ready to play. Starts tidewick-shell on
# the loopback address with coins in, runs the game attached to it in a folder of its own, and
# stops the simulator when the game ends (its ledger and audit log stay). While the game runs the
# simulator reads operator commands from this terminal: "coin 100", "status", "collect", "kill".
set -euo pipefail

usage() {
    cat <<'USAGE'
usage: tidewick-play [--dialect pipe|comma|automation] [--coins PENCE] [--dir DIR]

Plays Tidewick against the platform simulator on this machine.
  --dialect D    how the game talks to the platform: pipe (default), comma or automation
  --coins PENCE  credit to have in at the start, topped up to this amount (default 500)
  --dir DIR      the play folder: User.ini, the game's variable folder, the simulator's
                 ledger and audit log (default: play/ beside this program)
  --help         this text

Type simulator commands while the game runs: coin PENCE, status, collect, kill.
Without a display it says so; run it under Xvfb then, for example
  xvfb-run -a -s "-screen 0 1024x768x24" tidewick-play
USAGE
}

here=$(cd "$(dirname "$0")" && pwd)
dialect=pipe
coins=500
dir="$here/play"
while [ $# -gt 0 ]; do
    case "$1" in
    --dialect) dialect=${2:?--dialect needs a value}; shift 2 ;;
    --coins) coins=${2:?--coins needs a value}; shift 2 ;;
    --dir) dir=${2:?--dir needs a value}; shift 2 ;;
    --help | -h) usage; exit 0 ;;
    *) echo "tidewick-play: unknown argument '$1' (see --help)" >&2; exit 2 ;;
    esac
done
case "$dialect" in
pipe) userKey=itbox; shellDialect=pipe ;;
comma) userKey=open; shellDialect=comma ;;
automation) userKey=gamestec; shellDialect=pipe ;;
*) echo "tidewick-play: --dialect is pipe, comma or automation, not '$dialect'" >&2; exit 2 ;;
esac
if ! [[ "$coins" =~ ^[0-9]+$ ]]; then
    echo "tidewick-play: --coins takes whole pence, not '$coins'" >&2
    exit 2
fi
if [ -z "${DISPLAY:-}" ]; then
    echo "tidewick-play: no display to open the game's window on (DISPLAY is not set); run it under Xvfb: xvfb-run -a -s \"-screen 0 1024x768x24\" $0" >&2
    exit 1
fi
for need in "$here/tidewick" "$here/tidewick-shell" "$here/media/data.qpk"; do
    if [ ! -e "$need" ]; then
        echo "tidewick-play: $need is missing; build first: cmake --build $(dirname "$here")/$(basename "$here")" >&2
        exit 1
    fi
done

mkdir -p "$dir"
ln -sf "$here/media/data.qpk" "$dir/data.qpk"
# The game attaches to the simulator through the user file while its cabinet option 11 is 0.
userIni="$dir/User.ini"
if [ -f "$userIni" ]; then
    grep -v -i '^\[PlatformCommunicationProtocols\]' "$userIni" > "$userIni.new" || true
    mv "$userIni.new" "$userIni"
fi
printf '[PlatformCommunicationProtocols]=[%s]\r\n' "$userKey" >> "$userIni"

# Top the credit up to the wanted amount: the ledger keeps what earlier runs left.
ledger="$dir/tidewick-shell.ledger"
have=0
if [ -f "$ledger" ]; then
    have=$(awk '$1 == "credit" { print $2 }' "$ledger")
    have=${have:-0}
fi
script="$dir/start-coins.txt"
: > "$script"
if [ "$have" -lt "$coins" ]; then
    echo "coin $((coins - have))" > "$script"
fi

# The simulator reads operator commands from a terminal; from anything else (a script, /dev/null)
# it serves until the game ends.
stdinMode=()
if [ ! -t 0 ]; then
    stdinMode=(--no-stdin)
fi
out="$dir/tidewick-shell.out"
: > "$out"
"$here/tidewick-shell" --dialect "$shellDialect" --ledger "$ledger" --audit "$dir/tidewick-shell.audit" \
    --script "$script" "${stdinMode[@]}" <&0 > >(tee "$out") 2>&1 &
shellPid=$!
stopShell() {
    kill -TERM "$shellPid" 2>/dev/null || true
    wait "$shellPid" 2>/dev/null || true
}
trap stopShell EXIT

for _ in $(seq 1 100); do
    grep -q '^ready' "$out" && break
    if ! kill -0 "$shellPid" 2>/dev/null; then
        echo "tidewick-play: the platform simulator did not start (see $out)" >&2
        exit 1
    fi
    sleep 0.1
done
if ! grep -q '^ready' "$out"; then
    echo "tidewick-play: the platform simulator is not ready after 10 s (see $out)" >&2
    exit 1
fi

echo "tidewick-play: credit in the simulator: $(awk '$1 == "credit" { print $2 }' "$ledger") pence; the game starts (folder $dir)"
status=0
(cd "$dir" && "$here/tidewick" < /dev/null) || status=$?
echo "tidewick-play: the game ended (exit $status); the ledger stays in $ledger"
exit "$status"
