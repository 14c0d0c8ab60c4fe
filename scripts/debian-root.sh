# Throw-away Debian roots for the tests, made with Debian's mmdebstrap (sourced by test.sh): a
# Debian 13 root to build and test in from a Debian 12 machine, and fresh roots of a release to
# install the package into. Each root's tarball is cached in ~/.cache/halvortine (made again when its
# package list changes); every run unpacks a clean copy and removes it afterwards. Nothing here
# touches the machine's own apt sources or package architectures: mmdebstrap downloads into the root.

root_cache="${XDG_CACHE_HOME:-$HOME/.cache}/halvortine"

# debian_root_tarball SUITE NAME PACKAGE...: prints the cached tarball of a root of SUITE with
# PACKAGEs installed, made first if there is none for this package list. A root for cross builds
# names its architectures in root_architectures (e.g. "amd64,arm64": the machine's own first, the
# others added as dpkg's foreign architectures inside the root, so that PACKAGE:arm64 installs).
root_architectures=""

debian_root_tarball ()
{
    local suite="$1" name="$2"
    shift 2
    local key
    key="$(printf '%s\n' "$suite" "$debian_mirror" ${root_architectures:+"$root_architectures"} "$@" | sha256sum | cut -c1-16)"
    local tarball="$root_cache/$name-$suite-$key.tar"

    if [ ! -s "$tarball" ]; then
        mkdir -p "$root_cache"
        rm -f "$root_cache/$name-$suite-"*.tar
        echo "Making the $suite root '$name' (cached as $tarball)" >&2
        local include
        include="$(IFS=,; echo "$*")"
        mmdebstrap --quiet --mode=root --format=tar --variant=apt ${root_architectures:+--architectures="$root_architectures"} \
            --include="$include" "$suite" "$tarball.part" "$debian_mirror" >&2
        mv "$tarball.part" "$tarball"
    fi

    echo "$tarball"
}

# in_debian_root TARBALL COMMAND [HOST_DIR:ROOT_DIR]...: unpacks TARBALL into a fresh folder, copies
# this project into it as /src (without build folders), binds each HOST_DIR at ROOT_DIR, runs COMMAND
# (a bash script) inside as root with /proc, /dev and /sys mounted, and removes the root again,
# whatever happened. Roots made inside take their packages from the same mirror. Returns COMMAND's status.
in_debian_root ()
{
    local tarball="$1" command="$2"
    shift 2
    local root status=0 bind mounts=(proc sys dev)
    root="$(mktemp -d "${TMPDIR:-/tmp}/halvortine-root.XXXXXX")"

    # One chain, so that a failure anywhere still reaches the clean-up below.
    tar -xf "$tarball" -C "$root" \
        && mkdir -p "$root/src" \
        && tar -C "$halvortine_root" --exclude='./build*' --exclude=./.git --exclude=./out -cf - . | tar -C "$root/src" -xf - \
        && mount -t proc proc "$root/proc" \
        && mount --rbind /sys "$root/sys" && mount --make-rslave "$root/sys" \
        && mount --rbind /dev "$root/dev" && mount --make-rslave "$root/dev" \
        && { cp /etc/resolv.conf "$root/etc/resolv.conf" 2> /dev/null || true; } \
        || status=$?

    for bind in "$@"; do
        [ "$status" -eq 0 ] || break
        mkdir -p "${bind%%:*}" "$root${bind#*:}" && mount --bind "${bind%%:*}" "$root${bind#*:}" && mounts+=("${bind#*:}") || status=$?
    done

    if [ "$status" -eq 0 ]; then
        chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb DEBIAN_FRONTEND=noninteractive \
            PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin CI="${CI:-}" \
            HALVORTINE_DEBIAN_MIRROR="$debian_mirror" \
            /bin/bash -euo pipefail -c "cd /src && $command" || status=$?
    fi

    local mounted
    for mounted in "${mounts[@]}"; do
        umount -R "$root/$mounted" 2> /dev/null || umount -lR "$root/$mounted" 2> /dev/null || true
    done
    rm -rf --one-file-system "$root"
    return "$status"
}

# The Debian release a machine (or root) runs: 12, 13, ...
debian_release ()
{
    local root="${1:-}"
    local version
    version="$(. "$root/etc/os-release" && echo "${VERSION_ID:-}")"
    echo "${version%%.*}"
}
