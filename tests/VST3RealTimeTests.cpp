// Real-time safety inside the VST3 bundle's process(), as a VST3 host's audio thread calls it
// through the raw host of VST3Host.h, with every allocation and lock of the process counted.

#include "AllocationCounter.h"
#include "VST3Host.h"

#include <gtest/gtest.h>

namespace vst3host = halvortine::vst3host;
using namespace Steinberg;
using vst3host::idOf;

TEST (VST3RealTime, ProcessAllocatesAndLocksNothingOfOurs)
{
    // Many blocks of changing length (an empty one too) with the tempo moving, counted from the
    // first block on as a host's audio thread calls process(): first without parameter changes,
    // then with a change in every block.
    vst3host::Plugin plugin (HALVORTINE_VST3_BINARY);
    ASSERT_TRUE (plugin.loaded());
    auto& controller = *plugin.controller;
    constexpr int maxBlock = 1024;
    vst3host::AudioPlayer player (plugin, 48000.0, maxBlock);
    ASSERT_TRUE (player.isReady());

    const Vst::ParamID ids[] = { idOf (controller, "time"), idOf (controller, "feedback"), idOf (controller, "lpf"),
                                 idOf (controller, "sync"), idOf (controller, "bypass") };
    std::vector<float> left (maxBlock, 0.25f), right (maxBlock, -0.25f), outLeft (maxBlock), outRight (maxBlock);
    float* inputs[] = { left.data(), right.data() };
    float* outputs[] = { outLeft.data(), outRight.data() };
    const int lengths[] = { 1, 7, 64, 511, 1024, 333, 0, 128 };
    constexpr int calls = 2000;

    struct Counts
    {
        long allocations = 0, locks = 0;
    };

    auto play = [&] (bool changeParameters)
    {
        Counts counts;
        halvortine::test::AllocationWindow window;

        for (int call = 0; call < calls; ++call)
        {
            if (changeParameters)
                player.changes.set (ids[call % 5], (double) ((call * 37) % 100) / 100.0);

            player.setTempo (90.0 + (double) (call % 60));
            player.process (inputs, outputs, lengths[call % 8]);
        }

        counts.allocations = window.count();
        counts.locks = window.lockCount();
        return counts;
    };

    // JUCE 7's VST3 wrapper copies its channel mapping (a small vector) on every call, in its own
    // code before ours runs; JUCE 8 no longer does. That one allocation per call is the only one
    // allowed: any of ours would come on top.
    const long juceAllocations = HALVORTINE_JUCE_MAJOR_VERSION < 8 ? (long) calls : 0;

    // JUCE's wrapper (7 and 8 alike) holds the processor's callback lock around every call, an
    // empty block's too; nothing of ours ever takes that lock, so it is never contended. Any other
    // lock is ours.
    const auto steady = play (false);
    EXPECT_EQ (steady.allocations, juceAllocations);
    if (halvortine::test::AllocationWindow::lockCountingWorks())
        EXPECT_EQ (steady.locks, (long) calls) << "a lock beyond the callback lock JUCE's wrapper takes per call";

    // Parameter changes pass JUCE's listener broadcast, which locks JUCE's own listener lists; they
    // must not allocate.
    const auto automated = play (true);
    EXPECT_EQ (automated.allocations, juceAllocations);
}
