#!/usr/bin/env bash
# The Debian package: builds Halvortine (Release) as VST3, LV2, Standalone and halvortine-render, and
# packs them with CPack into build/package/halvortine_<version>_<arch>.deb for a system-wide install
# (`sudo apt install ./build/package/halvortine_*.deb`).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$halvortine_root"

# dpkg-dev brings dpkg-shlibdeps, which works out the package's run-time dependencies.
install_packages "${build_packages[@]}" dpkg-dev

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release "${cmake_juce_options[@]}"
cmake --build build --parallel "$build_jobs" --target Halvortine_VST3 Halvortine_LV2 Halvortine_Standalone \
      halvortine_render halvortine_changelog halvortine_man_pages

rm -f build/package/halvortine_*.deb
(cd build && cpack -G DEB)
ls build/package/halvortine_*.deb
