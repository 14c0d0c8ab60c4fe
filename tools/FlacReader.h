#pragma once

// FLAC input for the render tool, straight from the system's libFLAC: the plug-in binaries are built
// without JUCE's FLAC support, so no codec library ends up in them.

#include <juce_audio_formats/juce_audio_formats.h>

#include <FLAC/stream_decoder.h>

#include <memory>
#include <optional>

namespace halvortine::tools
{
    /** A sequential FLAC reader that hands out float samples like any JUCE format reader. */
    class FlacReader final : public juce::AudioFormatReader
    {
    public:
        /** Opens `file`; returns nullptr when it is not a readable FLAC stream. */
        static std::unique_ptr<FlacReader> open (const juce::File& file)
        {
            std::unique_ptr<FlacReader> reader (new FlacReader());

            if (reader->decoder == nullptr
                || FLAC__stream_decoder_init_file (reader->decoder, file.getFullPathName().toRawUTF8(), writeCallback,
                                                   metadataCallback, errorCallback, reader.get())
                       != FLAC__STREAM_DECODER_INIT_STATUS_OK
                || ! FLAC__stream_decoder_process_until_end_of_metadata (reader->decoder)
                || reader->sampleRate <= 0.0 || reader->numChannels == 0)
                return nullptr;

            return reader;
        }

        ~FlacReader() override
        {
            if (decoder != nullptr)
            {
                FLAC__stream_decoder_finish (decoder);
                FLAC__stream_decoder_delete (decoder);
            }
        }

        bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                          juce::int64 startSampleInFile, int numSamples) override
        {
            // The render tool reads front to back; anything else is a misuse of this small reader.
            if (startSampleInFile != position)
                return false;

            int done = 0;

            while (done < numSamples)
            {
                if (pendingRead == pendingCount)
                {
                    pendingRead = pendingCount = 0;

                    if (failed || FLAC__stream_decoder_get_state (decoder) == FLAC__STREAM_DECODER_END_OF_STREAM
                        || ! FLAC__stream_decoder_process_single (decoder) || failed)
                        break;

                    continue;
                }

                const int n = juce::jmin (numSamples - done, pendingCount - pendingRead);

                for (int ch = 0; ch < numDestChannels; ++ch)
                    if (auto* dest = reinterpret_cast<float*> (destChannels[ch]))
                        juce::FloatVectorOperations::copy (dest + startOffsetInDestBuffer + done,
                                                           pending.getReadPointer (juce::jmin (ch, pending.getNumChannels() - 1), pendingRead), n);

                pendingRead += n;
                done += n;
            }

            // A truncated or damaged stream ends early: the rest reads as silence, and the caller
            // can learn where the audio really ended.
            if (done < numSamples && ! endOfAudio.has_value())
                endOfAudio = position + done;

            for (int ch = 0; ch < numDestChannels; ++ch)
                if (auto* dest = reinterpret_cast<float*> (destChannels[ch]))
                    juce::FloatVectorOperations::clear (dest + startOffsetInDestBuffer + done, numSamples - done);

            position += numSamples;
            return done == numSamples;
        }

        /** Where the decoded audio stopped, once a read ran past it: a stream can hold fewer
            samples than its header announces. */
        std::optional<juce::int64> getEndOfAudio() const noexcept { return endOfAudio; }

        /** True once the decoder reported damage in the stream. */
        bool hasFailed() const noexcept { return failed; }

    private:
        FlacReader()
            : juce::AudioFormatReader (nullptr, "FLAC"),
              decoder (FLAC__stream_decoder_new())
        {
            usesFloatingPointData = true;
        }

        static FLAC__StreamDecoderWriteStatus writeCallback (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                             const FLAC__int32* const buffer[], void* client)
        {
            auto& self = *static_cast<FlacReader*> (client);
            const auto blockSize = (int) frame->header.blocksize;
            const auto channels = (int) frame->header.channels;
            const auto scale = 1.0f / (float) (1u << (frame->header.bits_per_sample - 1));

            self.pending.setSize (channels, blockSize, false, false, true);

            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    self.pending.setSample (ch, i, (float) buffer[ch][i] * scale);

            self.pendingCount = blockSize;
            self.pendingRead = 0;
            return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
        }

        static void metadataCallback (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* client)
        {
            if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO)
                return;

            auto& self = *static_cast<FlacReader*> (client);
            const auto& info = metadata->data.stream_info;
            self.sampleRate = info.sample_rate;
            self.numChannels = info.channels;
            self.bitsPerSample = info.bits_per_sample;
            self.lengthInSamples = (juce::int64) info.total_samples;
        }

        static void errorCallback (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* client)
        {
            static_cast<FlacReader*> (client)->failed = true;
        }

        FLAC__StreamDecoder* decoder = nullptr;
        juce::AudioBuffer<float> pending;
        int pendingCount = 0, pendingRead = 0;
        juce::int64 position = 0;
        std::optional<juce::int64> endOfAudio;
        bool failed = false;
    };
} // namespace halvortine::tools
