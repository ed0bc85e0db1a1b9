#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Vellora DTP side by side with the editors a user would pick instead (FeatherPad, Mousepad, gedit)
# and a bare Qt text area (bench_bare) on an X server of its own, every start in a fresh home and
# maximised, the editors taken in turns within each round; prints a Markdown table of the medians (with the
# range where there are three runs or more):
#
#   start-up    no file: ready (the last activity before 600 ms of rest, or the first window if
#               that came later), processor used by then, peak resident memory
#   1 MB        processor used to load, peak memory
#   10, 50 MB   loaded; then the first key (a letter at the caret) until painted, and the processor
#               time of the editor and the X server together from that key until both rest again,
#               all of it and what runs at normal priority (a copy that the editor makes on a
#               thread below normal priority leaves the event loop and the X server free);
#               on 50 MB also Ctrl+End after it until painted, the first window, and peak memory
#   4 MB line   one line of 4 MB of words: loaded, peak memory, and a key in it until painted
#
# "Painted" is the end of the first burst of X DAMAGE on the editor's window after the key (no more
# damage for 16 ms), timed by xprobe, which sends the key with XTEST. Rest: under 2 ms of processor
# in the window (600 ms for loads, 200 ms after a key).
#
#   bench/compare_keys.sh [BUILD_DIR] [ROUNDS] [SLOW_ROUNDS]   (defaults: build, 3, 1)
#
# PROGRAMS names the programs (default: vellora bare featherpad mousepad gedit), CASES the cases
# (default: start 1 10 50 line; the rows of those left out show "–"); SLOW lists those
# that get only SLOW_ROUNDS rounds of the 50 MB and one-line cases (default: mousepad gedit).
# TIMEOUT_S bounds each load (default 60). Installs the peers, Xvfb, openbox and the X libraries
# that xprobe is built against from Debian when they are missing (needs root).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
rounds=${2:-3}
slow_rounds=${3:-1}
timeout_s=${TIMEOUT_S:-60}
[[ $build = /* ]] || build=$root/$build
vellora=$build/app/vellora-dtp
bare=$build/bench/bench_bare
generator=$build/bench/bench_files
for program in "$vellora" "$bare" "$generator"; do
    [[ -x $program ]] || { echo "missing $program: build the project first" >&2; exit 1; }
done

# shellcheck source=bench/x_session.sh
source "$root/bench/x_session.sh"
x_session_install featherpad:featherpad mousepad:mousepad gedit:gedit openbox:openbox Xvfb:xvfb \
    xdotool:xdotool wmctrl:wmctrl dbus-launch:dbus-x11 xdpyinfo:x11-utils xprop:x11-utils cc:gcc \
    /usr/include/X11/extensions/Xdamage.h:libxdamage-dev /usr/include/X11/extensions/XTest.h:libxtst-dev
x_session_start
cc -O2 -o "$work/xprobe" "$root/bench/xprobe.c" -lX11 -lXdamage -lXfixes -lXtst
probe=$work/xprobe

read -r -a names <<<"${PROGRAMS:-vellora bare featherpad mousepad gedit}"
slow=" ${SLOW:-mousepad gedit} "
# A process of its own for each start, and Mousepad and gedit told the code page rather than
# asking for it (the article is not UTF-8).
declare -A commands=([vellora]="$vellora" [bare]="$bare" [featherpad]="featherpad --standalone"
    [mousepad]="mousepad --disable-server --encoding=WINDOWS-1252"
    [gedit]="gedit --standalone --encoding=WINDOWS-1252")
declare -A titles=([vellora]="this editor" [bare]="bare QPlainTextEdit" [featherpad]=FeatherPad
    [mousepad]=Mousepad [gedit]=gedit)

"$generator" --generate "$work/1.txt" 1
"$generator" --generate "$work/10.txt" 10
"$generator" --generate "$work/50.txt" 50
"$generator" --generate "$work/line.txt" 4 1

peak_mb() { awk '/^VmHWM/ { printf "%d", $2 / 1024 }' "/proc/$1/status" 2>/dev/null || echo -; }

# The window to send keys to: the visible one of the process that has the focus, or its first.
editor_window() {
    local pid=$1 window focused
    focused=$(xdotool getwindowfocus 2>/dev/null || true)
    for window in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
        [[ $window == "$focused" ]] && { echo "$window"; return; }
    done
    xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -1
}

# One start: prints "name=value" lines for the case to stdout.
run_case() {
    local name=$1 case=$2 file=
    case $case in
    start) ;;
    1) file=$work/1.txt ;;
    10) file=$work/10.txt ;;
    50) file=$work/50.txt ;;
    line) file=$work/line.txt ;;
    esac
    local home=$work/home-$name-$RANDOM$RANDOM start pid shown=- window
    start=$(date +%s%N)
    # shellcheck disable=SC2086
    x_session_launch "$home" ${commands[$name]} ${file:+"$file"}
    pid=$launched_pid
    # Watched from the start: an editor that is done before its window is found would otherwise
    # seem busy until the watch began.
    "$probe" settle "$pid" "$xvfb_pid" "$start" 600 "$((timeout_s * 1000))" >"$home/settled" &
    local watch=$!
    while (($(date +%s%N) - start < timeout_s * 1000000000)) && kill -0 "$pid" 2>/dev/null; do
        if xdotool search --onlyvisible --pid "$pid" >/dev/null 2>&1; then
            shown=$((($(date +%s%N) - start) / 1000000))
            break
        fi
        sleep 0.003
    done
    if [[ $shown != - ]]; then
        echo "shown=$shown"
        # Every editor at the size of the screen, as this one and the bare text area open: the
        # peers open smaller, and a smaller window paints less after a key.
        # A window that is maximised already is left alone: asking again would make it lay out and
        # paint once more.
        for window in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
            if ! xprop -id "$window" _NET_WM_STATE 2>/dev/null | grep -q MAXIMIZED_VERT; then
                wmctrl -i -r "$window" -b add,maximized_vert,maximized_horz 2>/dev/null || true
            fi
        done
        local loaded cpu
        wait "$watch" || true
        read -r loaded cpu <"$home/settled"
        # Its last work may end a little before its window is found mapped.
        [[ $loaded != busy ]] && ((loaded < shown)) && loaded=$shown
        echo "loaded=$loaded"
        echo "cpu=$cpu"
        echo "peak=$(peak_mb "$pid")"
        if [[ $loaded != busy && $case != start && $case != 1 ]]; then
            window=$(editor_window "$pid")
            xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
            local first painted busy span normal normalspan low
            read -r first painted busy span normal normalspan low < <("$probe" key "$window" "$pid" "$xvfb_pid" x)
            echo "key=$painted"
            echo "keyfirst=$first"
            echo "keybusy=$busy"
            echo "keyspan=$span"
            echo "keynormal=$normal"
            echo "keynormalspan=$normalspan"
            echo "keylow=$low"
            if [[ $case == 50 ]]; then
                read -r first painted busy span normal normalspan low < <("$probe" key "$window" "$pid" "$xvfb_pid" \
                    Control_L End)
                echo "end=$painted"
                echo "endbusy=$busy"
                echo "endnormal=$normal"
            fi
        fi
    fi
    kill "$watch" 2>/dev/null || true
    wait "$watch" 2>/dev/null || true
    x_session_stop "$pid"
    rm -rf "$home"
}

declare -A results
read -r -a cases <<<"${CASES:-start 1 10 50 line}"
echo "on $(nproc) cores, load average before: $(cut -d' ' -f1-3 /proc/loadavg); $rounds rounds" >&2
for round in $(seq "$rounds"); do
    for case in "${cases[@]}"; do
        for name in "${names[@]}"; do
            if [[ $slow == *" $name "* && ($case == 50 || $case == line) ]] && ((round > slow_rounds)); then
                continue
            fi
            line=
            while IFS='=' read -r key value; do
                results[$name.$case.$key]+="$value "
                line+=" $key=$value"
            done < <(run_case "$name" "$case")
            echo "round $round, $case, $name:$line" >&2
            sleep 0.3
        done
    done
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)" >&2

# The median of the numbers among the values, with their range where there are three or more;
# "busy" where a run never came to rest and no run did, "–" where there is nothing.
summary() {
    local with_range=$2
    # shellcheck disable=SC2086
    printf '%s\n' $1 | awk -v range="$with_range" '
        /^-?[0-9.]+$/ && $1 >= 0 { v[++n] = $1; next }
        /busy/ { busy = 1 }
        END {
            if (!n) { print busy ? "busy" : "–"; exit }
            for (i = 2; i <= n; ++i)
                for (j = i; j > 1 && v[j - 1] > v[j]; --j) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
            m = v[int((n + 1) / 2)]
            f = m < 20 ? "%.1f" : "%d"
            out = sprintf(f, m)
            if (range && n >= 3) out = out sprintf(" (" f "-" f ")", v[1], v[n])
            print out
        }'
}

row() {
    local title=$1 with_range=$2
    shift 2
    printf '| %s |' "$title"
    local name
    for name in "${names[@]}"; do
        local cell='' key
        for key in "$@"; do
            [[ -n $cell ]] && cell+=" / "
            cell+=$(summary "${results[$name.$key]:-}" "$with_range")
        done
        printf ' %s |' "$cell"
    done
    echo
}

printf '| figure |'
for name in "${names[@]}"; do printf ' %s |' "${titles[$name]}"; done
echo
printf '|---|'
for _ in "${names[@]}"; do printf -- '---|'; done
echo
row "the first key after opening 50 MB, until painted (ms)" 1 50.key
row "the same on 10 MB" 1 10.key
row "busy after that key on 50 MB: processor (ms, editor and X server) / until rest (ms)" 0 50.keybusy 50.keyspan
row "the same at normal priority only (the editor's threads not lowered, and the X server)" 0 50.keynormal \
    50.keynormalspan
row "the same on 10 MB: all / at normal priority (ms of processor)" 0 10.keybusy 10.keynormal
row "Ctrl+End on 50 MB, until painted (ms)" 1 50.end
row "start-up with no file: ready (ms) / processor (ms) / memory (MB)" 0 start.loaded start.cpu start.peak
row "1 MB: processor used to load (ms) / memory (MB)" 0 1.cpu 1.peak
row "one line of 4 MB of words: loaded (ms) / memory (MB)" 0 line.loaded line.peak
row "a key in that line, until painted (ms)" 0 line.key
row "50 MB: first window / loaded (ms) / memory (MB)" 0 50.shown 50.loaded 50.peak
row "10 MB: loaded (ms)" 0 10.loaded
