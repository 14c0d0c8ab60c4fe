// The bundle's editor as an LV2 host embeds it, and the plug-in's run() while hosts do everything
// around it that they do: move every port, change block lengths and buffers, open and close the
// editor. Needs an X display (ctest runs these under Xvfb).

#include "AllocationCounter.h"
#include "LV2EditorHost.h"
#include "VirtualDisplay.h"

#include <atomic>
#include <random>

using namespace halvortine::lv2host;

namespace
{
    constexpr uint32_t timePort = 6;
    constexpr int knobX = 20, knobY = 275, knobSize = 150; // the Time knob in the editor
} // namespace

TEST (LV2Editor, OpensAtItsSizeFollowsThePortsAndWritesWhatTheUserChanges)
{
    halvortine::test::provideWindowManagerAtoms();
    World world;
    EditorHost editor (world);
    ASSERT_TRUE (editor.opened()) << "the UI did not open";

    EXPECT_EQ (editor.editorSize(), std::make_pair (700, 505));
    EXPECT_EQ (editor.requestedSize, std::make_pair (700, 505));

    // A port the host moves (automation, a preset) turns the knob, and is not written back.
    const auto before = editor.pixels (knobX, knobY, knobSize, knobSize);
    editor.portEvent (timePort, 2000.0f);
    editor.pump (300);
    EXPECT_NE (editor.pixels (knobX, knobY, knobSize, knobSize), before) << "the Time knob did not move";
    EXPECT_TRUE (editor.writes.empty());

    // A double-click returns the knob to its default: the editor writes it to the Time port, and
    // tells the host it holds the control meanwhile, so automation records.
    editor.doubleClick (knobX + knobSize / 2, knobY + knobSize / 2);
    ASSERT_FALSE (editor.writes.empty()) << "the editor wrote no port";
    EXPECT_EQ (editor.writes.back().port, timePort);
    EXPECT_EQ (editor.writes.back().value, 450.0f);

    // Each click of the two is a grab and a release of the knob.
    ASSERT_FALSE (editor.touches.empty());
    for (size_t i = 0; i < editor.touches.size(); ++i)
        EXPECT_EQ (editor.touches[i], std::make_pair (timePort, i % 2 == 0)) << "touch " << i;
    EXPECT_EQ (editor.touches.size() % 2, 0u) << "the knob is still held";
}

TEST (LV2RealTime, RunNeverAllocatesNorLocksWhateverTheHostDoesAround)
{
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
    while (! audioDone || editorsOpened < 3)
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
