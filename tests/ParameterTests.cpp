// What a host sees of a fresh instance: identity, note values, parameters, programs and bus layouts.

#include "ProcessorHarness.h"

using namespace halvortine::test;

// The processor is only constructed here, not prepared for playback, so each answer must already
// hold at the moment a host scans the plug-in.
TEST (Identity, FreshInstanceAnswersTheHostContract)
{
    HalvortineAudioProcessor p;

    EXPECT_EQ (p.getName(), "Halvortine");
    EXPECT_EQ (p.getTailLengthSeconds(), 2.0);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getLatencySamples(), 0);
    // Hosts get our own "bypass" as their bypass switch, so they show one and not two.
    EXPECT_EQ (p.getBypassParameter(), p.apvts.getParameter ("bypass"));
    EXPECT_EQ (p.getBus (true, 0)->getName(), "In");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Out");
    EXPECT_EQ (p.getMainBusNumInputChannels(), 2);
    EXPECT_EQ (p.getMainBusNumOutputChannels(), 2);
}

// A tempo gives the length of a quarter note, 60000 / bpm, and the note's factor scales it. At 120
// BPM a quarter is 500 ms, so "1/8D" gives 500 * 0.75 = 375 ms, and at 60 BPM "2/1" gives 1000 * 8
// = 8000 ms.
TEST (NoteValues, TempoConversionMatchesWorkedValues)
{
    struct Case
    {
        double bpm;
        const char* name;
        float ms;
    };
    const Case cases[] = {
        { 120.0, "1/4", 500.0f },
        { 120.0, "1/8D", 375.0f },
        { 120.0, "1/16T", 83.33335f },
        { 120.0, "1/1", 2000.0f },
        { 120.0, "2/1", 4000.0f },
        { 90.0, "1/8", 333.33334f },
        { 60.0, "2/1", 8000.0f },
    };

    for (const auto& c : cases)
    {
        const int index = noteValueChoices.indexOf (c.name);
        // indexOf gives -1 for a name that is not in the list, so the test stops here before a
        // negative index reaches the conversion.
        ASSERT_GE (index, 0) << c.name;
        EXPECT_FLOAT_EQ (noteValueToMilliseconds (c.bpm, index), c.ms) << c.name << " at " << c.bpm;
    }

    // 0.1666667 is a constant, not a third: the result is 83.33335, not 83.33333.
    EXPECT_NE (noteValueToMilliseconds (120.0, 1), 83.33333f);
    // The table is in family order, not length order.
    EXPECT_GT (noteValueToMilliseconds (133.0, 3), noteValueToMilliseconds (133.0, 4));
}

// The noteValue parameter holds an index into this list, so the order is part of what hosts and
// programs rely on. A name inserted in the middle would shift the later ones: 8 would no longer
// mean "1/4", nor 5 "1/8".
TEST (NoteValues, FifteenNamesInHostOrder)
{
    const juce::StringArray expected { "1/32", "1/16T", "1/16", "1/16D", "1/8T", "1/8", "1/8D", "1/4T",
                                       "1/4", "1/4D", "1/2T", "1/2", "1/2D", "1/1", "2/1" };
    EXPECT_EQ (noteValueChoices, expected);
    EXPECT_EQ (noteValues.size(), 15u);
}

TEST (Parameters, HostSeesSevenParametersWithTheirDefaults)
{
    HalvortineAudioProcessor p;
    const auto& params = p.getParameters();
    ASSERT_EQ (params.size(), 7);

    struct Expected
    {
        const char* id;
        const char* name;
        const char* text;
        float normalised;
    };
    // The rows stand in the order of the host's parameter indices. The normalised column follows
    // each range: noteValue is 8 of 14 steps, and feedback is 0.35 / 0.95 = 0.368. For time and
    // lpf the mapping is curved, which is why 450 ms already sits at 0.639.
    const Expected expected[] = {
        { "sync", "Tempo Sync", "Off", 0.0f },
        { "noteValue", "Note Value", "1/4", 8.0f / 14.0f },
        { "time", "Time (ms)", "450.00", 0.639f },
        { "feedback", "Feedback", "0.350", 0.368f },
        { "mix", "Mix", "0.350", 0.35f },
        { "lpf", "Tone LPF (Hz)", "8000", 0.766f },
        { "bypass", "Bypass", "Off", 0.0f },
    };

    for (int i = 0; i < 7; ++i)
    {
        // The ID and the range conversions belong to JUCE's derived parameter classes, while the
        // processor's list holds base pointers. A failed cast ends the test before the null
        // pointer is used.
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (param, nullptr);
        EXPECT_EQ (param->getParameterID(), expected[i].id);
        EXPECT_EQ (param->getName (64), expected[i].name);
        EXPECT_EQ (param->getCurrentValueAsText(), expected[i].text) << expected[i].id;
        // The expected values are written to three decimals, hence the tolerance.
        EXPECT_NEAR (param->getValue(), expected[i].normalised, 1.0e-3f) << expected[i].id;
        EXPECT_EQ (param->getLabel(), "");
        EXPECT_EQ (param->getVersionHint(), 0);
        EXPECT_TRUE (param->isAutomatable());
    }
}

TEST (Parameters, HostNormalisedValuesMapToPlainValues)
{
    struct Case
    {
        const char* id;
        float normalised;
        float plain;
        float tolerance;
    };
    // Raw values are snapped to the parameter's step after the mapping: feedback at 0.33337 is
    // 0.3167 before snapping and 0.317 after it. A switch turns on at exactly 0.5. Halfway along,
    // time is 199.33 and not the 1000.5 of a straight line, which gives short delays more of the
    // knob's travel.
    const Case cases[] = {
        { "time", 0.0f, 1.0f, 0.0f },
        { "time", 1.0f, 2000.0f, 0.0f },
        { "time", 0.5f, 199.33f, 0.001f },
        { "lpf", 0.5f, 2687.0f, 0.0f },
        { "lpf", 1.0f, 18000.0f, 0.0f },
        { "noteValue", 0.5f, 7.0f, 0.0f },
        { "sync", 0.5f, 1.0f, 0.0f },
        { "sync", 0.49f, 0.0f, 0.0f },
        { "bypass", 1.0f, 1.0f, 0.0f },
        { "feedback", 1.0f, 0.95f, 0.0f },
        { "mix", 0.5f, 0.5f, 0.0f },
        { "feedback", 0.33337f, 0.317f, 1.0e-6f },
    };

    for (const auto& c : cases)
    {
        // A new instance for each case, so no value set by an earlier row can make a later one
        // pass.
        Harness h;
        h.processor.apvts.getParameter (c.id)->setValueNotifyingHost (c.normalised);
        EXPECT_NEAR (h.raw (c.id), c.plain, c.tolerance) << c.id << " at p = " << c.normalised;
    }

    Harness h;
    h.processor.apvts.getParameter ("noteValue")->setValueNotifyingHost (0.5f);
    EXPECT_EQ (h.processor.apvts.getParameter ("noteValue")->getCurrentValueAsText(), "1/4T");
}

TEST (Parameters, SteppedRawValues)
{
    Harness h;
    juce::Random random (7);

    for (int i = 0; i < 200; ++i)
    {
        h.processor.apvts.getParameter ("lpf")->setValueNotifyingHost (random.nextFloat());
        h.processor.apvts.getParameter ("time")->setValueNotifyingHost (random.nextFloat());
        EXPECT_EQ (h.raw ("lpf"), std::round (h.raw ("lpf")));
        // Time moves in steps of 0.01 counted from its minimum of 1, so this should be a whole
        // number. It is only nearly one: floats close to 2000 are about 0.00012 apart, and the
        // factor of 100 enlarges that rounding error. The tone filter's whole hertz values are
        // exact in a float and need no tolerance.
        const float hundredths = (h.raw ("time") - 1.0f) * 100.0f;
        EXPECT_NEAR (hundredths, std::round (hundredths), 0.02f);
    }
}

TEST (Parameters, APlainValueIsHeldTheSameToTheBitWithoutJuce)
{
    // The formats that run without JUCE (the LV2 DSP) compute what a parameter holds from the
    // table alone; JUCE's own parameters, set as a host sets a plain value, are the reference.
    // Values on and between steps, at and past the ends, infinities, in every parameter.
    HalvortineAudioProcessor p;
    juce::Random random (29);

    for (const auto& spec : parameterSpecs)
    {
        auto* parameter = p.apvts.getParameter (spec.id);
        const float span = spec.maximum - spec.minimum;
        // The fixed values aim at the places where two roundings could part: the ends, just
        // outside them, and half steps. With a step of 1, a tie such as 2.5 separates rounding up
        // (3) from rounding to even (2).
        std::vector<float> plains { spec.minimum, spec.maximum, spec.defaultValue, spec.minimum - 1.0f, spec.maximum + 1.0f, -1.0e9f, 1.0e9f,
                                    std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), 0.5f, 2.5f, 3.5f,
                                    spec.minimum + 0.5f * spec.step, spec.maximum - 0.5f * spec.step, std::nextafter (spec.minimum, 0.0f) };

        // The random values reach 5 % of the span beyond either end, so clamping is exercised too.
        // For time, 1 to 2000, they run from about -99 to 2100.
        for (int i = 0; i < 2000; ++i)
            plains.push_back (spec.minimum - 0.05f * span + random.nextFloat() * 1.1f * span);

        for (const float plain : plains)
        {
            // The plain value goes through the normalised form and back, as it does when a host
            // sets it. That round trip can change the last bits, and legalValue has to reproduce
            // the change.
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
            const float held = p.apvts.getRawParameterValue (spec.id)->load();
            const float computed = legalValue (spec, plain);
            // Comparing the bytes is stricter than comparing floats: 0.0 and -0.0 are equal as
            // floats but differ here.
            EXPECT_EQ (juce::String::toHexString (&held, sizeof (held)), juce::String::toHexString (&computed, sizeof (computed)))
                << spec.id << " set to " << plain << ": JUCE holds " << held << ", the table gives " << computed;
        }
    }
}

TEST (Parameters, HostTextIsParsedBack)
{
    HalvortineAudioProcessor p;
    auto* time = p.apvts.getParameter ("time");
    auto* note = p.apvts.getParameter ("noteValue");

    // getValueForText returns a normalised value, so it is converted back to milliseconds, or to a
    // list index, before the comparison.
    EXPECT_FLOAT_EQ (time->convertFrom0to1 (time->getValueForText ("750")), 750.0f);
    EXPECT_FLOAT_EQ (note->convertFrom0to1 (note->getValueForText ("1/8D")), 6.0f);
}

TEST (BusLayouts, OutputMustBeStereoWhateverTheInput)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        std::vector<Set> inputs;
        std::vector<Set> outputs;
        bool accepted;
    };
    // Only the output decides: mono, disabled and six-channel inputs all pass with a stereo
    // output, while a stereo input fails with a mono, a 5.1 or an absent one.
    const Case cases[] = {
        { { Set::stereo() }, { Set::stereo() }, true },
        { { Set::mono() }, { Set::stereo() }, true },
        { { Set::disabled() }, { Set::stereo() }, true },
        { { Set::discreteChannels (6) }, { Set::stereo() }, true },
        { { Set::stereo() }, { Set::mono() }, false },
        { { Set::stereo() }, { Set::create5point1() }, false },
        { { Set::stereo() }, {}, false },
    };

    HalvortineAudioProcessor p;

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.addArray (c.inputs.data(), (int) c.inputs.size());
        layout.outputBuses.addArray (c.outputs.data(), (int) c.outputs.size());
        // The call only asks about a layout and does not apply it, so one processor can serve all
        // the rows.
        EXPECT_EQ (p.isBusesLayoutSupported (layout), c.accepted)
            << layout.getMainInputChannelSet().getDescription() << " -> " << layout.getMainOutputChannelSet().getDescription();
    }
}

//==============================================================================
namespace
{
    // Snapshots are filled by position, so the field order must match every braced list below. It
    // is also the order of the host's parameter indices.
    struct Snapshot
    {
        float sync, noteValue, time, feedback, mix, lpf, bypass;
    };

    Snapshot snapshot (const Harness& h)
    {
        return { h.raw ("sync"), h.raw ("noteValue"), h.raw ("time"), h.raw ("feedback"),
                 h.raw ("mix"), h.raw ("lpf"), h.raw ("bypass") };
    }

    void expectSnapshot (const Snapshot& actual, const Snapshot& expected)
    {
        // The switches and the note index are whole numbers and must match exactly; the continuous
        // values may differ by float rounding.
        EXPECT_EQ (actual.sync, expected.sync);
        EXPECT_EQ (actual.noteValue, expected.noteValue);
        EXPECT_FLOAT_EQ (actual.time, expected.time);
        EXPECT_FLOAT_EQ (actual.feedback, expected.feedback);
        EXPECT_FLOAT_EQ (actual.mix, expected.mix);
        EXPECT_FLOAT_EQ (actual.lpf, expected.lpf);
        EXPECT_EQ (actual.bypass, expected.bypass);
    }

    const Snapshot defaults { 0.0f, 8.0f, 450.0f, 0.35f, 0.35f, 8000.0f, 0.0f };
} // namespace

TEST (Programs, NamesAndBounds)
{
    HalvortineAudioProcessor p;
    EXPECT_EQ (p.getNumPrograms(), 5);
    EXPECT_EQ (p.getCurrentProgram(), 0);

    const char* names[] = { "Init", "Slap Back", "Dub Echo", "Ping Pong", "Ambient Trail" };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (p.getProgramName (i), names[i]);

    // An index outside the list still gets a name, the first program's, whereas selecting such an
    // index is ignored.
    for (int outside : { -1, 5, 100 })
        EXPECT_EQ (p.getProgramName (outside), "Init");

    p.changeProgramName (2, "Renamed");
    EXPECT_EQ (p.getProgramName (2), "Dub Echo");
}

// A program writes only the parameters it defines. Ping Pong leaves time at 450, and the programs
// selected after it leave the note value at the 5 that Ping Pong set, so the result depends on the
// order of selection.
TEST (Programs, PingPongThenSlapBackKeepsWhatTheyLeaveAlone)
{
    Harness h;
    expectSnapshot (snapshot (h), defaults);

    h.processor.setCurrentProgram (3);
    EXPECT_EQ (h.processor.getCurrentProgram(), 3);
    expectSnapshot (snapshot (h), { 1.0f, 5.0f, 450.0f, 0.5f, 0.4f, 6000.0f, 0.0f });

    h.processor.setCurrentProgram (1);
    EXPECT_EQ (h.processor.getCurrentProgram(), 1);
    expectSnapshot (snapshot (h), { 0.0f, 5.0f, 120.0f, 0.15f, 0.25f, 10000.0f, 0.0f });

    h.processor.setCurrentProgram (2);
    expectSnapshot (snapshot (h), { 0.0f, 5.0f, 750.0f, 0.7f, 0.45f, 3500.0f, 0.0f });

    h.processor.setCurrentProgram (4);
    expectSnapshot (snapshot (h), { 0.0f, 5.0f, 1200.0f, 0.8f, 0.3f, 5000.0f, 0.0f });
}

TEST (Programs, OutOfRangeIndicesChangeNothing)
{
    Harness h;
    h.processor.setCurrentProgram (2);
    // Program 2 sets mix to 0.45 and Init to 0.35. Moving it to 0.9 reveals any write, whether the
    // current program is loaded again or the index falls back to the first.
    h.set ("mix", 0.9f);

    for (int outside : { -1, 5, 100 })
    {
        h.processor.setCurrentProgram (outside);
        EXPECT_EQ (h.processor.getCurrentProgram(), 2);
        EXPECT_FLOAT_EQ (h.raw ("mix"), 0.9f);
    }
}

TEST (Programs, EveryProgramTurnsBypassOffAndInitRestoresAll)
{
    for (int program = 0; program < 5; ++program)
    {
        Harness h;
        h.set ("bypass", 1.0f);
        // Program 0 is already current in a new instance, so its pass also shows that selecting
        // the current program again still writes its values.
        h.processor.setCurrentProgram (program);
        EXPECT_EQ (h.raw ("bypass"), 0.0f) << program;
    }

    Harness h;
    // Ping Pong moves sync, feedback, mix and lpf, and the three calls after it move the rest. All
    // seven parameters are then away from their defaults, so Init has to restore each of them.
    h.processor.setCurrentProgram (3);
    h.set ("time", 1999.0f);
    h.set ("bypass", 1.0f);
    h.set ("noteValue", 14.0f);
    h.processor.setCurrentProgram (0);
    expectSnapshot (snapshot (h), defaults);
    EXPECT_EQ (h.processor.getCurrentProgram(), 0);
}

TEST (Programs, HostIsNotifiedOfEveryWrite)
{
    // Records the parameter indices in the order they arrive. Declared before the processor, it is
    // also destroyed after it.
    struct Counter : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { indices.push_back (index); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        std::vector<int> indices;
    } counter;

    HalvortineAudioProcessor p;
    p.addListener (&counter);
    p.setCurrentProgram (3); // sync, noteValue, feedback, mix, lpf, then bypass
    p.removeListener (&counter);

    // Index 2, time, is missing because Ping Pong does not define it. Bypass, index 6, is reported
    // although it was already off, so a write that changes nothing still notifies the host.
    EXPECT_EQ (counter.indices, (std::vector<int> { 0, 1, 3, 4, 5, 6 }));
}
