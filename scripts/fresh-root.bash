# For the scripts that try the project as on a new machine (sourced, not run): a fresh minimal
# Debian root, made by debootstrap once per release and kept as a tarball, laid anew each time.
# Needs root (debootstrap, chroot, mount) and the network (Debian's archive).

# fresh_root SUITE FOLDER: lays FOLDER/root (in $root) from FOLDER/SUITE-minbase.tar, making the
# tarball first if it is not there, with /proc, /dev/shm and /dev/pts mounted until the script
# ends, the host's resolver and an empty home, /tmp/home.
fresh_root() {
    local suite=$1 work=$2
    local tarball=$work/$suite-minbase.tar
    if [ ! -f "$tarball" ]; then
        rm -rf "$work/seed"
        debootstrap --variant=minbase "$suite" "$work/seed" >"$work/debootstrap.log"
        tar -C "$work/seed" -cf "$tarball" .
        rm -rf "$work/seed"
    fi
    root=$work/root
    trap unmount_root EXIT
    unmount_root
    rm -rf "$root"
    mkdir "$root"
    tar -C "$root" -xf "$tarball"
    mount -t proc proc "$root/proc"
    mount -t tmpfs shm "$root/dev/shm"
    mount --bind /dev/pts "$root/dev/pts"
    cp /etc/resolv.conf "$root/etc/resolv.conf"
    mkdir "$root/tmp/home"
    echo "made from $(basename "$tarball"): $(chroot "$root" sh -c '. /etc/os-release; echo "$PRETTY_NAME"'), $(chroot "$root" dpkg-query -W -f='.\n' | wc -l) packages"
}

unmount_root() {
    for mount in "$root/dev/pts" "$root/dev/shm" "$root/proc"; do
        if mountpoint -q "$mount"; then umount "$mount"; fi
    done
}

# inside COMMAND...: runs COMMAND in the root as root, with no display and nothing else of the
# caller's environment. The home is scratch space too: removing a package leaves users' files.
inside() {
    chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/tmp/home LANG=C.UTF-8 \
        DEBIAN_FRONTEND=noninteractive "$@"
}

step() { printf '\n== %s\n' "$*"; }
