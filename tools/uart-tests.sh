#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The serial path end to end: boots an emulated PC (QEMU, software emulation) whose second
# UART, a 16550A with nothing behind it on this machine's side, is the guest's /dev/ttyS1,
# and runs tests/rig/uart_checks there under Linux's own 8250 driver, through SerialLines,
# SystemPort and the system clock. The guest's console is this script's standard output.
#
# Installs what it needs (qemu-system-x86, busybox-static, cpio); takes the kernel image out
# of Debian's linux-image-amd64 package without installing it, and keeps the download in
# build/rig/kernel for the next run. Builds the checks statically (CMake preset "rig").
#
# Pass rules (in tests/rig/uart_checks.cpp, so that a busy machine does not fail them; the
# emulated PC's stalls are measured, and a frame they spoil is played again instead):
# - RC-5: at least 19 of 20 counted frames decoded right, every wrong frame shown with the
#   lateness of each sample and what the decoder read. A frame counts only if its timing was
#   fair: the decoder, run again on the levels the player really sent (its own record of when
#   each edge went out) with each port call at the moment the real one took effect, reads it
#   right. Frames are played until 20 count, for at most 90 s.
# - Trace: each trace plays two key presses, a frame and its repeat each; every traced frame
#   is judged on its own. Of at least 10 frames, at least 9 hold every played level in
#   order, and at least 95 % of the durations lie within 250 us of the player's record. A
#   frame counts only if the player sent no level shorter than 200 us and the poller's DCD
#   calls were never as far apart as the frame's shortest level; a duration counts only if
#   the poller's calls around both its edges were at most 100 us apart and both writes took
#   at most 30 us. At most 12 traces are played. Every duration outside the bound is shown;
#   median and 99th percentile are printed.
# Prints "N passed, M failed" last and exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/rig-setup.sh

build=build/rig
work="$build/guest"
qemuTimeout=240  # seconds of wall time for the whole guest run

# Never this machine's serial devices: the guest's ttyS0 is stdio, its ttyS1 has no backend.
qemuArgs=(
    -nodefaults -display none -monitor none -no-reboot
    -serial stdio -serial null
    -accel tcg,thread=multi -cpu max -smp 2 -m 256
)
# The console on the first UART; a trusted TSC makes clock reads cheap; no timer tick on
# the poller's processor; reboot (and so end QEMU) on a panic.
cmdline="console=ttyS0 quiet tsc=reliable nohz_full=1 panic=-1"

rig_install qemu-system-x86 busybox-static cpio
rig_kernel

# The checks, static.
cmake --preset rig >/dev/null
cmake --build "$build" -j "$(( $(nproc) < 6 ? $(nproc) : 6 ))" --target uart_checks

# The initramfs: busybox and the checks; /init runs them and powers the guest off.
rm -rf "$work"
mkdir -p "$work/root/bin" "$work/root/dev" "$work/root/proc" "$work/root/sys" "$work/root/tmp"
cp /bin/busybox "$work/root/bin/busybox"
strip -o "$work/root/bin/uart_checks" "$build/tests/rig/uart_checks"
cat >"$work/root/init" <<'EOF'
#!/bin/busybox sh
/bin/busybox --install -s /bin
mount -t devtmpfs dev /dev
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t tmpfs tmp /tmp
mkdir -p /dev/pts
mount -t devpts devpts /dev/pts
exec </dev/console >/dev/console 2>&1
# Real-time loops run longer than the kernel's throttling allows by default.
echo -1 >/proc/sys/kernel/sched_rt_runtime_us
echo "guest: up after $(cut -d' ' -f1 /proc/uptime) s"
/bin/uart_checks --guest
echo "guest: checks ended with status $?"
poweroff -f
EOF
chmod +x "$work/root/init"
(cd "$work/root" && find . | cpio -o -H newc --quiet | gzip -1) >"$work/initramfs.gz"

# The pseudo-terminal floor on this machine, in the same run.
log="$work/console.log"
host_failed=0
if ! "$build/tests/rig/uart_checks" --pty-floor | tee "$work/host.log"; then
    host_failed=1
fi

rig_boot "$qemuTimeout" "$work/initramfs.gz" "$cmdline" "$log" "${qemuArgs[@]}"

rig_count "$log"
if [ "$host_failed" -ne 0 ]; then
    echo "FAIL the pseudo-terminal floor could not be measured"
    rig_failed=$((rig_failed + 1))
fi
echo "$rig_passed passed, $rig_failed failed"
[ "$rig_failed" -eq 0 ]
