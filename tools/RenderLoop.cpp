/*
 * Feeds an input file, or the generated demo signal, through the processor block by block, then
 * feeds it silence so that the echoes can ring out. The running sample position ties the steps
 * together: it selects what to read, is published through the play head before each block, and
 * decides when the input gives way to the tail. The tail lasts for a requested length or until
 * EchoTail, which measures the processed output, has heard enough quiet or reaches its time limit.
 * Output is committed after the loop, once the FLAC reader has reported no failure.
 */
#include "RenderLoop.h"
#include "FlacReader.h"
#include "DemoSignal.h"
#include "RenderInput.h"
#include "SafeOutput.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace halvortine::tools
{
    namespace
    {
        /** The host's transport as the plug-in sees it: playing, at the given tempo if any. */
        class RenderPlayHead final : public juce::AudioPlayHead
        {
        public:
            explicit RenderPlayHead (std::optional<double> tempo)
                : bpm (tempo)
            {
            }

            juce::Optional<PositionInfo> getPosition() const override
            {
                PositionInfo info;
                info.setIsPlaying (true);
                info.setTimeInSamples (samplePosition);

                // Without a tempo the field stays empty, so the processor can tell "no tempo" from
                // a real one.
                if (bpm)
                    info.setBpm (*bpm);

                return info;
            }

            // Written by render() before each processBlock call; it is the position of the block's
            // first sample.
            juce::int64 samplePosition = 0;

        private:
            std::optional<double> bpm;
        };

        /** The delay the processor plays with these settings, in samples; 0 if no echo can be heard. */
        double echoSamplesInUse (HalvortineAudioProcessor& processor, std::optional<double> bpm, double sampleRate)
        {
            // The pointer is dereferenced at once, so each ID passed here must be a registered
            // parameter.
            auto raw = [&processor] (const char* id)
            { return processor.apvts.getRawParameterValue (id)->load(); };

            if (raw (ParameterIDs::bypass) > 0.5f || raw (ParameterIDs::mix) <= 0.0f)
                return 0.0;

            // Sync counts only when there is a tempo to convert the note value with; otherwise the
            // free time in milliseconds is used.
            const bool synced = raw (ParameterIDs::sync) > 0.5f && bpm.has_value();
            const float timeMs = synced ? noteValueToMilliseconds (*bpm, (int) raw (ParameterIDs::noteValue)) : raw (ParameterIDs::time);
            const auto rate = (float) sampleRate;
            return DelayEngine::delayInSamples (timeMs, rate, DelayEngine::capacityFor (rate));
        }

        /** A progress bar on stderr, redrawn only when its figure changes. */
        class Progress
        {
        public:
            // When stderr is redirected to a file or a pipe, no bar is drawn at all.
            Progress()
                : shown (::isatty (STDERR_FILENO) != 0)
            {
            }

            ~Progress()
            {
                // A lastPercent still at -1 means that nothing was drawn, so there is no line to
                // end.
                if (shown && lastPercent >= 0)
                    std::fprintf (stderr, "\n");
            }

            void show (const char* label, int percent, const std::string& note = {})
            {
                percent = juce::jlimit (0, 100, percent);

                // Labels are compared as pointers, which suits string literals: a different
                // pointer to equal text would cost one extra redraw and nothing more.
                if (! shown || (percent == lastPercent && note == lastNote && label == lastLabel))
                    return;

                lastPercent = percent;
                lastNote = note;
                lastLabel = label;
                // The bar has 40 cells and the division rounds down, so 50% fills 20 and 99% fills
                // 39; it is full only at 100%.
                const int filled = percent * 40 / 100;
                // The carriage return redraws over the same line, and the padded fields let a
                // shorter label or note cover the remains of a longer one.
                std::fprintf (stderr, "\r%-9s [%s%s] %3d%% %-12s", label, std::string ((size_t) filled, '#').c_str(),
                              std::string ((size_t) (40 - filled), '.').c_str(), percent, note.c_str());
            }

        private:
            bool shown;
            int lastPercent = -1;
            std::string lastNote;
            const char* lastLabel = nullptr;
        };
    } // namespace

    //==============================================================================
    EchoTail::EchoTail (double sampleRate, double echoSamples)
        : quietSamplesNeeded (EchoDecay::quietFramesNeeded (echoSamples, sampleRate)),
          limitSamples ((juce::int64) (limitSeconds * sampleRate)),
          periodLength (juce::jmax ((juce::int64) 1, quietSamplesNeeded))
    {
    }

    // Expects processed output, in order and without gaps, because the run of quiet samples
    // carries over from one call to the next.
    void EchoTail::add (const juce::AudioBuffer<float>& block, int numSamples) noexcept
    {
        int lastLoud = -1;

        for (int ch = 0; ch < block.getNumChannels(); ++ch)
        {
            const auto* samples = block.getReadPointer (ch);

            // Scans backwards and stops at the latest loud sample found in earlier channels, so
            // lastLoud ends up as the latest one in any channel.
            for (int i = numSamples; --i > lastLoud;)
            {
                if (std::abs (samples[i]) >= silenceThreshold)
                {
                    lastLoud = i;
                    break;
                }
            }

            periodPeak = juce::jmax (periodPeak, block.getMagnitude (ch, 0, numSamples));
        }

        // A wholly quiet block extends the run; a loud sample restarts it from the samples after
        // it. With 512 samples and the last loud one at index 499, the run becomes 12.
        quietSamples = lastLoud < 0 ? quietSamples + numSamples : (juce::int64) (numSamples - 1 - lastLoud);
        renderedSamples += numSamples;
        periodSamples += numSamples;

        // The peak is published once per full period rather than per block, so the displayed level
        // does not jump about with the gaps between echoes.
        if (periodSamples >= periodLength)
        {
            lastPeriodPeak = periodPeak;
            periodPeak = 0.0f;
            periodSamples = 0;
        }
    }

    juce::int64 EchoTail::samplesToDecision() const noexcept
    {
        // The nearer of the two ends wins. If 1000 quiet samples are needed and 900 have passed,
        // the answer is 100, unless the limit is closer; a loud sample raises it again.
        return juce::jmax ((juce::int64) 0, juce::jmin (quietSamplesNeeded - quietSamples, limitSamples - renderedSamples));
    }

    float EchoTail::recentPeakDecibels() const noexcept
    {
        // A peak of zero has no finite decibel value, so it reads as -200.
        return juce::Decibels::gainToDecibels (lastPeriodPeak, -200.0f);
    }

    //==============================================================================
    void render (HalvortineAudioProcessor& processor, const RenderOptions& options, const juce::File& in, const juce::File& out)
    {
        std::unique_ptr<juce::AudioFormatReader> reader;

        if (! options.demo)
        {
            // Checked before SafeOutput is given the name, so that rendering cannot replace its
            // own source.
            if (sameFile (in, out))
                throw BadInput { "OUT is the same file as IN: choose another output name" };
            reader = openInput (in);
        }

        const double sampleRate = reader != nullptr ? reader->sampleRate : DemoSignal::sampleRate;
        // Not const: a FLAC stream that ends early shortens it during the loop.
        juce::int64 inputLength = reader != nullptr ? reader->lengthInSamples : DemoSignal::length;
        // Null for the demo and for other formats, so each use below tests it first.
        auto* flac = dynamic_cast<FlacReader*> (reader.get());
        const int blockSize = options.blockSize;

        SafeOutput output (out, sampleRate, options.floatOutput ? 32 : 24);

        RenderPlayHead playHead (options.bpm);
        processor.setPlayHead (&playHead);
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);

        // The tail: exactly as long as asked, or until the echoes have died away.
        const auto exactTail = options.tailSeconds.has_value() ? std::optional<juce::int64> (std::llround (*options.tailSeconds * sampleRate))
                                                               : std::nullopt;
        EchoTail echoTail (sampleRate, echoSamplesInUse (processor, options.bpm, sampleRate));
        const float tailStartDecibels = -40.0f; // where the level-based progress of the tail starts

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        Progress progress;
        juce::int64 position = 0;

        for (;;)
        {
            juce::int64 wanted = blockSize;

            // Blocks are cut at the expected end of the input, so the tail starts on a block
            // boundary. With blocks of 512 and 1000 input samples, the sizes are 512 and 488, and
            // a 600-sample tail then adds 512 and 88.
            if (position >= inputLength)
            {
                if (exactTail.has_value())
                    wanted = juce::jmin (wanted, inputLength + *exactTail - position);
                else
                    wanted = juce::jmin (wanted, echoTail.samplesToDecision());
            }
            else
            {
                wanted = juce::jmin (wanted, inputLength - position);
            }

            if (wanted <= 0)
                break;

            const int n = (int) wanted;
            // Refers to the first n samples of buffer without allocating, so a short block needs
            // no memory of its own.
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, 0, n);
            // This memory still holds the previous block's output; clearing it is what makes the
            // tail's input silent.
            block.clear();

            if (position < inputLength)
            {
                if (reader == nullptr)
                    DemoSignal::fill (block, position, n);
                else
                {
                    reader->read (&block, 0, n, position, true, reader->numChannels > 1);

                    if (reader->numChannels == 1) // a mono file feeds both inputs
                        block.copyFrom (1, 0, block, 0, 0, n);

                    // The stream held less than its header said: the tail follows the real end.
                    if (const auto end = flac != nullptr ? flac->getEndOfAudio() : std::nullopt; end && *end < inputLength)
                        inputLength = juce::jmax (*end, position);
                }
            }

            playHead.samplePosition = position;
            processor.processBlock (block, midi);
            output.write (block, n);

            // Taken before position advances but after a possible shortening of inputLength, so a
            // block counts as tail if it starts at or past the real end.
            const bool inTail = position >= inputLength;
            position += n;

            if (! inTail)
                progress.show ("rendering", (int) (position * 100 / juce::jmax ((juce::int64) 1, inputLength)));
            else if (exactTail.has_value())
                progress.show ("tail", (int) ((position - inputLength) * 100 / juce::jmax ((juce::int64) 1, *exactTail)));
            else
            {
                echoTail.add (block, n);
                const float level = echoTail.recentPeakDecibels();
                // Maps -40 dBFS to 0 and -96 dBFS to 1: at -68 dBFS, 28 / 56 gives 50%.
                const auto fallen = (tailStartDecibels - level) / (tailStartDecibels + 96.0f);
                progress.show ("echo tail", (int) (100.0f * juce::jlimit (0.0f, 1.0f, fallen)),
                               juce::String (juce::jmax (level, -120.0f), 0).toStdString() + " dBFS");

                if (echoTail.hitLimit())
                    break;
            }
        }

        processor.releaseResources();
        // The play head is a local of this function, so the processor must not keep its address
        // after the return.
        processor.setPlayHead (nullptr);

        // Thrown ahead of commit(), so a damaged stream never reaches that step.
        if (flac != nullptr && flac->hasFailed())
            throw BadInput { "cannot read input '" + in.getFullPathName() + "': the FLAC stream is damaged" };

        output.commit();

        if (! exactTail.has_value() && echoTail.hitLimit())
            std::fprintf (stderr, "halvortine-render: the echoes were still sounding after the %g-minute tail limit; the file ends "
                                  "there (--tail SECONDS renders a length of your choice)\n",
                          EchoTail::limitSeconds / 60.0);

        const auto tailLength = position - juce::jmin (position, inputLength);
        std::printf ("wrote %s (%.2f s at %g Hz, %s; %.2f s after the input%s)\n", out.getFullPathName().toRawUTF8(),
                     (double) position / sampleRate, sampleRate, options.floatOutput ? "32-bit float" : "24-bit",
                     (double) tailLength / sampleRate, exactTail.has_value() ? "" : ", until the echoes died away");
    }
} // namespace halvortine::tools
