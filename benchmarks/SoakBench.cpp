// Soak: many instances, as in a large session, each playing minutes of audio while every parameter
// is automated at random. Prints CPU and memory per instance, and fails (exit 1) if playing or
// automating allocates once settled, or the heap or the resident memory grows. Other threads (JUCE
// 8's own) may keep a few hundred bytes once, minutes in; a leak of ours grows with every block.
//
//   halvortine_soak_bench [--instances N] [--minutes M] [--rate HZ] [--block N]

#include "plugin/PluginProcessor.h"
#include "AllocationCounter.h"
#include "TestFixtures.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <ctime>
#include <malloc.h>
#include <memory>
#include <vector>

namespace
{
    struct Settings
    {
        int instances = 32;
        double minutes = 10.0;
        double sampleRate = 48000.0;
        int blockSize = 512;
    };

    Settings parse (int argc, char** argv)
    {
        Settings settings;

        for (int i = 1; i + 1 < argc; i += 2)
        {
            const juce::String option (argv[i]), value (argv[i + 1]);

            if (option == "--instances")
                settings.instances = juce::jlimit (1, 1024, value.getIntValue());
            else if (option == "--minutes")
                settings.minutes = juce::jlimit (0.01, 600.0, value.getDoubleValue());
            else if (option == "--rate")
                settings.sampleRate = juce::jlimit (8000.0, 384000.0, value.getDoubleValue());
            else if (option == "--block")
                settings.blockSize = juce::jlimit (1, 65536, value.getIntValue());
        }

        return settings;
    }

    /** Bytes the allocator has handed out and not taken back. */
    double heapInUse()
    {
        const auto info = mallinfo2();
        return (double) info.uordblks + (double) info.hblkhd;
    }

    double residentBytes()
    {
        long pages = 0, resident = 0;

        if (auto* statm = std::fopen ("/proc/self/statm", "r"))
        {
            if (std::fscanf (statm, "%ld %ld", &pages, &resident) != 2)
                resident = 0;
            std::fclose (statm);
        }

        return (double) resident * (double) sysconf (_SC_PAGESIZE);
    }

    double cpuSeconds()
    {
        timespec now {};
        clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &now);
        return (double) now.tv_sec + 1.0e-9 * (double) now.tv_nsec;
    }

    constexpr double mebibyte = 1024.0 * 1024.0;
} // namespace

int main (int argc, char** argv)
{
    const auto settings = parse (argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;

    const auto heapBefore = heapInUse();
    const auto residentBefore = residentBytes();

    std::vector<std::unique_ptr<HalvortineAudioProcessor>> instances;
    for (int i = 0; i < settings.instances; ++i)
    {
        auto& instance = instances.emplace_back (std::make_unique<HalvortineAudioProcessor>());
        instance->setPlayConfigDetails (2, 2, settings.sampleRate, settings.blockSize);
        instance->prepareToPlay (settings.sampleRate, settings.blockSize);
        instance->setCurrentProgram (i % instance->getNumPrograms());
    }

    // A second of noise per instance, looped: each plays something of its own.
    const int loopLength = (int) settings.sampleRate;
    std::vector<juce::AudioBuffer<float>> inputs;

    for (int i = 0; i < settings.instances; ++i)
        inputs.push_back (halvortine::test::noise (2, loopLength, 0.25f, 1234 + i));

    juce::Random random (1234); // the automation's choices

    juce::AudioBuffer<float> buffer (2, settings.blockSize);
    juce::MidiBuffer midi;

    const auto heapPlaying = heapInUse();
    const auto totalBlocks = (juce::int64) (settings.minutes * 60.0 * settings.sampleRate / settings.blockSize);
    const auto settledBlock = juce::jmin (totalBlocks / 2, (juce::int64) (60.0 * settings.sampleRate / settings.blockSize));
    double heapSettled = 0.0, residentSettled = 0.0;
    bool nonFinite = false;
    long settledAllocations = 0;

    const auto cpuStart = cpuSeconds();

    for (juce::int64 block = 0; block < totalBlocks; ++block)
    {
        if (block == settledBlock)
        {
            heapSettled = heapInUse();
            residentSettled = residentBytes();
        }

        const int offset = (int) ((block * settings.blockSize) % (loopLength - settings.blockSize));

        for (int i = 0; i < settings.instances; ++i)
        {
            auto& instance = *instances[(size_t) i];

            // Random automation: now and then a parameter moves, as drawn automation lanes do;
            // bypass only rarely, so most of the time the engine runs.
            if (random.nextInt (8) == 0)
            {
                const auto& params = instance.getParameters();
                auto* param = params[random.nextInt (params.size())];

                if (param->getName (16) != "Bypass" || random.nextInt (16) == 0)
                {
                    const float value = random.nextFloat();
                    halvortine::test::AllocationWindow window;
                    param->setValueNotifyingHost (value);
                    settledAllocations += block > settledBlock ? window.count() : 0;
                }
            }

            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, inputs[(size_t) i], ch, offset, settings.blockSize);

            {
                halvortine::test::AllocationWindow window;
                instance.processBlock (buffer, midi);
                settledAllocations += block > settledBlock ? window.count() : 0;
            }

            if (! std::isfinite (buffer.getSample (0, 0)) || ! std::isfinite (buffer.getSample (1, settings.blockSize - 1)))
                nonFinite = true;
        }
    }

    const auto cpu = cpuSeconds() - cpuStart;
    const auto heapEnd = heapInUse();
    const auto residentEnd = residentBytes();

    const double audioSeconds = (double) totalBlocks * settings.blockSize / settings.sampleRate;
    const double cpuPerInstance = cpu / settings.instances;

    std::printf ("instances                  %d\n", settings.instances);
    std::printf ("audio per instance         %.1f s at %.0f Hz, block %d\n", audioSeconds, settings.sampleRate, settings.blockSize);
    std::printf ("CPU, all instances         %.2f s\n", cpu);
    std::printf ("CPU per instance           %.3f s = %.3f %% of one core in real time\n", cpuPerInstance, 100.0 * cpuPerInstance / audioSeconds);
    std::printf ("heap per instance          %.3f MiB (%.1f MiB for all, prepared)\n", (heapPlaying - heapBefore) / settings.instances / mebibyte,
                 (heapPlaying - heapBefore) / mebibyte);
    std::printf ("resident per instance      %.3f MiB\n", (residentEnd - residentBefore) / settings.instances / mebibyte);
    std::printf ("heap growth while playing  %+.0f bytes (after %.0f s: %.1f MiB, at the end: %.1f MiB)\n", heapEnd - heapSettled,
                 (double) settledBlock * settings.blockSize / settings.sampleRate, heapSettled / mebibyte, heapEnd / mebibyte);
    std::printf ("resident growth            %+.0f bytes\n", residentEnd - residentSettled);

    std::printf ("allocations once settled   %ld (playing and automating)\n", settledAllocations);

    // The delay lines are written once per pass: after the first pass every page is resident, so
    // both figures must stay flat from then on, but for a one-off of another thread: a leak of 1
    // byte per block would already be 1.7 MB here.
    constexpr double oneOffBytes = 4096.0;
    const bool grew = heapEnd - heapSettled > oneOffBytes || residentEnd > residentSettled || settledAllocations > 0;

    if (grew)
        std::printf ("FAIL: memory grew while playing\n");
    if (nonFinite)
        std::printf ("FAIL: non-finite output\n");

    return grew || nonFinite ? 1 : 0;
}
