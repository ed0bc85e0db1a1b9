#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Time from starting the editor to its main window being shown (mapped) on an X server, over
# several runs: usage  bench/startup.sh build/app/vellora-dtp [runs]
set -euo pipefail
binary=$(realpath "$1")
runs=${2:-10}
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
times=()
for _ in $(seq "$runs"); do
    start=$(date +%s%N)
    "$binary" &
    pid=$!
    # Poll for the mapped main window; xdotool's own --sync waits in steps that are too coarse.
    until xdotool search --onlyvisible --name '^VelloraDTP' >/dev/null 2>&1; do sleep 0.005; done
    end=$(date +%s%N)
    times+=($(( (end - start) / 1000000 )))
    kill "$pid"; wait "$pid" 2>/dev/null || true
done
sorted=$(printf '%s\n' "${times[@]}" | sort -n)
echo "start to shown window, ms (target: under 300): $(echo $sorted | tr '\n' ' ')"
echo "median: $(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p") ms"
