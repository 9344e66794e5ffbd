#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# The checks of tools/check-layout.sh (run from the repository's top folder): every room of
# src/ includes only itself and the rooms it uses by the table in docs/design.md, the
# simulated line stays out of the logic, and each convention and protocol fact is defined
# once.
import pathlib, re, sys

failures = []

# The graph: the rows of docs/design.md's room table, "| `room/` | what it holds | uses |",
# where "uses" names rooms separated by commas, or says "nothing of ours".
row = re.compile(r"^\|\s*`([a-z0-9_]+)/`\s*\|[^|]*\|\s*([^|]*?)\s*\|\s*$")
rooms = {p.name for p in pathlib.Path("src").iterdir() if p.is_dir()}
uses = {}
for line in pathlib.Path("docs/design.md").read_text(encoding="utf-8").splitlines():
    match = row.match(line)
    if not match or match.group(1) not in rooms:
        continue  # app/ and other folders outside src/ are no rooms
    room, cell = match.groups()
    named = [] if cell == "nothing of ours" else [u.strip() for u in cell.split(",")]
    uses[room] = set(named)
for room, used in sorted(uses.items()):
    for other in sorted(used - set(uses)):
        failures.append(f"docs/design.md: {room} uses {other}, which is no room of the table")
for room in sorted(rooms - set(uses)):
    failures.append(f"src/{room}/ has no row in docs/design.md's room table")


def below(room, seen=()):
    """Every room that room uses, directly or through others; a cycle is a failure."""
    found = set()
    for other in uses.get(room, ()):
        if other in seen or other == room:
            failures.append(f"docs/design.md: {room} and {other} use each other")
            continue
        found |= {other} | below(other, seen + (room,))
    return found


# What each room may include besides itself ("tarvik/" is the generated version).
allowed = {room: below(room) | {"tarvik"} for room in uses}
# Logic that must not lean on the simulated line: it takes the Port interface.
no_simulator = {"rc5", "trace", "demo", "ui", "capture", "decode", "audio", "scope"}

include = re.compile(r'^\s*#\s*include\s+"([^"/]+)/([^"]+)"', re.M)
for path in sorted(pathlib.Path("src").rglob("*")):
    if path.suffix not in {".h", ".cpp"}:
        continue
    room = path.parts[1]
    if room not in allowed:
        continue  # reported above
    for target_room, rest in include.findall(path.read_text(encoding="utf-8")):
        target = f"{target_room}/{rest}"
        if target_room != room and target_room not in allowed[room]:
            failures.append(f"{path}: includes {target}, which is not below {room}")
        if target == "portlines/sim_port.h" and room in no_simulator:
            failures.append(f"{path}: includes the simulated line")

# Each convention and fact defined once in the code of src/, app/ and bench/ (comments left
# out), and the literals that must come from those definitions written nowhere else.
once = {
    "the idle level": r"\bkIdleLevel\s*=\s*1\b",
    "the burst level": r"\bkBurstLevel\s*=\s*0\b",
    "real-time on": r"\bkRealTimeOn\s*=\s*-1\b",
    "real-time off": r"\bkRealTimeOff\s*=\s*0\b",
    "what OPENCOM gives on failure": r"\bkOpenFailed\s*=\s*0\b",
    "the window's port text": r"baud=9600 data=8 parity=N stop=1",
    "the port name's \"COM\"": r'"COM"',
    "the highest port number, 255": r"\bkHighestPortNumber\s*=\s*255\b",
    "the nominal half bit, 888.889": r"=\s*888\.889\s*;",
    "the decoder's half bit": r"\bkDecoderHalfBitUs\s*=",
    "the quarter bit": r"\bkQuarterBitUs\s*=",
    "RC-5's repeat period, in half-bits": r"\bkRepeatHalves\s*=",
    "a frame's halves": r"\bkFrameHalves\s*=",
    "the tolerance of a level near RC-5": r"\bkNearToleranceUs\s*=",
    "the percentile rule": r"\bT\s+nearestRank\s*\(",
    "the window's layout table": r"\bkControls\s*=",
    "the window's client width in twips, 4965": r"\b4965\b",
    "the twips-to-pixels rule": r"\b1440\b",
    "the duration formatter": r"\bstd::string\s+formatUs\s*\(double\s+\w+\)\s*\{",
}
never = {
    "REALTIME with a bare number": r"REALTIME\(\s*-?\d",
    "OPENCOM compared with a bare number": r"OPENCOM\([^;]*\)\s*[!=]=\s*\d",
    "the decoder's half bit as a literal": r"=\s*888\s*;",
    "the quarter bit as a literal": r"=\s*444\s*;",
    "the repeat period as a literal": r"113'?778",
    "the tolerance as a literal": r"\b222\b",
    "the highest port as a literal COM255": r"COM255",
}
comment = re.compile(r"//.*$")
sources = [p for d in ("src", "app", "bench") for p in sorted(pathlib.Path(d).rglob("*"))
           if p.suffix in {".h", ".cpp"}]
code = {p: [comment.sub("", line) for line in p.read_text(encoding="utf-8").splitlines()]
        for p in sources}


def places(pattern):
    expression = re.compile(pattern)
    return [f"{p}:{n}" for p, lines in code.items() for n, line in enumerate(lines, 1)
            if expression.search(line)]


for fact, pattern in once.items():
    found = places(pattern)
    if len(found) != 1:
        failures.append(f"{fact} is defined {len(found)} times: {', '.join(found) or 'nowhere'}")
for fact, pattern in never.items():
    for place in places(pattern):
        failures.append(f"{place}: {fact}")

for failure in dict.fromkeys(failures):
    print("check-layout:", failure)
if failures:
    sys.exit(1)
print("check-layout: includes follow docs/design.md's graph, each fact is defined once")
