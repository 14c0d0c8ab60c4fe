#include "RenderInput.h"
#include "FlacReader.h"
#include "RenderOptions.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>

namespace halvortine::tools
{
    namespace
    {
        /** The channel count a RIFF or RF64 WAV's format chunk declares, or nothing when the stream
            holds no such chunk. JUCE's WAV reader takes the count for a signed number (65 000
            channels become -536) and, given more channels than it has speakers for, builds its
            channel layout from values its speaker type does not hold (undefined behaviour), all
            before we could refuse the file: so the count is read here first. */
        std::optional<int> declaredWavChannels (juce::InputStream& in)
        {
            char riff[4] = {}, wave[4] = {};
            in.setPosition (0);
            if (in.read (riff, 4) != 4 || (std::memcmp (riff, "RIFF", 4) != 0 && std::memcmp (riff, "RF64", 4) != 0))
                return std::nullopt;
            in.skipNextBytes (4);
            if (in.read (wave, 4) != 4 || std::memcmp (wave, "WAVE", 4) != 0)
                return std::nullopt;

            while (! in.isExhausted())
            {
                char id[4] = {};
                if (in.read (id, 4) != 4)
                    break;
                const auto size = (juce::int64) (juce::uint32) in.readInt();

                if (std::memcmp (id, "fmt ", 4) == 0)
                {
                    in.skipNextBytes (2); // the format tag
                    return in.isExhausted() ? std::nullopt : std::optional<int> ((juce::uint16) in.readShort());
                }

                // Chunks are padded to an even length.
                in.skipNextBytes (size + (size & 1));
            }

            return std::nullopt;
        }
    } // namespace

    std::unique_ptr<juce::AudioFormatReader> openInput (const juce::File& file)
    {
        const auto refuseChannels = [&file] (int channels)
        {
            return BadInput { "input '" + file.getFullPathName() + "' has " + juce::String (channels)
                              + " channels (valid: mono or stereo)" };
        };

        if (! file.exists())
            throw BadInput { "cannot read input '" + file.getFullPathName() + "': no such file" };
        if (file.isDirectory())
            throw BadInput { "cannot read input '" + file.getFullPathName() + "': it is a folder" };

        juce::FileInputStream probe (file);
        if (probe.failedToOpen())
            throw BadInput { "cannot read input '" + file.getFullPathName() + "': " + probe.getStatus().getErrorMessage() };

        char magic[4] = {};
        probe.read (magic, 4);

        if (const auto channels = declaredWavChannels (probe); channels.has_value() && *channels > 2)
            throw refuseChannels (*channels);

        std::unique_ptr<juce::AudioFormatReader> reader;

        if (std::memcmp (magic, "fLaC", 4) == 0)
            reader = FlacReader::open (file);
        else
        {
            juce::AudioFormatManager formats;
            formats.registerBasicFormats();
            reader.reset (formats.createReaderFor (file));
        }

        if (reader == nullptr || reader->sampleRate < 8000.0 || reader->sampleRate > 768000.0 || reader->lengthInSamples < 0)
            throw BadInput { "cannot read input '" + file.getFullPathName() + "': unsupported or corrupt audio file (valid: WAV, AIFF, FLAC)" };

        if (reader->numChannels < 1 || reader->numChannels > 2)
            throw refuseChannels ((int) reader->numChannels);

        // A header may promise more audio than the file holds (a recording cut short, a damaged
        // copy): render what is there, not hours of silence. FLAC compresses, so its reader finds
        // the real end while decoding instead.
        if (dynamic_cast<FlacReader*> (reader.get()) == nullptr && reader->bitsPerSample > 0)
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
} // namespace halvortine::tools
