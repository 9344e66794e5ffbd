#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# The sources of src/, app/, bench/ and tests/support/ that a build compiles, one a line,
# relative to the top folder: from the compilation database.
#
# Usage: tools/compiled-sources.py BUILD/compile_commands.json TOP_FOLDER
import json, os, sys
top = os.path.realpath(sys.argv[2])
seen = set()
for entry in json.load(open(sys.argv[1])):
    path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
    rel = os.path.relpath(path, top)
    if rel.startswith(("src/", "app/", "bench/", "tests/support/")) and rel not in seen:
        seen.add(rel)
        print(rel)
