// Realtime factor and peak memory of halvortine-render on long files (1 and 10 minutes of 48 kHz
// stereo): the command streams, so its peak memory must not grow with the file.

#include "TestFixtures.h"
#include "WavWriter.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    constexpr double sampleRate = 48000.0;

    // Written a second at a time, so this process holds one block however long the file is. The
    // seed changes with each second. The writer is destroyed on return, before the render reads
    // the file.
    void writeNoiseFile (const juce::File& file, int seconds)
    {
        std::unique_ptr<juce::OutputStream> stream = file.createOutputStream();
        const auto writer = halvortine::tools::createWavWriter (stream, sampleRate, 2, 24);

        for (int s = 0; s < seconds; ++s)
        {
            const auto block = halvortine::test::noise (2, (int) sampleRate, 0.25f, 5 + s);
            writer->writeFromAudioSampleBuffer (block, 0, block.getNumSamples());
        }
    }

    struct Measurement
    {
        double seconds;
        double peakMegabytes;
    };

    Measurement runRender (const juce::String& command, const juce::File& in, const juce::File& out)
    {
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = fork();

        if (pid == 0)
        {
            // Returns only if the program could not be started.
            execl (command.toRawUTF8(), command.toRawUTF8(), in.getFullPathName().toRawUTF8(), out.getFullPathName().toRawUTF8(),
                   "--preset", "Dub Echo", "--tail", "2", (char*) nullptr);
            // Leaves without running the exit handlers or flushing the stdio buffers copied from
            // the parent; the non-zero code makes the parent report a failure.
            _exit (127);
        }

        int status = 0;
        rusage usage {};
        // Gives the usage of this child alone. RUSAGE_CHILDREN would report the largest peak of
        // all children so far, hiding a smaller later one.
        wait4 (pid, &status, 0, &usage);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;

        if (! WIFEXITED (status) || WEXITSTATUS (status) != 0)
            std::fprintf (stderr, "halvortine-render failed on %s\n", in.getFullPathName().toRawUTF8());

        return { elapsed.count(), (double) usage.ru_maxrss / 1024.0 }; // ru_maxrss is in KiB on Linux
    }
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: halvortine_render_bench PATH-TO-halvortine-render\n");
        return 2;
    }

    const juce::TemporaryFile folder;
    const auto dir = folder.getFile();
    dir.createDirectory();

    for (int minutes : { 1, 10 })
    {
        const auto in = dir.getChildFile ("in.wav");
        const auto out = dir.getChildFile ("out.wav");
        writeNoiseFile (in, minutes * 60);

        const auto m = runRender (argv[1], in, out);
        // Must match the --tail value passed in runRender. One minute counts as 62 s, so 0.5 s of
        // wall time is 124x.
        const double audioSeconds = minutes * 60.0 + 2.0; // plus the tail
        std::printf ("%2d min stereo 48 kHz: %.2f s wall, realtime factor %.0fx, peak memory %.1f MB\n", minutes, m.seconds,
                     audioSeconds / m.seconds, m.peakMegabytes);

        // Needed before the next pass: createOutputStream appends to an existing file, so the
        // ten-minute WAV would land behind the one-minute one.
        in.deleteFile();
        out.deleteFile();
    }

    dir.deleteRecursively();
    return 0;
}
