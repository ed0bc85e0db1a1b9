# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# What compare_editors.sh and compare_keys.sh share, sourced by both: the Debian packages they
# install, an X server of their own (Xvfb 1920x1080 with openbox and one session bus) and a fresh
# home folder for every start of an editor.
#
#   x_session_install COMMAND:PACKAGE...   installs each package whose command is missing
#   x_session_start                        makes $work, starts the server; sets DISPLAY, xvfb_pid
#   x_session_launch HOME COMMAND...       starts the command in the background with HOME as its
#                                          home; its pid goes to $launched_pid
#   x_session_stop PID                     ends an editor: TERM, and KILL if it is still there 3 s on

x_session_install() {
    local missing=() pair
    for pair in "$@"; do
        if [[ ${pair%%:*} == */* ]]; then
            [[ -e ${pair%%:*} ]] || missing+=("${pair#*:}")
        else
            command -v "${pair%%:*}" >/dev/null || missing+=("${pair#*:}")
        fi
    done
    if ((${#missing[@]})); then
        echo "installing ${missing[*]}" >&2
        DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null
    fi
}

work=
xvfb_pid=
bus_pid=
wm_pid=
x_session_cleanup() {
    local pid
    for pid in "$wm_pid" "$bus_pid" "$xvfb_pid"; do
        if [[ -n $pid ]]; then kill "$pid" 2>/dev/null || true; fi
    done
    if [[ -n $work ]]; then rm -rf "$work"; fi
}

x_session_start() {
    work=$(mktemp -d)
    trap x_session_cleanup EXIT
    # Interrupted, it still takes its X server and editors down with it.
    trap 'exit 130' INT TERM
    local display=99
    while [[ -e /tmp/.X11-unix/X$display || -e /tmp/.X$display-lock ]]; do display=$((display + 1)); done
    Xvfb ":$display" -screen 0 1920x1080x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    export DISPLAY=:$display
    for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break || sleep 0.05; done 2>/dev/null || true
    # One session bus for all runs: Mousepad, gedit and FeatherPad look for an instance to hand the
    # file to.
    eval "$(dbus-launch --sh-syntax)"
    bus_pid=$DBUS_SESSION_BUS_PID
    export NO_AT_BRIDGE=1
    # The window manager gives the new window the focus, so that its caret blinks as on a desktop.
    HOME=$work openbox >"$work/openbox.log" 2>&1 &
    wm_pid=$!
    sleep 1
}

launched_pid=
x_session_launch() {
    local home=$1
    shift
    mkdir -p "$home"
    HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share XDG_CACHE_HOME=$home/.cache \
        XDG_STATE_HOME=$home/.local/state "$@" >"$home/out.log" 2>&1 &
    # shellcheck disable=SC2034 # read by the scripts that source this one
    launched_pid=$!
}

x_session_stop() {
    kill "$1" 2>/dev/null || true
    for _ in $(seq 60); do kill -0 "$1" 2>/dev/null || break; sleep 0.05; done
    kill -KILL "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}
