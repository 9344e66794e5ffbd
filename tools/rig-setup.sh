# SPDX-License-Identifier: MIT
# What the emulated-PC rigs (tools/uart-tests.sh, tools/kernel-ir-tests.sh) share, sourced by
# them: the packages they install, and Debian's stock kernel taken out of its package without
# installing it, kept in build/rig/kernel for the next run.

rig_kernel_dir=build/rig/kernel

# Installs the Debian packages named, as tools/setup.sh does.
rig_install() {
    local missing=() p
    for p in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$p")
        fi
    done
    if [ ${#missing[@]} -eq 0 ]; then
        return 0
    fi
    local as_root=()
    if [ "$(id -u)" -ne 0 ]; then
        as_root=(sudo)
    fi
    echo "Installing: ${missing[*]}"
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get -o DPkg::Lock::Timeout=600 install -y -q "${missing[@]}" ||
        { "${as_root[@]}" apt-get update -q &&
            "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
                apt-get -o DPkg::Lock::Timeout=600 install -y -q "${missing[@]}"; }
}

# Downloads a Debian package into the kernel folder once; prints its path.
rig_download() {
    local package=$1 deb
    mkdir -p "$rig_kernel_dir"
    deb=$(ls "$rig_kernel_dir/${package}_"*.deb 2>/dev/null | head -n 1 || true)
    if [ -z "$deb" ]; then
        (cd "$rig_kernel_dir" && rm -f "./${package}_"*.deb && apt-get download -q "$package" >&2)
        deb=$(ls "$rig_kernel_dir/${package}_"*.deb | head -n 1)
    fi
    echo "$deb"
}

# The kernel package that linux-image-amd64 depends on: sets rig_image, rig_deb and
# rig_vmlinuz (its image, taken out of the package).
rig_kernel() {
    rig_image=$(apt-cache depends linux-image-amd64 |
        sed -n 's/^ *Depends: \(linux-image-[^ ]*\)$/\1/p' | head -n 1)
    if [ -z "$rig_image" ]; then
        echo "rig: no kernel package named by linux-image-amd64" >&2
        return 1
    fi
    rig_deb=$(rig_download "$rig_image")
    rig_vmlinuz="$rig_kernel_dir/boot/vmlinuz-${rig_image#linux-image-}"
    if [ ! -f "$rig_vmlinuz" ]; then
        rm -rf "$rig_kernel_dir/boot"
        dpkg-deb --fsys-tarfile "$rig_deb" | tar -x -C "$rig_kernel_dir" ./boot/
    fi
}

# What a rig started in the background, stopped by process id when the script ends.
rig_started=()
rig_stop() {
    local pid
    for pid in "${rig_started[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rig_started=()
}
trap rig_stop EXIT INT TERM

# Boots the emulated PC under timeout: rig_boot SECONDS INITRAMFS CMDLINE LOG QEMU_ARGS...
# The guest's console goes into LOG and onto this script's output; sets rig_qemu_status.
rig_boot() {
    local seconds=$1 initramfs=$2 cmdline=$3 log=$4
    shift 4
    echo "== booting the emulated PC"
    local begin
    begin=$(date +%s)
    timeout --kill-after=10 "$seconds" qemu-system-x86_64 "$@" \
        -kernel "$rig_vmlinuz" -initrd "$initramfs" -append "$cmdline" \
        </dev/null >"$log" 2>&1 &
    rig_started+=($!)
    tail --pid="${rig_started[0]}" -n +1 -f "$log" 2>/dev/null | tr -d '\r' &
    rig_started+=($!)
    rig_qemu_status=0
    wait "${rig_started[0]}" || rig_qemu_status=$?
    wait "${rig_started[1]}" 2>/dev/null || true  # tail ends by itself once QEMU has
    rig_started=()
    echo "== the guest ran $(( $(date +%s) - begin )) s of wall time"
}

# The PASS and FAIL lines of the guest's LOG, with QEMU's failures and a guest that did not
# reach the end of its checks: sets rig_passed and rig_failed.
rig_count() {
    local log=$1
    rig_passed=$(tr -d '\r' <"$log" | grep -c '^PASS ' || true)
    rig_failed=$(tr -d '\r' <"$log" | grep -c '^FAIL ' || true)
    if [ "$rig_qemu_status" -ne 0 ]; then
        echo "FAIL QEMU ended with status $rig_qemu_status (124: timed out)"
        rig_failed=$((rig_failed + 1))
    fi
    if ! tr -d '\r' <"$log" | grep -q '^guest: checks ended with status'; then
        echo "FAIL the checks did not run to their end in the guest"
        rig_failed=$((rig_failed + 1))
    fi
}
