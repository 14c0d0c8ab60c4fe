// The CLAP plug-in as CLAP hosts run it, through the tests' own raw host: what it describes, its
// parameters and their texts, parameter events in process() and flush(), its state, the golden
// renders, block lengths, the host's tempo, when it lets the host sleep, and the editor's seam.

#include "CLAPEditorProbe.h"
#include "CLAPHost.h"
#include "GoldenRenders.h"
#include "RawSignals.h"

#include "core/Programs.h"

#include <clap/ext/audio-ports.h>
#include <clap/ext/latency.h>
#include <clap/plugin-features.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>

using namespace halvortine::claphost;

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr uint32_t maxBlock = 512;

    /** -96 dBFS, the floor below which an echo counts as gone. */
    const float silenceFloor = std::pow (10.0f, -96.0f / 20.0f);

    using halvortine::test::firstAbove;
    using halvortine::test::impulse;
    using halvortine::test::noise;
    using halvortine::test::silence;
    using halvortine::test::Stereo;

    std::string readFile (const std::string& path)
    {
        std::ifstream in (path, std::ios::binary);
        return { std::istreambuf_iterator<char> (in), {} };
    }

    std::vector<uint8_t> bytesOf (const std::string& text) { return { text.begin(), text.end() }; }

    //==============================================================================
    class CLAPPlugin : public testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (module.loaded());
            ASSERT_TRUE (host.loaded());
            ASSERT_TRUE (host.active);
        }

        /** Full wet and no repeats: the first echo of an impulse shows the delay in use. */
        static void singleEcho (Instance& instance)
        {
            instance.set (instance.idOf ("Feedback"), 0.0);
            instance.set (instance.idOf ("Mix"), 1.0);
        }

        /** Where the echo of an impulse at frame 0 starts, on both sides alike. */
        static long echoPosition (Instance& instance, size_t length = 30000, uint32_t block = maxBlock)
        {
            auto audio = impulse (length);
            instance.process (audio.left, audio.right, block);
            const auto left = firstAbove (audio.left, 1.0e-6f), right = firstAbove (audio.right, 1.0e-6f);
            EXPECT_EQ (left, right);
            return left;
        }

        Module module { HALVORTINE_CLAP_BINARY };
        Instance host { module, sampleRate, maxBlock };
    };
} // namespace

//==============================================================================
TEST_F (CLAPPlugin, TheFactoryDescribesOnePlugin)
{
    const auto* factory = module.factory;
    ASSERT_EQ (factory->get_plugin_count (factory), 1u);
    EXPECT_EQ (factory->get_plugin_descriptor (factory, 1), nullptr);

    const auto* d = module.descriptor();
    ASSERT_NE (d, nullptr);
    EXPECT_TRUE (clap_version_is_compatible (d->clap_version));
    EXPECT_STREQ (d->id, "audio.kelvix.halvortine");
    EXPECT_STREQ (d->name, "Halvortine");
    EXPECT_STREQ (d->vendor, "Kelvix");
    EXPECT_STREQ (d->url, "https://kelvix.audio");
    EXPECT_STREQ (d->version, HALVORTINE_PROJECT_VERSION);
    EXPECT_STREQ (d->description, "Stereo delay with a tone filter in the feedback loop");

    std::set<std::string> features;
    for (auto** f = d->features; f != nullptr && *f != nullptr; ++f)
        features.insert (*f);
    EXPECT_EQ (features, (std::set<std::string> { "audio-effect", "delay", "stereo" }));

    // Another id, or a host of an incompatible CLAP version, gets no plug-in.
    Host other;
    EXPECT_EQ (factory->create_plugin (factory, &other.host, "audio.kelvix.other"), nullptr);
    other.host.clap_version = { 0, 9, 0 };
    EXPECT_EQ (factory->create_plugin (factory, &other.host, d->id), nullptr);
}

TEST_F (CLAPPlugin, OneStereoInputAndOutputThatMayShareBuffers)
{
    const auto* ports = host.extension<clap_plugin_audio_ports_t> (CLAP_EXT_AUDIO_PORTS);
    ASSERT_NE (ports, nullptr);

    clap_audio_port_info_t info[2] {};

    for (const bool isInput : { true, false })
    {
        ASSERT_EQ (ports->count (host.plugin, isInput), 1u);
        ASSERT_TRUE (ports->get (host.plugin, 0, isInput, &info[isInput ? 0 : 1]));
        EXPECT_FALSE (ports->get (host.plugin, 1, isInput, &info[1]));

        const auto& port = info[isInput ? 0 : 1];
        EXPECT_EQ (port.channel_count, 2u);
        EXPECT_STREQ (port.port_type, CLAP_PORT_STEREO);
        EXPECT_NE (port.flags & CLAP_AUDIO_PORT_IS_MAIN, 0u);
        EXPECT_EQ (port.flags & CLAP_AUDIO_PORT_SUPPORTS_64BITS, 0u);
    }

    EXPECT_EQ (info[0].in_place_pair, info[1].id);
    EXPECT_EQ (info[1].in_place_pair, info[0].id);

    const auto* latency = host.extension<clap_plugin_latency_t> (CLAP_EXT_LATENCY);
    ASSERT_NE (latency, nullptr);
    EXPECT_EQ (latency->get (host.plugin), 0u);

    // The processor's tail, two seconds: 96 000 frames at 48 kHz.
    const auto* tail = host.extension<PluginTail> ("clap.tail");
    ASSERT_NE (tail, nullptr);
    EXPECT_EQ (tail->get (host.plugin), 96000u);
}

//==============================================================================
namespace
{
    std::string number (double value)
    {
        char text[32];
        std::snprintf (text, sizeof (text), "%.9g", value);
        return text;
    }

    std::string text (Instance& instance, clap_id id, double value)
    {
        char shown[256] {};
        EXPECT_TRUE (instance.params->value_to_text (instance.plugin, id, value, shown, sizeof (shown)));
        return shown;
    }

    std::vector<std::string> clapInterface (Instance& instance, const clap_plugin_descriptor_t& descriptor)
    {
        std::vector<std::string> lines { std::string ("clap id ") + descriptor.id };

        for (uint32_t i = 0; i < instance.params->count (instance.plugin); ++i)
        {
            clap_param_info_t info {};
            EXPECT_TRUE (instance.params->get_info (instance.plugin, i, &info));

            std::string flags;
            for (const auto& [flag, name] : { std::pair { CLAP_PARAM_IS_STEPPED, "stepped" }, { CLAP_PARAM_IS_BYPASS, "bypass" }, { CLAP_PARAM_IS_AUTOMATABLE, "automatable" }, { CLAP_PARAM_IS_READONLY, "read-only" }, { CLAP_PARAM_IS_HIDDEN, "hidden" }, { CLAP_PARAM_IS_MODULATABLE, "modulatable" } })
                if ((info.flags & (uint32_t) flag) != 0)
                    flags += (flags.empty() ? "" : ",") + std::string (name);

            lines.push_back ("clap parameter " + std::to_string (i) + ": id " + std::to_string (info.id) + ", name \"" + info.name
                             + "\", min " + number (info.min_value) + ", default " + number (info.default_value) + ", max "
                             + number (info.max_value) + ", flags " + flags);
        }

        return lines;
    }

    /** The VST3 bundle's texts at its range's ends and default, by parameter title, from the
        interface fixture the VST3 is checked against. */
    std::map<std::string, std::vector<std::string>> vst3Texts()
    {
        std::map<std::string, std::vector<std::string>> texts;
        std::istringstream lines (readFile (std::string (HALVORTINE_FIXTURES_DIR) + "/host-interface.txt"));
        const std::regex pattern (R"re(^vst3 parameter \d+: .*title "([^"]+)".*text at 0 "([^"]*)", at default "([^"]*)", at 1 "([^"]*)"$)re");
        std::smatch match;

        for (std::string line; std::getline (lines, line);)
            if (std::regex_match (line, match, pattern))
                texts[match[1]] = { match[2], match[3], match[4] };

        return texts;
    }
} // namespace

TEST_F (CLAPPlugin, ParametersAreTheOnesSessionsStored)
{
    // Ids, names, ranges, defaults and flags are what CLAP hosts store; the fixture holds them.
    const auto fixture = std::string (HALVORTINE_FIXTURES_DIR) + "/clap-interface.txt";
    const auto actual = clapInterface (host, *module.descriptor());

    if (halvortine::golden::updatingFixtures())
    {
        std::ofstream out (fixture);
        out << "# What CLAP hosts store of Halvortine: the plug-in id and each parameter's id, name, range and\n"
               "# flags. tests/CLAPPluginTests.cpp compares the built plug-in with these lines. Changing one breaks\n"
               "# saved sessions: do it deliberately, and say why in the commit.\n";
        for (const auto& line : actual)
            out << line << '\n';
    }

    std::vector<std::string> expected;
    std::istringstream lines (readFile (fixture));
    for (std::string line; std::getline (lines, line);)
        if (! line.empty() && line[0] != '#')
            expected.push_back (line);

    EXPECT_EQ (actual, expected);
}

TEST_F (CLAPPlugin, ValueTextsAreTheOnesTheVST3Shows)
{
    const auto vst3 = vst3Texts();
    ASSERT_EQ (vst3.size(), 8u) << "the seven parameters and the program";

    for (uint32_t i = 0; i < host.params->count (host.plugin); ++i)
    {
        clap_param_info_t info {};
        host.params->get_info (host.plugin, i, &info);
        const auto found = vst3.find (info.name);
        ASSERT_NE (found, vst3.end()) << info.name;

        const std::vector<std::string> shown { text (host, info.id, info.min_value), text (host, info.id, info.default_value),
                                               text (host, info.id, info.max_value) };
        EXPECT_EQ (shown, found->second) << info.name;
    }
}

TEST_F (CLAPPlugin, TextsReadBackAsUsersTypeThem)
{
    struct Case
    {
        const char* parameter;
        const char* typed;
        std::optional<double> expected;
    };

    const Case cases[] = {
        { "Time (ms)", "375", 375.0 },
        { "Time (ms)", " 375 ms ", 375.0 },
        { "Time (ms)", "87.25", 87.25 },
        { "Time (ms)", "+12.5", 12.5 },
        { "Time (ms)", "99999", 2000.0 }, // beyond the range: its end
        { "Time (ms)", "-3", 1.0 },
        { "Time (ms)", "3000 Hz", std::nullopt }, // another parameter's unit
        { "Time (ms)", "fast", std::nullopt },
        { "Time (ms)", "", std::nullopt },
        { "Time (ms)", "nan", std::nullopt },
        { "Time (ms)", "inf", std::nullopt },
        { "Tone LPF (Hz)", "3000 hz", 3000.0 },
        { "Feedback", "0.62", (double) 0.62f },
        { "Note Value", "1/8D", 6.0 },
        { "Note Value", "1/8d", 6.0 },
        { "Note Value", "2/1", 14.0 },
        { "Note Value", "6", 6.0 },
        { "Note Value", "15", std::nullopt },
        { "Note Value", "1/5", std::nullopt },
        { "Tempo Sync", "On", 1.0 },
        { "Tempo Sync", "off", 0.0 },
        { "Tempo Sync", "yes", 1.0 },
        { "Tempo Sync", "FALSE", 0.0 },
        { "Tempo Sync", "1", 1.0 },
        { "Bypass", "on", 1.0 },
        { "Bypass", "maybe", std::nullopt },
    };

    for (const auto& c : cases)
    {
        double value = -100.0;
        const bool parsed = host.params->text_to_value (host.plugin, host.idOf (c.parameter), c.typed, &value);
        EXPECT_EQ (parsed, c.expected.has_value()) << c.parameter << " \"" << c.typed << "\"";

        if (parsed && c.expected)
            EXPECT_FLOAT_EQ ((float) value, (float) *c.expected) << c.parameter << " \"" << c.typed << "\"";
    }

    // Every text the plug-in shows reads back to the value it shows.
    for (const auto& [parameter, value] : { std::pair { "Time (ms)", 123.45 }, { "Time (ms)", 1999.99 }, { "Feedback", 0.377 }, { "Mix", 0.999 }, { "Tone LPF (Hz)", 2733.0 }, { "Note Value", 10.0 } })
    {
        const auto id = host.idOf (parameter);
        const auto shown = text (host, id, value);
        double back = -1.0;
        ASSERT_TRUE (host.params->text_to_value (host.plugin, id, shown.c_str(), &back)) << shown;
        EXPECT_EQ (text (host, id, back), shown);
        EXPECT_FLOAT_EQ ((float) back, (float) value) << parameter;
    }

    // A stepped value is cut to a whole number, as CLAP defines it: 5.9 is the note value 5, "1/8".
    EXPECT_EQ (text (host, host.idOf ("Note Value"), 5.9), "1/8");
    EXPECT_EQ (text (host, host.idOf ("Bypass"), 0.9), "Off");

    // No text for a parameter that does not exist.
    char shown[64];
    double value = 0.0;
    EXPECT_FALSE (host.params->value_to_text (host.plugin, 4242, 1.0, shown, sizeof (shown)));
    EXPECT_FALSE (host.params->text_to_value (host.plugin, 4242, "1", &value));
}

//==============================================================================
TEST_F (CLAPPlugin, EventsTakeEffectAtTheirOwnFrame)
{
    // An impulse at frame 0 with a 10 ms delay (480 frames), and within the same block of 1024 a
    // change of the delay to 5 ms (240 frames): before the echo is due it moves the echo, after it
    // it does not. A plug-in that applied the change for the whole block would move both.
    struct Case
    {
        uint32_t changeAt;
        long expectedEcho;
    };

    for (const auto& c : { Case { 200, 240 }, Case { 600, 480 } })
    {
        Instance fresh (module, sampleRate, 1024);
        singleEcho (fresh);
        fresh.set (fresh.idOf ("Time (ms)"), 10.0);
        fresh.set (fresh.idOf ("Time (ms)"), 5.0, c.changeAt);
        EXPECT_EQ (echoPosition (fresh, 1024, 1024), c.expectedEcho) << "change at " << c.changeAt;
        EXPECT_EQ (fresh.value (fresh.idOf ("Time (ms)")), 5.0);
    }
}

TEST_F (CLAPPlugin, FlushAndProcessAgree)
{
    // The same changes, once through params.flush() between blocks (and while inactive, on the main
    // thread) and once as events of the first block: the same sound, the same values read back.
    const std::vector<std::pair<const char*, double>> changes { { "Time (ms)", 87.5 }, { "Feedback", 0.62 }, { "Mix", 0.5 }, { "Tone LPF (Hz)", 3000.0 } };
    const auto input = noise (20000, 5);

    auto render = [&] (int how)
    {
        Instance instance (module, sampleRate, maxBlock, how != 2);

        for (const auto& [name, value] : changes)
            instance.set (instance.idOf (name), value);

        if (how != 0)
            instance.flush();

        if (how == 2)
            instance.activate();

        auto audio = input;
        instance.process (audio.left, audio.right, maxBlock);

        for (const auto& [name, value] : changes)
            EXPECT_FLOAT_EQ ((float) instance.value (instance.idOf (name)), (float) value) << name;

        return audio;
    };

    const auto viaProcess = render (0), viaFlush = render (1), viaInactiveFlush = render (2);
    EXPECT_NE (viaProcess.left, input.left) << "no echo";
    EXPECT_EQ (viaFlush.left, viaProcess.left);
    EXPECT_EQ (viaFlush.right, viaProcess.right);
    EXPECT_EQ (viaInactiveFlush.left, viaProcess.left);
    EXPECT_EQ (viaInactiveFlush.right, viaProcess.right);
}

TEST_F (CLAPPlugin, ValuesAreClampedAndNaNKeepsTheLastValue)
{
    singleEcho (host);

    struct Case
    {
        double time;
        long expectedEcho; // frames at 48 kHz
    };

    const Case cases[] = {
        { 10.0, 480 },
        { std::nan (""), 480 }, // no value: the last one stays
        { -5.0, 48 },           // below the range: 1 ms
        { 1.0e9, 96000 },       // above: 2000 ms
        { INFINITY, 96000 },
        { 2.5, 120 },
    };

    for (const auto& c : cases)
    {
        host.set (host.idOf ("Time (ms)"), c.time);
        EXPECT_EQ (echoPosition (host, 100000), c.expectedEcho) << "time " << c.time;
    }

    // An event for a parameter that does not exist changes nothing.
    host.set (4242, 100.0);
    EXPECT_EQ (echoPosition (host, 1000), 120);
}

TEST_F (CLAPPlugin, BypassPassesTheInputAndFreezesTheEcho)
{
    singleEcho (host);
    host.set (host.idOf ("Time (ms)"), 10.0); // 480 frames

    auto head = impulse (64);
    host.process (head.left, head.right, 64);

    host.set (host.idOf ("Bypass"), 1.0);
    const auto input = noise (4 * maxBlock, 7);
    auto bypassed = input;
    host.process (bypassed.left, bypassed.right, maxBlock);
    EXPECT_EQ (bypassed.left, input.left);
    EXPECT_EQ (bypassed.right, input.right);

    // Back on, the echo that was in flight arrives where it stopped.
    host.set (host.idOf ("Bypass"), 0.0);
    auto after = silence (2 * maxBlock);
    host.process (after.left, after.right, maxBlock);
    EXPECT_EQ (firstAbove (after.left, 1.0e-6f), 480 - 64);
    EXPECT_EQ (firstAbove (after.right, 1.0e-6f), 480 - 64);
}

TEST_F (CLAPPlugin, BlockLengthsAndBufferLayoutsDoNotChangeTheSound)
{
    // Fresh instances, blocks of every kind a host sends: one frame, odd lengths, the announced
    // maximum, and more than announced (cut into pieces); in place and in separate buffers.
    const auto input = noise (20000, 3);
    std::optional<Stereo> reference;

    for (const bool inPlace : { true, false })
        for (const uint32_t block : { 1u, 7u, 511u, maxBlock, 3 * maxBlock + 5, 20000u })
        {
            Instance fresh (module, sampleRate, maxBlock);
            fresh.inPlace = inPlace;
            fresh.set (fresh.idOf ("Time (ms)"), 37.5);
            fresh.set (fresh.idOf ("Feedback"), 0.6);

            auto output = input;
            fresh.process (output.left, output.right, block);

            if (! reference)
                reference = output;

            EXPECT_EQ (output.left, reference->left) << "block " << block << (inPlace ? " in place" : " separate");
            EXPECT_EQ (output.right, reference->right) << "block " << block << (inPlace ? " in place" : " separate");
        }

    EXPECT_NE (reference->left, input.left) << "no echo";
}

TEST_F (CLAPPlugin, TheTransportsTempoSetsTheSyncedEcho)
{
    struct Case
    {
        const char* what;
        std::optional<double> tempo; // nothing: no transport at all
        bool hasTempoFlag;
        double sync, noteValue;
        long expectedEcho; // frames at 48 kHz
    };

    const Case cases[] = {
        { "free running: the Time knob, 450 ms", std::nullopt, false, 1.0, 8.0, 21600 },
        { "a quarter at 120 BPM: 500 ms", 120.0, true, 1.0, 8.0, 24000 },
        { "a dotted eighth at 120 BPM: 375 ms", 120.0, true, 1.0, 6.0, 18000 },
        { "a dotted eighth at 90 BPM: 500 ms", 90.0, true, 1.0, 6.0, 24000 },
        { "a transport without a tempo", 120.0, false, 1.0, 8.0, 21600 },
        { "a tempo of 0", 0.0, true, 1.0, 8.0, 21600 },
        { "a tempo that is not a number", std::nan (""), true, 1.0, 8.0, 21600 },
        { "sync off", 120.0, true, 0.0, 8.0, 21600 },
    };

    for (const auto& c : cases)
    {
        Instance fresh (module, sampleRate, maxBlock);
        singleEcho (fresh);
        fresh.set (fresh.idOf ("Tempo Sync"), c.sync);
        fresh.set (fresh.idOf ("Note Value"), c.noteValue);

        if (c.tempo)
            fresh.setTransport (*c.tempo, c.hasTempoFlag);

        EXPECT_EQ (echoPosition (fresh), c.expectedEcho) << c.what;
    }
}

//==============================================================================
TEST_F (CLAPPlugin, StateRoundTripsInItsOwnFormat)
{
    // The saved form is what projects keep: the defaults save exactly as this (0.35 is held as the
    // float above it, as in every format, and each value is written to read back to the same float).
    const std::string defaults = "halvortine-state 1\nsync=0\nnoteValue=8\ntime=450\nfeedback=0.35000002\nmix=0.35000002\nlpf=8000\nbypass=0\n";
    const auto saved = host.save();
    EXPECT_EQ (std::string (saved.begin(), saved.end()), defaults);

    const std::vector<std::pair<const char*, double>> moved { { "Tempo Sync", 1.0 }, { "Note Value", 5.0 }, { "Time (ms)", 87.53 }, { "Feedback", 0.617 }, { "Mix", 0.5 }, { "Tone LPF (Hz)", 2733.0 }, { "Bypass", 1.0 } };

    for (const auto& [name, value] : moved)
        host.set (host.idOf (name), value);

    host.flush();
    const auto state = host.save();

    Instance other (module, sampleRate, maxBlock);
    const int rescansBefore = other.host.rescans;
    ASSERT_TRUE (other.load (state));
    EXPECT_GT (other.host.rescans, rescansBefore) << "the host is told the values changed";

    for (const auto& [name, value] : moved)
        EXPECT_EQ (other.value (other.idOf (name)), host.value (host.idOf (name))) << name;

    EXPECT_EQ (other.save(), state);
}

TEST_F (CLAPPlugin, LoadedStateReachesTheAudio)
{
    singleEcho (host);
    host.flush();
    ASSERT_TRUE (host.load (bytesOf ("halvortine-state 1\ntime=10\n")));
    EXPECT_EQ (echoPosition (host, 2000), 480);
}

TEST_F (CLAPPlugin, ForeignDamagedAndPartialStates)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> data;
        bool loads;
        std::map<std::string, double> expected; // what changes; everything else keeps its value
        std::optional<size_t> failAfter = std::nullopt;
    };

    const auto vst3State = readFile (std::string (HALVORTINE_FIXTURES_DIR) + "/vst3-state-moved.bin");
    ASSERT_FALSE (vst3State.empty());

    const Case cases[] = {
        { "empty", {}, false, {} },
        { "the VST3's state", bytesOf (vst3State), false, {} },
        { "another plug-in's text", bytesOf ("<?xml version=\"1.0\"?><PARAMS time=\"10\"/>"), false, {} },
        { "a later version", bytesOf ("halvortine-state 2\ntime=10\n"), false, {} },
        { "a damaged header", bytesOf ("halvortine-stat 1\ntime=10\n"), false, {} },
        { "too long to be a state", bytesOf ("halvortine-state 1\ntime=10\n" + std::string (100000, '#')), false, {} },
        { "a read error halfway", bytesOf ("halvortine-state 1\ntime=10\nmix=0.5\n"), false, {}, 30 },
        { "unknown ids, odd lines and non-numbers skipped, the rest clamped",
          bytesOf ("halvortine-state 1\nwidth=3\ntime=12.5\njunk\nmix=abc\nfeedback=2\nlpf=1e400\nnoteValue=0x5\nsync=1\n=4\n"),
          true,
          { { "Time (ms)", 12.5 }, { "Feedback", 0.95f }, { "Tempo Sync", 1.0 } } },
        { "cut off in a line", bytesOf ("halvortine-state 1\ntime=12.5\nmi"), true, { { "Time (ms)", 12.5 } } },
        { "Windows line ends", bytesOf ("halvortine-state 1\r\ntime=12.5\r\nlpf=2000\r\n"), true, { { "Time (ms)", 12.5 }, { "Tone LPF (Hz)", 2000.0 } } },
        { "numbers in other forms", bytesOf ("halvortine-state 1\ntime=+1.25e2\nmix=.5\nfeedback=1e99999\n"), true, { { "Time (ms)", 125.0 }, { "Mix", 0.5 } } },
    };

    for (const auto& c : cases)
    {
        Instance fresh (module, sampleRate, maxBlock);
        fresh.set (fresh.idOf ("Time (ms)"), 300.0);
        fresh.set (fresh.idOf ("Mix"), 0.25);
        fresh.flush();
        const auto before = fresh.save();
        const int rescansBefore = fresh.host.rescans;

        EXPECT_EQ (fresh.load (c.data, c.failAfter), c.loads) << c.what;
        EXPECT_EQ (fresh.host.rescans > rescansBefore, c.loads) << c.what;

        // The values before, with the expected changes made by hand.
        Instance reference (module, sampleRate, maxBlock);
        reference.load (before);

        for (const auto& [name, value] : c.expected)
            reference.set (reference.idOf (name), value);

        reference.flush();

        for (uint32_t i = 0; i < fresh.params->count (fresh.plugin); ++i)
        {
            clap_param_info_t info {};
            fresh.params->get_info (fresh.plugin, i, &info);
            EXPECT_EQ (fresh.value (info.id), reference.value (info.id)) << c.what << ": " << info.name;
        }
    }
}

//==============================================================================
TEST (CLAPGoldenRenders, ThePluginRendersEveryCaseBitForBit)
{
    // As a CLAP host plays each case: the program's values and the settings as parameter events
    // before the first block, the tempo from the transport, a mono track as one input channel.
    Module module (HALVORTINE_CLAP_BINARY);
    ASSERT_TRUE (module.loaded());
    const auto expected = halvortine::golden::readFixture (halvortine::golden::fixturePath (HALVORTINE_FIXTURES_DIR));
    ASSERT_FALSE (expected.empty()) << "no golden renders fixture";

    for (const auto& c : halvortine::golden::cases())
    {
        SCOPED_TRACE (c.name);
        Instance host (module, c.sampleRate, (uint32_t) c.block);
        ASSERT_TRUE (host.active);

        if (! c.program.empty())
        {
            const auto program = std::find_if (programs.begin(), programs.end(), [&] (const Program& p)
                                               { return p.name == c.program; });
            ASSERT_NE (program, programs.end()) << c.program;

            if (program->sync)
                host.set (host.idOf ("Tempo Sync"), *program->sync ? 1.0 : 0.0);
            if (program->noteValue)
                host.set (host.idOf ("Note Value"), *program->noteValue);
            if (program->time)
                host.set (host.idOf ("Time (ms)"), *program->time);
            if (program->feedback)
                host.set (host.idOf ("Feedback"), *program->feedback);
            if (program->mix)
                host.set (host.idOf ("Mix"), *program->mix);
            if (program->lpf)
                host.set (host.idOf ("Tone LPF (Hz)"), *program->lpf);

            host.set (host.idOf ("Bypass"), 0.0);
        }

        // The settings name parameter IDs; CLAP hosts know parameters by their CLAP ids and names.
        const std::map<std::string, const char*> names { { "sync", "Tempo Sync" }, { "noteValue", "Note Value" }, { "time", "Time (ms)" }, { "feedback", "Feedback" }, { "mix", "Mix" }, { "lpf", "Tone LPF (Hz)" }, { "bypass", "Bypass" } };

        for (const auto& [id, value] : c.settings)
            host.set (host.idOf (names.at (id)), value);

        if (c.bpm > 0.0)
            host.setTransport (c.bpm);

        auto left = halvortine::golden::input (c, 0);
        auto right = c.mono ? std::vector<float> (left.size(), 0.5f) : halvortine::golden::input (c, 1);
        host.process (left, right, (uint32_t) c.block, c.mono);

        const auto found = expected.find (c.name);
        ASSERT_NE (found, expected.end());
        const auto actual = halvortine::golden::resultOf (c, left, right);
        EXPECT_TRUE (actual == found->second) << halvortine::golden::describeDifference (found->second, actual);
    }
}

//==============================================================================
TEST_F (CLAPPlugin, SleepsOnceTheEchoesHaveDiedAwayAndNotBefore)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<const char*, double>> settings;
        double echoMs; // the echo time in use; 0 when no echo can be heard
    };

    const Case cases[] = {
        { "the defaults", {}, 450.0 },
        { "a long bright tail", { { "Feedback", 0.95 }, { "Tone LPF (Hz)", 18000.0 }, { "Time (ms)", 120.0 } }, 120.0 },
        { "a quiet mix", { { "Mix", 0.02 }, { "Feedback", 0.9 } }, 450.0 },
        { "bypassed", { { "Bypass", 1.0 } }, 0.0 },
        { "all dry", { { "Mix", 0.0 } }, 0.0 },
    };

    for (const auto& c : cases)
    {
        Instance fresh (module, sampleRate, maxBlock);

        for (const auto& [name, value] : c.settings)
            fresh.set (fresh.idOf (name), value);

        // 300 ms of noise, then silence for as long as the host keeps calling. The statuses do not
        // change what is played, so the whole render shows where the echoes really end.
        auto audio = silence ((size_t) (sampleRate * 40.0));
        const auto burst = noise ((size_t) (sampleRate * 0.3), 9);
        std::copy (burst.left.begin(), burst.left.end(), audio.left.begin());
        std::copy (burst.right.begin(), burst.right.end(), audio.right.begin());
        const auto statuses = fresh.process (audio.left, audio.right, maxBlock);

        long lastLoud = -1;
        for (size_t i = 0; i < audio.left.size(); ++i)
            if (std::abs (audio.left[i]) >= silenceFloor || std::abs (audio.right[i]) >= silenceFloor)
                lastLoud = (long) i;

        ASSERT_LT (lastLoud + 1, (long) audio.left.size() - (long) sampleRate) << c.what << ": the render is too short to hear the end";

        const auto firstSleep = std::find (statuses.begin(), statuses.end(), CLAP_PROCESS_SLEEP);
        ASSERT_NE (firstSleep, statuses.end()) << c.what << ": never sleeps";
        const long sleepsAfter = (long) (firstSleep - statuses.begin() + 1) * (long) maxBlock; // frames played before sleeping

        // Never while something can be heard: a whole echo time (and 100 ms for the filter) quiet
        // first, and a whole quiet block at least. Then at the end of the block where that holds.
        const long quietNeeded = c.echoMs > 0.0 ? (long) std::ceil ((c.echoMs + 100.0) * sampleRate / 1000.0) : 0;
        EXPECT_GE (sleepsAfter - (lastLoud + 1), quietNeeded) << c.what;
        EXPECT_LT (sleepsAfter - (lastLoud + 1), std::max (quietNeeded, (long) maxBlock) + (long) maxBlock) << c.what << ": sleeps late";

        for (auto s = statuses.begin(); s != firstSleep; ++s)
            EXPECT_EQ (*s, CLAP_PROCESS_CONTINUE) << c.what;

        // Sound wakes it: the host calls again with input, and it goes on playing.
        auto loud = noise (maxBlock, 2);
        EXPECT_EQ (fresh.process (loud.left, loud.right, maxBlock).back(), CLAP_PROCESS_CONTINUE) << c.what;
    }
}

//==============================================================================
namespace
{
    class CLAPEditorSeam : public testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (module.loaded());
            ASSERT_TRUE (host.loaded());
            ASSERT_NE (probe, nullptr);
            ASSERT_TRUE (probe->linked (host.plugin));
        }

        Module module { HALVORTINE_CLAP_PROBE_BINARY };
        Instance host { module, sampleRate, maxBlock };
        const halvortine::claptest::EditorProbe* probe = host.extension<halvortine::claptest::EditorProbe> (halvortine::claptest::editorProbeId);
    };

    using Record = OutputEvents::Record;
} // namespace

TEST_F (CLAPEditorSeam, AnEditorsGestureReachesTheHostAndTheAudio)
{
    constexpr uint32_t time = 2, feedback = 3, mix = 4; // indices in host order
    host.set (host.idOf ("Feedback"), 0.0);
    host.set (host.idOf ("Mix"), 1.0);
    host.flush();
    host.sent.records.clear();

    probe->beginGesture (host.plugin, time);
    probe->setValue (host.plugin, time, 12.0f);
    probe->setValue (host.plugin, time, 99999.0f); // clamped as a host's value would be
    probe->setValue (host.plugin, time, 10.0f);
    probe->endGesture (host.plugin, time);

    // The host is asked to flush (it may have put the plug-in to sleep), and reads the value at once.
    EXPECT_GT (host.host.flushRequests + host.host.processRequests, 0);
    EXPECT_EQ (host.value (host.idOf ("Time (ms)")), 10.0);
    EXPECT_EQ (probe->value (host.plugin, time), 10.0f);

    // The next block tells the host, in order, and already plays the new time: 10 ms, 480 frames.
    auto audio = impulse (2000);
    host.process (audio.left, audio.right, maxBlock);
    EXPECT_EQ (firstAbove (audio.left, 1.0e-6f), 480);

    const auto id = host.idOf ("Time (ms)");
    const std::vector<Record> expected { { CLAP_EVENT_PARAM_GESTURE_BEGIN, id, 0.0 }, { CLAP_EVENT_PARAM_VALUE, id, 12.0 }, { CLAP_EVENT_PARAM_VALUE, id, 2000.0 }, { CLAP_EVENT_PARAM_VALUE, id, 10.0 }, { CLAP_EVENT_PARAM_GESTURE_END, id, 0.0 } };
    EXPECT_EQ (host.sent.records, expected);

    // Told once only; and a flush with nothing new sends nothing.
    host.sent.records.clear();
    host.flush();
    EXPECT_TRUE (host.sent.records.empty());

    // Host automation reaches the editor's view.
    host.set (host.idOf ("Feedback"), 0.5);
    host.flush();
    EXPECT_FLOAT_EQ (probe->value (host.plugin, feedback), 0.5f);

    // While the plug-in is inactive the host flushes on the main thread: the news goes out there.
    host.deactivate();
    probe->beginGesture (host.plugin, mix);
    probe->setValue (host.plugin, mix, 0.25f);
    probe->endGesture (host.plugin, mix);
    host.flush();
    const auto mixId = host.idOf ("Mix");
    EXPECT_EQ (host.sent.records, (std::vector<Record> { { CLAP_EVENT_PARAM_GESTURE_BEGIN, mixId, 0.0 }, { CLAP_EVENT_PARAM_VALUE, mixId, 0.25 }, { CLAP_EVENT_PARAM_GESTURE_END, mixId, 0.0 } }));
    EXPECT_EQ (host.value (mixId), 0.25);
}

TEST_F (CLAPEditorSeam, TheEditorSeesTheHostsTempo)
{
    auto audio = silence (64);
    host.process (audio.left, audio.right, 64);
    EXPECT_EQ (probe->hostTempo (host.plugin), 0.0);

    host.setTransport (97.0);
    host.process (audio.left, audio.right, 64);
    EXPECT_EQ (probe->hostTempo (host.plugin), 97.0);
}
