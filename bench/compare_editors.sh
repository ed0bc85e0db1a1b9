#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Opens the same generated 10 MB article in Vellora DTP, FeatherPad and Mousepad side by side on
# one Xvfb display and prints the open-to-shown times and their ratios.
#
#   bench/compare_editors.sh [BUILD_DIR] [RUNS]     (defaults: build, 5)
#
# Open-to-shown is the time from starting the program with the file until its window is mapped
# with the file's name in its title (each of the three names the file only once it is loaded),
# polled with xdotool every few milliseconds. Each run uses a fresh home folder, so no editor
# restores a session or remembers the file. Installs featherpad, mousepad, xvfb, xdotool and
# dbus-x11 from Debian when they are missing (needs root).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
runs=${2:-5}
[[ $build = /* ]] || build=$root/$build
vellora=$build/app/vellora-dtp
generator=$build/bench/bench_files
for program in "$vellora" "$generator"; do
    [[ -x $program ]] || { echo "missing $program: build the project first" >&2; exit 1; }
done

missing=()
for pair in featherpad:featherpad mousepad:mousepad Xvfb:xvfb xdotool:xdotool dbus-launch:dbus-x11; do
    command -v "${pair%%:*}" >/dev/null || missing+=("${pair#*:}")
done
if ((${#missing[@]})); then
    echo "installing ${missing[*]}" >&2
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null
fi

work=$(mktemp -d)
xvfb_pid=
bus_pid=
cleanup() {
    [[ -n $bus_pid ]] && kill "$bus_pid" 2>/dev/null || true
    [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

display=99
while [[ -e /tmp/.X11-unix/X$display || -e /tmp/.X$display-lock ]]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1920x1080x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
export DISPLAY=:$display
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break || sleep 0.05; done 2>/dev/null || true
sleep 0.5

# One session bus for all runs: Mousepad and FeatherPad look for an instance to hand the file to.
eval "$(dbus-launch --sh-syntax)"
bus_pid=$DBUS_SESSION_BUS_PID
export NO_AT_BRIDGE=1

article=$work/article-10mb.txt
"$generator" --generate "$article" 10
echo "file: $(stat -c %s "$article") bytes, $(wc -l <"$article") lines, on $(nproc) cores"

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# Prints the milliseconds from start to a visible window whose title names the file.
measure() {
    local home=$work/home-$RANDOM$RANDOM
    mkdir -p "$home"
    local start pid elapsed=timeout
    start=$(now_ms)
    HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share XDG_CACHE_HOME=$home/.cache \
        "$@" "$article" >"$home/out.log" 2>&1 &
    pid=$!
    while (($(now_ms) - start < 60000)); do
        if xdotool search --onlyvisible --name 'article-10mb' >/dev/null 2>&1; then
            elapsed=$(($(now_ms) - start))
            break
        fi
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.002
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    echo "$elapsed"
}

declare -A best
names=(vellora featherpad mousepad)
# A process of its own for each FeatherPad run, and Mousepad told the code page rather than asking
# for it in a dialog (the article is not UTF-8).
declare -A commands=([vellora]="$vellora" [featherpad]="featherpad --standalone"
    [mousepad]="mousepad --disable-server --encoding=WINDOWS-1252")
for name in "${names[@]}"; do best[$name]=; done
for run in $(seq "$runs"); do
    line="run $run:"
    for name in "${names[@]}"; do
        # shellcheck disable=SC2086
        ms=$(measure ${commands[$name]})
        line+=" $name ${ms} ms"
        if [[ $ms != timeout ]] && { [[ -z ${best[$name]} ]] || ((ms < best[$name])); }; then best[$name]=$ms; fi
        sleep 0.3
    done
    echo "$line"
done

echo "best of $runs runs:"
for name in "${names[@]}"; do echo "  $name ${best[$name]:-none} ms"; done
if [[ -n ${best[vellora]} ]]; then
    for other in featherpad mousepad; do
        [[ -n ${best[$other]} ]] && awk -v v="${best[vellora]}" -v o="${best[$other]}" -v n="$other" \
            'BEGIN { printf "  vellora / %s = %.2f (below 1: Vellora DTP is faster)\n", n, v / o }'
    done
fi
