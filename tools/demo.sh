#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Sets up, builds and starts tarvik-demo: the window on a virtual receiver with a virtual
# remote control, so no hardware is needed. Without a display it runs under xvfb-run.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh demo
cmake --preset demo
cmake --build --preset demo --target tarvik-demo

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec build/demo/app/tarvik-demo
else
    echo "No display: starting tarvik-demo under xvfb-run (a virtual display)."
    exec xvfb-run -a build/demo/app/tarvik-demo
fi
