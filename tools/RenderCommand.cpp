// halvortine-render: runs audio files through the plug-in's own processor, block by block, the way a
// host does: prepareToPlay at the file's rate, a play head with the tempo, programs through
// setCurrentProgram and parameters through their normalised host values.

#include "RenderCommand.h"
#include "EditorSnapshot.h"
#include "FlacReader.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <limits>
#include <optional>
#include <unistd.h>

namespace
{
    constexpr int exitBadInput = 2;
    constexpr int exitFailed = 1;

    const char* const usage =
        "usage: halvortine-render IN OUT [options]\n"
        "       halvortine-render --demo OUT [options]\n"
        "       halvortine-render --list [--preset P] [--set ID=VALUE ...]\n"
        "\n"
        "Runs IN (WAV, AIFF or FLAC; mono or stereo) through Halvortine and writes OUT as WAV at IN's rate.\n"
        "\n"
        "  --preset NAME|INDEX   start from a factory program (see --list)\n"
        "  --set ID=VALUE        set a parameter in plain units, after the preset (repeatable)\n"
        "  --bpm N               host tempo in beats per minute, for tempo sync\n"
        "  --tail SECONDS        silence rendered after the input (default: the plug-in's tail, 2 s)\n"
        "  --block N             block size in samples (default 512)\n"
        "  --float               write 32-bit float instead of 24-bit\n"
        "  --demo                use a short rhythmic test signal instead of IN\n"
        "  --snapshot PNG        also render the editor, with these settings, to a PNG\n"
        "  --list                show the parameters (with the values chosen) and the programs\n"
        "  --help                show this text\n";

    /** A problem with what the user asked for: one line on stderr, exit code 2. */
    struct BadInput
    {
        juce::String message;
    };

    /** A failure while producing the output (disk full, say): exit code 1. */
    struct Failed
    {
        juce::String message;
    };

    struct Options
    {
        juce::StringArray positional;
        std::optional<juce::String> preset, snapshot;
        std::vector<juce::String> sets;
        std::optional<double> bpm, tailSeconds;
        int blockSize = 512;
        bool list = false, demo = false, floatOutput = false, help = false;
    };

    std::optional<double> parseNumber (const juce::String& text)
    {
        const auto trimmed = text.trim();
        if (trimmed.isEmpty())
            return std::nullopt;

        char* end = nullptr;
        const double value = std::strtod (trimmed.toRawUTF8(), &end);

        if (end == nullptr || *end != '\0' || ! std::isfinite (value))
            return std::nullopt;

        return value;
    }

    double numberIn (const juce::String& option, const juce::String& text, double min, double max)
    {
        const auto value = parseNumber (text);

        if (! value.has_value())
            throw BadInput { option + " " + text + ": not a number (expected " + juce::String (min) + " to " + juce::String (max) + ")" };

        if (*value < min || *value > max)
            throw BadInput { option + " " + text + ": out of range (expected " + juce::String (min) + " to " + juce::String (max) + ")" };

        return *value;
    }

    /** An argument as text. JUCE's strings overrun their buffer on bytes that are not UTF-8 (a
        file name in another encoding, say), so such an argument is refused before it becomes one. */
    juce::String argumentText (const char* argument)
    {
        if (! juce::CharPointer_UTF8::isValidString (argument, std::numeric_limits<int>::max()))
            throw BadInput { "an argument is not valid UTF-8 text; name files in UTF-8" };

        return juce::String::fromUTF8 (argument);
    }

    Options parseArguments (int argc, char** argv)
    {
        Options options;
        const juce::StringArray valued { "--preset", "--set", "--bpm", "--tail", "--block", "--snapshot" };
        const juce::StringArray flags { "--list", "--demo", "--float", "--help", "-h" };

        for (int i = 1; i < argc; ++i)
        {
            const auto arg = argumentText (argv[i]);

            if (! arg.startsWith ("-") || arg == "-")
            {
                options.positional.add (arg);
                continue;
            }

            juce::String name = arg, value;
            bool hasValue = false;

            if (arg.startsWith ("--") && arg.containsChar ('='))
            {
                name = arg.upToFirstOccurrenceOf ("=", false, false);
                value = arg.fromFirstOccurrenceOf ("=", false, false);
                hasValue = true;
            }

            if (flags.contains (name) && ! hasValue)
            {
                options.list |= name == "--list";
                options.demo |= name == "--demo";
                options.floatOutput |= name == "--float";
                options.help |= name == "--help" || name == "-h";
                continue;
            }

            if (! valued.contains (name))
                throw BadInput { "unknown option '" + arg + "' (valid: " + valued.joinIntoString (", ") + ", " + flags.joinIntoString (", ") + ")" };

            if (! hasValue)
            {
                if (++i >= argc)
                    throw BadInput { name + " needs a value" };
                value = argumentText (argv[i]);
            }

            if (name == "--preset")
                options.preset = value;
            else if (name == "--set")
                options.sets.push_back (value);
            else if (name == "--bpm")
                options.bpm = numberIn ("--bpm", value, 1.0, 999.0);
            else if (name == "--tail")
                options.tailSeconds = numberIn ("--tail", value, 0.0, 3600.0);
            else if (name == "--block")
            {
                const auto block = numberIn ("--block", value, 1.0, 65536.0);
                if (block != std::floor (block))
                    throw BadInput { "--block " + value + ": must be a whole number of samples" };
                options.blockSize = (int) block;
            }
            else if (name == "--snapshot")
                options.snapshot = value;
        }

        return options;
    }

    //==============================================================================
    juce::String unitOf (const juce::AudioProcessorParameter& param)
    {
        // The units are part of the names: "Time (ms)", "Tone LPF (Hz)".
        const auto name = param.getName (64);
        return name.containsChar ('(') ? name.fromLastOccurrenceOf ("(", false, false).upToFirstOccurrenceOf (")", false, false) : juce::String();
    }

    juce::String rangeOf (juce::RangedAudioParameter& param)
    {
        if (dynamic_cast<juce::AudioParameterBool*> (&param) != nullptr)
            return "Off | On";

        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&param))
            return choice->choices.joinIntoString (" ") + " (or 0 to " + juce::String (choice->choices.size() - 1) + ")";

        const auto range = param.getNormalisableRange();
        return (juce::String (range.start) + " to " + juce::String (range.end) + " " + unitOf (param)).trimEnd();
    }

    juce::StringArray parameterIds (HalvortineAudioProcessor& processor)
    {
        juce::StringArray ids;
        for (auto* p : processor.getParameters())
            if (auto* param = dynamic_cast<juce::RangedAudioParameter*> (p))
                ids.add (param->getParameterID());
        return ids;
    }

    void applyPreset (HalvortineAudioProcessor& processor, const juce::String& text)
    {
        juce::StringArray names;
        for (int i = 0; i < processor.getNumPrograms(); ++i)
            names.add (processor.getProgramName (i));

        int index = -1;

        if (text.containsOnly ("0123456789") && text.isNotEmpty())
            index = text.getIntValue();
        else
            for (int i = 0; i < names.size(); ++i)
                if (names[i].equalsIgnoreCase (text.trim()))
                    index = i;

        if (! juce::isPositiveAndBelow (index, processor.getNumPrograms()))
            throw BadInput { "unknown preset '" + text + "' (valid: " + names.joinIntoString (", ") + ", or 0 to "
                             + juce::String (names.size() - 1) + ")" };

        processor.setCurrentProgram (index);
    }

    void applySet (HalvortineAudioProcessor& processor, const juce::String& assignment)
    {
        if (! assignment.containsChar ('='))
            throw BadInput { "--set " + assignment + ": expected ID=VALUE" };

        const auto id = assignment.upToFirstOccurrenceOf ("=", false, false).trim();
        const auto text = assignment.fromFirstOccurrenceOf ("=", false, false).trim();
        auto* param = processor.apvts.getParameter (id);

        if (param == nullptr)
            throw BadInput { "--set: unknown parameter '" + id + "' (valid: " + parameterIds (processor).joinIntoString (", ") + ")" };

        float plain = 0.0f;

        if (dynamic_cast<juce::AudioParameterBool*> (param) != nullptr)
        {
            const juce::StringArray on { "on", "true", "yes", "1" }, off { "off", "false", "no", "0" };
            if (! on.contains (text, true) && ! off.contains (text, true))
                throw BadInput { "--set " + assignment + ": expected on or off" };
            plain = on.contains (text, true) ? 1.0f : 0.0f;
        }
        else if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (param))
        {
            const int named = choice->choices.indexOf (text, true);
            const auto number = parseNumber (text);
            const bool isIndex = number.has_value() && *number == std::floor (*number) && *number >= 0.0 && *number < choice->choices.size();

            if (named < 0 && ! isIndex)
                throw BadInput { "--set " + assignment + ": expected one of " + rangeOf (*param) };

            plain = named >= 0 ? (float) named : (float) *number;
        }
        else
        {
            const auto range = param->getNormalisableRange();
            const auto number = parseNumber (text);

            if (! number.has_value())
                throw BadInput { "--set " + assignment + ": not a number (expected " + rangeOf (*param) + ")" };
            if (*number < range.start || *number > range.end)
                throw BadInput { "--set " + assignment + ": out of range (expected " + rangeOf (*param) + ")" };

            plain = (float) *number;
        }

        // As a host does: the parameter's normalised value.
        param->setValueNotifyingHost (param->convertTo0to1 (plain));
    }

    void printList (HalvortineAudioProcessor& processor)
    {
        std::printf ("Parameters (ID, name, value, default, range):\n");

        for (auto* p : processor.getParameters())
            if (auto* param = dynamic_cast<juce::RangedAudioParameter*> (p))
                std::printf ("  %-10s %-14s %-8s default %-8s %s\n", param->getParameterID().toRawUTF8(), param->getName (64).toRawUTF8(),
                             param->getCurrentValueAsText().toRawUTF8(), param->getText (param->getDefaultValue(), 64).toRawUTF8(),
                             rangeOf (*param).toRawUTF8());

        std::printf ("Programs:\n");
        for (int i = 0; i < processor.getNumPrograms(); ++i)
            std::printf ("  %d  %s\n", i, processor.getProgramName (i).toRawUTF8());
    }

    //==============================================================================
    /** The host's transport as the plug-in sees it: playing, at the given tempo if any. */
    class RenderPlayHead final : public juce::AudioPlayHead
    {
    public:
        explicit RenderPlayHead (std::optional<double> tempo) : bpm (tempo) {}

        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setIsPlaying (true);
            info.setTimeInSamples (samplePosition);

            if (bpm)
                info.setBpm (*bpm);

            return info;
        }

        juce::int64 samplePosition = 0;

    private:
        std::optional<double> bpm;
    };

    /** A short rhythmic test signal at 120 BPM: plucked notes on the beats, ticks between them. */
    struct DemoSignal
    {
        static constexpr double sampleRate = 48000.0;
        static constexpr juce::int64 length = 48000 * 6;

        static void fill (juce::AudioBuffer<float>& block, juce::int64 start, int numSamples)
        {
            constexpr double beat = sampleRate / 2.0; // 120 BPM
            const double notes[] = { 220.0, 330.0, 440.0, 293.66 };

            for (int i = 0; i < numSamples; ++i)
            {
                const auto n = (double) (start + i);
                const auto beatIndex = (int) (n / beat);
                const double sinceBeat = (n - beatIndex * beat) / sampleRate;
                const double sinceOffbeat = (n - (beatIndex + 0.5) * beat) / sampleRate;

                const double pluck = 0.5 * std::exp (-sinceBeat * 18.0)
                                     * std::sin (2.0 * juce::MathConstants<double>::pi * notes[beatIndex % 4] * sinceBeat);
                // A deterministic hash stands in for noise, so every run renders the same file.
                const double hash = std::sin ((n + 1.0) * 12.9898) * 43758.5453;
                const double tick = sinceOffbeat >= 0.0 ? 0.15 * std::exp (-sinceOffbeat * 300.0) * (hash - std::floor (hash) - 0.5) : 0.0;

                block.setSample (0, i, (float) (pluck + tick));
                block.setSample (1, i, (float) (0.8 * pluck + 1.2 * tick));
            }
        }
    };

    //==============================================================================
    // The half-written output is deleted if the user interrupts the run.
    char partialOutputPath[4096] = {};

    // A signal handler, so with C linkage, as the C library calls it.
    extern "C" void removePartialOutput (int signalNumber);

    extern "C" void removePartialOutput (int signalNumber)
    {
        if (partialOutputPath[0] != '\0')
            ::unlink (partialOutputPath);

        ::_exit (128 + signalNumber);
    }

    /** While it lives, an interrupt deletes the partial output; afterwards the handlers that were
        there before come back. */
    class PartialOutputGuard
    {
    public:
        explicit PartialOutputGuard (const juce::File& partial)
        {
            std::strncpy (partialOutputPath, partial.getFullPathName().toRawUTF8(), sizeof (partialOutputPath) - 1);

            for (size_t i = 0; i < signalNumbers.size(); ++i)
                previousHandlers[i] = std::signal (signalNumbers[i], removePartialOutput);
        }

        ~PartialOutputGuard()
        {
            for (size_t i = 0; i < signalNumbers.size(); ++i)
                std::signal (signalNumbers[i], previousHandlers[i]);

            partialOutputPath[0] = '\0';
        }

        PartialOutputGuard (const PartialOutputGuard&) = delete;
        PartialOutputGuard& operator= (const PartialOutputGuard&) = delete;

    private:
        static constexpr std::array<int, 3> signalNumbers { SIGINT, SIGTERM, SIGHUP };
        std::array<void (*) (int), 3> previousHandlers {};
    };

    std::unique_ptr<juce::AudioFormatReader> openInput (const juce::File& file)
    {
        if (! file.exists())
            throw BadInput { "cannot read input '" + file.getFullPathName() + "': no such file" };
        if (file.isDirectory())
            throw BadInput { "cannot read input '" + file.getFullPathName() + "': it is a folder" };

        juce::FileInputStream probe (file);
        if (probe.failedToOpen())
            throw BadInput { "cannot read input '" + file.getFullPathName() + "': " + probe.getStatus().getErrorMessage() };

        char magic[4] = {};
        probe.read (magic, 4);

        std::unique_ptr<juce::AudioFormatReader> reader;

        if (std::memcmp (magic, "fLaC", 4) == 0)
            reader = halvortine::tools::FlacReader::open (file);
        else
        {
            juce::AudioFormatManager formats;
            formats.registerBasicFormats();
            reader.reset (formats.createReaderFor (file));
        }

        if (reader == nullptr || reader->sampleRate < 8000.0 || reader->sampleRate > 768000.0 || reader->lengthInSamples < 0)
            throw BadInput { "cannot read input '" + file.getFullPathName() + "': unsupported or corrupt audio file (valid: WAV, AIFF, FLAC)" };

        if (reader->numChannels < 1 || reader->numChannels > 2)
            throw BadInput { "input '" + file.getFullPathName() + "' has " + juce::String ((int) reader->numChannels)
                             + " channels (valid: mono or stereo)" };

        // A header may promise more audio than the file holds (a recording cut short, a damaged
        // copy): render what is there, not hours of silence. FLAC compresses, so its reader finds
        // the real end while decoding instead.
        if (dynamic_cast<halvortine::tools::FlacReader*> (reader.get()) == nullptr && reader->bitsPerSample > 0)
        {
            const auto bytesPerFrame = (juce::int64) reader->numChannels * (juce::int64) reader->bitsPerSample / 8;

            if (bytesPerFrame > 0)
                reader->lengthInSamples = juce::jmin (reader->lengthInSamples, file.getSize() / bytesPerFrame);
        }

        return reader;
    }

    bool sameFile (const juce::File& a, const juce::File& b)
    {
        std::error_code error;
        if (std::filesystem::equivalent (a.getFullPathName().toStdString(), b.getFullPathName().toStdString(), error))
            return true;

        return a == b;
    }

    void render (HalvortineAudioProcessor& processor, const Options& options, const juce::File& in, const juce::File& out)
    {
        std::unique_ptr<juce::AudioFormatReader> reader;

        if (! options.demo)
        {
            if (sameFile (in, out))
                throw BadInput { "OUT is the same file as IN: choose another output name" };
            reader = openInput (in);
        }

        if (! out.getParentDirectory().isDirectory())
            throw BadInput { "the output folder '" + out.getParentDirectory().getFullPathName() + "' does not exist" };
        if (out.isDirectory())
            throw BadInput { "OUT '" + out.getFullPathName() + "' is a folder" };

        const double sampleRate = reader != nullptr ? reader->sampleRate : DemoSignal::sampleRate;
        juce::int64 inputLength = reader != nullptr ? reader->lengthInSamples : DemoSignal::length;
        const double tailSeconds = options.tailSeconds.value_or (processor.getTailLengthSeconds());
        const auto tailLength = (juce::int64) std::llround (tailSeconds * sampleRate);
        juce::int64 total = inputLength + tailLength;
        auto* flac = dynamic_cast<halvortine::tools::FlacReader*> (reader.get());
        const int blockSize = options.blockSize;

        // Written beside OUT and renamed only when complete: a failed run never leaves half a file
        // and never touches an existing OUT.
        juce::TemporaryFile temp (out, juce::TemporaryFile::useHiddenFile);
        const PartialOutputGuard interruptible (temp.getFile());

        auto stream = temp.getFile().createOutputStream();
        if (stream == nullptr)
            throw Failed { "cannot create a file in '" + out.getParentDirectory().getFullPathName() + "'" };

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, 2, options.floatOutput ? 32 : 24, {}, 0));
        if (writer == nullptr)
            throw Failed { "cannot write WAV at " + juce::String (sampleRate) + " Hz" };
        stream.release(); // the writer owns it now

        RenderPlayHead playHead (options.bpm);
        processor.setPlayHead (&playHead);
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        const bool showProgress = ::isatty (STDERR_FILENO) != 0;
        int shownPercent = -1;

        for (juce::int64 position = 0; position < total; position += blockSize)
        {
            const int n = (int) juce::jmin ((juce::int64) blockSize, total - position);
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, 0, n);
            block.clear();

            const int fromInput = (int) juce::jlimit ((juce::int64) 0, (juce::int64) n, inputLength - position);

            if (fromInput > 0)
            {
                if (reader == nullptr)
                    DemoSignal::fill (block, position, fromInput);
                else
                {
                    reader->read (&block, 0, fromInput, position, true, reader->numChannels > 1);

                    if (reader->numChannels == 1) // a mono file feeds both inputs
                        block.copyFrom (1, 0, block, 0, 0, fromInput);

                    // The stream held less than its header said: the tail follows the real end.
                    if (const auto end = flac != nullptr ? flac->getEndOfAudio() : std::nullopt; end && *end < inputLength)
                    {
                        inputLength = *end;
                        total = juce::jmax (position + n, inputLength + tailLength);
                    }
                }
            }

            playHead.samplePosition = position;
            processor.processBlock (block, midi);

            if (! writer->writeFromAudioSampleBuffer (block, 0, n))
                throw Failed { "writing '" + out.getFullPathName() + "' failed (disk full?)" };

            if (const int percent = (int) ((position + n) * 100 / juce::jmax ((juce::int64) 1, total)); showProgress && percent != shownPercent)
            {
                shownPercent = percent;
                const int filled = percent * 40 / 100;
                std::fprintf (stderr, "\rrendering [%s%s] %3d%%", std::string ((size_t) filled, '#').c_str(),
                              std::string ((size_t) (40 - filled), '.').c_str(), percent);
            }
        }

        if (showProgress)
            std::fprintf (stderr, "\n");

        processor.releaseResources();
        processor.setPlayHead (nullptr);

        if (flac != nullptr && flac->hasFailed())
            throw BadInput { "cannot read input '" + in.getFullPathName() + "': the FLAC stream is damaged" };

        writer.reset(); // flushes and closes the file

        if (! temp.overwriteTargetFileWithTemporary())
            throw Failed { "cannot move the finished file to '" + out.getFullPathName() + "'" };

        std::printf ("wrote %s (%.2f s at %g Hz, %s)\n", out.getFullPathName().toRawUTF8(), (double) total / sampleRate, sampleRate,
                     options.floatOutput ? "32-bit float" : "24-bit");
    }

    int run (int argc, char** argv)
    {
        const auto options = parseArguments (argc, argv);

        if (options.help)
        {
            std::printf ("%s", usage);
            return 0;
        }

        const int expectedFiles = options.demo ? 1 : 2;
        const bool renderAudio = ! options.positional.isEmpty();

        if (renderAudio && options.positional.size() != expectedFiles)
            throw BadInput { options.demo ? "--demo takes one file, OUT" : "expected two files, IN and OUT" };
        if (! renderAudio && ! options.list && ! options.snapshot)
            throw BadInput { options.demo ? "--demo needs an output file" : "expected two files, IN and OUT (see --help)" };

        juce::ScopedJuceInitialiser_GUI juce;
        HalvortineAudioProcessor processor;

        if (options.preset)
            applyPreset (processor, *options.preset);
        for (const auto& assignment : options.sets)
            applySet (processor, assignment);

        const auto cwd = juce::File::getCurrentWorkingDirectory();

        const auto png = options.snapshot ? cwd.getChildFile (*options.snapshot) : juce::File();

        if (options.snapshot && ! png.getParentDirectory().isDirectory())
            throw BadInput { "--snapshot: the folder '" + png.getParentDirectory().getFullPathName() + "' does not exist" };

        if (options.list)
            printList (processor);

        if (renderAudio)
        {
            const auto in = options.demo ? juce::File() : cwd.getChildFile (options.positional[0]);
            const auto out = cwd.getChildFile (options.positional[expectedFiles - 1]);
            render (processor, options, in, out);
        }

        if (options.snapshot)
        {
            if (const auto error = halvortine::tools::writeEditorSnapshot (processor, png); error.isNotEmpty())
                throw Failed { "--snapshot: " + error };
            std::printf ("wrote %s\n", png.getFullPathName().toRawUTF8());
        }

        return 0;
    }
} // namespace

int halvortine::tools::runRenderCommand (int argc, char** argv)
{
    try
    {
        return run (argc, argv);
    }
    catch (const BadInput& bad)
    {
        std::fprintf (stderr, "halvortine-render: %s\n", bad.message.toRawUTF8());
        return exitBadInput;
    }
    catch (const Failed& failure)
    {
        std::fprintf (stderr, "halvortine-render: %s\n", failure.message.toRawUTF8());
        return exitFailed;
    }
}
