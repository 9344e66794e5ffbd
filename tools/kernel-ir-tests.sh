#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The kernel IR source end to end: boots an emulated PC (QEMU, software emulation) with
# Debian's stock kernel and its IR core as modules (rc-core, rc-loopback and the protocol
# decoders, taken out of the kernel package without installing it), ir-ctl (Debian's
# v4l-utils, which needs only libc), ir-keytable (with libbpf and libelf, and evdev), and
# tests/rig/kernel_ir_checks, tarvik-check and tarvik-decode, static. rc-loopback
# loops what is sent on its /dev/lirc0 back to its receiver; the checks send with the
# kernel's own encoders (ir-ctl -S), read the words live through capture::LircCapture and
# the key-press search, and hold each press against the scancode sent and against the
# kernel decoders' reading of the same signal (scancode mode). The guest's console is this
# script's standard output; no serial device of this machine is given to the guest.
#
# Pass rules (tests/rig/kernel_judge.h, tested on the host):
# - every protocol row, at its fields' edges (all 0, all ones, alternating both ways): one
#   press with the fields the kernel's scancode splits into, and the kernel's decoder
#   reporting the same protocol and scancode; each row once more as ir-ctl's repeats (three
#   -S of one scancode, --gap 40000): every frame read with its fields, the kernel reading
#   three; NEC and RC-5 frames of the kernel's encoder at their repeat period in one send:
#   one press and two repeats;
# - every single press out once its timeout word is read (the latency from that read to the
#   press printed as median and p99);
# - a 60 ms pulse counted as one overflow (dropped);
# - /dev/null and an unprivileged user refused with what and why;
# - Tarvik's sender (the sending library's kernel transmitter) sends one frame of every row
#   Tarvik reads: read back by Tarvik and by the kernel's decoder with the same fields, every
#   word within 1 µs of what was written (the figure printed is the largest difference); at
#   a carrier outside a receive range set on the loopback (36 to 40 kHz) it is dropped, at
#   38 kHz read, which shows the carrier reached the device;
# - rmmod rc-loopback mid-capture: the capture ends with "/dev/lirc0 went away (No such
#   device)", keeping its levels; after insmod the receiver chosen again reads a press.
# - the kernel decoders' scancodes read on a second descriptor of the one /dev/lirc0 in
#   scancode mode (which a raw receiver's features do not list), a new descriptor in mode2;
# - Tarvik reads the same press with the kernel's decoder on, with "none" written to the
#   receiver's protocols and after ir-keytable -p lirc; the kernel decodes it only the first
#   time;
# - the real programs, static: tarvik-check --lirc fit for an RC-5 key and not fit, NEC
#   named, for a NEC key; tarvik-decode --lirc --format jsonl names every protocol row's key
#   as it comes (the latency from the timeout word, read on a descriptor of the rig's own, to
#   the printed line, as median and largest), and ends with "/dev/lirc0 went away (No such
#   device)" and exit status 2 when rc-loopback is removed, its presses printed and saved.
# Prints "N passed, M failed" last and exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/rig-setup.sh

build=build/rig
work="$build/kernel-ir-guest"
qemuTimeout=170  # seconds of wall time for the whole guest run

qemuArgs=(
    -nodefaults -display none -monitor none -no-reboot
    -serial stdio
    -accel tcg,thread=multi -cpu max -smp 2 -m 256
)
cmdline="console=ttyS0 quiet tsc=reliable panic=-1"

rig_install qemu-system-x86 busybox-static cpio libbpf1 libelf1
rig_kernel
release=${rig_image#linux-image-}
modules="$rig_kernel_dir/lib/modules/$release/kernel/drivers/media/rc"
if [ ! -f "$modules/rc-loopback.ko" ]; then
    dpkg-deb --fsys-tarfile "$rig_deb" |
        tar -x -C "$rig_kernel_dir" "./lib/modules/$release/kernel/drivers/media/rc/"
fi
# evdev: ir-keytable finds a receiver through its input device's event node.
evdev="$rig_kernel_dir/lib/modules/$release/kernel/drivers/input/evdev.ko"
if [ ! -f "$evdev" ]; then
    dpkg-deb --fsys-tarfile "$rig_deb" | tar -x -C "$rig_kernel_dir" "./${evdev#"$rig_kernel_dir"/}"
fi
v4l=$(rig_download v4l-utils)
if [ ! -x "$rig_kernel_dir/v4l-utils/usr/bin/ir-ctl" ]; then
    rm -rf "$rig_kernel_dir/v4l-utils"
    dpkg-deb -x "$v4l" "$rig_kernel_dir/v4l-utils"
fi
# ir-keytable (its own package), with libbpf and libelf, which it needs beside libc.
keytable=$(rig_download ir-keytable)
if [ ! -x "$rig_kernel_dir/ir-keytable/usr/bin/ir-keytable" ]; then
    rm -rf "$rig_kernel_dir/ir-keytable"
    dpkg-deb -x "$keytable" "$rig_kernel_dir/ir-keytable"
fi

cmake --preset rig >/dev/null
cmake --build "$build" -j "$(( $(nproc) < 6 ? $(nproc) : 6 ))" \
    --target kernel_ir_checks tarvik-check tarvik-decode

# The initramfs: busybox, ir-ctl and ir-keytable with the libraries they were built for, the
# modules, the checks and the programs.
rm -rf "$work"
root="$work/root"
mkdir -p "$root/bin" "$root/dev" "$root/proc" "$root/sys" "$root/scratch" "$root/lib/modules" \
    "$root/lib64"
cp /bin/busybox "$root/bin/busybox"
cp "$rig_kernel_dir/v4l-utils/usr/bin/ir-ctl" "$root/bin/ir-ctl"
cp "$rig_kernel_dir/ir-keytable/usr/bin/ir-keytable" "$root/bin/ir-keytable"
for library in $(for program in ir-ctl ir-keytable; do ldd "$root/bin/$program"; done |
    grep -o '/[^ ]*' | sort -u); do
    mkdir -p "$root$(dirname "$library")"
    cp -L "$library" "$root$library"
done
decoders=(nec rc5 rc6 jvc sony sanyo sharp mce_kbd xmp)
cp "$modules/rc-core.ko" "$modules/rc-loopback.ko" "$evdev" "$root/lib/modules/"
for decoder in "${decoders[@]}"; do
    cp "$modules/ir-$decoder-decoder.ko" "$root/lib/modules/"
done
strip -o "$root/bin/kernel_ir_checks" "$build/tests/rig/kernel_ir_checks"
strip -o "$root/bin/tarvik-check" "$build/app/tarvik-check"
strip -o "$root/bin/tarvik-decode" "$build/app/tarvik-decode"
cat >"$root/init" <<INIT
#!/bin/busybox sh
/bin/busybox --install -s /bin
mount -t devtmpfs dev /dev
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t tmpfs scratch /scratch
exec </dev/console >/dev/console 2>&1
echo "guest: up after \$(cut -d' ' -f1 /proc/uptime) s"
insmod /lib/modules/evdev.ko
insmod /lib/modules/rc-core.ko
for decoder in ${decoders[*]}; do insmod /lib/modules/ir-\$decoder-decoder.ko; done
insmod /lib/modules/rc-loopback.ko
/bin/kernel_ir_checks --guest
echo "guest: checks ended with status \$? after \$(cut -d' ' -f1 /proc/uptime) s"
poweroff -f
INIT
chmod +x "$root/init"
(cd "$root" && find . | cpio -o -H newc --quiet | gzip -1) >"$work/initramfs.gz"

log="$work/console.log"
rig_boot "$qemuTimeout" "$work/initramfs.gz" "$cmdline" "$log" "${qemuArgs[@]}"

rig_count "$log"
echo "$rig_passed passed, $rig_failed failed"
[ "$rig_failed" -eq 0 ]
