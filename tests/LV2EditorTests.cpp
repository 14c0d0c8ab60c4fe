// The bundle's editor as an LV2 host embeds it. Needs an X display (ctest runs these under Xvfb).

#include "LV2EditorHost.h"
#include "VirtualDisplay.h"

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
