// halvortine-render, used as a user uses it: files in, the command run, files and messages out.

#include "GoldenRenders.h"
#include "TestFixtures.h"
#include "WavWriter.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <FLAC/stream_encoder.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/wait.h>

using halvortine::test::firstAbove;

namespace
{
    // What one run leaves behind. run fills both strings from files it then deletes, so this is
    // the sole copy of the command's messages.
    struct Result
    {
        // -1 stands for a run that did not end in a normal exit, so it can match neither the 0 nor
        // the 2 that the tests expect.
        int exitCode;
        juce::String out, err;
    };

    // GoogleTest builds a fresh fixture object for each test, so each gets its own folder. The
    // helpers take plain names inside that folder and run starts the command there, so the same
    // relative names work in C++ and in the argument string.
    class RenderCommand : public testing::Test
    {
    protected:
        void SetUp() override { folder.createDirectory(); }
        void TearDown() override { folder.deleteRecursively(); }

        // Builds a path and nothing more: the file need not exist, which lets tests name outputs
        // before the command writes them.
        juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

        // Runs the command through the shell from inside the test folder and collects its
        // messages. The arguments are pasted in unquoted, so the shell splits them: a caller must
        // quote names with spaces itself, and may use shell syntax such as $(printf ...).
        Result run (const juce::String& arguments) const
        {
            const auto stdoutFile = file ("stdout.txt"), stderrFile = file ("stderr.txt");
            // The && keeps the command from running in the wrong directory if cd fails. Both
            // streams go to files, so the command sees no terminal, and /dev/null as input means
            // it can't wait for a key.
            const auto command = "cd '" + folder.getFullPathName() + "' && " + renderCommand() + " " + arguments
                                 + " > '" + stdoutFile.getFullPathName() + "' 2> '" + stderrFile.getFullPathName() + "' < /dev/null";
            // std::system returns a wait status, not an exit code, so WIFEXITED has to be checked
            // before WEXITSTATUS means anything.
            const int status = std::system (command.toRawUTF8());
            Result result { WIFEXITED (status) ? WEXITSTATUS (status) : -1, stdoutFile.loadFileAsString(), stderrFile.loadFileAsString() };
            // Both files were read while the result was built. They have to go before the test
            // calls filesLeft, which would otherwise list them beside the command's own outputs.
            stdoutFile.deleteFile();
            stderrFile.deleteFile();
            return result;
        }

        /** The command as the shell runs it: this build's halvortine-render (through the emulator a
            cross build's tests run under, if any), or another build's given in
            HALVORTINE_RENDER_COMMAND (the Windows build's, as "wine '.../halvortine-render.exe'"). */
        static juce::String renderCommand()
        {
            // An empty variable counts as unset. The value stays unquoted because it may be
            // several shell words, such as an emulator followed by a quoted path.
            if (const char* other = std::getenv ("HALVORTINE_RENDER_COMMAND"); other != nullptr && *other != 0)
                return other;

            // The emulator part is unquoted so that it can carry options of its own; when it is
            // empty, the shell ignores the leading space.
            return juce::String (HALVORTINE_EMULATOR) + " '" + juce::String (HALVORTINE_RENDER) + "'";
        }

        /** A 32-bit float WAV with a unit impulse at `at` (both channels of a stereo file). */
        void writeImpulse (const juce::String& name, int channels, double rate, int length, int at, int bits = 32) const
        {
            juce::AudioBuffer<float> audio (channels, length);
            // A new AudioBuffer holds undefined samples, so without this the impulse would not
            // stand alone.
            audio.clear();
            for (int ch = 0; ch < channels; ++ch)
                audio.setSample (ch, at, 1.0f);
            write (name, audio, rate, bits);
        }

        // Writes a whole buffer to a WAV in the test folder. It returns nothing because ASSERT
        // macros need a void function; a failed one leaves this helper but not the calling test,
        // which goes on with the failure recorded.
        void write (const juce::String& name, const juce::AudioBuffer<float>& audio, double rate, int bits) const
        {
            std::unique_ptr<juce::OutputStream> stream = file (name).createOutputStream();
            ASSERT_NE (stream, nullptr);
            const auto writer = halvortine::tools::createWavWriter (stream, rate, audio.getNumChannels(), bits);
            ASSERT_NE (writer, nullptr);
            writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        }

        // Returns the whole file as floats, whatever its bit depth. A file that can't be opened
        // gives an empty buffer and leaves rate untouched, so callers' length and channel checks
        // fail instead of the test crashing.
        juce::AudioBuffer<float> read (const juce::String& name, double* rate = nullptr) const
        {
            juce::AudioFormatManager formats;
            formats.registerBasicFormats();
            std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file (name)));
            if (reader == nullptr)
                return {};
            if (rate != nullptr)
                *rate = reader->sampleRate;
            // Sized from the file's own header, so tests can check the channel count and length
            // that were really written.
            juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
            reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
            return audio;
        }

        /** The current value column of parameter `id` in a --list listing: the token before "default". */
        static juce::String listedValue (const juce::String& listing, const juce::String& id)
        {
            for (const auto& line : juce::StringArray::fromLines (listing))
            {
                juce::StringArray tokens;
                tokens.addTokens (line, " ", "");
                // Columns are padded with runs of spaces, and each extra space yields an empty
                // token that would shift the positions counted below.
                tokens.removeEmptyStrings();
                const int defaultAt = tokens.indexOf ("default");

                // A line starting "mix 0.500 default" puts "default" at index 2, so token 1,
                // "0.500", is returned. Lines without the word give -1, and the > 0 test skips
                // them before the subtraction.
                if (tokens[0] == id && defaultAt > 0)
                    return tokens[defaultAt - 1];
            }

            return {};
        }

        /** Every file and folder in the test folder, hidden ones (unfinished outputs) included. */
        juce::StringArray filesLeft() const
        {
            // The search does not go into subfolders. Directory order is unspecified, hence the
            // sort; it is case-sensitive, and the lists the tests compare against must be written
            // in that order.
            juce::StringArray names;
            for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
                names.add (entry.getFile().getFileName());
            names.sort (false);
            return names;
        }

        // The random number keeps test processes running at the same time out of each other's
        // folders. The path is fixed when the fixture is built; SetUp creates it on disk.
        juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getChildFile ("halvortine-render-test-" + juce::String (juce::Random::getSystemRandom().nextInt64()));
    };
} // namespace

TEST_F (RenderCommand, ImpulseEchoArrivesAtTheExactSample)
{
    writeImpulse ("impulse.wav", 2, 44100.0, 1000, 100);
    // mix=1 removes the dry impulse and feedback=0 leaves a single echo, so the first non-zero
    // sample in the output has to be that echo.
    const auto result = run ("impulse.wav out.wav --float --set time=10 --set feedback=0 --set mix=1 --tail 2");
    ASSERT_EQ (result.exitCode, 0) << result.err;

    // Starts at zero so that a file that could not be read fails the rate check instead of passing
    // by accident.
    double rate = 0.0;
    const auto out = read ("out.wav", &rate);
    EXPECT_EQ (rate, 44100.0);
    ASSERT_EQ (out.getNumChannels(), 2);
    EXPECT_EQ (out.getNumSamples(), 1000 + 2 * 44100) << "input plus the 2 s tail";

    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_EQ (firstAbove (out, ch, 0.0f), 100 + 441) << "10 ms is 441 samples at 44.1 kHz";
        // 10 ms arrives as the host's normalised value, snapped to 0.01 ms: a hair over 441 samples.
        EXPECT_NEAR (out.getSample (ch, 541), 0.177245f, 1.0e-4f) << "once through the 8 kHz tone filter";
    }
}

TEST_F (RenderCommand, AHeaderPromisingMoreThanTheFileHoldsRendersWhatIsThere)
{
    // A recording cut short: the data chunk claims ten million frames, the file holds 300.
    writeImpulse ("cut.wav", 2, 44100.0, 300, 0, 16);
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file ("cut.wav").loadFileAsData (bytes));
    auto* data = static_cast<char*> (bytes.getData());
    int at = -1;
    // Finds the first "data" chunk id and leaves `at` on the size field behind it. The bound of i
    // + 8 leaves room for the id and its four size bytes, so the overwrite below stays inside the
    // block.
    for (int i = 0; i + 8 <= (int) bytes.getSize() && at < 0; ++i)
        if (std::memcmp (data + i, "data", 4) == 0)
            at = i + 4;
    ASSERT_GT (at, 0) << "no data chunk";
    // A 16-bit stereo frame takes 4 bytes, so the claim is 40,000,000 bytes where the file holds
    // 1,200. WAV sizes are little-endian, hence the swap on big-endian machines.
    const auto claimed = juce::ByteOrder::swapIfBigEndian ((juce::uint32) (10000000 * 4));
    std::memcpy (data + at, &claimed, 4);
    ASSERT_TRUE (file ("cut.wav").replaceWithData (bytes.getData(), bytes.getSize()));

    const auto result = run ("cut.wav out.wav --tail 0.1");
    ASSERT_EQ (result.exitCode, 0) << result.err;
    // At most what the file's bytes could hold as 16-bit stereo frames (its header counts too),
    // plus the tail: not hours of silence.
    const auto length = read ("out.wav").getNumSamples();
    // 0.1 s of tail is 4,410 samples, so the output must reach at least 4,710: none of the 300
    // real frames may be dropped.
    EXPECT_GE (length, 300 + 4410);
    EXPECT_LE (length, (int) bytes.getSize() / 4 + 4410);
}

TEST_F (RenderCommand, MonoInputFeedsBothChannelsAt24Bit)
{
    writeImpulse ("mono.wav", 1, 48000.0, 500, 10, 24);
    // Without --float the command's default output format is used, which the bit depth check below
    // pins to 24 bits.
    const auto result = run ("mono.wav out.wav --tail 0.5 --set time=1 --set mix=1 --set feedback=0");
    ASSERT_EQ (result.exitCode, 0) << result.err;

    // The read helper turns everything into floats and hides the bit depth, so this test opens a
    // reader itself.
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file ("out.wav")));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_EQ (reader->lengthInSamples, 500 + 24000);

    const auto out = read ("out.wav");
    // 1 ms is 48 samples at 48 kHz. The threshold lies far above one 24-bit step, about 1.2e-7, so
    // rounding in the integer file can't pass for the echo.
    EXPECT_EQ (firstAbove (out, 0, 1.0e-4f), 10 + 48);
    EXPECT_EQ (firstAbove (out, 1, 1.0e-4f), 10 + 48);
}

TEST_F (RenderCommand, TempoSyncUsesTheGivenTempo)
{
    writeImpulse ("impulse.wav", 2, 44100.0, 100, 0);
    // The input is just 100 samples long, so the echo at 22,050 falls entirely in the tail; with
    // --tail 0 there would be nothing to find.
    const auto result = run ("impulse.wav out.wav --float --bpm 120 --set sync=on --set noteValue=1/4 --set mix=1 --set feedback=0 --tail 1");
    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_EQ (firstAbove (read ("out.wav"), 0, 0.0f), 22050) << "a quarter note at 120 BPM is 500 ms";

    // The same settings without a tempo fall back to the time knob (450 ms).
    ASSERT_EQ (run ("impulse.wav plain.wav --float --set sync=on --set mix=1 --set feedback=0 --tail 1").exitCode, 0);
    // 0.45 s times 44,100 is 19,845, clearly apart from the 22,050 that the tempo gives.
    EXPECT_EQ (firstAbove (read ("plain.wav"), 0, 0.0f), 19845);
}

TEST_F (RenderCommand, PresetAndSetGiveTheValuesListShows)
{
    // Time and feedback come from the preset, while mix and lpf are overridden, so the checks
    // below show that --set wins over --preset and leaves the other values alone.
    const auto list = run ("--list --preset 'Dub Echo' --set mix=0.5 --set lpf=1234");
    ASSERT_EQ (list.exitCode, 0) << list.err;
    ASSERT_TRUE (list.out.contains ("Programs:")) << list.out;

    EXPECT_EQ (listedValue (list.out, "time"), "750.00");
    EXPECT_EQ (listedValue (list.out, "feedback"), "0.700");
    EXPECT_EQ (listedValue (list.out, "mix"), "0.500");
    EXPECT_EQ (listedValue (list.out, "lpf"), "1234");
    EXPECT_EQ (listedValue (list.out, "sync"), "Off");
    EXPECT_TRUE (list.out.contains ("2  Dub Echo"));

    // A preset can also be chosen by its number in the listing.
    const auto pingPong = run ("--list --preset 3");
    EXPECT_EQ (listedValue (pingPong.out, "sync"), "On");
    EXPECT_EQ (listedValue (pingPong.out, "noteValue"), "1/8");
}

TEST_F (RenderCommand, FlacInputRendersLikeWav)
{
    // A 16-bit stereo FLAC with an impulse at sample 50.
    auto* encoder = FLAC__stream_encoder_new();
    ASSERT_NE (encoder, nullptr);
    FLAC__stream_encoder_set_channels (encoder, 2);
    FLAC__stream_encoder_set_bits_per_sample (encoder, 16);
    FLAC__stream_encoder_set_sample_rate (encoder, 44100);
    ASSERT_EQ (FLAC__stream_encoder_init_file (encoder, file ("in.flac").getFullPathName().toRawUTF8(), nullptr, nullptr),
               FLAC__STREAM_ENCODER_INIT_STATUS_OK);
    // Samples are interleaved left, right: frame 50 sits at indices 2 * 50 and 2 * 50 + 1.
    std::vector<FLAC__int32> interleaved (2 * 3000, 0);
    interleaved[100] = interleaved[101] = 32767;
    // The count is in frames, not values: 3,000 frames are the 6,000 numbers in the vector.
    FLAC__stream_encoder_process_interleaved (encoder, interleaved.data(), 3000);
    // Finishing flushes the last block and closes the file, so it must come before the command
    // reads it.
    FLAC__stream_encoder_finish (encoder);
    FLAC__stream_encoder_delete (encoder);

    // The echo lands at 491, well inside the 3,000 input samples, so no tail is needed and the
    // output length must equal the input length.
    const auto result = run ("in.flac out.wav --float --set time=10 --set mix=1 --set feedback=0 --tail 0");
    ASSERT_EQ (result.exitCode, 0) << result.err;
    const auto out = read ("out.wav");
    EXPECT_EQ (out.getNumSamples(), 3000);
    EXPECT_EQ (firstAbove (out, 1, 0.0f), 50 + 441);
}

TEST_F (RenderCommand, BadInputGetsOneLineAndCodeTwoAndLeavesNoFile)
{
    writeImpulse ("in.wav", 2, 44100.0, 100, 0);
    writeImpulse ("surround.wav", 3, 44100.0, 100, 0);
    // It starts like a WAV, so the refusal has to come from reading the contents, not from the
    // extension or the first four bytes.
    file ("corrupt.wav").replaceWithText ("RIFF this is not audio");
    file ("existing.wav").replaceWithText ("keep me");

    // A damaged extensible WAV header that claims 65 000 channels over a few bytes of data
    // (JUCE reads the count as a signed 16-bit number).
    {
        juce::MemoryOutputStream wav;
        wav.write ("RIFF", 4);
        // The RIFF size counts what follows it: "WAVE" (4), the format chunk's header (8) and body
        // (40), the data chunk's header (8) and its 16 bytes, 76 in all. Change a chunk below and
        // this must change too.
        wav.writeInt (4 + 8 + 40 + 8 + 16);
        wav.write ("WAVEfmt ", 8);
        wav.writeInt (40);
        wav.writeShort ((short) 0xfffe); // WAVE_FORMAT_EXTENSIBLE
        // Read as a signed 16-bit number this is -536, yet the message expected below must name
        // 65000.
        wav.writeShort ((short) 65000);  // channels
        wav.writeInt (44100);
        wav.writeInt (0); // bytes per second: more than the field holds
        // 130,000 does not fit 16 bits either; the cast keeps the low bits, 64,464.
        wav.writeShort ((short) (65000 * 2));
        wav.writeShort (16);
        // Length of the extension that follows: 2 bytes of valid bits, 4 of speaker mask and 16 of
        // format identifier.
        wav.writeShort (22);
        wav.writeShort (16);
        wav.writeInt (0);                                                                   // no speaker positions
        wav.write ("\x01\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71", 16); // PCM
        wav.write ("data", 4);
        wav.writeInt (16);
        wav.writeRepeatedByte (0, 16);
        ASSERT_TRUE (file ("many.wav").replaceWithData (wav.getData(), wav.getDataSize()));
    }

    struct Case
    {
        const char* arguments;
        const char* mentions;
    };
    // Some rows pin more than a message. ./in.wav shows that paths are compared after resolving
    // them, not as typed, and the existing.wav row pairs a bad setting with an output that already
    // exists, whose contents are checked after the loop.
    const Case cases[] = {
        { "missing.wav out.wav", "no such file" },
        { "corrupt.wav out.wav", "unsupported or corrupt" },
        { "surround.wav out.wav", "mono or stereo" },
        { "many.wav out.wav", "has 65000 channels" },
        { "in.wav out.wav --wobble", "unknown option" },
        { "in.wav out.wav --set shimmer=1", "unknown parameter 'shimmer'" },
        { "in.wav out.wav --preset 'Space Echo'", "unknown preset" },
        { "in.wav out.wav --set time=2500", "out of range" },
        { "in.wav out.wav --set mix=loud", "not a number" },
        { "in.wav out.wav --bpm 0", "out of range" },
        { "in.wav out.wav --block 1.5", "whole number" },
        { "in.wav in.wav", "same file" },
        { "in.wav ./in.wav", "same file" },
        { "in.wav nowhere/out.wav", "does not exist" },
        { "in.wav existing.wav --set feedback=2", "out of range" },
        { "in.wav", "two files" },
    };

    for (const auto& c : cases)
    {
        const auto result = run (c.arguments);
        EXPECT_EQ (result.exitCode, 2) << c.arguments;
        EXPECT_TRUE (result.err.contains (c.mentions)) << c.arguments << ": " << result.err;
        // The message ends in a newline, which is trimmed so that it does not count as a second
        // line.
        EXPECT_EQ (juce::StringArray::fromLines (result.err.trimEnd()).size(), 1) << c.arguments << ": " << result.err;
        // The cases share one folder, so the list is checked after each: a stray out.wav or
        // temporary file is reported with the arguments that made it.
        EXPECT_EQ (filesLeft(), (juce::StringArray { "corrupt.wav", "existing.wav", "in.wav", "many.wav", "surround.wav" })) << c.arguments;
    }

    EXPECT_EQ (file ("existing.wav").loadFileAsString(), "keep me");
}

TEST_F (RenderCommand, AnArgumentThatIsNotUtf8IsRefused)
{
    // Linux file names are bytes; Windows hands a program its arguments as UTF-16, so this cannot
    // arise there. Each is refused as a whole, before any of it becomes text.
    struct Case
    {
        const char* what;
        const char* bytes; // as printf writes them
    };

    // In hex: FF occurs nowhere in UTF-8; E2 promises two more bytes that don't come; F1 starts a
    // four-byte character but is followed by another lead byte; C0 AF spells the slash, 2F, in two
    // bytes; ED A0 80 is the surrogate U+D800; F4 90 80 80 is U+110000, one past the last code
    // point.
    const Case cases[] = {
        { "a Latin-1 file name", "out\\377.wav" },
        { "an argument ending in a lead byte", "out.wav\\342" },
        { "a run of four-byte lead bytes", "-\\361\\361\\361\\361\\361\\361\\361\\361\\360\\361\\355\\361-" },
        { "an overlong slash", "out\\300\\257.wav" },
        { "a UTF-16 surrogate", "out\\355\\240\\200.wav" },
        { "a code point past U+10FFFF", "out\\364\\220\\200\\200.wav" },
    };

    writeImpulse ("in.wav", 2, 44100.0, 100, 0);

    for (const auto& c : cases)
    {
        // The shell's printf makes the raw bytes, because a juce::String holds text and could not
        // carry them. The -- stops printf from taking the case that starts with a dash as an
        // option, and the double quotes keep the result one argument.
        const auto result = run (juce::String ("in.wav \"$(printf -- '") + c.bytes + "')\"");
        EXPECT_EQ (result.exitCode, 2) << c.what;
        EXPECT_TRUE (result.err.contains ("not valid UTF-8")) << c.what << ": " << result.err;
        EXPECT_EQ (filesLeft(), (juce::StringArray { "in.wav" })) << c.what;
    }
}

TEST_F (RenderCommand, FileNamesWithSpacesAndLettersOfAnyScriptWork)
{
    // fromUTF8 is needed because juce::String's plain const char* constructor expects ASCII. In
    // the output name below the literal is split after \x89, since the "c" that follows is a hex
    // digit and would be read as part of the escape.
    const auto utf8 = [] (const char* text)
    { return juce::String::fromUTF8 (text); };
    // Two-, three- and four-byte characters (the last a musical symbol, beyond the BMP).
    const auto in = utf8 ("take 1 \xc3\xbc \xce\xb7\xcf\x87\xcf\x8e.wav"),
               out = utf8 ("\xc3\x89"
                           "chos \xe6\x97\xa5\xe6\x9c\xac \xf0\x9d\x84\x9e.wav");
    writeImpulse (in, 2, 48000.0, 4800, 0);

    const auto rendered = run ("'" + in + "' '" + out + "' --tail 0");
    ASSERT_EQ (rendered.exitCode, 0) << rendered.err;
    EXPECT_EQ (read (out).getNumSamples(), 4800);

    // An error names the file as the user wrote it.
    const auto missing = run ("'" + utf8 ("kein Take \xc3\xbc.wav") + "' out.wav");
    EXPECT_EQ (missing.exitCode, 2);
    EXPECT_TRUE (missing.err.contains ("no such file")) << missing.err;
    EXPECT_TRUE (missing.err.contains (utf8 ("kein Take \xc3\xbc.wav"))) << missing.err;
    // The sort goes by code point: "t" (U+0074) comes before "É" (U+00C9), so the input is listed
    // first.
    EXPECT_EQ (filesLeft(), (juce::StringArray { in, out }));
}

TEST_F (RenderCommand, InterruptedRunLeavesNoHalfFile)
{
    writeImpulse ("in.wav", 2, 48000.0, 100, 0);
    // An output that exists already shows whether the command touches it before the render is
    // complete.
    file ("out.wav").replaceWithText ("an earlier render");

    // An hour of tail takes seconds to render: interrupt it well before the end.
    const auto command = "cd '" + folder.getFullPathName() + "' && timeout -s INT 0.5 " + renderCommand()
                         + " in.wav out.wav --tail 3600 > /dev/null 2>&1";
    // timeout sends SIGINT after half a second, then waits for the command to end, so any cleaning
    // up is over before the folder is listed. It reports 124 if the time ran out; a render that
    // finished or failed sooner would give its own code and fail the check below.
    const int status = std::system (command.toRawUTF8());
    ASSERT_TRUE (WIFEXITED (status));
    EXPECT_EQ (WEXITSTATUS (status), 124) << "the run was still going when interrupted";

    EXPECT_EQ (filesLeft(), (juce::StringArray { "in.wav", "out.wav" }));
    EXPECT_EQ (file ("out.wav").loadFileAsString(), "an earlier render");
}

TEST_F (RenderCommand, DemoAndSnapshot)
{
    const auto result = run ("--demo demo.wav --preset 'Dub Echo' --snapshot editor.png");
    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_TRUE (result.err.isEmpty()) << "no progress bar when stderr is not a terminal";

    const auto demo = read ("demo.wav");
    EXPECT_EQ (demo.getNumChannels(), 2);
    // Guards against a demo that has the right shape but is silent.
    EXPECT_GT (demo.getMagnitude (0, demo.getNumSamples()), 0.05f);

    const auto image = juce::ImageFileFormat::loadFrom (file ("editor.png"));
    EXPECT_EQ (image.getWidth(), 700);
    EXPECT_EQ (image.getHeight(), 505);
}

TEST_F (RenderCommand, TheDemoIsTheSameBitsOnEveryPlatform)
{
    // Run here, under Wine (the Windows build) and under qemu (the arm64 build): one digest for
    // all, so the demo a user renders is the file we rendered.
    const auto result = run ("--demo demo.wav --preset 'Dub Echo' --float");
    ASSERT_EQ (result.exitCode, 0) << result.err;

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file ("demo.wav").loadFileAsData (bytes));

    // FNV-1a, 64 bits.
    std::uint64_t digest = 0xcbf29ce484222325ull;
    // The cast matters: where char is signed, a byte of 0x80 or more would be sign-extended and
    // flip the upper 56 bits, giving different digests on platforms that differ in this. The
    // multiplication wraps modulo 2^64, as the hash requires.
    for (size_t i = 0; i < bytes.getSize(); ++i)
        digest = (digest ^ (std::uint8_t) bytes[i]) * 0x100000001b3ull;

    // The digest covers the whole file, header included. Checking the size as well tells a change
    // of length from a change of content.
    EXPECT_EQ (bytes.getSize(), 10791696u);
    EXPECT_EQ (digest, 0xfb44f6dbeb74130aull) << std::hex << digest;
}

//==============================================================================
TEST_F (RenderCommand, TheDefaultTailEndsOnceTheEchoesHaveDiedAway)
{
    // 8 kHz keeps minutes of tail small on disk.
    constexpr double rate = 8000.0;
    // About 1.58e-5 of full scale.
    const float silence = std::pow (10.0f, -96.0f / 20.0f);
    write ("burst.wav", halvortine::test::noise (2, 4000, 0.9f), rate, 24);

    struct Case
    {
        const char* settings;
        // The delay time the settings give, which sets how long a silence must last before no
        // further echo can follow.
        double echoSeconds;
    };

    const Case cases[] = {
        { "--preset 'Ambient Trail'", 1.2 },
        { "--set feedback=0.95 --set time=2000", 2.0 }, // the longest decay a time knob gives: minutes
        { "--preset 'Slap Back'", 0.12 },
    };

    for (const auto& c : cases)
    {
        const auto result = run (juce::String ("burst.wav out.wav --float ") + c.settings);
        ASSERT_EQ (result.exitCode, 0) << c.settings << ": " << result.err;
        EXPECT_TRUE (result.out.contains ("until the echoes died away")) << result.out;

        const auto out = read ("out.wav");
        const int last = halvortine::test::lastAtOrAbove (out, silence);
        // Samples 0 to 3999 are the burst itself, so a later one shows that echoes were rendered
        // and the silence below was measured after them.
        ASSERT_GT (last, 4000) << c.settings << ": the echoes should outlast the input";

        // Quiet at the end for at least one echo time (and 100 ms), and not much longer than that.
        const auto quiet = (double) (out.getNumSamples() - 1 - last) / rate;
        EXPECT_GE (quiet, juce::jmax (0.1, c.echoSeconds)) << c.settings;
        // The slack is 100 ms plus 512 samples, 64 ms at this rate. For 'Slap Back' the silence
        // must therefore last between 0.12 and 0.284 s.
        EXPECT_LE (quiet, c.echoSeconds + 0.1 + 512.0 / rate) << c.settings;
    }
}

TEST_F (RenderCommand, AnExactTailKeepsItsLengthAndAnUnheardEchoAddsNone)
{
    write ("burst.wav", halvortine::test::noise (2, 4000, 0.9f), 8000.0, 24);

    struct Case
    {
        const char* settings;
        int length;
    };

    // A tail given in seconds is kept even when mix=0 makes it silent: 2 s at 8 kHz adds 16,000
    // samples. Without --tail, settings that let no echo be heard add nothing.
    const Case cases[] = {
        { "--tail 0", 4000 },
        { "--tail 2", 4000 + 16000 },
        { "--tail 2 --set mix=0", 4000 + 16000 },
        { "--set mix=0", 4000 },
        { "--preset 'Dub Echo' --set bypass=on", 4000 },
    };

    for (const auto& c : cases)
    {
        const auto result = run (juce::String ("burst.wav out.wav ") + c.settings);
        ASSERT_EQ (result.exitCode, 0) << c.settings << ": " << result.err;
        EXPECT_EQ (read ("out.wav").getNumSamples(), c.length) << c.settings;
    }
}

TEST_F (RenderCommand, AnEchoThatOutlastsTheLimitEndsThereAndSaysSo)
{
    // Full scale into the longest delay at the highest feedback: it needs more than ten minutes.
    juce::AudioBuffer<float> loud (2, 4000);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (loud.getWritePointer (ch), 1.0f, 4000);
    write ("loud.wav", loud, 8000.0, 24);

    // At 30 BPM a beat lasts 2 s, so a 2/1 note is 16 s long. Ten minutes hold about 37 repeats,
    // and 0.95 to the power 37 is still about 0.15, far above -96 dB.
    const auto result = run ("loud.wav out.wav --bpm 30 --set sync=on --set noteValue=2/1 --set feedback=0.95 --set mix=1");
    // Reaching the limit is reported on stderr but is not a failure: the file is written and the
    // code stays 0.
    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_TRUE (result.err.contains ("10-minute tail limit")) << result.err;
    // The limit counts from the end of the input: 600 s at 8 kHz on top of the 4,000 samples.
    EXPECT_EQ (read ("out.wav").getNumSamples(), 4000 + 600 * 8000);
}

TEST_F (RenderCommand, HelpAndListSayWhatTheDefaultTailDoes)
{
    // The level named in both texts is the one the default tail test measures against; if the
    // threshold moves, the texts and both tests must move together.
    for (const char* arguments : { "--help", "--list" })
    {
        const auto result = run (arguments);
        ASSERT_EQ (result.exitCode, 0) << result.err;
        EXPECT_TRUE (result.out.contains ("until the echoes have")) << arguments << ":\n"
                                                                    << result.out;
        EXPECT_TRUE (result.out.contains ("-96 dBFS")) << arguments;
    }
}

TEST_F (RenderCommand, RendersEveryGoldenCaseBitForBit)
{
    // As a user renders each case: a float WAV in (mono or stereo), the program by name, the
    // settings as --set, the tempo as --bpm, the block length as --block, no tail, float out.
    namespace golden = halvortine::golden;
    const auto expected = golden::readFixture (golden::fixturePath (HALVORTINE_FIXTURES_DIR));
    ASSERT_FALSE (expected.empty()) << "no golden renders fixture";

    for (const auto& c : golden::cases())
    {
        // Adds the case's name to any failure below, as the loop runs many cases through the same
        // lines.
        SCOPED_TRACE (c.name);
        const auto left = golden::input (c, 0), right = golden::input (c, 1);
        juce::AudioBuffer<float> in (c.mono ? 1 : 2, c.length());
        in.copyFrom (0, 0, left.data(), c.length());
        if (! c.mono)
            in.copyFrom (1, 0, right.data(), c.length());
        file ("in.wav").deleteFile(); // a stream on an existing file would append to it
        file ("out.wav").deleteFile();
        write ("in.wav", in, c.sampleRate, 32);

        juce::String arguments = "in.wav out.wav --float --tail 0 --block " + juce::String (c.block);
        if (! c.program.empty())
            arguments << " --preset '" << c.program << "'";
        // Nine significant digits are enough to bring any float back exactly; fewer could shift a
        // setting slightly and break the bit-for-bit comparison.
        for (const auto& [id, value] : c.settings)
            arguments << " --set " << id << "=" << juce::String::formatted ("%.9g", (double) value);
        // A tempo of zero marks a case without one, and the option is left out because the command
        // refuses --bpm 0.
        if (c.bpm > 0.0)
            arguments << " --bpm " << juce::String (c.bpm);

        const auto result = run (arguments);
        ASSERT_EQ (result.exitCode, 0) << result.err;

        const auto out = read ("out.wav");
        ASSERT_EQ (out.getNumChannels(), 2);
        ASSERT_EQ (out.getNumSamples(), c.length());

        const auto found = expected.find (c.name);
        ASSERT_NE (found, expected.end());
        // Each pair of pointers marks the start and end of one channel. They rely on the channel
        // and length checks above: with a shorter output the end would lie outside the buffer.
        const auto actual = golden::resultOf (c, { out.getReadPointer (0), out.getReadPointer (0) + c.length() },
                                              { out.getReadPointer (1), out.getReadPointer (1) + c.length() });
        EXPECT_TRUE (actual == found->second) << golden::describeDifference (found->second, actual);
    }
}
