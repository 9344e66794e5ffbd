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
