// The VST3 bundle playing audio as a VST3 host plays it, through the raw host of VST3Host.h: the
// golden renders, on Linux and (under Wine) on Windows. No JUCE and no plug-in code here.

#include "GoldenRenders.h"
#include "VST3Host.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

using namespace halvortine;
namespace vst3host = halvortine::vst3host;
using namespace Steinberg;
using vst3host::idOf;
using vst3host::normalisedFor;

TEST (VST3Factory, FilesThePluginAsADelayWithItsMakerAndVersion)
{
    // What a VST3 host lists and sorts by: the subcategories (its effect menu), the vendor, the version.
    vst3host::Module module (HALVORTINE_VST3_BINARY);
    auto* plainFactory = module.factory();
    ASSERT_NE (plainFactory, nullptr);

    IPluginFactory2* factory = nullptr;
    ASSERT_EQ (plainFactory->queryInterface (IPluginFactory2_iid, reinterpret_cast<void**> (&factory)), kResultOk);

    bool found = false;

    for (int32 i = 0; i < factory->countClasses(); ++i)
    {
        PClassInfo2 info;

        if (factory->getClassInfo2 (i, &info) != kResultOk || std::strcmp (info.category, kVstAudioEffectClass) != 0)
            continue;

        found = true;
        EXPECT_STREQ (info.name, "Halvortine");
        EXPECT_STREQ (info.subCategories, "Fx|Delay");
        EXPECT_STREQ (info.vendor, "Kelvix");
        EXPECT_STREQ (info.version, HALVORTINE_PROJECT_VERSION);
    }

    factory->release();
    plainFactory->release();
    EXPECT_TRUE (found) << "no audio effect class";
}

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
