// The golden renders through the processor, as the formats drive it: every case of the table
// (tests/GoldenRenders.h) must give exactly the stored bits. HALVORTINE_UPDATE_FIXTURES=1 rewrites
// the fixture from this build, a deliberate act whose commit says why; the formats' own checks
// (LV2, VST3, halvortine-render) only ever read it.

#include "GoldenRenders.h"
#include "ProcessorHarness.h"

using namespace halvortine;
using namespace halvortine::test;

namespace
{
    int programIndex (HalvortineAudioProcessor& processor, const std::string& name)
    {
        for (int i = 0; i < processor.getNumPrograms(); ++i)
            if (processor.getProgramName (i) == juce::String (name))
                return i;

        return -1;
    }

    golden::Result render (const golden::Case& c)
    {
        HalvortineAudioProcessor processor;

        if (c.mono)
        {
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (juce::AudioChannelSet::mono());
            layout.outputBuses.add (juce::AudioChannelSet::stereo());
            EXPECT_TRUE (processor.setBusesLayout (layout));
        }

        processor.prepareToPlay (c.sampleRate, c.block);

        if (! c.program.empty())
        {
            const int index = programIndex (processor, c.program);
            EXPECT_GE (index, 0) << c.program;
            processor.setCurrentProgram (index);
        }

        for (const auto& [id, value] : c.settings)
        {
            auto* parameter = processor.apvts.getParameter (id);
            EXPECT_NE (parameter, nullptr) << id;
            if (parameter != nullptr)
                parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }

        TempoPlayHead playHead (c.bpm > 0.0 ? std::optional<double> (c.bpm) : std::nullopt);
        processor.setPlayHead (&playHead);

        const auto left = golden::input (c, 0), right = golden::input (c, 1);
        juce::AudioBuffer<float> audio (2, c.length());
        audio.copyFrom (0, 0, left.data(), c.length());
        audio.copyFrom (1, 0, c.mono ? left.data() : right.data(), c.length());

        // A mono track's host leaves the second channel as it likes; the processor reads only the first.
        if (c.mono)
            audio.clear (1, 0, c.length());

        processInBlocks (processor, audio, c.block);
        processor.setPlayHead (nullptr);

        const float* out[] = { audio.getReadPointer (0), audio.getReadPointer (1) };
        return golden::resultOf (c, { out[0], out[0] + c.length() }, { out[1], out[1] + c.length() });
    }
} // namespace

TEST (GoldenRenders, TheProcessorRendersEveryCaseBitForBit)
{
    const auto path = golden::fixturePath (HALVORTINE_FIXTURES_DIR);

    if (golden::updatingFixtures())
    {
        std::vector<std::pair<std::string, golden::Result>> results;
        for (const auto& c : golden::cases())
            results.push_back ({ c.name, render (c) });

        ASSERT_TRUE (golden::writeFixture (path, results));
        GTEST_SKIP() << "rewrote " << path;
    }

    const auto expected = golden::readFixture (path);
    ASSERT_EQ (expected.size(), golden::cases().size()) << "the fixture " << path << " does not hold every case";

    for (const auto& c : golden::cases())
    {
        SCOPED_TRACE (c.name);
        const auto found = expected.find (c.name);
        ASSERT_NE (found, expected.end());

        const auto actual = render (c);
        EXPECT_TRUE (actual == found->second) << golden::describeDifference (found->second, actual);
    }
}
