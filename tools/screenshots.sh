#!/usr/bin/env bash
# Walks the demo through its six steps on a virtual display and saves a screenshot of each.
# usage: tools/screenshots.sh [BUILD_DIR] [OUTPUT_DIR] [WIDTHxHEIGHT] [walk|full|verdicts]
# Needs xvfb-run, xdotool and ImageMagick's import. Runs in about four minutes, because the
# calibration, the audio check, the system response and the HRTF take their real time. The files
# the demo writes go into a temporary home folder, which is printed and left for inspection.
# The screen is 1440x900 unless given; at another size the files are named step4-1024x768.png etc.
# "walk" (the default) is the walk above. "full" measures the whole 15 minutes in step 4 (about 17
# minutes in all) for step4-full-ended.png. "verdicts" skips the measurement: simulate-measurement
# puts a careful 15 minutes, and 8 minutes with a desk reflection at 1.3 ms, into the demo's
# documents folder in turn, and step 6 computes each: step6-good.png, step6-usable.png, and the
# coverage map opened full size by a click, step6-map.png (about two minutes).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
out=${2:-$here/docs/screenshots}
size=${3:-1440x900}
mode=${4:-walk}
tool=$build/ormalix-tool
width=${size%x*}
suffix=""
[ "$size" = 1440x900 ] || suffix="-$size"
demo=$build/OrmalixDemo_artefacts/Release/OrmalixDemo
[ -x "$demo" ] || { echo "no demo at $demo; build the OrmalixDemo target first" >&2; exit 1; }
mkdir -p "$out"
out=$(cd "$out" && pwd)

home=$(mktemp -d /tmp/ormalix-demo-home.XXXXXX)
export HOME=$home LIBGL_ALWAYS_SOFTWARE=1
echo "demo home: $home"

if [ "$mode" = verdicts ]; then
    [ -x "$tool" ] || { echo "no ormalix-tool at $tool; build it first" >&2; exit 1; }
    mkdir -p "$home/sets"
    "$tool" simulate-measurement --seed 3 "$home/sets/good" > /dev/null
    "$tool" simulate-measurement --seed 4 --minutes 8 --reflection-ms 1.3 "$home/sets/usable" > /dev/null
fi

xvfb-run -a -s "-screen 0 ${size}x24 +extension GLX" bash -s "$demo" "$out" "$width" "$suffix" "$mode" <<'EOF'
set -euo pipefail
demo=$1 out=$2 width=$3 suffix=$4 mode=$5
"$demo" > "$HOME/demo-stdout.txt" 2>&1 & pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT

# Window coordinates; the window covers the whole screen.
step() { xdotool mousemove 47 $((30 + 40 * ($1 - 1))) click 1; }   # step button k at (15, 15 + 40k, 65, 30)
# The action button is centred above the head view: at (470, 22, 100, 51) on a 1440-wide screen.
action() { xdotool mousemove $(( (width - 420) / 2 + 10 )) 47 click 1; }
# Step 6's "Listen" lies 120 px right of it.
listen() { xdotool mousemove $(( (width - 420) / 2 + 130 )) 47 click 1; }
shot() { xdotool mousemove 0 0; sleep 0.5; local f="${1%.png}$suffix.png"; import -window root "$out/$f"; echo "saved $f"; }
alive() { kill -0 $pid 2>/dev/null || { echo "the demo has died" >&2; exit 1; }; }

sleep 4; alive

# A measurement's three files as steps 4 and 5 leave them, under the numbered names of the
# measurement after the first ($2: "", "(2)" ...), the log last so that it is the newest.
place() {
    local docs=$HOME/Documents
    cp "$1/OrmalixMeasurement.wav" "$docs/OrmalixMeasurement$2.wav"
    cp "$1/OrmalixCalibration.wav" "$docs/OrmalixCalibration$2.wav"
    sleep 1.1; cp "$1/OrmalixMeasurement.csv" "$docs/OrmalixMeasurement$2.csv"
}
# Waits (at most 5 minutes) until step 6 has written the report named $1.
computed() {
    for _ in $(seq 300); do [ -f "$HOME/Documents/$1/summary.json" ] && { sleep 2; return; }; sleep 1; alive; done
    echo "no $1 after 5 minutes" >&2
}
# The right panel's map: the top of the panel, 400 wide at the right edge.
map() { xdotool mousemove $((width - 210)) 100 click 1; }

if [ "$mode" = verdicts ]; then
    step 6; sleep 1
    place "$HOME/sets/good" ""
    action; sleep 8; alive; shot step6-zipping.png   # the bar says what it packs
    computed OrmalixHRTF-report; shot step6-good.png
    place "$HOME/sets/usable" "(2)"
    action; computed "OrmalixHRTF(2)-report"; shot step6-usable.png
    map; sleep 1; shot step6-map.png        # the map full size
    map; sleep 1
    kill -TERM $pid; wait $pid || true
    trap - EXIT
    exit 0
fi

step 2; sleep 3; shot step2.png
action; sleep 33; alive                 # the magnetometer calibration (30 s)

step 3; sleep 1; shot step3.png
action; sleep 12; alive                 # five one-second cycles of the audio check
shot step3-verdict.png

step 4; sleep 2; shot step4.png
action; sleep 20; alive                 # a measurement under way: dots and remaining time
shot step4-measuring.png                # with the live coverage beside the head view
if [ "$mode" = full ]; then
    sleep 900; alive                    # the whole 15 minutes; the timer ends it
    sleep 5; shot step4-full-ended.png  # what a full measurement covers
    kill -TERM $pid; wait $pid || true
    trap - EXIT
    exit 0
fi
sleep 60; alive                         # a minute of directions for step 6's map
action; sleep 2                         # abort: the recording and its log are kept
shot step4-ended.png                    # the covered share and the largest gap

step 5; sleep 2; shot step5.png
action; sleep 32; alive                 # the 30-second system response

step 6; sleep 1
action; sleep 4; alive                  # pack the newest files, then the HRTF from them
shot step6.png                          # the archive report
sleep 40; alive
shot step6-hrtf.png                     # the coverage map and the summary
listen; sleep 3; alive                  # the preview through the simulated card's output
shot step6-listening.png

kill -TERM $pid; wait $pid || true
trap - EXIT
EOF
echo "files written by the demo:"
ls -l "$home/Documents"
