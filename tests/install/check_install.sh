#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the build into a scratch prefix and checks what a desktop user gets from it: a menu
# entry and a software-centre description that the desktop's own validators accept, the icon in
# every size, the manual page, and a program that starts with no home folder and no settings,
# writes nothing there (its file dialogs included), ends with exit status 0 when its main window is
# closed, and opens a file whose name begins with '-' when it follows "--".
#
# The window is closed the way a desktop's close button does it: the X server is Xvfb with no
# window manager, so the script itself sends the WM_DELETE_WINDOW message that a window manager
# would send. Nothing in the program exists for the test's sake.
#
# Usage: check_install.sh BUILD_DIR [CMAKE]
set -euo pipefail

build_dir=${1:?usage: check_install.sh BUILD_DIR [CMAKE]}
cmake=${2:-cmake}

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

scratch=$(mktemp -d)
app=
xvfb=
cleanup() {
    local pid
    for pid in $app $xvfb; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$scratch"
}
trap cleanup EXIT

prefix=$scratch/prefix
"$cmake" --install "$build_dir" --prefix "$prefix" >/dev/null

# --- The installed files ------------------------------------------------------------------------
binary=$prefix/bin/vellora-dtp
desktop=$prefix/share/applications/vellora-dtp.desktop
manpage=$prefix/share/man/man1/vellora-dtp.1
metainfo=()
[ -d "$prefix/share/metainfo" ] && mapfile -t metainfo < <(find "$prefix/share/metainfo" -name '*.metainfo.xml')

[ -x "$binary" ] || fail "no executable $binary"
[ -f "$desktop" ] || fail "no desktop entry $desktop"
[ -f "$manpage" ] || fail "no manual page $manpage"
[ ${#metainfo[@]} -eq 1 ] || fail "expected one metainfo file, found ${#metainfo[@]}"

# Each hicolor size folder must hold a PNG drawn at that size: the desktop picks the file by its
# folder and scales nothing up or down when they agree.
png_size() {
    # Width and height are the big-endian words at bytes 16 and 20 of the IHDR chunk.
    local w h
    w=$(od -An -tu1 -j16 -N4 "$1" | awk '{print $1*16777216 + $2*65536 + $3*256 + $4}')
    h=$(od -An -tu1 -j20 -N4 "$1" | awk '{print $1*16777216 + $2*65536 + $3*256 + $4}')
    echo "${w}x${h}"
}
for size in 32x32 48x48 256x256; do
    icon=$prefix/share/icons/hicolor/$size/apps/vellora-dtp.png
    if [ ! -f "$icon" ]; then
        fail "no icon $icon"
    elif [ "$(head -c 8 "$icon" | od -An -tx1 | tr -d ' \n')" != 89504e470d0a1a0a ]; then
        fail "$icon is not a PNG file"
    elif [ "$(png_size "$icon")" != "$size" ]; then
        fail "$icon is $(png_size "$icon"), not $size"
    fi
done
svg=$prefix/share/icons/hicolor/scalable/apps/vellora-dtp.svg
[ -f "$svg" ] && grep -q '<svg' "$svg" || fail "no scalable icon $svg"

# --- Validators ---------------------------------------------------------------------------------
if [ -f "$desktop" ]; then
    out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
    # desktop-file-validate passes some hints with status 0; a clean entry prints nothing.
    [ -z "$out" ] || fail "desktop-file-validate printed: $out"

    # The entry must start what was installed and show the icon that was installed.
    exec_line=$(sed -n 's/^Exec=//p' "$desktop")
    [ "${exec_line%% *}" = vellora-dtp ] || fail "Exec= runs '${exec_line%% *}', not vellora-dtp"
    case " $exec_line " in *' %f '* | *' %F '* | *' %u '* | *' %U '*) ;; *) fail "Exec= takes no file: $exec_line" ;; esac
    [ "$(sed -n 's/^Icon=//p' "$desktop")" = vellora-dtp ] || fail "Icon= is not vellora-dtp"
    grep -q '^MimeType=.*text/plain;' "$desktop" || fail "the entry does not offer to open text/plain"
fi

if [ ${#metainfo[@]} -eq 1 ]; then
    out=$(appstreamcli validate --no-net "${metainfo[0]}" 2>&1) || fail "appstreamcli validate: $out"
    grep -q '<launchable type="desktop-id">vellora-dtp.desktop</launchable>' "${metainfo[0]}" \
        || fail "the metainfo does not launch vellora-dtp.desktop"
    grep -q '<binary>vellora-dtp</binary>' "${metainfo[0]}" || fail "the metainfo does not provide the binary"
fi

if [ -f "$manpage" ]; then
    # Every groff warning switched on: a page that renders with none reads well in man(1).
    out=$(LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z "$manpage" 2>&1) || fail "groff: $out"
    [ -z "$out" ] || fail "the manual page has groff warnings: $out"
    grep -q '^vellora-dtp \\- ' "$manpage" || fail "the manual page's NAME line does not name vellora-dtp"
    for chord in Ctrl+N Ctrl+O Ctrl+S Ctrl+A Ctrl+L Ctrl+F Ctrl+B Ctrl+T Ctrl+Enter Shift+Enter Ctrl+H; do
        grep -qF "$chord" "$manpage" || fail "the manual page does not list $chord"
    done
fi

[ -x "$binary" ] || { echo "$failures check(s) failed" >&2; exit 1; }

# --- Running without a home folder or settings ---------------------------------------------------
# A clean environment: no XDG_* variables at all, so nothing points the program at settings, and
# a home folder that must stay as it is. Root may create any folder, so "not writable" is checked
# by what is left behind rather than by permissions. TMPDIR is a scratch folder so that anything
# written under the temporary folder shows up too.
# The session bus is the desktop's, not the program's: Qt asks it about accessibility. Without an
# address, libdbus would start a bus of its own when dbus-x11 is installed and note it under
# ~/.dbus, so the address names a socket that does not exist, as on a desktop whose bus is down.
mkdir -p "$scratch/home" "$scratch/tmp"
clean_env=(env -i PATH=/usr/bin:/bin LANG=C.UTF-8 TMPDIR="$scratch/tmp"
    DBUS_SESSION_BUS_ADDRESS="unix:path=$scratch/no-session-bus")

# Qt's own start-up notice when no runtime folder is set, about a folder it keeps for itself under
# TMPDIR; it is not the program's doing.
qt_runtime_notice='^QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to '

check_left_behind() {
    local what=$1
    [ ! -e "$scratch/missing-home" ] || fail "$what: the missing home folder was created"
    if [ -n "$(find "$scratch/home" -mindepth 1 -print -quit)" ]; then
        fail "$what: files appeared in the home folder: $(find "$scratch/home" -mindepth 1 | head -5)"
    fi
    local extra
    extra=$(find "$scratch/tmp" -mindepth 1 ! -path "$scratch/tmp/runtime-*" | head -5)
    [ -z "$extra" ] || fail "$what: files appeared in the temporary folder: $extra"
    if [ -n "$(find "$scratch/tmp" -path "$scratch/tmp/runtime-*/*" -print -quit)" ]; then
        fail "$what: files appeared in the runtime folder"
    fi
}

# Offscreen, with a home folder that does not exist: the program must start and keep running.
# This platform has no way to close a window from outside, so the run is ended by a signal once
# it has shown that it starts; the clean close is checked on X below.
"${clean_env[@]}" HOME="$scratch/missing-home" QT_QPA_PLATFORM=offscreen \
    "$binary" >"$scratch/offscreen.out" 2>"$scratch/offscreen.err" &
app=$!
sleep 3
if kill -0 "$app" 2>/dev/null; then
    kill "$app"
    wait "$app" 2>/dev/null || true
else
    wait "$app" && status=0 || status=$?
    fail "offscreen: the program ended at start-up with status $status: $(cat "$scratch/offscreen.err")"
fi
app=
check_left_behind offscreen

# On X, with an empty home folder: find the main window, close it, expect status 0.
# Xvfb picks a free display number itself and writes it to descriptor 3, so that runs in
# parallel never meet.
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x800x24 3>"$scratch/display" >"$scratch/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 100); do
    [ -s "$scratch/display" ] && break
    sleep 0.1
done
[ -s "$scratch/display" ] || { cat "$scratch/xvfb.log" >&2; fail "Xvfb did not start"; exit 1; }
display=:$(head -n1 "$scratch/display")

"${clean_env[@]}" HOME="$scratch/home" DISPLAY="$display" QT_QPA_PLATFORM=xcb \
    "$binary" >"$scratch/x11.out" 2>"$scratch/x11.err" &
app=$!

window=$(DISPLAY=$display timeout 30 xdotool search --sync --onlyvisible --pid "$app" --name '^VelloraDTP' \
    2>/dev/null | head -n1) || true
if [ -z "$window" ]; then
    fail "x11: the main window did not appear: $(cat "$scratch/x11.err")"
else
    # The menu entry's StartupWMClass must name the window's class, or docks show it apart.
    wm_class=$(sed -n 's/^StartupWMClass=//p' "$desktop")
    DISPLAY=$display xdotool search --class "^${wm_class}\$" 2>/dev/null | grep -qx "$window" \
        || fail "x11: the main window's class is not '$wm_class'"

    # Both file dialogs, opened and cancelled: Qt's own dialog keeps its history and last folder in
    # a settings file under the home folder unless the program stops it, and the check of the
    # home folder below must see it. Ctrl+O opens the open dialog; Ctrl+S on the untitled document
    # opens the save dialog.
    for dialog in 'ctrl+o:^Open$' 'ctrl+s:^Save to File: $'; do
        chord=${dialog%%:*}
        title=${dialog#*:}
        DISPLAY=$display xdotool windowfocus --sync "$window" key "$chord" 2>/dev/null || true
        shown=$(DISPLAY=$display timeout 20 xdotool search --all --sync --onlyvisible --pid "$app" --name "$title" \
            2>/dev/null | head -n1) || true
        if [ -z "$shown" ]; then
            fail "x11: $chord showed no dialog named '$title'"
            continue
        fi
        DISPLAY=$display xdotool windowfocus --sync "$shown" key Escape 2>/dev/null || true
        for _ in $(seq 100); do
            DISPLAY=$display xdotool search --all --onlyvisible --pid "$app" --name "$title" >/dev/null 2>&1 || break
            sleep 0.1
        done
        DISPLAY=$display xdotool search --all --onlyvisible --pid "$app" --name "$title" >/dev/null 2>&1 \
            && fail "x11: Esc did not close the dialog named '$title'"
    done

    DISPLAY=$display python3 - "$window" <<'PYEOF' || fail "x11: could not send the close message"
# Sends WM_PROTOCOLS/WM_DELETE_WINDOW to the window, as a window manager's close button does.
import ctypes
import sys

xlib = ctypes.CDLL("libX11.so.6")
xlib.XOpenDisplay.restype = ctypes.c_void_p
xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
xlib.XInternAtom.restype = ctypes.c_ulong
xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
xlib.XFlush.argtypes = [ctypes.c_void_p]
xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("l", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", XClientMessageEvent), ("pad", ctypes.c_long * 24)]


xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                            ctypes.POINTER(XEvent)]

display = xlib.XOpenDisplay(None)
if not display:
    sys.exit("cannot open the display")
window = int(sys.argv[1])
event = XEvent()
event.xclient.type = 33  # ClientMessage
event.xclient.window = window
event.xclient.message_type = xlib.XInternAtom(display, b"WM_PROTOCOLS", 0)
event.xclient.format = 32
event.xclient.l[0] = xlib.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
event.xclient.l[1] = 0  # CurrentTime
if not xlib.XSendEvent(display, window, 0, 0, ctypes.byref(event)):
    sys.exit("XSendEvent failed")
xlib.XFlush(display)
xlib.XCloseDisplay(display)
PYEOF
fi

for _ in $(seq 200); do
    kill -0 "$app" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$app" 2>/dev/null; then
    fail "x11: the program was still running 20 s after its main window was closed"
else
    wait "$app" && status=0 || status=$?
    app=
    [ "$status" -eq 0 ] || fail "x11: the program ended with status $status after the close"
    errors=$(grep -v -e "$qt_runtime_notice" "$scratch/x11.err" || true)
    [ -z "$errors" ] || fail "x11: the program wrote to stderr: $errors"
fi
check_left_behind x11

# "--" ends the options: a file named like one of Qt's own options opens, and Qt does not take it.
mkdir -p "$scratch/documents"
printf 'dash\r\n' >"$scratch/documents/-reverse"
(cd "$scratch/documents" && exec "${clean_env[@]}" HOME="$scratch/home" DISPLAY="$display" QT_QPA_PLATFORM=xcb \
    "$binary" -- -reverse >"$scratch/dash.out" 2>"$scratch/dash.err") &
app=$!
window=$(DISPLAY=$display timeout 30 xdotool search --all --sync --onlyvisible --pid "$app" \
    --name '^VelloraDTP ;\) - <-reverse>$' 2>/dev/null | head -n1) || true
[ -n "$window" ] || fail "x11: 'vellora-dtp -- -reverse' did not open the file -reverse: $(cat "$scratch/dash.err")"
kill "$app" 2>/dev/null || true
wait "$app" 2>/dev/null || true
app=
# A file opened goes into File > Open Recent's list, the one file that opening writes; made for the
# user alone.
recent="$scratch/home/.config/vellora-dtp/recent-files"
if [ "$(cat "$recent" 2>/dev/null)" != "$scratch/documents/-reverse" ]; then
    fail "x11 with --: the recent articles do not name the file opened: $(cat "$recent" 2>&1)"
elif [ "$(stat -c %a "$recent")" != 600 ] || [ "$(stat -c %a "$scratch/home/.config/vellora-dtp")" != 700 ]; then
    fail "x11 with --: the recent articles or their folder can be read by others"
fi
rm -rf "$scratch/home/.config"
check_left_behind "x11 with --"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "install checks passed"
