#!/usr/bin/env bash
# The Debian package, built the Debian way (dpkg-buildpackage with debhelper's CMake support, from
# debian/) for the Debian release this machine runs, from a copy of this source in build/debian/:
# build/package/halvortine_<version>+deb<release>_<arch>.deb, e.g. halvortine_1.0.0+deb12_amd64.deb
# on Debian 12 and halvortine_1.0.0+deb13_amd64.deb on Debian 13. Install it system-wide with
# `sudo apt install ./build/package/halvortine_*.deb`. HALVORTINE_HOST_ARCH=arm64 cross-builds the
# package for that architecture (its libraries installed multiarch, as in scripts/arm64.sh's root).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$halvortine_root"

# What debian/control asks to build with, and Debian's packaging tools (dpkg-buildpackage wants
# build-essential itself).
install_packages "${build_packages[@]}" libflac-dev build-essential dpkg-dev debhelper

release="$(. /etc/os-release && echo "${VERSION_ID:-}")"
release="${release%%.*}"
suite="$(. /etc/os-release && echo "${VERSION_CODENAME:-unstable}")"
base_version="$(dpkg-parsechangelog -l debian/changelog -S Version)"
# Which release a package is for is in its version; a Debian 13 build sorts above a Debian 12 one.
version="${base_version}${release:++deb$release}"

work="build/debian"
source_dir="$work/halvortine-$version"
rm -rf "$work"
mkdir -p "$source_dir"
tar -C . --exclude='./build*' --exclude=./.git --exclude=./out -cf - . | tar -C "$source_dir" -xf -

# The release's own entry on top of the changelog, a minute after the entry below it (not the time
# of the build), so that the same source makes the same package.
base_date="$(dpkg-parsechangelog -l debian/changelog -S Date)"
entry_date="$(LC_ALL=C date -u -R -d "@$(($(date -d "$base_date" +%s) + 60))")"
{
    printf 'halvortine (%s) %s; urgency=medium\n\n' "$version" "$suite"
    printf '  * Built for Debian %s (%s).\n\n' "${release:-$suite}" "$suite"
    printf ' -- %s  %s\n\n' "$(dpkg-parsechangelog -l debian/changelog -S Maintainer)" "$entry_date"
    cat debian/changelog
} > "$source_dir/debian/changelog"

# A cross build takes JUCE's CMake package and juceaide from the build machine (juce-modules-source
# is the build machine's, not the target's), which dpkg-checkbuilddeps cannot express: the build
# dependencies are then the cross root's to provide.
cross=()
if [ -n "${HALVORTINE_HOST_ARCH:-}" ]; then
    cross=(--host-arch "$HALVORTINE_HOST_ARCH" --no-check-builddeps)
fi

(cd "$source_dir" && dpkg-buildpackage --build=binary --no-sign -j"$build_jobs" "${cross[@]}")

mkdir -p build/package
rm -f build/package/halvortine_*.deb
mv "$work"/halvortine_"${version}"_*.deb build/package/
ls build/package/halvortine_*.deb
