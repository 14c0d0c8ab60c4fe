#include "SafeOutput.h"
#include "RenderOptions.h"
#include "WavWriter.h"

#include <array>
#include <csignal>
#include <cstring>

#ifdef _WIN32
    #include <cwchar>
    #include <io.h>
    #include <process.h>
#else
    #include <unistd.h>
#endif

namespace halvortine::tools
{
    namespace
    {
        // The half-written output is deleted if the user interrupts the run. Its path is kept as the
        // C library's file functions take it: UTF-8 bytes, or on Windows UTF-16 (its narrow
        // functions read the ANSI code page, which most file names do not fit).
#ifdef _WIN32
        wchar_t partialOutputPath[4096] = {};

        void notePartialOutput (const juce::File& partial)
        {
            std::wcsncpy (partialOutputPath, partial.getFullPathName().toWideCharPointer(), std::size (partialOutputPath) - 1);
        }

        void removeNotedOutput() { ::_wunlink (partialOutputPath); }

        // Ctrl+C, Ctrl+Break and a termination request, as the C library reports them there.
        constexpr std::array<int, 3> signalNumbers { SIGINT, SIGTERM, SIGBREAK };
#else
        char partialOutputPath[4096] = {};

        void notePartialOutput (const juce::File& partial)
        {
            std::strncpy (partialOutputPath, partial.getFullPathName().toRawUTF8(), sizeof (partialOutputPath) - 1);
        }

        void removeNotedOutput() { ::unlink (partialOutputPath); }

        constexpr std::array<int, 3> signalNumbers { SIGINT, SIGTERM, SIGHUP };
#endif

        // A signal handler, so with C linkage, as the C library calls it.
        extern "C" void removePartialOutput (int signalNumber);

        extern "C" void removePartialOutput (int signalNumber)
        {
            if (partialOutputPath[0] != 0)
                removeNotedOutput();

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
            notePartialOutput (partial);

            for (size_t i = 0; i < signalNumbers.size(); ++i)
                previousHandlers[i] = std::signal (signalNumbers[i], removePartialOutput);
        }

        ~InterruptGuard()
        {
            for (size_t i = 0; i < signalNumbers.size(); ++i)
                std::signal (signalNumbers[i], previousHandlers[i]);

            partialOutputPath[0] = 0;
        }

        InterruptGuard (const InterruptGuard&) = delete;
        InterruptGuard& operator= (const InterruptGuard&) = delete;

    private:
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
