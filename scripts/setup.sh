#!/usr/bin/env bash
# Set-up and main job: installs what the build needs, builds Halvortine (Release) as VST3, LV2 and
# Standalone, CLAP and LV2, and installs the three plug-ins into this user's plug-in folders.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$halvortine_root"

install_packages "${build_packages[@]}"

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release "${user_options[@]}" "${cmake_juce_options[@]}"
cmake --build build --parallel "$build_jobs" --target Halvortine_VST3 Halvortine_LV2 Halvortine_CLAP Halvortine_Standalone halvortine_render

artefacts="build/Halvortine_artefacts/Release"
vst3_dir="${HOME}/.vst3"
lv2_dir="${HOME}/.lv2"
clap_dir="${HOME}/.clap"
mkdir -p "$vst3_dir" "$lv2_dir" "$clap_dir"

# Replace whole bundles, so no file of an older build survives next to the new one.
rm -rf "$vst3_dir/Halvortine.vst3" "$lv2_dir/Halvortine.lv2"
cp -R "$artefacts/VST3/Halvortine.vst3" "$vst3_dir/"
cp -R "$artefacts/LV2/Halvortine.lv2" "$lv2_dir/"
install -m 644 "$artefacts/CLAP/Halvortine.clap" "$clap_dir/Halvortine.clap"

bin_dir="${HOME}/.local/bin"
mkdir -p "$bin_dir"
install -m 755 build/tools/halvortine-render "$bin_dir/halvortine-render"

# Hear it without a DAW: a short rhythmic demo through "Dub Echo".
demo="$halvortine_root/build/halvortine-demo-dub-echo.wav"
"$bin_dir/halvortine-render" --demo "$demo" --preset "Dub Echo"

cat <<TXT

Halvortine is built and installed:
  VST3        $vst3_dir/Halvortine.vst3   (VST3 hosts scan ~/.vst3 on Linux)
  LV2         $lv2_dir/Halvortine.lv2     (LV2 hosts scan ~/.lv2; URI $plugin_uri)
  CLAP        $clap_dir/Halvortine.clap   (CLAP hosts scan ~/.clap)
  Standalone  $halvortine_root/$artefacts/Standalone/Halvortine
  Renderer    $bin_dir/halvortine-render   (halvortine-render --help)
Rescan plug-ins in your host to find "Halvortine" by Kelvix under effects.

Listen to the demo through "Dub Echo": $demo
TXT
case ":${PATH}:" in
    *":$bin_dir:"*) ;;
    *) echo "Note: $bin_dir is not on your PATH; add it to run halvortine-render by name." ;;
esac
