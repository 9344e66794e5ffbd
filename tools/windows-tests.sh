#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the "windows" preset with MinGW-w64 and runs its tests under Wine (the unit tests and
# the programs as a user runs them, all CTest tests), in a private Wine prefix that is thrown
# away afterwards and whose COM ports reach nothing but a pseudo-terminal of this run (Wine
# would make COM1 the machine's /dev/ttyS0, here the system console). Then packs the zip and
# the installer, installs and uninstalls the installer silently, and does what needs this
# run's own set-up: tarvik.exe on COM1 (the pseudo-terminal), tarvik-decode.exe --audio and
# tarvik-send.exe --audio through a PulseAudio server of this run, the scope's export
# compared with the Qt scope's picture (from the normal build, whose parts for it and the
# model of the LEDs and a receiver are built here), and tarvik.exe once more on a virtual
# display (Xvfb), where the fields' colours can be read off the screen.
#
#   tools/windows-tests.sh             configure, build, test, pack, install and drive the
#                                      programs (TARVIK_WINE_SHOT=FILE.bmp also saves
#                                      tarvik-demo.exe's window after a decode on the
#                                      virtual display)
#
# Every Windows program starts through tools/wine-run.sh (CMake's emulator), in the prefix
# laid out here by the rules of tools/wine-prefix.sh.
set -euo pipefail

# shellcheck source=tools/wine-prefix.sh
source "$(dirname "$0")/wine-prefix.sh"
readonly test_coms=(7 8)     # the COM ports that the serial-line tests open

start_pseudo_terminal() {
    python3 tools/pty-hold.py >"$work/pty" &
    pty_pid=$!
    local waited=0
    until [ -s "$work/pty" ]; do
        if [ "$waited" -ge 100 ] || ! kill -0 "$pty_pid" 2>/dev/null; then
            say "no pseudo-terminal"
            exit 1
        fi
        sleep 0.1
        waited=$((waited + 1))
    done
    pty=$(head -n 1 "$work/pty")
    case $pty in
        /dev/pts/[0-9]*) ;;
        *)
            say "the pseudo-terminal is $pty, not one of /dev/pts"
            exit 1
            ;;
    esac
}

# The path of a file of this machine as Wine's programs see it, on drive Z:.
windows_path() {
    local path
    path=$(realpath "$1")
    echo "Z:${path//\//\\}"
}

# Packs tarvik-VERSION-win64.zip and tarvik-VERSION-win64-setup.exe, and unpacks the zip: the
# programs, the read-me and the licence.
check_package() {
    local zip
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/windows/CMakeCache.txt)
    zip=build/windows/tarvik-$version-win64.zip
    installer=build/windows/tarvik-$version-win64-setup.exe
    rm -f "$zip" "$installer"
    (cd build/windows && cpack -G "ZIP;NSIS" >/dev/null)
    python3 tools/windows-zip-check.py "$zip" "$work/zip" "tarvik-$version-win64"
    package=$work/zip/tarvik-$version-win64
    say "$zip: $(stat -c %s "$zip") bytes; in it: $(cd "$package" && echo *)"
    say "$installer: $(stat -c %s "$installer") bytes"
}

# The files of the prefix's drive C:, but for the temporary folders: the uninstaller runs
# from a copy of itself there, which Windows deletes at its next start.
drive_c_files() {
    (cd "$WINEPREFIX/drive_c" && find . -path ./users/*/Temp -prune -o -path ./windows/temp \
        -prune -o -type f -print | LC_ALL=C sort)
}

# Whether a registry key is there.
registry_has() {
    timeout 60 bash tools/wine-run.sh reg query "$1" >/dev/null 2>&1
}

# The installer under Wine: /S installs silently into Program Files, with the Start-menu
# entries, the uninstaller registered and .vcd and .sr opened with the scope; the programs
# start from there; /S uninstalls, and leaves nothing behind: the files of drive C: are as
# before, and no key of its own is left.
check_installer() {
    local folder="$WINEPREFIX/drive_c/Program Files/Tarvik"
    local menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Tarvik"
    local uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tarvik'
    local before=$work/drive-c-before after=$work/drive-c-after out=$work/installed.out
    local failed=0 entry waited
    drive_c_files >"$before"
    if ! timeout 120 bash tools/wine-run.sh "$(windows_path "$installer")" /S; then
        say "the installer failed"
        drive_failed=1
        return
    fi
    for entry in tarvik.exe tarvik-demo.exe tarvik-scope.exe tarvik-check.exe tarvik-decode.exe \
        tarvik-convert.exe tarvik-learn.exe tarvik-send.exe README.txt LICENSE.txt Uninstall.exe; do
        [ -f "$folder/$entry" ] || { say "the installer put no $entry in Program Files\\Tarvik"; failed=1; }
    done
    for entry in "Tarvik" "Tarvik Demo" "Tarvik Scope" "Uninstall Tarvik"; do
        [ -f "$menu/$entry.lnk" ] || { say "no Start-menu entry \"$entry\""; failed=1; }
    done
    registry_has "$uninstall_key" || { say "no uninstaller registered"; failed=1; }
    timeout 60 bash tools/wine-run.sh reg query 'HKLM\Software\Classes\.vcd' >"$out" 2>&1 || true
    grep -q 'Tarvik.Capture' "$out" || { say ".vcd files do not open with the scope"; failed=1; }
    registry_has 'HKLM\Software\Classes\.sr' || { say ".sr files do not open with the scope"; failed=1; }
    timeout 120 bash tools/wine-run.sh 'C:\Program Files\Tarvik\tarvik-decode.exe' --version \
        >"$out" 2>&1 || true
    if grep -q "^tarvik-decode $version" "$out"; then
        say "installed: $(tr -d '\r' <"$out" | head -n 1), started from Program Files\\Tarvik"
    else
        say "tarvik-decode.exe --version from Program Files\\Tarvik gave:"
        cat "$out" >&2
        failed=1
    fi

    # The uninstaller hands over to its copy and returns at once: its end is the folder's.
    timeout 120 bash tools/wine-run.sh 'C:\Program Files\Tarvik\Uninstall.exe' /S || failed=1
    waited=0
    while [ -e "$folder" ] && [ "$waited" -lt 300 ]; do
        sleep 0.1
        waited=$((waited + 1))
    done
    [ ! -e "$folder" ] || { say "Program Files\\Tarvik is still there after the uninstall"; failed=1; }
    [ ! -e "$menu" ] || { say "the Start-menu folder Tarvik is still there"; failed=1; }
    for entry in "$uninstall_key" 'HKLM\Software\Classes\.vcd' 'HKLM\Software\Classes\.sr' \
        'HKLM\Software\Classes\Tarvik.Capture'; do
        if registry_has "$entry"; then
            say "the key $entry is still there after the uninstall"
            failed=1
        fi
    done
    drive_c_files >"$after"
    if ! diff "$before" "$after" >&2; then
        say "the uninstall left files behind, or took some away (above)"
        failed=1
    fi
    if [ "$failed" -ne 0 ]; then
        drive_failed=1
    else
        say "the installer installs and uninstalls silently, leaving nothing behind"
    fi
}

# Runs the driver on a program of the package, bounded; counts its failed checks.
drive() {
    local mode=$1 program=$2
    shift 2
    say "driving $program: $mode $*"
    if ! timeout 120 bash tools/wine-run.sh build/windows/tests/ui/win32/drive_tarvik.exe \
        "$mode" "$(windows_path "$package/$program")" "$@"; then
        drive_failed=1
    fi
}

# start_sound_server DIR MODULE: a PulseAudio server of this run in DIR, under timeout, with
# its socket DIR/native and MODULE loaded; sound_server_pid is its process id. Returns 1, having
# said why, when it does not start.
start_sound_server() {
    local dir=$1 module=$2 waited=0
    mkdir -p "$dir"
    HOME=$dir XDG_RUNTIME_DIR=$dir PULSE_RUNTIME_PATH=$dir timeout 120 pulseaudio -n \
        --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
        -L "module-native-protocol-unix auth-anonymous=1 socket=$dir/native" -L "$module" \
        >"$dir/pulseaudio.log" 2>&1 &
    sound_server_pid=$!
    # The modules load in order, the socket first; pactl lists MODULE once it is loaded.
    until [ -S "$dir/native" ] &&
        PULSE_SERVER=unix:$dir/native timeout 10 pactl list short modules 2>/dev/null |
        grep -q -F "${module%% *}"; do
        if [ "$waited" -ge 100 ] || ! kill -0 "$sound_server_pid" 2>/dev/null; then
            say "the PulseAudio server did not start:"
            cat "$dir/pulseaudio.log" >&2
            stop_sound_server
            return 1
        fi
        sleep 0.1
        waited=$((waited + 1))
    done
}

stop_sound_server() {
    kill "$sound_server_pid" 2>/dev/null || true
    wait "$sound_server_pid" 2>/dev/null || true
}

# tarvik-decode.exe --audio through Wine's WASAPI and winepulse, against a PulseAudio server
# of this run whose only source is a pipe that a writer feeds at the real rate with a key
# press (address 5, command 12, toggle 1) every half second, through a coupling capacitor.
# Wine's capture is not bit-exact (it skips ahead now and then), so one press that comes
# through is the pass rule; the edges are checked on Linux, not here.
check_tarvik_decode_audio() {
    local program out status pulse writer_pid
    if ! command -v pulseaudio >/dev/null; then
        say "pulseaudio is missing (tools/setup.sh installs it)"
        drive_failed=1
        return
    fi
    program=$(windows_path "$package/tarvik-decode.exe")
    out=$work/tarvik-decode-audio.out
    pulse=$work/pulse
    if ! start_sound_server "$pulse" \
        "module-pipe-source source_name=irpipe file=$pulse/ir.fifo format=s16le rate=48000 channels=1"; then
        drive_failed=1
        return
    fi
    # The list first: the endpoint by the name Windows shows (winepulse gives the source's
    # description), after the default.
    local listed=$work/tarvik-decode-list.out
    status=0
    PULSE_SERVER=unix:$pulse/native timeout 120 bash tools/wine-run.sh "$program" \
        --list-audio >"$listed" 2>&1 || status=$?
    tr -d '\r' <"$listed" | grep -v '^ALSA lib' >"$listed.lines" || true
    if [ "$status" -eq 0 ] && [ "$(head -n 1 "$listed.lines" | cut -f 1)" = default ] &&
        grep -q "^Unix FIFO source $pulse/ir.fifo" "$listed.lines"; then
        say "tarvik-decode.exe --list-audio: $(tr '\n\t' '; ' <"$listed.lines")"
    else
        say "tarvik-decode.exe --list-audio gave $status:"
        cat "$listed" >&2
        drive_failed=1
    fi
    timeout 60 python3 tools/rc5-sound.py fifo "$pulse/ir.fifo" &
    writer_pid=$!
    status=0
    PULSE_SERVER=unix:$pulse/native timeout 120 bash tools/wine-run.sh "$program" \
        --audio --seconds 5 --format csv >"$out" 2>&1 || status=$?
    kill "$writer_pid" 2>/dev/null || true
    wait "$writer_pid" 2>/dev/null || true
    stop_sound_server
    if [ "$status" -eq 0 ] && grep -q ',RC-5,1,5,12,' "$out"; then
        say "tarvik-decode.exe --audio: key presses through WASAPI and PulseAudio ($(grep -c ',RC-5,1,5,12,' "$out") of the presses in 5 s)"
    else
        say "tarvik-decode.exe --audio gave $status:"
        cat "$out" >&2
        drive_failed=1
    fi
}

# tarvik-send.exe --audio through Wine's WASAPI and winepulse, into a PulseAudio server of
# this run whose only sink is a null sink at 96 kHz; its monitor is recorded while three
# RC-5 presses (address 5, command 12) are played. The recording goes through the model of
# the two LEDs and a receiver (the normal build's led_receive) and tarvik-decode.exe reads the
# levels: the three frames with their fields and toggles. Wine's sound may skip ahead now and
# then, so the frames are judged, not their times.
check_tarvik_send_audio() {
    local program decode out status pulse recorder_pid waited=0
    local model=build/default/tests/sending/led_receive
    if ! command -v pulseaudio >/dev/null || ! command -v parec >/dev/null; then
        say "pulseaudio or parec is missing (tools/setup.sh installs them)"
        drive_failed=1
        return
    fi
    if [ ! -x "$model" ]; then
        say "no $model to read the recording with (build the default preset first)"
        drive_failed=1
        return
    fi
    program=$(windows_path "$package/tarvik-send.exe")
    decode=$(windows_path "$package/tarvik-decode.exe")
    out=$work/tarvik-send-audio.out
    pulse=$work/pulse-out
    if ! start_sound_server "$pulse" \
        "module-null-sink sink_name=irout rate=96000 channels=2 format=float32le"; then
        drive_failed=1
        return
    fi
    # A short latency, so that what was recorded is in the file when parec stops.
    PULSE_SERVER=unix:$pulse/native timeout 120 parec -d irout.monitor --rate=96000 \
        --channels=2 --format=float32le --latency-msec=20 --file-format=wav \
        "$pulse/played.wav" &
    recorder_pid=$!
    # The key is played once the monitor gives samples: a fresh null sink starts its clock a
    # second or so after the server, and winepulse, which keeps time by its own, would play
    # into a sink that does not take it yet.
    until [ "$(stat -c %s "$pulse/played.wav" 2>/dev/null || echo 0)" -gt 4096 ]; do
        if [ "$waited" -ge 100 ] || ! kill -0 "$recorder_pid" 2>/dev/null; then
            say "parec recorded nothing of the null sink's monitor"
            drive_failed=1
            kill "$recorder_pid" 2>/dev/null || true
            wait "$recorder_pid" 2>/dev/null || true
            stop_sound_server
            return
        fi
        sleep 0.1
        waited=$((waited + 1))
    done
    status=0
    PULSE_SERVER=unix:$pulse/native timeout 120 bash tools/wine-run.sh "$program" \
        --protocol RC-5 --address 5 --command 12 --presses 3 --audio >"$out" 2>&1 ||
        status=$?
    # What the server still held when the program ended reaches the monitor after it: two
    # seconds more of the monitor's samples (8 bytes a frame) are more than any buffer.
    local ended
    ended=$(stat -c %s "$pulse/played.wav")
    waited=0
    while [ "$(stat -c %s "$pulse/played.wav")" -lt $((ended + 2 * 96000 * 8)) ] &&
        [ "$waited" -lt 100 ]; do
        sleep 0.1
        waited=$((waited + 1))
    done
    # parec ends the file's header when it is stopped.
    kill "$recorder_pid" 2>/dev/null || true
    wait "$recorder_pid" 2>/dev/null || true
    stop_sound_server
    if [ "$status" -ne 0 ] || ! grep -q '^played [0-9]* samples at 96000 Hz' "$out"; then
        say "tarvik-send.exe --audio gave $status:"
        cat "$out" >&2
        drive_failed=1
        return
    fi
    say "tarvik-send.exe --audio: $(head -n 1 "$out" | tr -d '\r')"
    if ! "$model" "$pulse/played.wav" 36000 "$pulse/received.vcd" >>"$out" 2>&1; then
        say "the recording of tarvik-send.exe --audio could not be read:"
        cat "$out" >&2
        drive_failed=1
        return
    fi
    status=0
    timeout 120 bash tools/wine-run.sh "$decode" --format csv \
        "$(windows_path "$pulse/received.vcd")" >"$out" 2>&1 || status=$?
    local frames
    frames=$(tr -d '\r' <"$out" | cut -d, -f3-6 | grep '^RC-5,' | tr '\n' ' ') || true
    if [ "$status" -eq 0 ] && [ "$frames" = "RC-5,0,5,12 RC-5,1,5,12 RC-5,0,5,12 " ]; then
        say "tarvik-send.exe --audio: the recording read back through the LEDs and a receiver as RC-5 5/12, toggles 0 1 0"
    else
        say "tarvik-send.exe --audio, recorded and read back by tarvik-decode.exe, gave $status and frames '$frames':"
        cat "$out" >&2
        drive_failed=1
    fi
}

# tarvik-scope.exe from the package: its export of the demo's first frame is compared with
# the Qt scope's picture of the same frame (the README's, made by the normal build's tests,
# which build_qt_picture runs): the same size and the same edges along the trace.
check_tarvik_scope() {
    local captures=$work/captures qt_check=build/default/tests/scope/qt/check_scope_picture
    local qt_picture=build/default/docs/tarvik-scope.png
    mkdir -p "$captures"
    if ! timeout 120 bash tools/wine-run.sh build/windows/tests/scope/make_scope_captures.exe \
        "$(windows_path "$captures")"; then
        say "make_scope_captures.exe wrote no captures"
        drive_failed=1
        return
    fi
    if ! timeout 120 bash tools/wine-run.sh "$(windows_path "$package/tarvik-scope.exe")" \
        --export "$(windows_path "$captures/win32.png")" --width 900 --height 200 \
        --from 1.498s --to 1.528s "$(windows_path "$captures/demo.txt")"; then
        say "tarvik-scope.exe --export failed"
        drive_failed=1
        return
    fi
    if [ ! -x "$qt_check" ] || [ ! -f "$qt_picture" ]; then
        say "no Qt scope picture to compare with ($qt_picture)"
        drive_failed=1
        return
    fi
    local win32_seen qt_seen
    win32_seen=$("$qt_check" "$captures/win32.png" 20 20 0) || drive_failed=1
    qt_seen=$("$qt_check" "$qt_picture" 20 20 0) || drive_failed=1
    say "Win32 export: ${win32_seen#*: }; Qt export: ${qt_seen#*: }"
    if [ "${win32_seen#*: }" != "${qt_seen#*: }" ]; then
        say "the Win32 and the Qt scope draw the demo's first frame differently"
        drive_failed=1
    fi
}

# The Qt scope's picture of the demo's first frame, the program that reads pictures back and
# the model of the LEDs and a receiver: the parts of the normal build that the comparisons
# need, built and made here.
build_qt_picture() {
    cmake --preset default >/dev/null
    cmake --build --preset default --target tarvik-scope make_scope_captures check_scope_picture \
        led_receive
    ctest --preset default -R '^(scope_captures|tarvik_scope_export_demo)$' >/dev/null
}

# The programs from outside, where this run's own set-up is needed: the installer, COM1 on
# the pseudo-terminal, the sound server, the Qt picture; then tarvik.exe on a virtual display.
drive_programs() {
    drive_failed=0
    check_installer
    drive com1 tarvik.exe
    check_tarvik_decode_audio
    check_tarvik_send_audio
    check_tarvik_scope

    # The virtual display: a new Wine session with the X11 driver in the same prefix.
    "$wineserver" -k || true
    "$wineserver" -w || true
    sed -i 's/^"Graphics"="null"$/"Graphics"="x11"/' "$WINEPREFIX/user.reg"
    # Wine's own bitmap fonts ("MS Sans Serif" among them), so that the window looks as on
    # Windows.
    cp /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
    xvfb_pid=$!
    local waited=0
    until [ -s "$work/display" ]; do
        if [ "$waited" -ge 100 ] || ! kill -0 "$xvfb_pid" 2>/dev/null; then
            say "no virtual display"
            cat "$work/xvfb.log" >&2
            exit 1
        fi
        sleep 0.1
        waited=$((waited + 1))
    done
    export TARVIK_WINE_DISPLAY=:$(head -n 1 "$work/display")
    "$wineserver" -p
    check_com_entries "$WINEPREFIX" "$pty"
    drive com1 tarvik.exe pixels
    if [ -n "${TARVIK_WINE_SHOT-}" ]; then
        drive demo tarvik-demo.exe "$(windows_path "$TARVIK_WINE_SHOT")"
    fi
    if [ "$drive_failed" -ne 0 ]; then
        say "a program did not behave as it should"
        exit 1
    fi
}

clean_up() {
    local status=$?
    # A boot still going on is let finish (it is bounded), so that no server of this prefix
    # can come up after the one below has been ended.
    if [ -n "${boot_pid-}" ]; then
        wait "$boot_pid" 2>/dev/null || true
    fi
    if [ -d "${WINEPREFIX-}" ]; then
        "$wineserver" -k 2>/dev/null || true
        "$wineserver" -w 2>/dev/null || true
    fi
    if [ -n "${pty_pid-}" ]; then
        kill "$pty_pid" 2>/dev/null || true
        wait "$pty_pid" 2>/dev/null || true
    fi
    if [ -n "${xvfb_pid-}" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
    exit "$status"
}

main() {
    cd "$(dirname "$0")/.."
    local started=$SECONDS
    for tool in "$wine" "$wineserver" x86_64-w64-mingw32-g++-posix python3 Xvfb makensis; do
        if ! command -v "$tool" >/dev/null; then
            say "$tool is missing (tools/setup.sh installs it)"
            exit 1
        fi
    done

    work=$(mktemp -d "${TMPDIR:-/tmp}/tarvik-wine.XXXXXX")
    trap clean_up EXIT
    trap 'exit 130' INT TERM
    mkdir "$work/home" "$work/tmp"
    # Wine's server keeps its socket in a folder under TMPDIR and leaves the folder behind.
    export TMPDIR=$work/tmp
    export WINEPREFIX=$work/prefix
    wine_environment
    unset DISPLAY WAYLAND_DISPLAY

    start_pseudo_terminal
    local coms
    coms=$(IFS=,; echo "${pty_coms[*]}")
    say "COM $coms lead to $pty; booting the Wine prefix $WINEPREFIX while building"
    (
        export HOME=$work/home
        boot_prefix "$pty" persistent
    ) >"$work/boot.log" 2>&1 &
    boot_pid=$!

    cmake --preset windows
    cmake --build --preset windows
    build_qt_picture

    local boot_status=0
    wait "$boot_pid" || boot_status=$?
    boot_pid=
    cat "$work/boot.log" >&2
    if [ "$boot_status" -ne 0 ]; then
        say "the Wine prefix could not be prepared"
        exit 1
    fi
    say "COM entries before the tests:"
    ls -l "$WINEPREFIX/dosdevices" >&2
    check_com_entries "$WINEPREFIX" "$pty"

    local tests_started=$SECONDS
    coms=$(IFS=,; echo "${test_coms[*]}")
    HOME=$work/home TARVIK_WINE_PTY_COM=$coms ctest --preset windows
    say "tests under Wine: $((SECONDS - tests_started)) s"

    local programs_started=$SECONDS
    check_package
    drive_programs
    say "programs driven under Wine: $((SECONDS - programs_started)) s"
    say "done in $((SECONDS - started)) s"
}

# It takes no arguments: a program under Wine starts through tools/wine-run.sh.
if [ $# -ne 0 ]; then
    echo "usage: tools/windows-tests.sh (no arguments; tools/wine-run.sh runs one program)" >&2
    exit 2
fi
main
