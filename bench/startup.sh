#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Time from starting the editor to its main window being shown (mapped) on an X server, over
# several runs: usage  bench/startup.sh build/app/vellora-dtp [runs] [file]
# Each run has a settings folder of its own that holds a full list of recent articles, as an
# author's would, and opens the file when one is named.
set -euo pipefail
binary=$(realpath "$1")
runs=${2:-10}
file=${3:+$(realpath "$3")}
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
config=$(mktemp -d)
trap 'rm -rf "$config"' EXIT
mkdir -m 0700 "$config/vellora-dtp"
for n in $(seq 10); do echo "$config/article-$n.txt"; done > "$config/vellora-dtp/recent-files"
times=()
for _ in $(seq "$runs"); do
    start=$(date +%s%N)
    XDG_CONFIG_HOME=$config "$binary" ${file:+"$file"} &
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
