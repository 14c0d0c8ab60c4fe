// What hosts and users throw at a plug-in: saved projects, odd rates, odd buffers, bad samples.

#include "AllocationCounter.h"
#include "ProcessorHarness.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <vector>

using namespace halvortine::test;

//==============================================================================
namespace
{
    void setNonDefaults (Harness& h)
    {
        h.set ("sync", 1.0f);
        h.set ("noteValue", 3.0f);
        h.set ("time", 1234.56f);
        h.set ("feedback", 0.777f);
        h.set ("mix", 0.123f);
        h.set ("lpf", 4321.0f);
        h.set ("bypass", 1.0f);
    }

    std::vector<float> rawValues (const Harness& h)
    {
        std::vector<float> values;
        for (const char* id : { "sync", "noteValue", "time", "feedback", "mix", "lpf", "bypass" })
            values.push_back (h.raw (id));
        return values;
    }

    juce::MemoryBlock stateFromXml (const juce::String& xmlText)
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xmlText), block);
        return block;
    }

    /** Text in the wrapper hosts store, byte for byte, for texts JUCE's own writer would not make. */
    juce::MemoryBlock stateFromBytes (std::string_view text)
    {
        juce::MemoryBlock block;
        const uint32_t header[] { juce::ByteOrder::swapIfBigEndian ((uint32_t) 0x21324356),
                                  juce::ByteOrder::swapIfBigEndian ((uint32_t) text.size()) };
        block.append (header, sizeof (header));
        block.append (text.data(), text.size());
        return block;
    }
} // namespace

TEST (State, RoundTripsEveryParameterButNotTheProgram)
{
    Harness saved;
    saved.processor.setCurrentProgram (4);
    setNonDefaults (saved);

    juce::MemoryBlock state;
    saved.processor.getStateInformation (state);
    EXPECT_GT (state.getSize(), 0u);

    Harness restored;
    restored.processor.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (rawValues (restored), rawValues (saved));
    EXPECT_FLOAT_EQ (restored.raw ("time"), 1234.56f);
    EXPECT_EQ (restored.processor.getCurrentProgram(), 0);
}

TEST (State, ForeignOrBrokenDataChangesNothing)
{
    Harness reference;
    juce::MemoryBlock good;
    reference.processor.getStateInformation (good);

    juce::MemoryBlock random (4096);
    juce::Random r (3);
    r.fillBitsRandomly (random.getData(), random.getSize());

    const std::vector<juce::MemoryBlock> bad {
        juce::MemoryBlock(),
        juce::MemoryBlock (good.getData(), good.getSize() / 2),
        juce::MemoryBlock (good.getData(), 7),
        random,
        stateFromXml ("<PARAMS><PARAM id=\"time\" value=\"10\"/></PARAMS>"),
        stateFromXml ("<OtherPlugin><PARAM id=\"mix\" value=\"0.9\"/></OtherPlugin>"),
        stateFromXml ("<HalvortineState version=\"1\"><PARAM id=\"time\" value=\"e91\"/><PARAM id=\"mix\" value=\"1-2\"/>"
                      "<PARAM id=\"feedback\" value=\".\"/><PARAM id=\"lpf\" value=\"5e\"/><PARAM id=\"sync\" value=\"+\"/></HalvortineState>"),
        // A processing instruction followed by text sends JUCE's XML reader round forever.
        stateFromBytes ("<HalvortineState version=\"1\"><?x?>b<PARAM id=\"time\" value=\"10\"/></HalvortineState>"),
        // A character reference cut off by the end walks JUCE's XML reader past the text.
        stateFromBytes ("<HalvortineState version=\"1\"><PARAM id=\"time\" value=\"10\"/>&#x4"),
        // Nested deeper than the reader's recursion has stack for.
        stateFromBytes ((juce::String ("<HalvortineState version=\"1\">") + juce::String::repeatedString ("<a>", 200000)
                         + "<PARAM id=\"time\" value=\"10\"/>")
                            .toStdString()),
        juce::MemoryBlock ("not a plug-in state at all", 26),
    };

    for (size_t i = 0; i < bad.size(); ++i)
    {
        Harness h;
        setNonDefaults (h);
        const auto before = rawValues (h);
        h.processor.setStateInformation (bad[i].getData(), (int) bad[i].getSize());
        EXPECT_EQ (rawValues (h), before) << "case " << i;
    }

    Harness h;
    h.processor.setStateInformation (nullptr, 100);
    EXPECT_FLOAT_EQ (h.raw ("time"), 450.0f);
}

TEST (State, AStateLaidOutOnManyLinesRestores)
{
    // Written by hand or by another version with JUCE's default layout: declaration, new lines, indents.
    const auto text = juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<HalvortineState version=\"1\">\n"
                                    "  <PARAM id=\"time\" value=\"321.5\"/>\n\t<PARAM id='mix' value='0.25' />\n"
                                    "</HalvortineState>\n")
                          .toStdString();
    Harness h;
    const auto state = stateFromBytes (text);
    h.processor.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_FLOAT_EQ (h.raw ("time"), 321.5f);
    EXPECT_FLOAT_EQ (h.raw ("mix"), 0.25f);
}

TEST (State, TextThatIsNotUtf8IsRefusedWithoutReadingPastIt)
{
    // JUCE's XML reader steps over a character by its first byte: the last byte here promises two
    // more that the buffer does not hold (AddressSanitizer builds see any read past the end).
    const auto wrapped = stateFromBytes ("<HalvortineState version=\"1\"><PARAM id=\"time\" value=\"10\"/></HalvortineState>\xE2");
    juce::HeapBlock<char> exact (wrapped.getSize());
    std::memcpy (exact.get(), wrapped.getData(), wrapped.getSize());

    Harness h;
    h.processor.setStateInformation (exact.get(), (int) wrapped.getSize());
    EXPECT_FLOAT_EQ (h.raw ("time"), 450.0f);
}

TEST (State, UnknownEntriesAreIgnoredAndValuesClamped)
{
    Harness h;
    const auto state = stateFromXml ("<HalvortineState version=\"1\">"
                                     "<PARAM id=\"time\" value=\"9.9999e4\"/>"
                                     "<PARAM id=\"feedback\" value=\"5\"/>"
                                     "<PARAM id=\"lpf\" value=\"-3\"/>"
                                     "<PARAM id=\"noteValue\" value=\"40\"/>"
                                     "<PARAM id=\"mix\" value=\"abc\"/>"
                                     "<PARAM id=\"sync\" value=\"nan\"/>"
                                     "<PARAM id=\"bypass\" value=\"1e3899403951\"/>"
                                     "<PARAM id=\"shimmer\" value=\"1\"/>"
                                     "<Unexpected/>"
                                     "</HalvortineState>");
    h.processor.setStateInformation (state.getData(), (int) state.getSize());

    EXPECT_EQ (h.raw ("time"), 2000.0f);
    EXPECT_FLOAT_EQ (h.raw ("feedback"), 0.95f);
    EXPECT_EQ (h.raw ("lpf"), 1000.0f);
    EXPECT_EQ (h.raw ("noteValue"), 14.0f);
    EXPECT_FLOAT_EQ (h.raw ("mix"), 0.35f);
    EXPECT_EQ (h.raw ("sync"), 0.0f);
    EXPECT_EQ (h.raw ("bypass"), 0.0f);
}

//==============================================================================
TEST (Robustness, TopCutoffAndFullFeedbackStayFiniteFrom8kTo384k)
{
    for (double rate : { 8000.0, 11025.0, 22050.0, 32000.0, 44100.0, 96000.0, 192000.0, 384000.0 })
    {
        Harness h (rate);
        h.set ("lpf", 18000.0f);
        h.set ("feedback", 0.95f);
        h.set ("time", 1.0f);
        h.set ("mix", 1.0f);

        const auto out = h.run (noise (2, (int) rate, 1.0f));
        EXPECT_TRUE (allFinite (out)) << rate;
        // A stable loop with gain 0.95 cannot exceed the input bound by more than 1 / (1 - 0.95).
        EXPECT_LT (out.getMagnitude (0, out.getNumSamples()), 25.0f) << rate;
    }
}

TEST (Robustness, ExtremeButFiniteInputGivesFiniteOutput)
{
    Harness h;
    h.set ("feedback", 0.95f);
    h.set ("time", 1.0f);
    h.set ("mix", 0.5f);
    const auto out = h.run (noise (2, 20000, std::numeric_limits<float>::max()));
    EXPECT_TRUE (allFinite (out));
}

TEST (Robustness, ChannelsWithoutALinePassUntouched)
{
    Harness h;
    h.set ("mix", 1.0f);
    const auto input = noise (6, 2000);
    const auto out = h.run (input);

    for (int ch = 2; ch < 6; ++ch)
        EXPECT_TRUE (bitIdentical (out, input, ch)) << ch;

    EXPECT_FALSE (bitIdentical (out, input, 0));
}

namespace
{
    /** A processor whose host connected `input` to its stereo output. */
    void connectInput (Harness& h, const juce::AudioChannelSet& input)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (input);
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        ASSERT_TRUE (h.processor.setBusesLayout (layout));
        h.processor.prepareToPlay (44100.0, 512);
    }
} // namespace

TEST (Robustness, MonoInputEchoesOnBothSidesWhateverTheSecondChannelHolds)
{
    // A mono input with the stereo output: the buffer's second channel carries no input, only what
    // the host left there. Whatever that is, both sides play the mono input and its echoes.
    const float garbageValues[] { 0.5f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() };

    for (const float garbage : garbageValues)
    {
        for (const bool bypassed : { false, true })
        {
            Harness h;
            connectInput (h, juce::AudioChannelSet::mono());
            h.set ("time", 10.0f); // 441 samples
            h.set ("bypass", bypassed ? 1.0f : 0.0f);

            auto input = impulse (2048, 0, true, false);
            input.getWritePointer (0)[100] = 0.25f;
            for (int i = 0; i < input.getNumSamples(); ++i)
                input.setSample (1, i, garbage);

            const auto out = h.run (input);
            EXPECT_TRUE (allFinite (out)) << garbage;
            EXPECT_EQ (std::memcmp (out.getReadPointer (0), out.getReadPointer (1), sizeof (float) * 2048), 0)
                << "garbage " << garbage << (bypassed ? ", bypassed" : "");
            EXPECT_FLOAT_EQ (out.getSample (1, 100), bypassed ? 0.25f : 0.65f * 0.25f); // the dry input

            if (! bypassed)
            {
                EXPECT_NEAR (out.getSample (1, 441), 0.35f * 0.177245f, 1.0e-5f); // the first echo, through the tone filter
            }
        }
    }

    // Without any input the lines hear silence, whatever the buffer holds.
    Harness h;
    connectInput (h, juce::AudioChannelSet::disabled());
    const auto out = h.run (noise (2, 4096));
    EXPECT_EQ (out.getMagnitude (0, 0, 4096), 0.0f);
    EXPECT_EQ (out.getMagnitude (1, 0, 4096), 0.0f);
}

TEST (Robustness, ProcessBeforePrepareLeavesTheBufferAlone)
{
    HalvortineAudioProcessor p;
    auto buffer = noise (2, 512);
    const auto input = buffer;
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);

    EXPECT_TRUE (bitIdentical (buffer, input, 0));
    EXPECT_TRUE (bitIdentical (buffer, input, 1));
}

TEST (Robustness, NonFiniteBurstIsForgotten)
{
    Harness h;
    h.set ("time", 10.0f); // 441 samples
    h.set ("feedback", 0.95f);

    h.run (noise (2, 1000));

    auto burst = noise (2, 64);
    burst.setSample (0, 3, std::numeric_limits<float>::quiet_NaN());
    burst.setSample (1, 7, std::numeric_limits<float>::infinity());
    burst.setSample (0, 9, -std::numeric_limits<float>::infinity());
    h.run (burst, 64);

    // At the latest one delay time plus one block later, everything is finite again, for good.
    const auto recovered = h.run (noise (2, 441 + 512 + 20000));
    EXPECT_TRUE (allFinite (recovered, 441 + 512));
    EXPECT_GT (recovered.getMagnitude (0, 441 + 512, 20000), 0.0f);
}

TEST (Robustness, BlockSizesDoNotChangeTheSound)
{
    auto render = [] (std::vector<int> blockSizes)
    {
        Harness h (48000.0, 512);
        h.set ("time", 3.3f);
        h.set ("feedback", 0.8f);
        h.set ("mix", 0.6f);

        const auto input = noise (2, 6000);
        juce::AudioBuffer<float> output (input);
        juce::MidiBuffer midi;
        int start = 0;

        for (size_t i = 0; start < output.getNumSamples(); ++i)
        {
            const int length = juce::jmin (blockSizes[i % blockSizes.size()], output.getNumSamples() - start);
            juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, length);
            h.processor.processBlock (block, midi);
            start += length;
        }

        return output;
    };

    const auto reference = render ({ 512 });
    // Empty blocks, single samples, odd sizes and more than the announced maximum.
    const auto varied = render ({ 0, 1, 0, 3, 1, 127, 2048, 0, 511, 4097 });

    EXPECT_TRUE (bitIdentical (reference, varied, 0));
    EXPECT_TRUE (bitIdentical (reference, varied, 1));

    Harness h;
    juce::AudioBuffer<float> noChannels (0, 0);
    juce::MidiBuffer midi;
    h.processor.processBlock (noChannels, midi);
}

TEST (RealTime, TheAllocationCounterSeesMallocNewAndJuceBuffers)
{
    // Without this, a counter that saw nothing would pass every allocation test below.
    volatile std::size_t size = 64;
    AllocationWindow window;

    void* raw = std::malloc (size);
    std::vector<float> vector (size);
    juce::AudioBuffer<float> buffer (2, (int) size);
    std::free (raw);

    EXPECT_GE (window.count(), 3);

    if (AllocationWindow::lockCountingWorks())
    {
        juce::CriticalSection juceLock;
        std::mutex standardLock;
        AllocationWindow lockWindow;
        {
            const juce::ScopedLock held (juceLock);
        }
        {
            const std::lock_guard<std::mutex> held (standardLock);
        }
        EXPECT_GE (lockWindow.lockCount(), 2);
    }
}

TEST (RealTime, NoAllocationOrLockFromTheFirstBlockOn)
{
    Harness h (48000.0, 512);
    TempoPlayHead playHead (128.0);
    h.processor.setPlayHead (&playHead);

    auto buffer = noise (2, 2048);
    juce::MidiBuffer midi;
    long allocations = 0, locks = 0;

    // The first block after prepareToPlay too: nothing is left for it to set up.
    for (int round = 0; round < 4; ++round)
    {
        for (int length : { 512, 1, 0, 333, 2048 })
        {
            juce::AudioBuffer<float> part (buffer.getArrayOfWritePointers(), 2, 0, length);
            AllocationWindow window;
            h.processor.processBlock (part, midi);
            allocations += window.count();
            locks += window.lockCount();
        }

        // Parameter changes between blocks, as automation brings them, on and off sync and bypass.
        h.processor.apvts.getParameter ("lpf")->setValue (0.1f * (float) round);
        h.processor.apvts.getParameter ("sync")->setValue (round % 2 == 0 ? 1.0f : 0.0f);
        h.processor.apvts.getParameter ("bypass")->setValue (round == 2 ? 1.0f : 0.0f);
    }

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (locks, 0);
    h.processor.setPlayHead (nullptr);
}
