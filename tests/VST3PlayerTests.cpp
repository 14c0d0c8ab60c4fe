// The VST3 bundle playing audio as a VST3 host plays it, through the raw host of VST3Host.h: the
// golden renders, and real-time safety inside process(). No JUCE and no plug-in code here.

#include "AllocationCounter.h"
#include "GoldenRenders.h"
#include "VST3Host.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace halvortine;
namespace vst3host = halvortine::vst3host;

namespace
{
    using namespace Steinberg;

    /** A plain value as the normalised value VST3 carries: a switch or a menu by its step, as
        the SDK defines it for discrete parameters; a knob through the plug-in's own conversion
        of the number as a user would type it. */
    Vst::ParamValue normalisedFor (Vst::IEditController& controller, Vst::ParamID id, float plain)
    {
        for (int32 i = 0; i < controller.getParameterCount(); ++i)
        {
            Vst::ParameterInfo info {};
            controller.getParameterInfo (i, info);

            if (info.id != id)
                continue;

            if (info.stepCount > 0)
                return (Vst::ParamValue) plain / (Vst::ParamValue) info.stepCount;

            char text[64];
            std::snprintf (text, sizeof (text), "%.9g", (double) plain);
            Vst::String128 utf16 {};
            for (size_t c = 0; text[c] != 0; ++c)
                utf16[c] = (Vst::TChar) text[c];

            Vst::ParamValue normalised = -1.0;
            EXPECT_EQ (controller.getParamValueByString (id, utf16, normalised), kResultOk) << text;
            return normalised;
        }

        ADD_FAILURE() << "no parameter " << id;
        return 0.0;
    }

    /** The parameter IDs a host saves, by the plug-in's parameter IDs ("time"), from their titles. */
    Vst::ParamID idOf (Vst::IEditController& controller, const std::string& parameter)
    {
        static const std::map<std::string, std::string> titles {
            { "sync", "Tempo Sync" },
            { "noteValue", "Note Value" },
            { "time", "Time (ms)" },
            { "feedback", "Feedback" },
            { "mix", "Mix" },
            { "lpf", "Tone LPF (Hz)" },
            { "bypass", "Bypass" }
        };

        return vst3host::parameterId (controller, titles.at (parameter));
    }
} // namespace

TEST (VST3GoldenRenders, TheBundleRendersEveryCaseBitForBit)
{
    // As a VST3 host plays each case: the program chosen on the controller (where hosts change
    // programs), the settings as parameter changes with the first block, the tempo in the
    // process context, a mono track as a mono input bus.
    const auto expected = golden::readFixture (golden::fixturePath (HALVORTINE_FIXTURES_DIR));
    ASSERT_FALSE (expected.empty()) << "no golden renders fixture";

    for (const auto& c : golden::cases())
    {
        SCOPED_TRACE (c.name);
        vst3host::Plugin plugin (HALVORTINE_VST3_BINARY);
        ASSERT_TRUE (plugin.loaded());
        auto& controller = *plugin.controller;

        vst3host::AudioPlayer player (plugin, c.sampleRate, c.block, c.mono);
        ASSERT_TRUE (player.isReady());

        if (! c.program.empty())
        {
            const auto programId = vst3host::parameterId (controller, {}, Vst::ParameterInfo::kIsProgramChange);
            ASSERT_NE (programId, Vst::kNoParamId);

            // The program list's steps, found by name as a host's menu shows them.
            Vst::ParameterInfo info {};
            for (int32 i = 0; i < controller.getParameterCount(); ++i)
                if (controller.getParameterInfo (i, info) == kResultOk && info.id == programId)
                    break;

            ASSERT_GT (info.stepCount, 0);
            bool chosen = false;

            for (int32 step = 0; step <= info.stepCount && ! chosen; ++step)
            {
                const double normalised = (double) step / (double) info.stepCount;
                Vst::String128 name {};
                controller.getParamStringByValue (programId, normalised, name);

                if (vst3host::toUtf8 (name) == c.program)
                    chosen = controller.setParamNormalized (programId, normalised) == kResultOk;
            }

            ASSERT_TRUE (chosen) << "no program " << c.program;
        }

        for (const auto& [parameter, value] : c.settings)
        {
            const auto id = idOf (controller, parameter);
            ASSERT_NE (id, Vst::kNoParamId) << parameter;
            player.changes.set (id, normalisedFor (controller, id, value));
        }

        player.setTempo (c.bpm);

        auto left = golden::input (c, 0);
        auto right = c.mono ? left : golden::input (c, 1);
        std::vector<float> outLeft (left.size()), outRight (right.size());

        for (size_t done = 0; done < left.size(); done += (size_t) c.block)
        {
            const int length = (int) std::min ((size_t) c.block, left.size() - done);
            float* inputs[] = { left.data() + done, right.data() + done };
            float* outputs[] = { outLeft.data() + done, outRight.data() + done };
            ASSERT_TRUE (player.process (inputs, outputs, length));
        }

        const auto found = expected.find (c.name);
        ASSERT_NE (found, expected.end());
        const auto actual = golden::resultOf (c, outLeft, outRight);
        EXPECT_TRUE (actual == found->second) << golden::describeDifference (found->second, actual);
    }
}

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
