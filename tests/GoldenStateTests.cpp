// The states today's build writes into host projects, kept as fixtures (tests/fixtures/state-*.bin):
// every later build must restore each into a fresh instance and read back exactly what was stored.
// HALVORTINE_UPDATE_FIXTURES=1 rewrites them from the build under test, a deliberate act.

#include "ProcessorHarness.h"

#include <cstdlib>

using namespace halvortine::test;

namespace
{
    struct StoredValue
    {
        const char* id;
        float value;
    };

    struct GoldenState
    {
        const char* file;
        std::vector<StoredValue> values;
    };

    // Written out here, not read from the parameters: what the projects in the field hold.
    const GoldenState goldenStates[] = {
        { "state-defaults.bin",
          { { "sync", 0.0f }, { "noteValue", 8.0f }, { "time", 450.0f }, { "feedback", 0.35f }, { "mix", 0.35f }, { "lpf", 8000.0f }, { "bypass", 0.0f } } },
        { "state-moved.bin",
          { { "sync", 1.0f }, { "noteValue", 3.0f }, { "time", 1234.56f }, { "feedback", 0.777f }, { "mix", 0.123f }, { "lpf", 2345.0f }, { "bypass", 1.0f } } },
    };

    juce::File fixture (const char* name) { return juce::File (HALVORTINE_FIXTURES_DIR).getChildFile (name); }
} // namespace

TEST (GoldenState, EveryStoredStateRestoresExactlyIntoAFreshInstance)
{
    const bool update = std::getenv ("HALVORTINE_UPDATE_FIXTURES") != nullptr;

    for (const auto& golden : goldenStates)
    {
        SCOPED_TRACE (golden.file);

        if (update)
        {
            Harness writer;
            for (const auto& stored : golden.values)
                writer.set (stored.id, stored.value);

            juce::MemoryBlock state;
            writer.processor.getStateInformation (state);
            ASSERT_TRUE (fixture (golden.file).replaceWithData (state.getData(), state.getSize()));
            continue;
        }

        juce::MemoryBlock state;
        ASSERT_TRUE (fixture (golden.file).loadFileAsData (state)) << "missing fixture " << golden.file;
        ASSERT_GT (state.getSize(), 0u);

        // A fresh instance with every value at the far end of its range from the stored one, so
        // nothing passes by staying where it was.
        Harness fresh;
        for (const auto& stored : golden.values)
        {
            const auto range = fresh.processor.apvts.getParameter (stored.id)->getNormalisableRange();
            fresh.set (stored.id, stored.value - range.start > (range.end - range.start) / 2 ? range.start : range.end);
        }

        fresh.processor.setStateInformation (state.getData(), (int) state.getSize());

        for (const auto& stored : golden.values)
        {
            // The plain value, to the parameter's own step: what a host shows and plays.
            const auto* param = fresh.processor.apvts.getParameter (stored.id);
            EXPECT_EQ (param->getCurrentValueAsText(), param->getText (param->convertTo0to1 (stored.value), 0)) << stored.id;
            EXPECT_NEAR (fresh.raw (stored.id), stored.value, 1.0e-3f) << stored.id;
        }
    }

    if (update)
        GTEST_SKIP() << "rewrote the state fixtures";
}
