#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Checks the Windows zip: exactly the programs, the read-me and the licence, in one folder
# named after the zip; and unpacks it.
#
# Usage: tools/windows-zip-check.py ZIP TARGET_FOLDER FOLDER_IN_ZIP
import sys
import zipfile

PROGRAMS = ["tarvik.exe", "tarvik-demo.exe", "tarvik-check.exe", "tarvik-decode.exe",
            "tarvik-scope.exe", "tarvik-convert.exe", "tarvik-learn.exe", "tarvik-send.exe"]

if len(sys.argv) != 4:
    sys.exit("usage: tools/windows-zip-check.py ZIP TARGET_FOLDER FOLDER_IN_ZIP")
zip_path, target, folder = sys.argv[1:]
with zipfile.ZipFile(zip_path) as archive:
    names = sorted(archive.namelist())
    expected = sorted(folder + "/" + name for name in PROGRAMS + ["README.txt", "LICENSE.txt"])
    if names != expected:
        sys.exit(f"{zip_path} holds {names}, not {expected}")
    archive.extractall(target)
