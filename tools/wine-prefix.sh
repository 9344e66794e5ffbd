# SPDX-License-Identifier: MIT
# The rules for a Wine prefix that Tarvik's Windows programs may run in, shared by
# tools/windows-tests.sh and tools/wine-run.sh (source this file). Wine would make COM1 the
# machine's /dev/ttyS0, here the system console; so a prefix is laid out before Wine first
# starts in it, its COM ports leading to nothing but, at most, one pseudo-terminal of the run,
# and is marked as checked. A program is started only in a marked prefix whose COM entries
# still follow the rules.

wine=${TARVIK_WINE:-/usr/lib/wine/wine64}
wineserver=${TARVIK_WINESERVER:-/usr/lib/wine/wineserver}
readonly pty_coms=(1 7 8)    # the COM ports that lead to the pseudo-terminal, if there is one
readonly blocked_com=256     # the one COM number that the registry cannot reserve
readonly marker=.tarvik-ports-checked
readonly no_pty=none         # the marker's word for a prefix without a pseudo-terminal

say() { echo "${0##*/}: $*" >&2; }

is_pty_com() {
    local n
    for n in "${pty_coms[@]}"; do
        [ "$1" = "com$n" ] && return 0
    done
    return 1
}

# check_com_entries PREFIX PTY: succeeds when every COM entry of the prefix is the
# pseudo-terminal's link (not when PTY is "none") or the blocker.
check_com_entries() {
    local dosdevices=$1/dosdevices pty=$2 entry name target bad=0
    shopt -s nullglob nocaseglob
    for entry in "$dosdevices"/com* "$dosdevices"/au[x]; do
        name=${entry##*/}
        if [ -L "$entry" ]; then
            target=$(readlink "$entry")
            if [ "$pty" != "$no_pty" ] && is_pty_com "$name" && [ "$target" = "$pty" ]; then
                continue
            fi
            say "$entry leads to $target"
        elif [ "$name" = "com$blocked_com" ] && [ -d "$entry" ]; then
            continue
        else
            say "$entry is not one of ours"
        fi
        bad=1
    done
    shopt -u nullglob nocaseglob
    return "$bad"
}

# Wine's mount manager links the serial devices it finds (/dev/ttyS0 first) to the lowest COM
# numbers that HKLM\Software\Wine\Ports leaves free, whenever a Wine session starts. So the
# prefix is laid out before Wine first starts in it: the registry reserves COM1 to COM255,
# with no device except COM1, COM7 and COM8, the pseudo-terminal when there is one (COM2
# leads to nothing, for tarvik.exe's "COM2 not available"); a directory in the place of
# com256, the one number it cannot reserve, keeps anything from being linked there. Wine
# creates dosdevices with c: and z: only when the folder is missing; here it is made by hand,
# the same way. The user's registry starts with Wine's null graphics driver (windows that
# take messages, with no display) and, for a virtual display, windows that Wine manages
# itself (no wait for a window manager that is not there).
lay_out_prefix() { # lay_out_prefix PTY ("none": no COM port leads anywhere)
    local pty=$1 n
    mkdir -p "$WINEPREFIX/drive_c" "$WINEPREFIX/dosdevices/com$blocked_com"
    ln -s ../drive_c "$WINEPREFIX/dosdevices/c:"
    ln -s / "$WINEPREFIX/dosdevices/z:"
    {
        printf 'WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n\n'
        printf '[Software\\\\Wine\\\\Ports] %s\n' "$(date +%s)"
        for n in $(seq 1 $((blocked_com - 1))); do
            if [ "$pty" != "$no_pty" ] && is_pty_com "com$n"; then
                printf '"COM%d"="%s"\n' "$n" "$pty"
            else
                printf '"COM%d"=""\n' "$n"
            fi
        done
    } >"$WINEPREFIX/system.reg"
    {
        printf 'WINE REGISTRY Version 2\n\n#arch=win64\n\n'
        printf '[Software\\\\Wine\\\\Drivers] %s\n"Graphics"="null"\n\n' "$(date +%s)"
        printf '[Software\\\\Wine\\\\X11 Driver] %s\n"Managed"="N"\n' "$(date +%s)"
    } >"$WINEPREFIX/user.reg"
}

# The environment every Wine call of Tarvik's runs in: 64-bit, quiet, no Mono or Gecko
# installer dialogs, and no menu entries in the user's desktop.
wine_environment() {
    export WINEARCH=win64 WINEDEBUG=${WINEDEBUG:--all}
    export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
}

# boot_prefix PTY [persistent]: lays the prefix out, boots it (bounded) and marks it once its
# COM entries are checked. "persistent" keeps one Wine server for the whole run, which the
# caller ends; otherwise the boot's server is waited for.
boot_prefix() {
    local pty=$1
    lay_out_prefix "$pty"
    if [ "${2-}" = persistent ]; then
        "$wineserver" -p
    fi
    timeout 300 "$wine" wineboot --init
    if [ "${2-}" != persistent ]; then
        timeout 60 "$wineserver" -w || true
    fi
    ls -l "$WINEPREFIX/dosdevices"
    check_com_entries "$WINEPREFIX" "$pty"
    echo "$pty" >"$WINEPREFIX/$marker"
}
