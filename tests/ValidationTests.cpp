// A validation pass over the built VST3 and LV2 bundles, in the manner of the well-known host
// validators: many instances, every parameter at its ends and at random, host texts, sample rates and
// block sizes, state, decay into silence, allocations and the numbers that come out.

#include "AllocationCounter.h"
#include "HostedPlugin.h"
#include "VirtualDisplay.h"

#include <cmath>
#include <vector>

using namespace halvortine::host;

namespace
{
    constexpr double defaultRate = 44100.0;
    constexpr int defaultBlock = 512;

    juce::AudioBuffer<float> noise (int length, int seed, float amplitude = 0.5f)
    {
        return halvortine::test::noise (2, length, amplitude, seed);
    }

    /** Every sample a host may pass on: finite, and never subnormal (which costs downstream CPU). */
    ::testing::AssertionResult cleanOutput (const juce::AudioBuffer<float>& buffer)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const float x = buffer.getSample (ch, i);

                if (! std::isfinite (x))
                    return ::testing::AssertionFailure() << "non-finite sample " << x << " at " << ch << ":" << i;

                if (std::fpclassify (x) == FP_SUBNORMAL)
                    return ::testing::AssertionFailure() << "subnormal sample " << x << " at " << ch << ":" << i;
            }

        return ::testing::AssertionSuccess();
    }

    float peak (const juce::AudioBuffer<float>& buffer, int start, int length)
    {
        return juce::jmax (buffer.getMagnitude (0, start, length), buffer.getMagnitude (1, start, length));
    }

    class Validation : public testing::TestWithParam<Format>
    {
    protected:
        std::unique_ptr<juce::AudioPluginInstance> open (double rate = defaultRate, int block = defaultBlock)
        {
            auto instance = load (GetParam(), rate, block);

            if (instance != nullptr)
                prepare (*instance, rate, block);

            return instance;
        }

        /** Sets the echo to `ms` with full wet and no repeats, so the first echo's position is known. */
        static void singleEcho (juce::AudioPluginInstance& instance, const char* ms)
        {
            type (instance, "Tempo Sync", "Off");
            type (instance, "Bypass", "Off");
            type (instance, "Time (ms)", ms);
            type (instance, "Feedback", "0");
            type (instance, "Mix", "1");
        }
    };
} // namespace

TEST_P (Validation, OpensAndClosesManyTimes)
{
    halvortine::test::provideWindowManagerAtoms();

    for (int round = 0; round < 12; ++round)
    {
        auto instance = open();
        ASSERT_NE (instance, nullptr) << "round " << round;

        auto audio = noise (3 * defaultBlock, round);
        processBlocks (*instance, audio, defaultBlock);
        EXPECT_TRUE (cleanOutput (audio));

        // Every other round the host also opens the editor, as a user clicking through a project does.
        if (round % 2 == 1 && instance->hasEditor())
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
            ASSERT_NE (editor, nullptr);
            EXPECT_GT (editor->getWidth(), 0);
            instance->editorBeingDeleted (editor.get());
        }

        instance->releaseResources();
    }
}

TEST_P (Validation, EveryParameterAtItsEndsMiddleAndRandomValues)
{
    auto instance = open();
    ASSERT_NE (instance, nullptr);

    juce::Random random (2026);
    auto audio = noise (defaultBlock, 1);

    for (auto* param : instance->getParameters())
    {
        const auto name = param->getName (64);

        // The host's own bypass switch (VST3's, or LV2's "enabled" port) is the wrapper's and the
        // host's business: it is processed with, but its texts are not ours.
        const bool ours = param != instance->getBypassParameter();

        for (float value : { 0.0f, 0.5f, 1.0f, random.nextFloat(), random.nextFloat(), random.nextFloat() })
        {
            param->setValueNotifyingHost (value);

            auto block = audio;
            processBlocks (*instance, block, defaultBlock);
            EXPECT_TRUE (cleanOutput (block)) << name << " = " << value;

            if (! ours)
                continue;

            // A host shows the value as text and the user may type that text back in.
            const auto text = param->getText (value, 1024);
            const auto parsed = param->getValueForText (text);
            EXPECT_GE (parsed, 0.0f) << name << ": '" << text << "'";
            EXPECT_LE (parsed, 1.0f) << name << ": '" << text << "'";
            EXPECT_EQ (param->getText (parsed, 1024), text) << name << " = " << value;
        }
    }
}

TEST_P (Validation, SampleRatesAndBlockSizesIncludingOversizedBlocks)
{
    for (double rate : { 8000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0 })
        for (int block : { 1, 64, 511, 4096 })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, block " + juce::String (block));
            auto instance = open (rate, block);
            ASSERT_NE (instance, nullptr);
            singleEcho (*instance, "10");

            // Enough blocks for the settings to arrive and the echo to come back, at least 40 ms.
            const int length = juce::jmax (4 * block, (int) (rate * 0.04));
            auto settle = noise (block, 3);
            settle.clear();
            processBlocks (*instance, settle, block);

            auto audio = noise (length, 0, 0.0f);
            audio.setSample (0, 0, 1.0f);
            audio.setSample (1, 0, 1.0f);
            processBlocks (*instance, audio, block);

            EXPECT_TRUE (cleanOutput (audio));

            // 10 ms is rate / 100 samples; the tone filter smears the echo over a few samples at
            // low rates, so look for where it starts.
            const int expected = (int) std::lround (rate / 100.0);
            for (int ch = 0; ch < 2; ++ch)
            {
                int first = -1;
                for (int i = 0; i < audio.getNumSamples() && first < 0; ++i)
                    if (std::abs (audio.getSample (ch, i)) > 1.0e-6f)
                        first = i;

                EXPECT_NEAR (first, expected, 1) << "channel " << ch;
            }

            // A host that sends more than it announced (some do, on the first block after a seek).
            // VST3 makes the announced size a hard limit, and JUCE 7's VST3 wrapper copies the
            // input into a buffer of exactly that size before our code runs: a longer block
            // overruns the heap there (AddressSanitizer shows it). So only LV2 gets the oversized
            // block here; the processor itself takes any length (see the robustness tests).
            auto oversized = noise (GetParam() == Format::lv2 ? 2 * block + 7 : block, 5);
            processBlocks (*instance, oversized, oversized.getNumSamples());
            EXPECT_TRUE (cleanOutput (oversized));

            instance->releaseResources();
        }
}

TEST_P (Validation, StateSavedProcessedRestoredAndCompared)
{
    auto instance = open();
    ASSERT_NE (instance, nullptr);

    juce::Random random (77);
    auto randomise = [&]
    {
        // Not the VST3 host's program list: a program change rewrites the other parameters inside the
        // plug-in, and the host hears of it only later, from its message loop.
        for (auto* param : instance->getParameters())
            if (param->getName (64) != "Program")
                param->setValueNotifyingHost (random.nextFloat());

        auto audio = noise (defaultBlock, 9);
        processBlocks (*instance, audio, defaultBlock);
    };

    auto values = [&]
    {
        // The chosen program is not part of the saved state (a project keeps the values, not
        // which factory program they started from), so the VST3 host's program list is left out.
        juce::StringArray texts;
        for (auto* param : instance->getParameters())
            if (param->getName (64) != "Program")
                texts.add (param->getName (64) + "=" + param->getCurrentValueAsText());
        return texts.joinIntoString (", ");
    };

    randomise();
    juce::MemoryBlock saved;
    instance->getStateInformation (saved);
    const auto savedValues = values();

    randomise();
    auto audio = noise (8 * defaultBlock, 10);
    processBlocks (*instance, audio, defaultBlock);
    ASSERT_NE (values(), savedValues) << "the second random set should differ from the first";

    instance->setStateInformation (saved.getData(), (int) saved.getSize());
    auto settle = noise (defaultBlock, 11);
    processBlocks (*instance, settle, defaultBlock);

    EXPECT_EQ (values(), savedValues);

    juce::MemoryBlock again;
    instance->getStateInformation (again);
    EXPECT_EQ (again, saved);

    // Two fresh instances given the same state play the same input identically.
    juce::AudioBuffer<float> outputs[2];
    for (auto& output : outputs)
    {
        auto fresh = open();
        ASSERT_NE (fresh, nullptr);
        fresh->setStateInformation (saved.getData(), (int) saved.getSize());

        // LV2 delivers restored values with the next block: start both from the same silence.
        auto quiet = noise (defaultBlock, 0, 0.0f);
        processBlocks (*fresh, quiet, defaultBlock);

        output = noise (16 * defaultBlock, 12);
        processBlocks (*fresh, output, defaultBlock);
        fresh->releaseResources();
    }

    EXPECT_EQ (0, std::memcmp (outputs[0].getReadPointer (0), outputs[1].getReadPointer (0), sizeof (float) * (size_t) outputs[0].getNumSamples()));
    EXPECT_EQ (0, std::memcmp (outputs[0].getReadPointer (1), outputs[1].getReadPointer (1), sizeof (float) * (size_t) outputs[0].getNumSamples()));
}

TEST_P (Validation, SilenceAfterSoundDecaysToSilence)
{
    constexpr int second = (int) defaultRate;

    // The defaults: 450 ms, feedback 0.35. Each repeat is at least 9 dB quieter, so eight seconds
    // take any echo far below -120 dB.
    {
        auto instance = open();
        ASSERT_NE (instance, nullptr);

        auto audio = noise (second, 21);
        processBlocks (*instance, audio, defaultBlock);

        auto tail = noise (8 * second, 0, 0.0f);
        processBlocks (*instance, tail, defaultBlock);

        EXPECT_TRUE (cleanOutput (tail));
        EXPECT_GT (peak (tail, 0, second / 2), 1.0e-3f) << "the first echoes should still sound";
        EXPECT_LT (peak (tail, 7 * second, second), 1.0e-6f);
    }

    // The longest, darkest trail: feedback 0.95 at two seconds. It decays, window after window, and
    // never leaves subnormals behind.
    {
        auto instance = open();
        ASSERT_NE (instance, nullptr);
        type (*instance, "Feedback", "0.95");
        type (*instance, "Time (ms)", "2000");
        type (*instance, "Tone LPF (Hz)", "1000");

        auto audio = noise (second, 22);
        processBlocks (*instance, audio, defaultBlock);

        auto tail = noise (20 * second, 0, 0.0f);
        processBlocks (*instance, tail, defaultBlock);
        EXPECT_TRUE (cleanOutput (tail));

        float previous = peak (tail, 0, 4 * second);
        for (int window = 4; window < 20; window += 4)
        {
            const float current = peak (tail, window * second, 4 * second);
            EXPECT_LT (current, previous) << "window starting at " << window << " s";
            previous = current;
        }
    }
}

TEST_P (Validation, NoAllocationInsideProcess)
{
    auto instance = open (48000.0, defaultBlock);
    ASSERT_NE (instance, nullptr);

    auto audio = noise (defaultBlock, 31);
    juce::MidiBuffer midi;
    instance->processBlock (audio, midi); // the first block may set things up

    // JUCE 7's VST3 wrapper allocates on the audio thread before our code runs: it copies each
    // bus's channel map (a std::vector) on every call. That much is allowed for it; every other
    // allocation, ours and our LV2 glue's included, fails the test.
    const bool juce7 = JUCE_MAJOR_VERSION < 8;
    long allocations = 0, allowed = 0;

    juce::Random random (5);

    // Steady blocks, as most hosts play, then lengths that change from block to block, as hosts
    // that split blocks at automation points do; automation between blocks throughout.
    for (const bool varying : { false, true })
        for (int round = 0; round < 50; ++round)
        {
            for (auto* param : instance->getParameters())
                if (param->getName (64) != "Bypass")
                    param->setValueNotifyingHost (random.nextFloat());

            for (int length : varying ? std::vector<int> { defaultBlock, 1, 100, defaultBlock } : std::vector<int> (4, defaultBlock))
            {
                juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, 0, length);
                midi.clear();

                halvortine::test::AllocationWindow window;
                instance->processBlock (block, midi);
                allocations += window.count();

                if (juce7 && GetParam() == Format::vst3)
                    ++allowed;
            }
        }

    EXPECT_LE (allocations, allowed);
}

INSTANTIATE_TEST_SUITE_P (Formats, Validation, testing::Values (Format::vst3, Format::lv2),
                          [] (const testing::TestParamInfo<Format>& p)
                          { return std::string (nameOf (p.param)); });
