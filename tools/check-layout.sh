#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the layout of src/: every room includes only itself and the rooms it uses by the
# table in docs/design.md (the one dependency graph), the simulated line stays out of the
# logic, and each convention and protocol fact is defined once.
set -euo pipefail
cd "$(dirname "$0")/.."

exec python3 tools/check-layout.py
