// Plays noise through a CLAP build of the plug-in at its defaults, 48 kHz, in blocks of 512, through
// the tests' raw CLAP host (tests/CLAPHost.h): the subject of benchmarks/callgrind_processblock.sh,
// which counts what one process() costs, glue and engine together.
//
// Usage: halvortine_clap_process_driver PLUGIN.clap [BLOCKS [separate]]
//   separate: the output in buffers of its own (hosts mostly process CLAP plug-ins in place)

#include "CLAPHost.h"

#include <cstdio>
#include <cstdlib>
#include <random>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr uint32_t blockSize = 512;

    /** One block: what callgrind counts, from the host's call into the plug-in to its return. */
    [[gnu::noinline]] void processOneBlock (halvortine::claphost::Instance& instance)
    {
        instance.processBuffers (blockSize);
    }
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: halvortine_clap_process_driver PLUGIN.clap [BLOCKS [separate]]\n");
        return 2;
    }

    const int blocks = argc > 2 ? std::atoi (argv[2]) : 400;
    halvortine::claphost::Module module (argv[1]);

    if (! module.loaded())
    {
        std::fprintf (stderr, "no CLAP plug-in in %s\n", argv[1]);
        return 1;
    }

    halvortine::claphost::Instance instance (module, sampleRate, blockSize);

    if (! instance.active)
        return 1;

    instance.inPlace = ! (argc > 3 && std::string (argv[3]) == "separate");
    std::minstd_rand random (42);
    std::uniform_real_distribution<float> sample (-0.25f, 0.25f);

    for (int b = 0; b < blocks; ++b)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (uint32_t i = 0; i < blockSize; ++i)
                instance.input (ch)[i] = sample (random);

        processOneBlock (instance);
    }

    std::printf ("%d blocks of %u frames\n", blocks, blockSize);
    return 0;
}
