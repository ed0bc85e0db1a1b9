#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs one test in an environment of its own, so that it behaves the same on a fresh machine, in
# CI and in a developer's desktop session: nothing the caller's shell holds (display, session bus,
# runtime folder, locale, settings under the home folder) reaches the test.
#
#   run_isolated.sh offscreen COMMAND...   Qt's offscreen platform, no display and no session bus
#   run_isolated.sh x11 COMMAND...         an Xvfb server of its own and a session bus of its own
#   run_isolated.sh x11-wm COMMAND...      the same with a window manager (openbox) running, set up
#                                          by tests/x11/openbox-rc.xml: frames taller than the
#                                          classic ones, as on today's desktops
#
# Why the session bus is decided here: with no bus address, libdbus tries to start a bus through
# the X display when the program connects (Qt's X11 platform asks the bus about accessibility),
# and whether that works depends on what the machine has installed; its failed attempt also leaks
# inside libdbus. Offscreen tests need no bus, so they get an address that names no socket, as on
# a desktop whose bus is down; tests on X get a private bus, as on a real desktop.
#
# Kept from the caller: PATH, the sanitizer options, QtTest's time limit and the soak test's
# VELLORA_* settings, which say how to run rather than what the machine looks like.
#
# A test that runs too long is stopped here (VELLORA_TEST_SECONDS, 280 by default: below CTest's
# limit of 300), so that this script lives on to remove its scratch folder and its X server; were
# CTest's own timeout to kill the script, nothing could. Scratch folders that a killed run left
# behind all the same are removed by the next run.
set -euo pipefail

usage() {
    echo "usage: run_isolated.sh offscreen|x11|x11-wm COMMAND..." >&2
    exit 2
}
[ $# -ge 2 ] || usage
mode=$1
shift
case $mode in offscreen | x11 | x11-wm) ;; *) usage ;; esac

limit=${VELLORA_TEST_SECONDS:-280}
case $limit in '' | *[!0-9]*) echo "run_isolated.sh: VELLORA_TEST_SECONDS must be a number of seconds" >&2; exit 2 ;; esac

# Each scratch folder names the run that owns it; one whose run is gone was left by a kill.
for old in "${TMPDIR:-/tmp}"/vellora-test.*; do
    [ -d "$old" ] && [ -O "$old" ] && [ ! -L "$old" ] || continue
    owner=$(cat "$old/owner" 2>/dev/null || true)
    case $owner in '' | *[!0-9]*) continue ;; esac
    kill -0 "$owner" 2>/dev/null || rm -rf "$old"
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vellora-test.XXXXXX")
echo $$ >"$scratch/owner"
xvfb=
wm=
cleanup() {
    local pid
    for pid in $wm $xvfb; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mkdir -m 700 "$scratch/runtime" "$scratch/home"

environment=(PATH="$PATH" HOME="$scratch/home" LANG=C.UTF-8 XDG_RUNTIME_DIR="$scratch/runtime")
for name in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS QTEST_FUNCTION_TIMEOUT \
    $(compgen -e | grep '^VELLORA_' || true); do
    [ -n "${!name+set}" ] && environment+=("$name=${!name}")
done

# The test and whatever it started, stopped as a group when it runs out of time.
limited() {
    local status=0
    timeout --kill-after=10 "$limit" "$@" || status=$?
    if [ $status -eq 124 ] || [ $status -eq 137 ]; then
        echo "run_isolated.sh: stopped after $limit seconds" >&2
    fi
    return $status
}

if [ "$mode" = offscreen ]; then
    status=0
    limited env -i "${environment[@]}" QT_QPA_PLATFORM=offscreen \
        DBUS_SESSION_BUS_ADDRESS="unix:path=$scratch/runtime/no-session-bus" "$@" || status=$?
    exit $status
fi

# Xvfb picks a free display number itself and writes it to descriptor 3, so that runs in
# parallel, here or in another checkout, never meet: the number is taken by binding the display's
# socket, which only one server can hold.
#
# -noreset: by default an X server resets itself (drops every connection and builds its screens
# anew) when its last client leaves. The probe below is such a client, and the window manager or
# the test connects right after it: when the server, short of CPU, sees the probe leave only after
# the next client has connected, it resets with that client on board and drops it, and the client
# reports that it could not open the display although the server answered a moment before. A
# server that never resets has no such moment.
#
# The display counts as started once a client has been answered on it, and the window manager once
# it has claimed the screen. A start that fails all the same is tried again with a new server, and
# the logs of the servers and window managers of every failed start are shown, so that the failure
# explains itself.
here=$(cd "$(dirname "$0")" && pwd)
stop_display() {
    local pid
    for pid in $wm $xvfb; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    wm=
    xvfb=
}
# What the server said, less the line pair it writes for each display number that another server
# already holds.
server_log() {
    grep -v -e '^_XSERVTransSocketUNIXCreateListener: \.\.\.SocketCreateListener() failed$' \
        -e '^_XSERVTransMakeAllCOTSServerListeners: server already running$' "$scratch/xvfb.log" ||
        echo "(nothing)"
}
# Writes why the start failed to start.log, with the server's log and, if one ran, the window
# manager's.
start_failed() {
    {
        echo "run_isolated.sh: $1"
        echo "--- Xvfb's output:"
        server_log
        if [ -n "$wm" ]; then
            echo "--- openbox's output:"
            cat "$scratch/wm.log"
        fi
    } >"$scratch/start.log"
    return 1
}
start_display() {
    display=
    : >"$scratch/display"
    : >"$scratch/wm.log"
    env -i PATH="$PATH" Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1280x1024x24 \
        3>"$scratch/display" >"$scratch/xvfb.log" 2>&1 &
    xvfb=$!
    for _ in $(seq 100); do
        [ -s "$scratch/display" ] && break
        kill -0 "$xvfb" 2>/dev/null || break
        sleep 0.1
    done
    [ -s "$scratch/display" ] || start_failed "Xvfb did not start" || return 1
    display=:$(head -n1 "$scratch/display")
    local answered=false
    for _ in $(seq 50); do
        if DISPLAY=$display xprop -root >/dev/null 2>"$scratch/probe.log"; then
            answered=true
            break
        fi
        kill -0 "$xvfb" 2>/dev/null || break
        sleep 0.1
    done
    $answered || start_failed "Xvfb on $display answers no client: $(cat "$scratch/probe.log")" || return 1
    [ "$mode" = x11-wm ] || return 0
    env -i "${environment[@]}" DISPLAY="$display" \
        openbox --sm-disable --config-file "$here/x11/openbox-rc.xml" >"$scratch/wm.log" 2>&1 &
    wm=$!
    # The window manager is ready once it has claimed the screen's _NET_SUPPORTING_WM_CHECK.
    for _ in $(seq 100); do
        DISPLAY=$display xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
        kill -0 "$wm" 2>/dev/null || break
        sleep 0.1
    done
    start_failed "the window manager did not start on $display"
}
display=
started=false
for attempt in 1 2 3; do
    if start_display; then
        started=true
        break
    fi
    [ $attempt -lt 3 ] && { cat "$scratch/start.log"; echo "run_isolated.sh: trying again with a new server"; } >&2
    stop_display
done
if ! $started; then
    cat "$scratch/start.log" >&2
    exit 1
fi

status=0
limited env -i "${environment[@]}" QT_QPA_PLATFORM=xcb DISPLAY="$display" dbus-run-session -- "$@" || status=$?
# A test that failed because its server or window manager went away under it says so.
if [ $status -ne 0 ]; then
    if ! kill -0 "$xvfb" 2>/dev/null; then
        { echo "run_isolated.sh: Xvfb on $display ended during the test; its output:"; server_log; } >&2
    elif [ -n "$wm" ] && ! kill -0 "$wm" 2>/dev/null; then
        { echo "run_isolated.sh: the window manager ended during the test; its output:"; cat "$scratch/wm.log"; } >&2
    fi
fi
exit $status
