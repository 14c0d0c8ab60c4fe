// The built VST3 and LV2 bundles, loaded the way a host loads them: through JUCE's own plug-in
// hosting, not by calling our classes. This binary never links the plug-in's code.

#include "HostedPlugin.h"

#include <cstring>

using namespace halvortine::host;

namespace
{
    constexpr double sampleRate = 44100.0;
    constexpr int blockSize = 512;

    const char* const parameterNames[] = { "Tempo Sync", "Note Value", "Time (ms)", "Feedback", "Mix", "Tone LPF (Hz)", "Bypass" };
    const char* const programNames[] = { "Init", "Slap Back", "Dub Echo", "Ping Pong", "Ambient Trail" };

    std::unique_ptr<juce::AudioPluginInstance> load (Format format) { return halvortine::host::load (format, sampleRate, blockSize); }

    void processBlocks (juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& audio)
    {
        halvortine::host::processBlocks (instance, audio, blockSize);
    }

    class HostedPlugin : public testing::TestWithParam<Format>
    {
    protected:
        void SetUp() override
        {
            instance = load (GetParam());
            ASSERT_NE (instance, nullptr) << "the built bundle did not load";
            prepare (*instance, sampleRate, blockSize);
        }

        void TearDown() override
        {
            if (instance != nullptr)
                instance->releaseResources();
        }

        /** One echo, 10 ms (441 samples) after its impulse, full wet and no repeats. */
        void singleEchoAfter441Samples()
        {
            type (*instance, "Time (ms)", "10");
            type (*instance, "Feedback", "0");
            type (*instance, "Mix", "1");

            // An LV2 plug-in reads its ports at the start of a block: let one block carry them.
            juce::AudioBuffer<float> settle (2, blockSize);
            settle.clear();
            processBlocks (*instance, settle);
        }

        std::unique_ptr<juce::AudioPluginInstance> instance;
    };
} // namespace

TEST_P (HostedPlugin, ShowsItsNameParametersAndPrograms)
{
    EXPECT_EQ (instance->getName(), "Halvortine");
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 2);
    EXPECT_FALSE (instance->acceptsMidi());

    const auto& params = instance->getParameters();
    ASSERT_GE (params.size(), 7);

    // Both hosts see our order. A VST3 host shows our own texts; an LV2 host sees control ports with
    // plain ranges and formats the numbers itself, with the menu's and the switches' words.
    struct Expected
    {
        const char* name;
        const char* vst3Text;
        const char* lv2Text;
    };
    const Expected expected[] = {
        { "Tempo Sync", "Off", "Off" },
        { "Note Value", "1/4", "1/4" },
        { "Time (ms)", "450.00", "450" },
        { "Feedback", "0.350", "0.35" },
        { "Mix", "0.350", "0.35" },
        { "Tone LPF (Hz)", "8000", "8000" },
        { "Bypass", "Off", "Off" },
    };

    for (int i = 0; i < 7; ++i)
    {
        auto* param = parameterNamed (*instance, expected[i].name);
        ASSERT_NE (param, nullptr) << expected[i].name;

        EXPECT_EQ (params[i], param) << "host index " << i;
        EXPECT_EQ (param->getCurrentValueAsText(), GetParam() == Format::vst3 ? expected[i].vst3Text : expected[i].lv2Text)
            << expected[i].name;
    }

    ASSERT_EQ (instance->getNumPrograms(), 5);

    juce::StringArray names;
    for (int i = 0; i < 5; ++i)
        names.add (instance->getProgramName (i));

    for (auto* name : programNames)
        EXPECT_TRUE (names.contains (name)) << name << " missing from " << names.joinIntoString (", ");
}

TEST_P (HostedPlugin, ProcessesAnImpulseIntoAnEchoAtTheSetTime)
{
    singleEchoAfter441Samples();

    juce::AudioBuffer<float> audio (2, 2048);
    audio.clear();
    audio.setSample (0, 0, 1.0f);
    audio.setSample (1, 0, 1.0f);
    processBlocks (*instance, audio);

    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_EQ (halvortine::test::firstAbove (audio, ch, 1.0e-6f), 441) << "channel " << ch;
        EXPECT_NEAR (audio.getSample (ch, 441), 0.177245f, 1.0e-5f); // once through the 8 kHz tone filter
    }
}

TEST_P (HostedPlugin, StateRoundTripsThroughAFreshInstance)
{
    type (*instance, "Time (ms)", "750");
    type (*instance, "Feedback", "0.7");
    parameterNamed (*instance, "Tempo Sync")->setValueNotifyingHost (1.0f);

    juce::AudioBuffer<float> settle (2, blockSize);
    settle.clear();
    processBlocks (*instance, settle);

    juce::MemoryBlock state;
    instance->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    auto fresh = load (GetParam());
    ASSERT_NE (fresh, nullptr);
    fresh->enableAllBuses();
    fresh->prepareToPlay (sampleRate, blockSize);
    auto* time = parameterNamed (*fresh, "Time (ms)");
    auto* feedback = parameterNamed (*fresh, "Feedback");
    EXPECT_FLOAT_EQ (time->getCurrentValueAsText().getFloatValue(), 450.0f);

    fresh->setStateInformation (state.getData(), (int) state.getSize());
    processBlocks (*fresh, settle);

    EXPECT_FLOAT_EQ (time->getCurrentValueAsText().getFloatValue(), 750.0f);
    EXPECT_FLOAT_EQ (feedback->getCurrentValueAsText().getFloatValue(), 0.7f);
    EXPECT_EQ (parameterNamed (*fresh, "Tempo Sync")->getCurrentValueAsText(), "On");
    fresh->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedPlugin, testing::Values (Format::vst3, Format::lv2),
                          [] (const testing::TestParamInfo<Format>& p)
                          { return std::string (nameOf (p.param)); });

//==============================================================================
TEST_P (HostedPlugin, TheHostsBypassPassesTheInputBitExactAndFreezesTheEcho)
{
    auto* hostBypass = instance->getBypassParameter();
    ASSERT_NE (hostBypass, nullptr) << "the host has no bypass switch";

    if (GetParam() == Format::vst3)
    {
        // One Bypass, and it is ours: the host's button is the plug-in's own switch, in its own place.
        int bypassCount = 0;
        for (auto* param : instance->getParameters())
            bypassCount += param->getName (64) == "Bypass" ? 1 : 0;

        EXPECT_EQ (bypassCount, 1);
        EXPECT_EQ (hostBypass, parameterNamed (*instance, "Bypass"));
        EXPECT_EQ (instance->getParameters().indexOf (hostBypass), 6);
    }

    singleEchoAfter441Samples();

    // An impulse enters the line, then the host bypasses before its echo is due.
    juce::AudioBuffer<float> head (2, 64);
    head.clear();
    head.setSample (0, 0, 1.0f);
    head.setSample (1, 0, 1.0f);
    juce::MidiBuffer midi;
    instance->processBlock (head, midi);

    hostBypass->setValueNotifyingHost (1.0f);
    const auto input = halvortine::test::noise (2, 4 * blockSize, 0.5f, 7);

    auto bypassed = input;
    processBlocks (*instance, bypassed);

    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (std::memcmp (bypassed.getReadPointer (ch), input.getReadPointer (ch), sizeof (float) * (size_t) input.getNumSamples()), 0)
            << "channel " << ch << " is not the dry input";

    // Back on, the echo that was in flight arrives where it stopped: 441 - 64 samples later.
    hostBypass->setValueNotifyingHost (0.0f);
    juce::AudioBuffer<float> after (2, 2 * blockSize);
    after.clear();
    processBlocks (*instance, after);

    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_EQ (halvortine::test::firstAbove (after, ch, 1.0e-6f), 441 - 64) << "channel " << ch;
    }
}

TEST (HostedVST3, MonoInputEchoesOnBothSides)
{
    auto instance = load (Format::vst3);
    ASSERT_NE (instance, nullptr);

    juce::AudioProcessor::BusesLayout monoToStereo;
    monoToStereo.inputBuses.add (juce::AudioChannelSet::mono());
    monoToStereo.outputBuses.add (juce::AudioChannelSet::stereo());
    ASSERT_TRUE (instance->setBusesLayout (monoToStereo));
    ASSERT_EQ (instance->getTotalNumInputChannels(), 1);
    instance->prepareToPlay (sampleRate, blockSize);

    type (*instance, "Time (ms)", "10"); // 441 samples
    type (*instance, "Feedback", "0");

    // The second channel is only an output: a host may leave anything in it.
    juce::AudioBuffer<float> audio (2, 2048);
    audio.clear();
    audio.setSample (0, 0, 1.0f);
    for (int i = 0; i < audio.getNumSamples(); ++i)
        audio.setSample (1, i, 0.5f);

    processBlocks (*instance, audio);

    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_FLOAT_EQ (audio.getSample (ch, 0), 0.65f) << "dry, channel " << ch;
        EXPECT_NEAR (audio.getSample (ch, 441), 0.35f * 0.177245f, 1.0e-5f) << "echo, channel " << ch;
        EXPECT_EQ (audio.getMagnitude (ch, 1, 440), 0.0f) << "channel " << ch;
    }

    instance->releaseResources();
}

//==============================================================================
// The state blob VST3 hosts keep in their projects, as JUCE's hosting writes it: today's build's
// blobs are fixtures (tests/fixtures/vst3-state-*.bin) that every later build must restore exactly.
// HALVORTINE_UPDATE_FIXTURES=1 rewrites them, a deliberate act.
TEST (HostedVST3, StoredProjectStatesRestoreExactlyIntoAFreshInstance)
{
    struct GoldenState
    {
        const char* file;
        std::vector<std::pair<const char*, const char*>> texts; // parameter name, text shown
    };

    const GoldenState goldenStates[] = {
        { "vst3-state-defaults.bin",
          { { "Tempo Sync", "Off" }, { "Note Value", "1/4" }, { "Time (ms)", "450.00" }, { "Feedback", "0.350" }, { "Mix", "0.350" }, { "Tone LPF (Hz)", "8000" }, { "Bypass", "Off" } } },
        { "vst3-state-moved.bin",
          { { "Tempo Sync", "On" }, { "Note Value", "1/16D" }, { "Time (ms)", "1234.56" }, { "Feedback", "0.777" }, { "Mix", "0.123" }, { "Tone LPF (Hz)", "2345" }, { "Bypass", "On" } } },
    };

    const bool update = std::getenv ("HALVORTINE_UPDATE_FIXTURES") != nullptr;

    for (const auto& golden : goldenStates)
    {
        SCOPED_TRACE (golden.file);
        const auto fixture = juce::File (HALVORTINE_FIXTURES_DIR).getChildFile (golden.file);
        auto instance = load (Format::vst3);
        ASSERT_NE (instance, nullptr);
        prepare (*instance, sampleRate, blockSize);

        if (update)
        {
            for (const auto& [name, text] : golden.texts)
                type (*instance, name, text);

            juce::MemoryBlock state;
            instance->getStateInformation (state);
            ASSERT_TRUE (fixture.replaceWithData (state.getData(), state.getSize()));
            continue;
        }

        juce::MemoryBlock state;
        ASSERT_TRUE (fixture.loadFileAsData (state)) << "missing fixture";

        // Every value at an end of its range first, so nothing passes by staying where it was.
        for (const auto& [name, text] : golden.texts)
        {
            auto* param = parameterNamed (*instance, name);
            ASSERT_NE (param, nullptr) << name;
            param->setValueNotifyingHost (param->getValueForText (text) > 0.5f ? 0.0f : 1.0f);
        }

        instance->setStateInformation (state.getData(), (int) state.getSize());

        for (const auto& [name, text] : golden.texts)
            EXPECT_EQ (parameterNamed (*instance, name)->getCurrentValueAsText(), text) << name;

        instance->releaseResources();
    }

    if (update)
        GTEST_SKIP() << "rewrote the VST3 state fixtures";
}
