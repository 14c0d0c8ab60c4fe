#pragma once

// Golden renders: what the plug-in must output, bit for bit, for a small table of cases, on every
// compiler, CPU and operating system it is built for. Each case names its settings as every format
// sets them (parameter IDs and plain values, a program by name, a host tempo), a deterministic input,
// and the fixture (tests/fixtures/golden-renders.txt) holds a digest of the float output and a few
// exact samples, for a readable failure. The processor, the LV2 bundle, the VST3 bundle and
// halvortine-render are each checked against the same fixture. No JUCE and no plug-in code here:
// the host tests that load the built bundles use it too.
//
// Cases were picked where C libraries round tanf differently (the tone filter's tangent): the
// defaults at 48 kHz (MinGW-w64 against glibc), 18 kHz at 96 kHz (glibc on arm64 against x86-64,
// and both against the tangent rounded once) and 2733 Hz at 44.1 kHz (glibc on x86-64 against the
// tangent rounded once).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace halvortine::golden
{
    struct Case
    {
        std::string name;
        double sampleRate;
        int block;
        std::string program;                                 // "" leaves the parameters at their defaults
        std::vector<std::pair<std::string, float>> settings; // parameter ID and plain value, after the program
        double bpm = 0.0;                                    // the host's tempo; 0 reports none
        bool mono = false;                                   // one input channel, fed to both sides
        bool nanInput = false;                               // one NaN in the left input

        /** Long enough for the longest program's first echo (1.2 s) to be heard. */
        int length() const { return (int) (sampleRate * 1.5); }
    };

    inline const std::vector<Case>& cases()
    {
        static const std::vector<Case> table {
            { "defaults-44k-block512", 44100.0, 512, "", {} },
            { "defaults-48k-block1", 48000.0, 1, "", {} },
            { "defaults-96k-block37", 96000.0, 37, "", {} },
            { "init-48k-block37", 48000.0, 37, "Init", { { "time", 300.0f } } },
            { "slap-back-44k-block512", 44100.0, 512, "Slap Back", {} },
            { "dub-echo-48k-block512", 48000.0, 512, "Dub Echo", {} },
            { "ping-pong-48k-block37-120bpm", 48000.0, 37, "Ping Pong", {}, 120.0 },
            { "ambient-trail-96k-block512", 96000.0, 512, "Ambient Trail", {} },
            { "tone-18000-96k-block37", 96000.0, 37, "", { { "lpf", 18000.0f }, { "feedback", 0.8f } } },
            { "tone-2733-44k-block512", 44100.0, 512, "", { { "lpf", 2733.0f }, { "feedback", 0.8f } } },
            { "sync-dotted-eighth-44k-block1-97bpm", 44100.0, 1, "", { { "sync", 1.0f }, { "noteValue", 6.0f } }, 97.0 },
            { "mono-48k-block37", 48000.0, 37, "", { { "mix", 0.5f } }, 0.0, true },
            { "nan-input-48k-block512", 48000.0, 512, "", {}, 0.0, false, true },
        };

        return table;
    }

    /** The input of one channel: 300 ms of noise, then silence to hear the echoes in. The noise is
        integer arithmetic turned into floats exactly (24 bits), so it is the same everywhere. */
    inline std::vector<float> input (const Case& c, int channel)
    {
        std::vector<float> samples ((size_t) c.length(), 0.0f);
        uint32_t state = c.mono ? 0x9e3779b9u : 0x9e3779b9u + (uint32_t) channel * 0x85ebca6bu;
        const int burst = (int) (c.sampleRate * 0.3);

        for (int i = 0; i < burst; ++i)
        {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            samples[(size_t) i] = (float) ((int32_t) (state >> 8) - (1 << 23)) * (0.5f / (float) (1 << 23));
        }

        if (c.nanInput && channel == 0)
            samples[100] = std::numeric_limits<float>::quiet_NaN();

        return samples;
    }

    inline uint32_t bitsOf (float value)
    {
        uint32_t bits = 0;
        std::memcpy (&bits, &value, sizeof (bits));
        return bits;
    }

    /** What a render is checked by: a digest of every output sample's bits, both channels in
        turn (FNV-1a, 64 bits), and the exact bits of a few samples. */
    struct Result
    {
        uint64_t digest = 0;
        std::vector<std::pair<int, std::pair<uint32_t, uint32_t>>> samples; // index, (left, right)

        bool operator== (const Result& other) const { return digest == other.digest && samples == other.samples; }
    };

    inline std::vector<int> sampleIndices (const Case& c)
    {
        const int n = c.length();
        return { 0, 500, n / 5, n / 3, n / 2, (2 * n) / 3, n - 1 };
    }

    inline Result resultOf (const Case& c, const std::vector<float>& left, const std::vector<float>& right)
    {
        Result result;
        uint64_t hash = 0xcbf29ce484222325ull;
        const auto mix = [&hash] (uint32_t bits)
        {
            for (int byte = 0; byte < 4; ++byte)
            {
                hash ^= (bits >> (8 * byte)) & 0xffu;
                hash *= 0x100000001b3ull;
            }
        };

        const size_t n = std::min (left.size(), right.size());

        for (size_t i = 0; i < n; ++i)
        {
            mix (bitsOf (left[i]));
            mix (bitsOf (right[i]));
        }

        result.digest = hash;

        for (const int index : sampleIndices (c))
            if ((size_t) index < n)
                result.samples.push_back ({ index, { bitsOf (left[(size_t) index]), bitsOf (right[(size_t) index]) } });

        return result;
    }

    /** One line of the fixture: the case's name, the digest, then index:left:right in hex. */
    inline std::string format (const std::string& name, const Result& r)
    {
        std::ostringstream line;
        char hex[32];
        std::snprintf (hex, sizeof (hex), "%016llx", (unsigned long long) r.digest);
        line << name << ' ' << hex;

        for (const auto& [index, bits] : r.samples)
        {
            std::snprintf (hex, sizeof (hex), "%08x:%08x", (unsigned) bits.first, (unsigned) bits.second);
            line << ' ' << index << ':' << hex;
        }

        return line.str();
    }

    /** A failure as people read it: which samples differ, as numbers and bits. */
    inline std::string describeDifference (const Result& expected, const Result& actual)
    {
        std::ostringstream text;
        text << std::setprecision (9) << "digest " << format ("", actual) << "\n  expected " << format ("", expected);

        for (size_t i = 0; i < std::min (expected.samples.size(), actual.samples.size()); ++i)
        {
            const auto& [index, want] = expected.samples[i];
            const auto& got = actual.samples[i].second;
            float wantL, wantR, gotL, gotR;
            std::memcpy (&wantL, &want.first, 4);
            std::memcpy (&wantR, &want.second, 4);
            std::memcpy (&gotL, &got.first, 4);
            std::memcpy (&gotR, &got.second, 4);

            if (want != got)
                text << "\n  sample " << index << ": " << gotL << ", " << gotR << " (expected " << wantL << ", " << wantR << ")";
        }

        return text.str();
    }

    inline Result parse (std::istringstream& fields)
    {
        Result r;
        std::string digest, sample;
        fields >> digest;
        r.digest = std::stoull (digest, nullptr, 16);

        while (fields >> sample)
        {
            const auto colon = sample.find (':');
            const auto second = sample.find (':', colon + 1);
            r.samples.push_back ({ std::stoi (sample.substr (0, colon)),
                                   { (uint32_t) std::stoul (sample.substr (colon + 1, second - colon - 1), nullptr, 16),
                                     (uint32_t) std::stoul (sample.substr (second + 1), nullptr, 16) } });
        }

        return r;
    }

    inline std::string fixturePath (const char* fixturesDir) { return std::string (fixturesDir) + "/golden-renders.txt"; }

    /** The fixture's results by case name; empty if the file is missing. */
    inline std::map<std::string, Result> readFixture (const std::string& path)
    {
        std::map<std::string, Result> results;
        std::ifstream file (path);
        std::string line;

        while (std::getline (file, line))
        {
            if (line.empty() || line[0] == '#')
                continue;

            std::istringstream fields (line);
            std::string name;
            fields >> name;
            results[name] = parse (fields);
        }

        return results;
    }

    inline bool writeFixture (const std::string& path, const std::vector<std::pair<std::string, Result>>& results)
    {
        std::ofstream file (path);
        file << "# Golden renders: every build's output must match these bits (tests/GoldenRenders.h).\n"
                "# Rewritten only on purpose, with HALVORTINE_UPDATE_FIXTURES=1; the commit says why.\n"
                "# case  digest (FNV-1a 64 of the float output's bits)  sample:left:right ...\n";

        for (const auto& [name, result] : results)
            file << format (name, result) << '\n';

        return file.good();
    }

    inline bool updatingFixtures()
    {
        return std::getenv ("HALVORTINE_UPDATE_FIXTURES") != nullptr;
    }
} // namespace halvortine::golden
