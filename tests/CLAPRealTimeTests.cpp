// The CLAP plug-in's process() and flush() while a host does everything around them that hosts do:
// events for every parameter before and within every block (now and then out of range or NaN),
// block lengths from one frame to past the announced maximum, in place and in separate buffers, a
// mono input, the tempo coming and going, and meanwhile the user dragging in the editor on the main
// thread. Counted by the project's allocator: nothing allocated or locked from the first call on.

#include "AllocationCounter.h"
#include "CLAPEditorProbe.h"
#include "CLAPHost.h"

#include <atomic>
#include <cmath>
#include <random>
#include <thread>

using namespace halvortine::claphost;

TEST (CLAPRealTime, ProcessAndFlushNeverAllocateNorLockWhateverTheHostDoes)
{
    constexpr uint32_t maxBlock = 512;

    // The test copy with the stand-in editor: the user's drags go through the editor's own path.
    Module module (HALVORTINE_CLAP_PROBE_BINARY);
    ASSERT_TRUE (module.loaded());
    Instance host (module, 48000.0, maxBlock);
    ASSERT_TRUE (host.loaded());
    ASSERT_TRUE (host.active);

    const auto* probe = host.extension<halvortine::claptest::EditorProbe> (halvortine::claptest::editorProbeId);
    ASSERT_NE (probe, nullptr);

    struct Range
    {
        clap_id id;
        double minimum, maximum;
    };

    std::vector<Range> parameters;
    for (uint32_t i = 0; i < host.params->count (host.plugin); ++i)
    {
        clap_param_info_t info {};
        host.params->get_info (host.plugin, i, &info);
        parameters.push_back ({ info.id, info.min_value, info.max_value });
    }

    std::atomic<bool> audioDone { false };
    long allocations = 0, locks = 0, calls = 0, sleeps = 0;

    std::thread audio ([&]
                       {
                           std::minstd_rand random (11);
                           std::uniform_real_distribution<double> unit (0.0, 1.0);
                           const uint32_t lengths[] = { 1, 2, 31, 64, 511, maxBlock, maxBlock + 1, 3 * maxBlock + 7 };

                           for (int round = 0; round < 400; ++round)
                               for (const uint32_t length : lengths)
                               {
                                   host.inPlace = (round + (int) length) % 2 == 0;

                                   // Prepared before the counting starts: the host's own lists may allocate.
                                   for (const auto& p : parameters)
                                   {
                                       const double pick = unit (random);
                                       const double value = pick < 0.05  ? std::nan ("")
                                                            : pick < 0.1 ? p.maximum * 10.0
                                                                         : p.minimum + (p.maximum - p.minimum) * unit (random);
                                       host.set (p.id, value, (uint32_t) (unit (random) * length));
                                   }

                                   if (round % 7 == 0)
                                       host.setTransport (60.0 + 120.0 * unit (random));
                                   else if (round % 7 == 3)
                                       host.removeTransport();

                                   // A quiet stretch now and then, so the plug-in also gets to say it may sleep.
                                   const bool quiet = round % 50 >= 40;
                                   for (int ch = 0; ch < 2; ++ch)
                                       for (uint32_t i = 0; i < length; ++i)
                                           host.input (ch)[i] = quiet ? 0.0f : (float) (unit (random) - 0.5);

                                   host.sent.records.clear();
                                   const bool viaFlush = round % 11 == 5 && length == 64;
                                   const bool mono = round % 13 == 0;
                                   clap_process_status status = CLAP_PROCESS_CONTINUE;

                                   {
                                       halvortine::test::AllocationWindow window;

                                       if (viaFlush)
                                           host.flush();
                                       else
                                           status = host.processBuffers (length, mono ? 1 : 2);

                                       allocations += window.count();
                                       locks += window.lockCount();
                                   }

                                   host.events.clear();
                                   sleeps += status == CLAP_PROCESS_SLEEP ? 1 : 0;
                                   ++calls;
                               }

                           audioDone = true; });

    // Meanwhile the user drags knobs in the editor, again and again.
    int drags = 0;
    std::minstd_rand random (5);
    while (! audioDone)
    {
        const auto index = (uint32_t) (random() % parameters.size());
        probe->beginGesture (host.plugin, index);
        for (int step = 0; step < 10; ++step)
            probe->setValue (host.plugin, index, (float) (parameters[index].minimum + (parameters[index].maximum - parameters[index].minimum) * step / 9.0));
        probe->endGesture (host.plugin, index);
        ++drags;
        std::this_thread::yield();
    }

    audio.join();
    EXPECT_GT (calls, 0);
    EXPECT_GT (drags, 0);
    EXPECT_GT (sleeps, 0) << "the quiet stretches never let the plug-in sleep";
    EXPECT_EQ (allocations, 0) << "in " << calls << " calls, " << drags << " editor drags";
    EXPECT_EQ (locks, 0) << "in " << calls << " calls, " << drags << " editor drags";
}
