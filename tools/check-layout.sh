#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the layout of src/: every room includes only itself and the rooms below it, the
# simulated line stays out of the logic, and each protocol fact is defined once.
set -euo pipefail
cd "$(dirname "$0")/.."

python3 - <<'PY'
import pathlib, re, sys

# What each room of src/ may include besides itself ("tarvik/" is the generated version).
allowed = {
    "portlines": {"tarvik"},
    "rc5": {"portlines", "tarvik"},
    "trace": {"portlines", "tarvik"},
    "demo": {"rc5", "portlines", "tarvik"},
    "check": {"demo", "trace", "rc5", "portlines", "tarvik"},
    "ui": {"rc5", "trace", "portlines", "tarvik"},
    "capture": {"trace", "portlines", "tarvik"},
    "protocols": {"capture", "rc5", "portlines", "tarvik"},
    "decode": {"protocols", "capture", "trace", "rc5", "portlines", "tarvik"},
    "scope": {"capture", "protocols", "portlines", "rc5", "tarvik"},
}
# Logic that must not lean on the simulated line: it takes the Port interface.
no_simulator = {"rc5", "trace", "demo", "ui", "capture", "decode", "scope"}

failures = []
include = re.compile(r'^\s*#\s*include\s+"([^"/]+)/([^"]+)"', re.M)
for path in sorted(pathlib.Path("src").rglob("*")):
    if path.suffix not in {".h", ".cpp"}:
        continue
    room = path.parts[1]
    if room not in allowed:
        failures.append(f"{path}: src/{room}/ is no known room; add it to tools/check-layout.sh")
        continue
    for target_room, rest in include.findall(path.read_text(encoding="utf-8")):
        target = f"{target_room}/{rest}"
        if target_room != room and target_room not in allowed[room]:
            failures.append(f"{path}: includes {target}, which is not below {room}")
        if target == "portlines/sim_port.h" and room in no_simulator:
            failures.append(f"{path}: includes the simulated line")

# Each fact defined once in src/ and bench/.
facts = {
    "the idle level": re.compile(r"\bkIdleLevel\s*=\s*1\b"),
    "the burst level": re.compile(r"\bkBurstLevel\s*=\s*0\b"),
    "the quarter bit, 444": re.compile(r"=\s*444\s*;"),
    "the half bit, 888": re.compile(r"=\s*888\s*;"),
    "the nominal half bit, 888.889": re.compile(r"=\s*888\.889\s*;"),
}
sources = [p for d in ("src", "bench") for p in pathlib.Path(d).rglob("*")
           if p.suffix in {".h", ".cpp"}]
for fact, pattern in facts.items():
    places = [f"{p}:{n}" for p in sources
              for n, line in enumerate(p.read_text(encoding="utf-8").splitlines(), 1)
              if pattern.search(line)]
    if len(places) != 1:
        failures.append(f"{fact} is defined {len(places)} times: {', '.join(places) or 'nowhere'}")

for failure in failures:
    print("check-layout:", failure)
if failures:
    sys.exit(1)
print("check-layout: includes point downward, each fact is defined once")
PY
