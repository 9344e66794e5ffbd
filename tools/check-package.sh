#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package in a configured and built build directory, unpacks it with
# dpkg -x and checks it: that lintian reports no error and no warning,
# its control fields, that it holds only the programs and their data and grants no
# privilege, the copyright file, the changelog, a manual page for each program that man
# renders without a warning, the AppStream metadata (validated), that the programs, the
# desktop entries and the icon are where the entries say, that the entries validate, that
# it depends on the Qt 6 widgets library and on no development package, that the unpacked
# tarvik-demo starts and shows its window, that the unpacked tarvik-check runs and that the
# unpacked tarvik-scope draws a capture into a picture. The
# window's picture is saved as BUILD_DIR/tarvik-window.png (docs/tarvik-window.png is one
# such picture).
#
# Usage: tools/check-package.sh BUILD_DIR          every check, the build first (for example
#                                                  build/default)
#        tools/check-package.sh BUILD_DIR CHECK    one check: "build" builds the package and
#                                                  unpacks it into BUILD_DIR/package-check/,
#                                                  each other check reads what it left there
#                                                  (ctest -L package runs them one by one)
# Needs: cmake, dpkg-dev, desktop-file-utils, file, xvfb, xauth, x11-utils, lintian,
# appstream, man-db, imagemagick.
set -euo pipefail

if [ $# -ne 1 ] && [ $# -ne 2 ]; then
    echo "usage: $0 BUILD_DIR [CHECK]" >&2
    exit 2
fi
if [ ! -f "$1/CPackConfig.cmake" ]; then
    echo "$0: $1 is not a configured build directory of Tarvik (no CPackConfig.cmake)" >&2
    exit 2
fi
build_dir=$(cd "$1" && pwd)
started=$SECONDS

missing=()
need() { # need PROGRAM DEBIAN-PACKAGE
    command -v "$1" >/dev/null || missing+=("$2 (for $1)")
}
need cmake cmake
need cpack cmake
need dpkg-deb dpkg
need dpkg-shlibdeps dpkg-dev
need readelf binutils
need desktop-file-validate desktop-file-utils
need file file
need timeout coreutils
need xvfb-run xvfb
need xauth xauth
need xwininfo x11-utils
need xprop x11-utils
need lintian lintian
need appstreamcli appstream
need man man-db
need import imagemagick
need gzip gzip
if [ ${#missing[@]} -ne 0 ]; then
    echo "$0: missing: ${missing[*]}" >&2
    exit 1
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
root="$tmp/root"

failures=0
step() { echo "== $*"; }
pass() { echo "   ok:   $*"; }
fail() {
    echo "   FAIL: $*"
    failures=$((failures + 1))
}
# check OK-MESSAGE FAIL-MESSAGE COMMAND...: passes when COMMAND succeeds.
check() {
    local ok=$1 bad=$2
    shift 2
    if "$@"; then pass "$ok"; else fail "$bad"; fi
}

# Value of KEY in the [Desktop Entry] group of a desktop entry (other groups are skipped).
entry_key() { # entry_key FILE KEY
    awk -v key="$2" '
        /^\[/ { in_entry = ($0 == "[Desktop Entry]"); next }
        in_entry && index($0, key "=") == 1 { print substr($0, length(key) + 2); exit }
    ' "$1"
}


# The package and its unpacked root, kept in the build directory for the checks after the
# build: BUILD_DIR/package-check/.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build_dir/CMakeCache.txt")
arch=$(dpkg --print-architecture)
deb="$build_dir/tarvik_${version}_${arch}.deb"
root="$build_dir/package-check/root"
repo=$(cd "$(dirname "$0")/.." && pwd)
# The programs of the package, each in /usr/bin with a manual page.
all_programs=(tarvik tarvik-demo tarvik-check tarvik-decode tarvik-scope tarvik-convert tarvik-learn tarvik-send)

# The releases of CHANGELOG.md, newest first.
expected=$(sed -n 's/^## \[\([0-9.]*\)\] - .*/\1/p' "$repo/CHANGELOG.md" | tr '\n' ' ')

# Builds the programs and the package, and unpacks it with dpkg -x.
check_build() {
    step "building the programs and the package in $1"
    cmake --build "$build_dir" --target "${all_programs[@]}" tarvik_package_data >"$tmp/build.log" 2>&1 || {
        cat "$tmp/build.log"
        fail "the programs do not build"
        exit 1
    }
    rm -f "$build_dir"/tarvik_*.deb
    if ! (cd "$build_dir" && cpack -G DEB) >"$tmp/cpack.log" 2>&1; then
        cat "$tmp/cpack.log"
        fail "cpack did not build the package"
        exit 1
    fi
    if [ -f "$deb" ]; then
        pass "built $1/$(basename "$deb") (Debian file name, version $version)"
    else
        fail "no $1/tarvik_${version}_${arch}.deb; cpack made: $(cd "$build_dir" && ls ./*.deb 2>/dev/null)"
        exit 1
    fi

    rm -rf "$build_dir/package-check"
    mkdir -p "$build_dir/package-check"
    dpkg -x "$deb" "$root"
    pass "unpacked into $1/package-check/root"
}

check_lintian() {
    step "lintian: no error and no warning"
    # Informational tags (I:) are shown but allowed; "running with root privileges" is lintian's
    # note about who runs it, not about the package.
    set +e
    lintian --display-info --no-tag-display-limit "$deb" >"$tmp/lintian.log" 2>&1
    lintian_status=$?
    set -e
    grep -E '^[EWIPX]: ' "$tmp/lintian.log" | sed 's/^/   | /' || true
    lintian_bad=$(grep -c -E '^[EWX]: ' "$tmp/lintian.log" || true)
    if [ "$lintian_bad" -eq 0 ] && [ "$lintian_status" -eq 0 ]; then
        pass "lintian: no error or warning ($(grep -c -E '^[IP]: ' "$tmp/lintian.log" || true) informational tag(s))"
    else
        fail "lintian: $lintian_bad error(s) or warning(s), exit code $lintian_status (lintian -i explains each tag)"
        grep -v -E '^[EWIPXN]: |^running with root privileges' "$tmp/lintian.log" | sed 's/^/   | /' || true
    fi

}

check_control() {
    step "control fields"
    field_is() { # field_is FIELD EXPECTED
        local value
        value=$(dpkg-deb -f "$deb" "$1")
        if [ "$value" = "$2" ]; then
            pass "$1: $value"
        else
            fail "$1 is '$value', expected '$2'"
        fi
    }
    field_is Package tarvik
    field_is Version "$version"
    field_is Architecture "$arch"
    field_is Section electronics
    field_is Priority optional
    maintainer=$(dpkg-deb -f "$deb" Maintainer)
    if [[ "$maintainer" =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]]; then
        pass "Maintainer: $maintainer"
    else
        fail "Maintainer '$maintainer' is not of the form 'Name <address>'"
    fi
    description=$(dpkg-deb -f "$deb" Description)
    summary=$(head -n 1 <<<"$description")
    if [ -n "$summary" ] && [ "${#summary}" -lt 80 ] && [ "$(wc -l <<<"$description")" -gt 1 ]; then
        pass "Description: '$summary' and $(($(wc -l <<<"$description") - 1)) lines"
    else
        fail "Description needs a summary under 80 characters and a long description"
    fi
    if grep -q -E '&(quot|amp|lt|gt|apos);' <<<"$description"; then
        fail "the description holds XML escapes: $(grep -E '&[a-z]+;' <<<"$description")"
    fi
    for word in RC-5 DCD tarvik-demo dialout rtprio limits.d; do
        grep -q -F -- "$word" <<<"$description" || fail "the long description does not mention $word"
    done

}

check_control_files() {
    step "control files: no maintainer scripts"
    dpkg-deb -e "$deb" "$tmp/control"
    control_files=$(find "$tmp/control" -mindepth 1 -printf '%f\n' | sort | tr '\n' ' ')
    if [ "$control_files" = "control md5sums " ]; then
        pass "control archive holds only: $control_files"
    else
        fail "control archive holds: $control_files(expected only control and md5sums)"
    fi

}

check_contents() {
    step "contents (dpkg -c): only the programs and their data, no privileged modes"
    dpkg -c "$deb" >"$tmp/contents"
    sed 's/^/   | /' "$tmp/contents"
    programs=0
    entries=0
    icons=0
    pages=0
    drawings=0
    metainfo=0
    while read -r mode owner _size _date _time path _rest; do
        [ "$owner" = "root/root" ] || fail "$path is owned by $owner, not root/root"
        case "$mode" in
        ???[sS]* | ??????[sS]*) fail "$path is setuid or setgid ($mode)" ;;
        ?????w* | ????????w*) fail "$path is writable by group or others ($mode)" ;;
        esac
        case "$mode" in d*) continue ;; esac
        case "$path" in
        ./usr/bin/tarvik | ./usr/bin/tarvik-demo | ./usr/bin/tarvik-check | ./usr/bin/tarvik-decode | \
            ./usr/bin/tarvik-scope | ./usr/bin/tarvik-convert | ./usr/bin/tarvik-learn | ./usr/bin/tarvik-send)
            programs=$((programs + 1))
            ;;
        ./usr/share/applications/*.desktop) entries=$((entries + 1)) ;;
        ./usr/share/man/man1/*.1.gz) pages=$((pages + 1)) ;;
        ./usr/share/metainfo/io.github.tarvik.Tarvik.metainfo.xml) metainfo=$((metainfo + 1)) ;;
        ./usr/share/doc/tarvik/copyright | ./usr/share/doc/tarvik/changelog.gz) ;;
        ./usr/share/doc/tarvik/serial-receiver.svg | ./usr/share/doc/tarvik/line-in-receiver.svg | \
            ./usr/share/doc/tarvik/sound-card-transmitter.svg)
            drawings=$((drawings + 1))
            ;;
        ./usr/share/icons/hicolor/*/apps/*.svg | ./usr/share/icons/hicolor/*/apps/*.png)
            icons=$((icons + 1))
            ;;
        *) fail "unexpected file in the package: $path ($mode)" ;;
        esac
    done <"$tmp/contents"
    check "the ${#all_programs[@]} programs ${all_programs[*]} in /usr/bin" \
        "expected ${all_programs[*]} in /usr/bin, found $programs of them" \
        [ "$programs" -eq "${#all_programs[@]}" ]
    check "three desktop entries" "expected three desktop entries, found $entries" [ "$entries" -eq 3 ]
    check "$icons icon(s) in the hicolor theme" "no icon in the hicolor theme" [ "$icons" -ge 1 ]
    check "$pages manual page(s)" "no manual page" [ "$pages" -ge 2 ]
    check "the three wiring drawings in /usr/share/doc/tarvik" \
        "expected the three wiring drawings in /usr/share/doc/tarvik, found $drawings" \
        [ "$drawings" -eq 3 ]
    check "the AppStream metadata" "no AppStream metadata" [ "$metainfo" -eq 1 ]
    if grep -q -E '\.(a|h|hpp|cmake|pc)$|gtest|gmock|benchmark|_test$|/include/|/etc/' "$tmp/contents"; then
        fail "the package holds libraries, headers, tests or configuration files"
    else
        pass "no static library, header, test, GoogleTest or benchmark file, nothing in /etc"
    fi
    # A capability is an extended attribute; dpkg would set one only from a maintainer script
    # (there is none), and the data archive carries no extended attributes either.
    if dpkg-deb --fsys-tarfile "$deb" | grep -a -q -E 'SCHILY\.xattr|LIBARCHIVE\.xattr'; then
        fail "the data archive carries extended attributes (a capability?)"
    else
        pass "no extended attributes (so no file capabilities) in the data archive"
    fi

    dpkg -x "$deb" "$root"
    privileged=$(find "$root" -perm /6000)
    check "no setuid or setgid file in the unpacked root" "setuid or setgid files: $privileged" \
        [ -z "$privileged" ]

}

check_copyright() {
    step "copyright: machine-readable, MIT, the holder of LICENSE"
    copyright="$root/usr/share/doc/tarvik/copyright"
    holder=$(sed -n 's/^Copyright (c) //p' "$repo/LICENSE")
    check "Format: the machine-readable copyright format 1.0" "copyright has no DEP-5 Format line" \
        grep -q -x -F 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$copyright"
    files_paragraph=$(grep -A 2 -x -F 'Files: *' "$copyright" | tr '\n' '|')
    check "Files: * is under License: MIT" "copyright does not put Files: * under License: MIT" \
        grep -q -x -E 'Files: \*\|Copyright: [^|]+\|License: MIT\|' <<<"$files_paragraph"
    check "Copyright: $holder" "copyright does not name '$holder' from LICENSE" \
        grep -q -x -F "Copyright: $holder" "$copyright"
    # The licence text is LICENSE's, as a Debian field: indented, empty lines as " .".
    awk 'seen == 2 { sub(/^ /, ""); if ($0 == ".") $0 = ""; print } /^License: MIT$/ { seen++ }' \
        "$copyright" >"$tmp/licence"
    check "the licence text is that of LICENSE" "the licence text differs from LICENSE" \
        cmp -s "$tmp/licence" <(sed '1,/^Copyright (c)/d' "$repo/LICENSE" | sed '1{/^$/d}')

}

check_changelog() {
    step "changelog: Debian format, newest entry the package's version"
    changelog="$root/usr/share/doc/tarvik/changelog.gz"
    if gzip -t "$changelog" 2>/dev/null; then
        newest=$(gzip -dc "$changelog" | dpkg-parsechangelog -l - -S Version 2>/dev/null || true)
        check "newest entry $newest" "the changelog's newest entry is '$newest', the package's $version" \
            [ "$newest" = "$version" ]
        releases=$(gzip -dc "$changelog" | dpkg-parsechangelog -l - --all --format rfc822 2>/dev/null |
            sed -n 's/^Version: //p' | tr '\n' ' ')
        expected=$(sed -n 's/^## \[\([0-9.]*\)\] - .*/\1/p' "$repo/CHANGELOG.md" | tr '\n' ' ')
        check "the releases of CHANGELOG.md: $releases" \
            "the changelog lists '$releases', CHANGELOG.md '$expected'" [ "$releases" = "$expected" ]
    else
        fail "changelog.gz is not a gzip file"
    fi

}

check_manpages() {
    step "manual pages: one for each program, rendered by man without a warning"
    for binary in "$root"/usr/bin/*; do
        program=$(basename "$binary")
        page="$root/usr/share/man/man1/$program.1.gz"
        if [ ! -f "$page" ]; then
            fail "no manual page /usr/share/man/man1/$program.1.gz"
            continue
        fi
        if LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" >"$tmp/page.txt" 2>"$tmp/page.log" &&
            [ ! -s "$tmp/page.log" ] && grep -q -E "^NAME" "$tmp/page.txt" &&
            grep -q -F "$program" "$tmp/page.txt"; then
            pass "$program(1): $(wc -l <"$tmp/page.txt") lines"
        else
            fail "$program(1) does not render cleanly: $(head -n 10 "$tmp/page.log")"
        fi
    done

}

check_appstream() {
    step "AppStream metadata: valid, its desktop entries in the package, its releases the changelog's"
    metainfo_file="$root/usr/share/metainfo/io.github.tarvik.Tarvik.metainfo.xml"
    if [ -f "$metainfo_file" ]; then
        if appstreamcli validate --no-net --explain "$metainfo_file" >"$tmp/appstream.log" 2>&1; then
            pass "appstreamcli validate --no-net: $(tail -n 1 "$tmp/appstream.log")"
        else
            fail "appstreamcli validate --no-net: $(cat "$tmp/appstream.log")"
        fi
        for launchable in $(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "$metainfo_file"); do
            check "launchable $launchable is in the package" "launchable $launchable is not in the package" \
                [ -f "$root/usr/share/applications/$launchable" ]
        done
        metainfo_releases=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$metainfo_file" | tr '\n' ' ')
        check "releases $metainfo_releases" "the metainfo lists releases '$metainfo_releases', CHANGELOG.md '$expected'" \
            [ "$metainfo_releases" = "$expected" ]
    fi

}

check_linkage() {
    step "programs: linked to system libraries only"
    for program in "${all_programs[@]}"; do
        binary="$root/usr/bin/$program"
        if file -b "$binary" | grep -q 'ELF .* executable'; then
            pass "/usr/bin/$program: $(file -b "$binary" | cut -d, -f1-2)"
        else
            fail "/usr/bin/$program is not an ELF executable: $(file -b "$binary")"
            continue
        fi
        if readelf -d "$binary" | grep -q -E '\((RPATH|RUNPATH)\)'; then
            fail "/usr/bin/$program has a library search path: $(readelf -d "$binary" | grep -E 'R(UN)?PATH')"
        else
            pass "/usr/bin/$program has no RPATH or RUNPATH"
        fi
        if env -u LD_LIBRARY_PATH ldd "$binary" | grep -q 'not found'; then
            fail "/usr/bin/$program needs libraries that are not found: $(ldd "$binary" | grep 'not found')"
        else
            pass "/usr/bin/$program finds all its libraries"
        fi
    done

}

check_desktop() {
    step "desktop entries: valid, and their programs and icon are where they say"
    execs=()
    demo_entry=""
    for entry in "$root"/usr/share/applications/*.desktop; do
        name=/usr/share/applications/$(basename "$entry")
        if desktop-file-validate "$entry" >"$tmp/validate.log" 2>&1 &&
            ! grep -q -i -E 'error|warning' "$tmp/validate.log"; then
            pass "$name validates"
        else
            fail "$name does not validate: $(cat "$tmp/validate.log")"
        fi
        for key in Exec TryExec; do
            value=$(entry_key "$entry" "$key")
            if [ -z "$value" ]; then
                [ "$key" = Exec ] && fail "$name has no Exec"
                continue
            fi
            # The program is the first word; a bare name is looked up in /usr/bin.
            program=${value%% *}
            case "$program" in
            /*) path="$root$program" ;;
            *) path="$root/usr/bin/$program" ;;
            esac
            check "$name $key=$value: ${path#"$root"} is there" \
                "$name $key=$value: no program ${path#"$root"} in the package" test -f "$path" -a -x "$path"
            if [ "$key" = Exec ]; then
                execs+=("$(basename "$program")")
                if [ "$(basename "$program")" = tarvik-demo ]; then demo_entry=$entry; fi
            fi
        done
        icon=$(entry_key "$entry" Icon)
        case "$icon" in
        "") fail "$name has no Icon" ;;
        /*) check "$name Icon=$icon is there" "$name Icon=$icon is not in the package" [ -f "$root$icon" ] ;;
        *)
            found=$(find "$root/usr/share/icons/hicolor" -path "*/apps/$icon.*" \
                \( -name '*.svg' -o -name '*.png' \) | head -n 1)
            if [ -z "$found" ]; then
                fail "$name Icon=$icon: no $icon.svg or $icon.png in the hicolor theme"
            elif file -b "$found" | grep -q -E 'SVG|PNG'; then
                pass "$name Icon=$icon: ${found#"$root"} ($(file -b "$found" | cut -d, -f1))"
            else
                fail "$name Icon=$icon: ${found#"$root"} is not an image: $(file -b "$found")"
            fi
            ;;
        esac
    done
    for program in tarvik tarvik-demo tarvik-scope; do
        check "an entry starts $program" "no desktop entry starts $program" \
            grep -q -x -F "$program" <(printf '%s\n' "${execs[@]}")
    done

}

check_depends() {
    step "runtime dependencies"
    depends=$(dpkg-deb -f "$deb" Depends)
    echo "   Depends: $depends"
    if grep -q -E '(^|, )libqt6widgets6( |,|$)' <<<"$depends"; then
        pass "depends on the Qt 6 widgets library (libqt6widgets6)"
    else
        fail "does not depend on libqt6widgets6"
    fi
    development=$(tr ',|' '\n' <<<"$depends" | sed 's/(.*//; s/[[:space:]]//g' |
        grep -E -- '-dev$|^googletest$|^libgtest|^libgmock|^libbenchmark|^cmake$|^ninja-build$|^g\+\+' || true)
    check "no development package among the dependencies" \
        "development packages among the dependencies: $development" [ -z "$development" ]

}

check_demo_offscreen() {
    run_environment
    step "tarvik-demo starts on the offscreen platform and stays up"
    set +e
    (cd "$tmp/home" && "${run_env[@]}" QT_QPA_PLATFORM=offscreen \
        timeout -k 5 3 "$root/usr/bin/tarvik-demo" >"$tmp/offscreen.log" 2>&1)
    status=$?
    set -e
    if [ "$status" -eq 124 ]; then
        pass "still running after 3 s, stopped by timeout (exit code 124)"
    else
        fail "tarvik-demo ended by itself with exit code $status before 3 s: $(tail -n 20 "$tmp/offscreen.log")"
    fi

}

check_demo_window() {
    run_environment
    step "tarvik-demo shows its window (on a virtual X display)"
    # The offscreen platform reports no windows to the outside, so the window itself is looked
    # for on a virtual X display: a top-level window whose title begins with "Tarvik" and which
    # is mapped and viewable.
    set +e
    # shellcheck disable=SC2016 # the script below gets its values as arguments
    (cd "$tmp/home" && "${run_env[@]}" QT_QPA_PLATFORM=xcb timeout -k 5 60 \
        xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
            "$1" >"$2/xcb.log" 2>&1 &
            demo=$!
            shown=""
            for _ in $(seq 100); do
                kill -0 "$demo" 2>/dev/null || break
                for id in $(xwininfo -root -children | sed -n "s/^ *\(0x[0-9a-f]*\) \"Tarvik.*/\1/p"); do
                    if xwininfo -id "$id" | grep -q "Map State: IsViewable"; then
                        shown=$(xwininfo -id "$id" | sed -n "s/^xwininfo: Window id: //p")
                        xprop -id "$id" WM_CLASS >"$2/class"
                    fi
                done
                [ -n "$shown" ] && break
                sleep 0.1
            done
            sleep 1
            kill -0 "$demo" 2>/dev/null
            alive=$?
            [ -n "$shown" ] && import -window "$shown" "$2/window.png" 2>"$2/import.log"
            kill "$demo" 2>/dev/null
            wait "$demo" 2>/dev/null
            echo "$shown" >"$2/window"
            [ -n "$shown" ] && [ "$alive" -eq 0 ]
        ' _ "$root/usr/bin/tarvik-demo" "$tmp")
    status=$?
    set -e
    if [ "$status" -eq 0 ]; then
        pass "window shown and viewable: $(cat "$tmp/window")"
        if [ -s "$tmp/window.png" ] && file -b "$tmp/window.png" | grep -q '^PNG image'; then
            cp "$tmp/window.png" "$build_dir/tarvik-window.png"
            pass "its picture: $1/tarvik-window.png ($(file -b "$tmp/window.png" | cut -d, -f2))"
        else
            fail "no picture of the window: $(cat "$tmp/import.log" 2>/dev/null)"
        fi
        # The desktop finds the entry of a window by its class (StartupWMClass).
        wm_class=$(cat "$tmp/class")
        demo_entry=$(grep -l -x -E 'Exec=(/usr/bin/)?tarvik-demo( .*)?' "$root"/usr/share/applications/*.desktop | head -n 1)
        expected=$(entry_key "$demo_entry" StartupWMClass)
        if [ -z "$expected" ]; then
            pass "the demo's entry names no StartupWMClass; window $wm_class"
        else
            check "its $wm_class matches the entry's StartupWMClass=$expected" \
                "its $wm_class does not match the entry's StartupWMClass=$expected" \
                grep -q -F "\"$expected\"" <<<"$wm_class"
        fi
    else
        fail "no viewable window titled Tarvik... (or the program ended): $(tail -n 20 "$tmp/xcb.log" 2>/dev/null)"
    fi

}

check_check_runs() {
    run_environment
    step "tarvik-check runs from the package"
    set +e
    check_version=$(cd "$tmp/home" && "${run_env[@]}" timeout -k 5 10 "$root/usr/bin/tarvik-check" --version 2>&1)
    status=$?
    set -e
    check "tarvik-check --version: $check_version" \
        "tarvik-check --version gave exit code $status and '$check_version', expected 'tarvik-check $version'" \
        [ "$status" -eq 0 -a "$check_version" = "tarvik-check $version" ]

}

check_scope_export() {
    run_environment
    step "tarvik-scope draws a capture into a picture from the package, without a display"
    # One RC-5 frame (1/5/12) as the window's trace text writes it, after 100 ms of rest.
    printf '1=100000\r\n0=889\r\n1=889\r\n0=889\r\n1=889\r\n0=1778\r\n1=889\r\n0=889\r\n1=1778\r\n0=1778\r\n1=1778\r\n0=1778\r\n1=889\r\n0=889\r\n1=1778\r\n0=889\r\n1=889\r\n0=1778\r\n1=889\r\n0=889\r\n1=200000\r\n' \
        >"$tmp/frame.txt"
    set +e
    (cd "$tmp/home" && env -u DISPLAY "${run_env[@]}" timeout -k 5 20 "$root/usr/bin/tarvik-scope" \
        --export "$tmp/scope.png" --width 600 --height 200 "$tmp/frame.txt" >"$tmp/scope.log" 2>&1)
    status=$?
    set -e
    if [ "$status" -eq 0 ] && file -b "$tmp/scope.png" 2>/dev/null | grep -q '^PNG image data, 600 x 200'; then
        pass "tarvik-scope --export: $(file -b "$tmp/scope.png" | cut -d, -f1-2)"
    else
        fail "tarvik-scope --export gave exit code $status: $(tail -n 5 "$tmp/scope.log")"
    fi
}

run_environment() {
    # The programs run from the unpacked root against the system's libraries and Qt plugins
    # only, in a folder of their own; the real-port program tarvik is not started.
    run_env=(env -u LD_LIBRARY_PATH -u QT_PLUGIN_PATH -u QT_QPA_PLATFORM_PLUGIN_PATH
        XDG_RUNTIME_DIR="$tmp/runtime" HOME="$tmp/home")
    mkdir -p -m 700 "$tmp/runtime" "$tmp/home"

}

checks=(build lintian control control-files contents copyright changelog manpages appstream linkage desktop depends demo-offscreen demo-window check-runs scope-export)
if [ $# -eq 2 ]; then
    case " ${checks[*]} " in
    *" $2 "*) ;;
    *)
        echo "$0: no check '$2'; the checks are: ${checks[*]}" >&2
        exit 2
        ;;
    esac
    if [ "$2" != build ] && [ ! -f "$deb" -o ! -d "$root" ]; then
        echo "$0: no package unpacked in $1/package-check; run the build check first" >&2
        exit 1
    fi
    "check_${2//-/_}" "$1"
else
    for name in "${checks[@]}"; do
        "check_${name//-/_}" "$1"
    done
fi
echo "== $((SECONDS - started)) s"
if [ "$failures" -ne 0 ]; then
    echo "== $failures check(s) failed"
    exit 1
fi
if [ $# -eq 2 ]; then
    echo "== $2: fine"
else
    echo "== the package is fine: $1/$(basename "$deb")"
fi
