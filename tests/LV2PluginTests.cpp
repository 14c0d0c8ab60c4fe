// The LV2 plug-in run as LV2 hosts run it: through lilv, with its ports connected and moved by
// symbol, its tempo sent as time:Position, and lv2apply rendering files through it.

#include "AllocationCounter.h"
#include "GoldenRenders.h"
#include "LV2Host.h"
#include "RawSignals.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>

using namespace halvortine::lv2host;

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int maxBlock = 512;

    using halvortine::test::firstAbove;
    using halvortine::test::impulse;
    using halvortine::test::noise;
    using halvortine::test::Stereo;

    class LV2Plugin : public testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_NE (world.plugin, nullptr);
            ASSERT_TRUE (host.loaded());
        }

        /** Full wet and no repeats: the first echo of an impulse shows the delay in use. */
        void singleEcho()
        {
            host.control ("feedback") = 0.0f;
            host.control ("mix") = 1.0f;
        }

        /** Where the echo of an impulse at sample 0 starts, on both sides alike. */
        long echoPosition (size_t length, int block = maxBlock)
        {
            auto audio = impulse (length);
            host.process (audio.left, audio.right, block);
            const auto left = firstAbove (audio.left, 1.0e-6f), right = firstAbove (audio.right, 1.0e-6f);
            EXPECT_EQ (left, right);
            return left;
        }

        World world;
        Instance host { world, sampleRate, maxBlock };
    };
} // namespace

TEST_F (LV2Plugin, HostTempoSetsTheSyncedEchoToTheExactSample)
{
    singleEcho();
    host.control ("sync") = 1.0f;
    host.control ("noteValue") = 8.0f; // a quarter note

    // No position from the host yet: the Time knob applies, 450 ms.
    EXPECT_EQ (echoPosition (30000), 21600);

    // 120 BPM: a quarter note is 500 ms, 24000 samples. The plug-in tells the editor the tempo.
    host.sendTempo (120.0f);
    EXPECT_EQ (echoPosition (30000), 24000);
    EXPECT_EQ (host.control ("host_tempo"), 120.0f);

    // The tempo holds until the host sends another; a dotted eighth at 90 BPM is 500 ms again.
    host.control ("noteValue") = 6.0f;
    EXPECT_EQ (echoPosition (30000), 18000); // 375 ms at 120 BPM
    host.sendTempo (90.0f);
    EXPECT_EQ (echoPosition (30000), 24000);
}

TEST_F (LV2Plugin, PortValuesAreClampedAndNaNKeepsTheLastValue)
{
    singleEcho();

    struct Case
    {
        float time;
        long expectedEcho; // samples at 48 kHz
    };

    const Case cases[] = {
        { 10.0f, 480 },
        { std::nanf (""), 480 }, // no value: the last one stays
        { -5.0f, 48 },           // below the range: 1 ms
        { 1.0e9f, 96000 },       // above: 2000 ms
        { INFINITY, 96000 },
        { 2.5f, 120 },
    };

    for (const auto& c : cases)
    {
        host.control ("time") = c.time;
        EXPECT_EQ (echoPosition (100000), c.expectedEcho) << "time port " << c.time;
    }
}

TEST_F (LV2Plugin, TheHostsBypassPassesTheInputAndFreezesTheEcho)
{
    singleEcho();
    host.control ("time") = 10.0f; // 480 samples

    // The impulse enters the line, then the host bypasses before its echo is due.
    auto head = impulse (64);
    host.process (head.left, head.right, 64);

    host.control ("enabled") = 0.0f;
    const auto input = noise (4 * maxBlock, 7);
    auto bypassed = input;
    host.process (bypassed.left, bypassed.right, maxBlock);
    EXPECT_EQ (bypassed.left, input.left);
    EXPECT_EQ (bypassed.right, input.right);

    // Back on, the echo that was in flight arrives where it stopped.
    host.control ("enabled") = 1.0f;
    Stereo after { std::vector<float> (2 * maxBlock, 0.0f), std::vector<float> (2 * maxBlock, 0.0f) };
    host.process (after.left, after.right, maxBlock);
    EXPECT_EQ (firstAbove (after.left, 1.0e-6f), 480 - 64);
    EXPECT_EQ (firstAbove (after.right, 1.0e-6f), 480 - 64);
}

TEST_F (LV2Plugin, BlockLengthsAndBufferLayoutsDoNotChangeTheSound)
{
    // The same settings and input through fresh instances, in blocks of every kind a host sends: one
    // sample, odd lengths, the announced maximum, and more than announced (cut into pieces). In place
    // and in separate buffers. Every run must give the very same samples.
    const auto input = noise (20000, 3);
    std::optional<Stereo> reference;

    for (const bool inPlace : { true, false })
        for (const int block : { 1, 7, 511, maxBlock, 3 * maxBlock + 5, 20000 })
        {
            Instance fresh (world, sampleRate, maxBlock);
            fresh.connectAudio (inPlace);
            fresh.control ("time") = 37.5f;
            fresh.control ("feedback") = 0.6f;

            auto output = input;
            fresh.process (output.left, output.right, block);

            if (! reference)
                reference = output;

            EXPECT_EQ (output.left, reference->left) << "block " << block << (inPlace ? " in place" : " separate");
            EXPECT_EQ (output.right, reference->right) << "block " << block << (inPlace ? " in place" : " separate");
        }
}

//==============================================================================
namespace
{
    std::string readFile (const std::string& path)
    {
        std::ifstream in (path, std::ios::binary);
        return { std::istreambuf_iterator<char> (in), {} };
    }

    /** The sample data of a WAV file (its "data" chunk). */
    std::string wavData (const std::string& path)
    {
        const auto bytes = readFile (path);
        const auto at = bytes.find ("data");

        if (at == std::string::npos || at + 8 > bytes.size())
            return {};

        uint32_t size = 0;
        std::memcpy (&size, bytes.data() + at + 4, sizeof (size));
        return bytes.substr (at + 8, size);
    }

    int run (const std::string& command)
    {
        return std::system ((command + " > /dev/null 2>&1").c_str());
    }

    /** A program of the build's own architecture as the shell starts it: directly, or through the
        emulator a cross build's tests run under (HALVORTINE_EMULATOR, e.g. qemu-aarch64). */
    std::string program (const std::string& path)
    {
        return std::string (HALVORTINE_EMULATOR) + " " + path;
    }

    const std::string renderTool = program (HALVORTINE_RENDER), lv2apply = program ("\"$(command -v lv2apply)\"");
} // namespace

TEST (LV2Apply, RendersBitForBitWhatTheProcessorRenders)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "lv2apply is the system's, built without the sanitizer this plug-in carries";
#endif

    // lv2apply, lilv's command-line host, sets ports from its command line and runs one frame per
    // block; halvortine-render runs the plug-in's processor itself with the same settings.
    const auto folder = testing::TempDir() + "halvortine-lv2apply";
    ASSERT_EQ (run ("mkdir -p " + folder), 0);
    const auto input = folder + "/in.wav", viaLv2 = folder + "/lv2.wav", viaProcessor = folder + "/processor.wav";

    ASSERT_EQ (run (renderTool + " --demo " + input + " --set mix=0 --tail 0 --float"), 0);

    const std::string bundleFolder = std::string (HALVORTINE_LV2_BUNDLE) + "/..";
    ASSERT_EQ (run ("LV2_PATH=" + bundleFolder + " " + lv2apply + " -i " + input + " -o " + viaLv2
                    + " -c time 87.5 -c feedback 0.62 -c mix 0.5 -c lpf 3000 " + HALVORTINE_LV2_URI),
               0);
    ASSERT_EQ (run (renderTool + " " + input + " " + viaProcessor
                    + " --set time=87.5 --set feedback=0.62 --set mix=0.5 --set lpf=3000 --block 1 --tail 0 --float"),
               0);

    const auto lv2Samples = wavData (viaLv2), processorSamples = wavData (viaProcessor);
    ASSERT_GT (processorSamples.size(), 100000u);
    EXPECT_EQ (lv2Samples.size(), processorSamples.size());
    EXPECT_TRUE (lv2Samples == processorSamples) << "lv2apply's output differs from the processor's";
    EXPECT_FALSE (lv2Samples == wavData (input)) << "the echo is missing";
}

TEST (LV2Headless, TheBundleLoadsAndPlaysWhereThereIsNoDisplay)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "lv2apply is the system's, built without the sanitizer this plug-in carries";
#endif

    // An LV2 effect box runs hosts with no X server and no DISPLAY: only the editor needs one.
    const auto folder = testing::TempDir() + "halvortine-headless";
    ASSERT_EQ (run ("mkdir -p " + folder), 0);
    const auto input = folder + "/in.wav", output = folder + "/out.wav";
    ASSERT_EQ (run (renderTool + " --demo " + input + " --tail 0 --float"), 0);

    const std::string bundleFolder = std::string (HALVORTINE_LV2_BUNDLE) + "/..";
    EXPECT_EQ (run ("env -u DISPLAY -u WAYLAND_DISPLAY LV2_PATH=" + bundleFolder + " " + lv2apply + " -i " + input + " -o "
                    + output + " -c mix 0.5 " + HALVORTINE_LV2_URI),
               0);

    const auto dry = wavData (input), wet = wavData (output);
    ASSERT_EQ (wet.size(), dry.size());
    EXPECT_FALSE (wet == dry) << "nothing of the echo came out";
}

TEST (LV2GoldenRenders, TheBundleRendersEveryCaseBitForBit)
{
    // As an LV2 host plays each case: the program as the preset's port values, the settings as
    // ports, the tempo as a time:Position, a mono track as the same signal on both inputs.
    World world;
    ASSERT_NE (world.plugin, nullptr);
    const auto presets = presetsOf (world);
    const auto expected = halvortine::golden::readFixture (halvortine::golden::fixturePath (HALVORTINE_FIXTURES_DIR));
    ASSERT_FALSE (expected.empty()) << "no golden renders fixture";

    for (const auto& c : halvortine::golden::cases())
    {
        SCOPED_TRACE (c.name);
        Instance host (world, c.sampleRate, c.block);
        ASSERT_TRUE (host.loaded());

        if (! c.program.empty())
        {
            const auto preset = std::find_if (presets.begin(), presets.end(), [&] (const Preset& p)
                                              { return p.label == c.program; });
            ASSERT_NE (preset, presets.end()) << c.program;

            for (const auto& [symbol, value] : preset->values)
                host.control (symbol.c_str()) = value;
        }

        for (const auto& [symbol, value] : c.settings)
            host.control (symbol.c_str()) = value;

        if (c.bpm > 0.0)
            host.sendTempo ((float) c.bpm);

        auto left = halvortine::golden::input (c, 0);
        auto right = c.mono ? left : halvortine::golden::input (c, 1);
        host.process (left, right, c.block);

        const auto found = expected.find (c.name);
        ASSERT_NE (found, expected.end());
        const auto actual = halvortine::golden::resultOf (c, left, right);
        EXPECT_TRUE (actual == found->second) << halvortine::golden::describeDifference (found->second, actual);
    }
}
