#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Opens the same generated articles in Vellora DTP, a bare text area (bench_bare: one
# QPlainTextEdit::setPlainText of the decoded file), FeatherPad and Mousepad, one after another on
# one Xvfb display with a window manager, and prints for each the medians of several runs of:
#
#   shown   from starting the program with the file until its first window is visible
#   loaded  from starting until the program has used at most one clock tick of processor time in
#           IDLE_MS: the text is in, laid out and painted (the time of its last activity, so the
#           wait itself is not counted)
#   idle    the processor time that it then uses while nobody touches it, in % of one core
#   peak    its peak resident memory (VmHWM) at that point
#
# for articles of 1, 10 and 50 MB with lines of 40 to 120 characters, and of 8 MB in 4 lines and in
# one line (a size NxM is M MB in N lines).
#
#   bench/compare_editors.sh [BUILD_DIR] [RUNS] [SIZES]   (defaults: build, 3, "1 10 50 4x8 1x8")
#
# PROGRAMS names the programs to run (default: all four). A program that is still busy after
# TIMEOUT_S seconds counts as "busy". Each run uses a fresh
# home folder, so no editor restores a session or remembers the file. Installs featherpad,
# mousepad, openbox, xvfb, xdotool and dbus-x11 from Debian when they are missing (needs root).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
runs=${2:-3}
sizes=${3:-1 10 50 4x8 1x8}
idle_ms=${IDLE_MS:-600}
timeout_s=${TIMEOUT_S:-90}
[[ $build = /* ]] || build=$root/$build
vellora=$build/app/vellora-dtp
bare=$build/bench/bench_bare
generator=$build/bench/bench_files
for program in "$vellora" "$bare" "$generator"; do
    [[ -x $program ]] || { echo "missing $program: build the project first" >&2; exit 1; }
done

# shellcheck source=bench/x_session.sh
source "$root/bench/x_session.sh"
x_session_install featherpad:featherpad mousepad:mousepad openbox:openbox Xvfb:xvfb xdotool:xdotool \
    dbus-launch:dbus-x11 xdpyinfo:x11-utils
x_session_start

now_ms() { echo $(($(date +%s%N) / 1000000)); }
# Processor time of a process so far, in clock ticks.
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo -1; }
tick_ms=$((1000 / $(getconf CLK_TCK)))

# Prints "shown loaded idle peak" (ms, ms, %, MB) for one run of the command with the file.
measure() {
    local file=$1
    shift
    local home=$work/home-$RANDOM$RANDOM
    local start pid shown=- loaded=busy idle=- peak=-
    start=$(now_ms)
    x_session_launch "$home" "$@" "$file"
    pid=$launched_pid
    while (($(now_ms) - start < timeout_s * 1000)) && kill -0 "$pid" 2>/dev/null; do
        if xdotool search --onlyvisible --pid "$pid" >/dev/null 2>&1; then
            shown=$(($(now_ms) - start))
            break
        fi
        sleep 0.003
    done
    if [[ $shown != - ]]; then
        # A blinking caret may cost a tick now and then; more than one tick in the window is work.
        local last used now
        last=$(ticks "$pid")
        local changed=$(now_ms)
        while kill -0 "$pid" 2>/dev/null; do
            sleep 0.02
            now=$(now_ms)
            used=$(ticks "$pid")
            if ((used > last + 1)); then
                last=$used
                changed=$now
            elif ((now - changed >= idle_ms)); then
                loaded=$((changed - start))
                break
            fi
            ((now - start < timeout_s * 1000)) || break
        done
        peak=$(awk '/^VmHWM/ { printf "%d", $2 / 1024 }' "/proc/$pid/status" 2>/dev/null || echo -)
        local before=$last
        sleep 2
        used=$(ticks "$pid")
        ((used >= 0 && before >= 0)) && idle=$(((used - before) * tick_ms * 100 / 2000))
    fi
    x_session_stop "$pid"
    rm -rf "$home"
    echo "$shown $loaded $idle $peak"
}

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

read -r -a names <<<"${PROGRAMS:-vellora bare featherpad mousepad}"
# A process of its own for each FeatherPad run, and Mousepad told the code page rather than asking
# for it in a dialog (the article is not UTF-8).
declare -A commands=([vellora]="$vellora" [bare]="$bare" [featherpad]="featherpad --standalone"
    [mousepad]="mousepad --disable-server --encoding=WINDOWS-1252")

echo "on $(nproc) cores, load average before: $(cut -d' ' -f1-3 /proc/loadavg); medians of $runs runs"
printf '%-9s %-11s %9s %9s %8s %8s\n' file program "shown ms" "loaded ms" "idle %" "peak MB"
for size in $sizes; do
    article=$work/article-${size}mb.txt
    if [[ $size == *x* ]]; then
        "$generator" --generate "$article" "${size#*x}" "${size%x*}"
    else
        "$generator" --generate "$article" "$size"
    fi
    for name in "${names[@]}"; do
        shown=() loaded=() idle=() peak=()
        for _ in $(seq "$runs"); do
            # shellcheck disable=SC2086
            read -r s l i p < <(measure "$article" ${commands[$name]})
            shown+=("$s") loaded+=("$l") idle+=("$i") peak+=("$p")
            sleep 0.3
        done
        printf '%-9s %-11s %9s %9s %8s %8s   (runs: loaded %s)\n' "${size}MB" "$name" "$(median "${shown[@]}")" \
            "$(median "${loaded[@]}")" "$(median "${idle[@]}")" "$(median "${peak[@]}")" "${loaded[*]}"
    done
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
