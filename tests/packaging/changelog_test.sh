#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Tests cmake/TarvikChangelog.cmake: CHANGELOG.md in Keep a Changelog form turned into the
# Debian changelog (read back with dpkg-parsechangelog) and into AppStream <release>
# elements, and the changelogs it refuses.
#
# Usage: changelog_test.sh CMAKE SCRIPT
set -euo pipefail
cmake=$1
script=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# convert FORMAT VERSION: runs the script on $tmp/CHANGELOG.md; output in $tmp/out, messages
# in $tmp/log.
convert() {
    printf '<releases>@TARVIK_RELEASES@</releases>\n' >"$tmp/template"
    "$cmake" -DFORMAT="$1" -DCHANGELOG="$tmp/CHANGELOG.md" -DOUTPUT="$tmp/out" \
        -DVERSION="$2" -DPACKAGE=tarvik "-DMAINTAINER=A Packager <a@example.org>" \
        -DTEMPLATE="$tmp/template" -P "$script" >"$tmp/log" 2>&1
}

# --- The Debian changelog of a typical file, exactly ---------------------------------------
cat >"$tmp/CHANGELOG.md" <<'MD'
# Changelog

Some words before the first release.

## [Unreleased]

### Added

- Not released yet.

## [1.1.0] - 2027-01-09

### Added

- One; two [three] `four`.
- A long item that goes on and on, far beyond what fits on one line of a Debian changelog,
  and is continued on the next line of the Markdown file.

### Fixed

- A fix.

## [1.0.0] - 2027-01-09

### Added

- The first release.
MD
convert debian 1.1.0 || fail "debian: typical file refused: $(cat "$tmp/log")"
cat >"$tmp/expected" <<'DEB'
tarvik (1.1.0) unstable; urgency=medium

  * Added:
    - One; two [three] four.
    - A long item that goes on and on, far beyond what fits on one line of a
      Debian changelog, and is continued on the next line of the Markdown file.
  * Fixed:
    - A fix.

 -- A Packager <a@example.org>  Sat, 09 Jan 2027 12:00:00 +0000

tarvik (1.0.0) unstable; urgency=medium

  * Added:
    - The first release.

 -- A Packager <a@example.org>  Sat, 09 Jan 2027 11:59:00 +0000
DEB
diff -u "$tmp/expected" "$tmp/out" >"$tmp/diff" ||
    fail "debian: typical file: unexpected output (unreleased left out, items wrapped," \
        "same-day releases a minute apart):"$'\n'"$(cat "$tmp/diff")"
# dpkg reads it as two entries, the newer one later.
dpkg-parsechangelog -l "$tmp/out" --all --format rfc822 >"$tmp/parsed" 2>"$tmp/parse.log" ||
    fail "debian: dpkg-parsechangelog rejects the output: $(cat "$tmp/parse.log")"
versions=$(sed -n 's/^Version: //p' "$tmp/parsed" | tr '\n' ' ')
[ "$versions" = "1.1.0 1.0.0 " ] || fail "debian: dpkg-parsechangelog reads versions '$versions'"
mapfile -t stamps < <(sed -n 's/^Timestamp: //p' "$tmp/parsed")
[ "${#stamps[@]}" -eq 2 ] && [ "${stamps[0]}" -gt "${stamps[1]}" ] ||
    fail "debian: timestamps '${stamps[*]}' do not increase from the older release to the newer"

# --- Weekdays: the day of the week written must be that of the date ------------------------
# Table: name | date (a leap day, zero-padded months and days, the turn of a year).
while IFS='|' read -r name date; do
    printf '## [2.0.0] - %s\n\n### Added\n\n- Something.\n' "$date" >"$tmp/CHANGELOG.md"
    if ! convert debian 2.0.0; then
        fail "weekday, $name: refused: $(cat "$tmp/log")"
        continue
    fi
    expected=$(LC_ALL=C date -u -d "$date 12:00" '+%a, %d %b %Y %H:%M:%S +0000')
    grep -q -F -x " -- A Packager <a@example.org>  $expected" "$tmp/out" ||
        fail "weekday, $name: expected '$expected', got: $(grep '^ -- ' "$tmp/out")"
done <<'CASES'
leap day|2028-02-29
first day of a year|2027-01-01
last day of a year|2026-12-31
zero-padded day 08|2026-08-08
day before a leap day in a century|2000-02-28
CASES

# --- AppStream: escaped text, newest first, with dates --------------------------------------
cat >"$tmp/CHANGELOG.md" <<'MD'
## [0.3.0] - 2027-03-01

### Changed

- Tom & Jerry <cats> `code`.

## [0.2.0] - 2026-12-22

### Added

- Older.
MD
convert appstream 0.3.0 || fail "appstream: refused: $(cat "$tmp/log")"
python3 - "$tmp/out" >"$tmp/xml.log" 2>&1 <<'PY' || fail "appstream: $(cat "$tmp/xml.log")"
import sys
import xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
got = [(r.get("version"), r.get("date")) for r in root.iter("release")]
assert got == [("0.3.0", "2027-03-01"), ("0.2.0", "2026-12-22")], got
items = [li.text for li in root.iter("li")]
assert items == ["Tom & Jerry <cats> code.", "Older."], items
paragraphs = [p.text for p in root.iter("p")]
assert paragraphs == ["Changed:", "Added:"], paragraphs
PY

# --- Refused changelogs ---------------------------------------------------------------------
# Table: name | version | the changelog (\n for line ends) | a word the message must hold.
while IFS='|' read -r name version text message; do
    printf '%b' "$text" >"$tmp/CHANGELOG.md"
    for format in debian appstream; do
        if convert "$format" "$version"; then
            fail "refused, $name ($format): accepted"
        elif ! tr -s ' \n' '  ' <"$tmp/log" | grep -q -F -- "$message"; then
            fail "refused, $name ($format): the message lacks '$message': $(cat "$tmp/log")"
        fi
    done
done <<'CASES'
newest release is not the project's version|0.3.0|## [0.2.0] - 2026-12-22\n\n### Added\n\n- A.\n|the project's version is 0.3.0
only an unreleased section|0.1.0|## [Unreleased]\n\n### Added\n\n- A.\n|no release
a release without a change|0.1.0|## [0.1.0] - 2026-12-22\n\n## [0.0.1] - 2026-12-21\n\n### Added\n\n- A.\n|release 0.1.0 lists no changes
a version listed twice|0.1.0|## [0.1.0] - 2026-12-22\n\n### Added\n\n- A.\n\n## [0.1.0] - 2026-12-21\n\n### Added\n\n- B.\n|listed twice
a heading without a date|0.1.0|## [0.1.0]\n\n### Added\n\n- A.\n|expected '## [X.Y.Z] - YYYY-MM-DD'
an item outside a section|0.1.0|## [0.1.0] - 2026-12-22\n\n- A.\n|outside a ### section
a stray line in a release|0.1.0|## [0.1.0] - 2026-12-22\n\n### Added\n\nA sentence.\n|not a section, an item
CASES

# --- Text that converts exactly -------------------------------------------------------------
# A backslash (at the end of a line too), UTF-8 text and CR LF line ends come out as written.
printf '## [0.4.0] - 2000-02-29\r\n\r\n### Fixed\r\n\r\n- A path C:\\temp\\ and a \\; here \\\r\n- Gr\xc3\xbc\xc3\x9fe \xe2\x80\x93 \xe2\x82\xac 5 \xf0\x9f\x93\xa1\r\n' >"$tmp/CHANGELOG.md"
convert debian 0.4.0 || fail "exact: debian refused: $(cat "$tmp/log")"
printf '%s\n' '    - A path C:\temp\ and a \; here \' '    - Grüße – € 5 📡' >"$tmp/expected"
grep '^    - ' "$tmp/out" | diff -u "$tmp/expected" - >"$tmp/diff" ||
    fail "exact: debian items differ:"$'\n'"$(cat "$tmp/diff")"
convert appstream 0.4.0 || fail "exact: appstream refused: $(cat "$tmp/log")"
python3 - "$tmp/out" >"$tmp/xml.log" 2>&1 <<'PY' || fail "exact: appstream: $(cat "$tmp/xml.log")"
import sys
import xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
items = [li.text for li in root.iter("li")]
assert items == ["A path C:\\temp\\ and a \\; here \\", "Grüße – € 5 📡"], items
PY

# --- Refused, with the line that holds the fault ---------------------------------------------
# Table: name | the changelog (printf %b: \n for line ends, \xHH for bytes) | its line | words.
while IFS='|' read -r name text line message; do
    printf '%b' "$text" >"$tmp/CHANGELOG.md"
    for format in debian appstream; do
        if convert "$format" 0.1.0; then
            fail "refused, $name ($format): accepted"
        elif ! tr -s ' \n' '  ' <"$tmp/log" | grep -q -F -- "CHANGELOG.md:$line: $message"; then
            fail "refused, $name ($format): the message lacks 'CHANGELOG.md:$line: $message':" \
                "$(cat "$tmp/log")"
        fi
    done
done <<'CASES'
a NUL byte|## [0.1.0] - 2026-12-22\n\n### Added\n\n- A\x00B, and more after it.\n|5|a NUL byte
byte 0x01|## [0.1.0] - 2026-12-22\n\n### Added\n\n- A\x01B.\n|5|the control character 0x01
byte 0x02|## [0.1.0] - 2026-12-22\n\n### Added\n\n- A\x02B.\n|5|the control character 0x02
byte 0x03 in a heading|## [0.1.0] - 2026-12-22\n\n### Add\x03ed\n\n- A.\n|3|the control character 0x03
an escape character|## [0.1.0] - 2026-12-22\n\n### Added\n\n- A\x1b[1mB.\n|5|the control character 0x1b
a carriage return inside a line|## [0.1.0] - 2026-12-22\n\n### Added\n\n- A\rB.\n|5|a carriage return
a byte that is no UTF-8|## [0.1.0] - 2026-12-22\n\n### Added\n\n- Caf\xe9.\n|5|bytes that are not UTF-8
a character cut short at the line end|## [0.1.0] - 2026-12-22\n\n### Added\n\n- Caf\xc3\n- B.\n|5|bytes that are not UTF-8
an overlong form|## [0.1.0] - 2026-12-22\n\n### Added\n\n- A\xc0\xafB.\n|5|bytes that are not UTF-8
an overlong three-byte form|## [0.1.0] - 2026-12-22\n\n### Added\n\n- A\xe0\x80\xafB.\n|5|bytes that are not UTF-8
a surrogate|## [0.1.0] - 2026-12-22\n\n### Added\n\n- A\xed\xa0\x80B.\n|5|bytes that are not UTF-8
beyond U+10FFFF|## [0.1.0] - 2026-12-22\n\n### Added\n\n- A\xf4\x90\x80\x80B.\n|5|bytes that are not UTF-8
U+FFFF|## [0.1.0] - 2026-12-22\n\n### Added\n\n- A\xef\xbf\xbfB.\n|5|U+FFFE or U+FFFF
month 00|## [0.1.0] - 2026-00-22\n\n### Added\n\n- A.\n|1|2026-00-22 is not a date
month 13|## [0.1.0] - 2026-13-01\n\n### Added\n\n- A.\n|1|2026-13-01 is not a date
day 00|## [0.1.0] - 2026-12-00\n\n### Added\n\n- A.\n|1|2026-12-00 is not a date
February 30|## [0.1.0] - 2028-02-30\n\n### Added\n\n- A.\n|1|2028-02-30 is not a date
February 29 of a common year|## [0.1.0] - 2027-02-29\n\n### Added\n\n- A.\n|1|2027-02-29 is not a date
February 29 of a century that is no leap year|## [0.1.0] - 1900-02-29\n\n### Added\n\n- A.\n|1|1900-02-29 is not a date
April 31, in an older release|## [0.1.0] - 2026-12-22\n\n### Added\n\n- A.\n\n## [0.0.1] - 2026-04-31\n\n### Added\n\n- B.\n|7|2026-04-31 is not a date
CASES

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "all changelog conversions as expected"
