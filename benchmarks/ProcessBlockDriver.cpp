// Plays noise through one processor at its defaults, 48 kHz, in blocks of 512, as a host's audio
// thread does: the subject of benchmarks/callgrind_processblock.sh, which counts the instructions
// processBlock takes per stereo frame. Instruction counts do not depend on the machine's load.
//
// Usage: halvortine_processblock_driver [BLOCKS]

#include "plugin/PluginProcessor.h"

#include <cstdio>
#include <cstdlib>

int main (int argc, char** argv)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    const int blocks = argc > 1 ? std::atoi (argv[1]) : 400;

    HalvortineAudioProcessor processor;
    processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (42);

    for (int b = 0; b < blocks; ++b)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                block.setSample (ch, i, 0.5f * random.nextFloat() - 0.25f);

        processor.processBlock (block, midi);
    }

    std::printf ("%d blocks of %d frames\n", blocks, blockSize);
    return 0;
}
