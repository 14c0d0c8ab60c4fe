// The plug-in's run() while hosts do everything around it that they do: move every port, change
// block lengths and buffers, send the tempo, and (where there is a display) open and close the
// editor. Counted by the project's allocator: nothing allocated or locked from the first block on.

#include "AllocationCounter.h"
#include "LV2EditorHost.h"
#include "VirtualDisplay.h"

#include <atomic>
#include <cstdlib>
#include <random>
#include <thread>

using namespace halvortine::lv2host;

TEST (LV2RealTime, RunNeverAllocatesNorLocksWhateverTheHostDoesAround)
{
    // Where there is a display the user opens and closes the editor meanwhile; an ARM effect box
    // runs the plug-in with none, and run() must hold there too.
    const bool display = std::getenv ("DISPLAY") != nullptr && *std::getenv ("DISPLAY") != 0;
    if (display)
        halvortine::test::provideWindowManagerAtoms();

    constexpr int maxBlock = 512;
    World world;
    Instance host (world, 48000.0, maxBlock);
    ASSERT_TRUE (host.loaded());

    struct Range
    {
        uint32_t index;
        float minimum, maximum;
    };
    std::vector<float> minimum (host.controls.size()), maximum (host.controls.size());
    lilv_plugin_get_port_ranges_float (world.plugin, minimum.data(), maximum.data(), nullptr);

    std::vector<Range> controls;
    for (const char* symbol : { "sync", "noteValue", "time", "feedback", "mix", "lpf", "bypass", "enabled" })
    {
        const auto index = world.indexOf (symbol);
        controls.push_back ({ index, minimum[index], maximum[index] });
    }

    std::atomic<bool> audioDone { false };
    long allocations = 0, locks = 0, blocks = 0;

    // The audio thread: from the very first run(), blocks of one sample up to the announced maximum
    // and past it, in place and in separate buffers, every port moved before every block (now and
    // then to a value out of range or to NaN), and the host's tempo now and then.
    std::thread audio ([&]
                       {
                           std::minstd_rand random (11);
                           std::uniform_real_distribution<float> unit (0.0f, 1.0f);
                           const int lengths[] = { 1, 2, 31, 64, 511, maxBlock, maxBlock + 1, 3 * maxBlock + 7 };

                           for (int round = 0; round < 400; ++round)
                               for (const int length : lengths)
                               {
                                   host.connectAudio ((round + length) % 2 == 0);

                                   for (const auto& c : controls)
                                   {
                                       const float pick = unit (random);
                                       host.controls[c.index] = pick < 0.05f ? std::nanf ("")
                                                              : pick < 0.1f  ? c.maximum * 10.0f
                                                                             : c.minimum + (c.maximum - c.minimum) * unit (random);
                                   }

                                   if (round % 7 == 0)
                                       host.sendTempo (60.0f + 120.0f * unit (random));

                                   {
                                       halvortine::test::AllocationWindow window;
                                       lilv_instance_run (host.instance, (uint32_t) length);
                                       allocations += window.count();
                                       locks += window.lockCount();
                                   }

                                   host.clearEvents();
                                   ++blocks;
                               }

                           audioDone = true; });

    // Meanwhile the user opens and closes the editor, again and again.
    int editorsOpened = 0;
    while (display && (! audioDone || editorsOpened < 3))
    {
        EditorHost editor (world);
        EXPECT_TRUE (editor.opened());
        editor.pump (100);
        ++editorsOpened;
    }

    audio.join();
    EXPECT_GT (blocks, 0);
    EXPECT_EQ (allocations, 0) << "in " << blocks << " blocks, " << editorsOpened << " editors opened";
    EXPECT_EQ (locks, 0) << "in " << blocks << " blocks, " << editorsOpened << " editors opened";
}
