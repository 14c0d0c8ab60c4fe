// Plays noise through a VST3 build of the plug-in at its defaults, 48 kHz, in blocks of 512, as a
// VST3 host does (the module entered, component and controller connected, buses set up, processing
// on): the subject of benchmarks/callgrind_processblock.sh, which counts what one process() call
// costs beside the processBlock inside it. Any VST3 build of the plug-in will do, so builds can be
// compared.
//
// Usage: halvortine_vst3_process_driver VST3_BINARY [BLOCKS]

#include "VST3Host.h"

#include <cstdio>
#include <cstdlib>
#include <random>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    /** One block: what callgrind counts, from the host's call into the plug-in to its return. */
    [[gnu::noinline]] bool processOneBlock (halvortine::vst3host::AudioPlayer& player, float* const* inputs, float* const* outputs)
    {
        return player.process (inputs, outputs, blockSize);
    }
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: halvortine_vst3_process_driver VST3_BINARY [BLOCKS]\n");
        return 2;
    }

    const int blocks = argc > 2 ? std::atoi (argv[2]) : 400;
    halvortine::vst3host::Plugin plugin (argv[1]);

    if (! plugin.loaded())
    {
        std::fprintf (stderr, "cannot load %s\n", argv[1]);
        return 1;
    }

    halvortine::vst3host::AudioPlayer player (plugin, sampleRate, blockSize);

    if (! player.isReady())
        return 1;

    std::vector<float> left (blockSize), right (blockSize), outLeft (blockSize), outRight (blockSize);
    float* inputs[] = { left.data(), right.data() };
    float* outputs[] = { outLeft.data(), outRight.data() };
    std::minstd_rand random (1);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);

    for (int block = 0; block < blocks; ++block)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            left[(size_t) i] = noise (random);
            right[(size_t) i] = noise (random);
        }

        if (! processOneBlock (player, inputs, outputs))
            return 1;
    }

    return 0;
}
