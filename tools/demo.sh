#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Sets up, builds and starts tarvik-demo: the window on a virtual receiver with a virtual
# remote control, so no hardware is needed. `tools/demo.sh scope` starts tarvik-scope live on
# the same virtual remote instead. Without a display it runs under xvfb-run.
set -euo pipefail
cd "$(dirname "$0")/.."

program=tarvik-demo
arguments=()
case "${1:-}" in
    "") ;;
    scope) program=tarvik-scope; arguments=(--demo) ;;
    *) echo "usage: $0 [scope]" >&2; exit 2 ;;
esac

bash tools/setup.sh demo
cmake --preset demo
cmake --build --preset demo --target "$program"

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec "build/demo/app/$program" "${arguments[@]}"
else
    echo "No display: starting $program under xvfb-run (a virtual display)."
    exec xvfb-run -a "build/demo/app/$program" "${arguments[@]}"
fi
