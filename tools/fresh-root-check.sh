#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the README's commands as a newcomer would, on a machine that has nothing but a minimal
# Debian 12: a bookworm root made by debootstrap from the archive this machine's apt uses,
# the committed tree cloned into it, and there, as root with no display,
#   tools/fresh-root-check.sh          `bash tools/demo.sh`, until the demo's window
#                                      ("Tarvik") is on the virtual display that the script
#                                      starts through xvfb-run; then the demo is stopped
#   tools/fresh-root-check.sh test     `bash tools/test.sh`, to its end (long: not part of
#                                      every test run)
# So the setup lists of tools/setup.sh are proven complete: nothing but what they install is
# in the root.
#
# The debootstrap'd base root is kept as build/fresh-root/bookworm-base.tar (a minimal
# bookworm and nothing of Tarvik's); each run unpacks it afresh. TARVIK_FRESH_ROOT_COLD=1
# makes it again first, as a fresh clone without that folder does.
# TARVIK_FRESH_ROOT_LIMIT: the seconds the command in the root may take (default 2400 for
# the demo, 7200 for the tests). Needs root (debootstrap, chroot, unshare).
set -euo pipefail
cd "$(dirname "$0")/.."
readonly source_tree=$PWD
readonly suite=bookworm
readonly cache=$source_tree/build/fresh-root
readonly base_tar=$cache/$suite-base.tar

say() { echo "fresh-root-check: $*" >&2; }

mode=${1:-demo}
case $mode in
    demo) limit=${TARVIK_FRESH_ROOT_LIMIT:-2400} command="bash tools/demo.sh" ;;
    test) limit=${TARVIK_FRESH_ROOT_LIMIT:-7200} command="bash tools/test.sh" ;;
    *)
        echo "usage: $0 [demo|test]" >&2
        exit 2
        ;;
esac

if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null; then
        exec sudo --preserve-env=TARVIK_FRESH_ROOT_COLD,TARVIK_FRESH_ROOT_LIMIT,CMAKE_BUILD_PARALLEL_LEVEL,CTEST_PARALLEL_LEVEL \
            bash "$0" "$@"
    fi
    say "needs root (debootstrap, chroot and unshare make and enter the root), and there is no sudo"
    exit 1
fi
for tool in debootstrap unshare chroot git xwininfo; do
    if ! command -v "$tool" >/dev/null; then
        say "$tool is missing (tools/setup.sh installs it)"
        exit 1
    fi
done

# The archive that this machine's apt uses: the URI that serves bookworm's main, and the one
# that serves bookworm-security, as apt itself reports them.
archive_uri() { # archive_uri SUITE
    apt-cache policy | awk -v want="$1/main" '$3 == want && $2 ~ /^https?:/ { print $2; exit }'
}
mirror=$(archive_uri "$suite")
security=$(archive_uri "$suite-security")
if [ -z "$mirror" ]; then
    say "apt serves no $suite/main here (run apt-get update first)"
    exit 1
fi

work=
run_pid=
clean_up() {
    local status=$?
    if [ -n "$run_pid" ] && kill -0 "$run_pid" 2>/dev/null; then
        kill "$run_pid" 2>/dev/null || true
        wait "$run_pid" 2>/dev/null || true
    fi
    if [ -n "$work" ]; then
        rm -rf --one-file-system "$work"
    fi
    exit "$status"
}
trap clean_up EXIT
trap 'exit 130' INT TERM

started=$SECONDS
mkdir -p "$cache"
if [ -n "${TARVIK_FRESH_ROOT_COLD-}" ] || [ ! -f "$base_tar" ]; then
    say "making a minimal $suite root from $mirror"
    fresh=$cache/base.new
    rm -rf --one-file-system "$fresh"
    if ! timeout 1800 debootstrap --variant=minbase "$suite" "$fresh" "$mirror" \
        >"$cache/debootstrap.log" 2>&1; then
        tail -n 20 "$cache/debootstrap.log" >&2
        say "debootstrap failed (the whole log: build/fresh-root/debootstrap.log)"
        exit 1
    fi
    # debootstrap unmounts what it mounted; a mount left behind must not be packed.
    for mounted in proc sys dev/pts; do
        if mountpoint -q "$fresh/$mounted"; then
            umount "$fresh/$mounted"
        fi
    done
    {
        echo "deb $mirror $suite main"
        echo "deb $mirror $suite-updates main"
        if [ -n "$security" ]; then
            echo "deb $security $suite-security main"
        fi
    } >"$fresh/etc/apt/sources.list"
    # What apt fetched while bootstrapping is not part of a fresh machine.
    rm -rf "$fresh"/var/cache/apt/archives/*.deb "$fresh"/var/lib/apt/lists/*
    tar -C "$fresh" -cf "$base_tar.new" .
    mv "$base_tar.new" "$base_tar"
    rm -rf --one-file-system "$fresh"
    say "base root made in $((SECONDS - started)) s"
fi

work=$(mktemp -d "$cache/run.XXXXXX")
root=$work/root
mkdir "$root"
tar -C "$root" -xf "$base_tar"
# A serial device node would reach this machine's console: the root has none.
rm -f "$root"/dev/ttyS*
mkdir -p "$root/dev/pts" "$root/dev/shm"
cp /etc/resolv.conf "$root/etc/resolv.conf"
git clone -q --no-hardlinks "$source_tree" "$root/root/tarvik"
say "root unpacked and the tree cloned at $(git -C "$root/root/tarvik" rev-parse --short HEAD)"

# xvfb-run in the root picks its display by the lock files of the root's /tmp; the X
# server's socket, though, is shared with this machine's, so the displays in use here are
# marked taken there too.
for lock in /tmp/.X*-lock; do
    [ -e "$lock" ] && cp "$lock" "$root/tmp/"
done
taken=$(cd "$root/tmp" && ls -a | grep -E '^\.X[0-9]+-lock$' | tr '\n' ' ' || true)

# The root gets a /proc and a /dev/shm of its own, in a mount and process namespace that
# ends with it; its /dev holds only the nodes debootstrap made (no serial device).
inner="mount -t proc proc /proc && mount -t tmpfs tmpfs /dev/shm && mount -t devpts devpts /dev/pts -o newinstance,ptmxmode=0666 \
    && cd /root/tarvik && export HOME=/root LANG=C.UTF-8 \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin && $command"
log=$cache/$mode.log
say "running \`$command\` in the root (at most $limit s; its output: build/fresh-root/$mode.log)"
command_started=$SECONDS
# The root's environment is a fresh login's, but for the share of this machine a build may
# take.
parallel=()
for name in CMAKE_BUILD_PARALLEL_LEVEL CTEST_PARALLEL_LEVEL; do
    if [ -n "${!name-}" ]; then
        parallel+=("$name=${!name}")
    fi
done
# The root's mounts stay in its namespace. Inside another such root (the test command runs
# this check too), / is no mount point to make private, and need not be: that root's
# namespace already keeps its mounts to itself.
propagation=private
if ! mountpoint -q /; then
    propagation=unchanged
fi
env -i TERM=dumb PATH=/usr/sbin:/usr/bin:/sbin:/bin "${parallel[@]}" \
    timeout -k 10 "$limit" unshare --mount --propagation "$propagation" --pid --fork --kill-child \
    chroot "$root" /bin/sh -c "$inner" >"$log" 2>&1 </dev/null &
run_pid=$!

# The demo's window, by its title on the root's display.
window_seen() {
    local lock number auth
    for lock in "$root"/tmp/.X*-lock; do
        [ -e "$lock" ] || continue
        case " $taken " in *" $(basename "$lock") "*) continue ;; esac
        number=${lock##*/.X}
        number=${number%-lock}
        for auth in "$root"/tmp/xvfb-run.*/Xauthority; do
            [ -f "$auth" ] || continue
            if DISPLAY=:$number XAUTHORITY=$auth timeout 10 xwininfo -root -tree 2>/dev/null |
                grep -q '"Tarvik"'; then
                return 0
            fi
        done
    done
    return 1
}

status=0
if [ "$mode" = demo ]; then
    until window_seen; do
        if ! kill -0 "$run_pid" 2>/dev/null; then
            wait "$run_pid" || status=$?
            tail -n 30 "$log" >&2
            say "\`$command\` ended (status $status) before its window was seen"
            exit 1
        fi
        sleep 1
    done
    say "the demo's window is on the root's virtual display, $((SECONDS - command_started)) s after \`$command\` started"
    kill "$run_pid" 2>/dev/null || true
    wait "$run_pid" 2>/dev/null || true
else
    wait "$run_pid" || status=$?
    tail -n 30 "$log" >&2
    if [ "$status" -ne 0 ]; then
        say "\`$command\` failed in the root (status $status) after $((SECONDS - command_started)) s"
        exit 1
    fi
    say "\`$command\` passed in the root in $((SECONDS - command_started)) s"
fi
run_pid=
say "done in $((SECONDS - started)) s"
