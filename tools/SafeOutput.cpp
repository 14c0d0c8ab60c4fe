#include "SafeOutput.h"
#include "RenderOptions.h"
#include "WavWriter.h"

#include <array>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace halvortine::tools
{
    namespace
    {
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

    } // namespace

    /** While it lives, an interrupt deletes the partial output; afterwards the handlers that were
        there before come back. */
    class SafeOutput::InterruptGuard
    {
    public:
        explicit InterruptGuard (const juce::File& partial)
        {
            std::strncpy (partialOutputPath, partial.getFullPathName().toRawUTF8(), sizeof (partialOutputPath) - 1);

            for (size_t i = 0; i < signalNumbers.size(); ++i)
                previousHandlers[i] = std::signal (signalNumbers[i], removePartialOutput);
        }

        ~InterruptGuard()
        {
            for (size_t i = 0; i < signalNumbers.size(); ++i)
                std::signal (signalNumbers[i], previousHandlers[i]);

            partialOutputPath[0] = '\0';
        }

        InterruptGuard (const InterruptGuard&) = delete;
        InterruptGuard& operator= (const InterruptGuard&) = delete;

    private:
        static constexpr std::array<int, 3> signalNumbers { SIGINT, SIGTERM, SIGHUP };
        std::array<void (*) (int), 3> previousHandlers {};
    };

    SafeOutput::SafeOutput (const juce::File& out, double sampleRate, int bitsPerSample)
        : target (out),
          temp (out, juce::TemporaryFile::useHiddenFile)
    {
        if (! out.getParentDirectory().isDirectory())
            throw BadInput { "the output folder '" + out.getParentDirectory().getFullPathName() + "' does not exist" };
        if (out.isDirectory())
            throw BadInput { "OUT '" + out.getFullPathName() + "' is a folder" };

        interruptGuard = std::make_unique<InterruptGuard> (temp.getFile());

        std::unique_ptr<juce::OutputStream> stream = temp.getFile().createOutputStream();
        if (stream == nullptr)
            throw Failed { "cannot create a file in '" + out.getParentDirectory().getFullPathName() + "'" };

        writer = createWavWriter (stream, sampleRate, 2, bitsPerSample);
        if (writer == nullptr)
            throw Failed { "cannot write WAV at " + juce::String (sampleRate) + " Hz" };
    }

    // The writer closes first, then the guard lets go, then the temporary file (if not moved) goes.
    SafeOutput::~SafeOutput() = default;

    void SafeOutput::write (const juce::AudioBuffer<float>& block, int numSamples)
    {
        if (! writer->writeFromAudioSampleBuffer (block, 0, numSamples))
            throw Failed { "writing '" + target.getFullPathName() + "' failed (disk full?)" };
    }

    void SafeOutput::commit()
    {
        writer.reset(); // flushes and closes the file

        if (! temp.overwriteTargetFileWithTemporary())
            throw Failed { "cannot move the finished file to '" + target.getFullPathName() + "'" };
    }
} // namespace halvortine::tools
