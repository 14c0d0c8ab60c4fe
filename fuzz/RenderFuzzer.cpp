// halvortine-render's arguments and input file, fuzzed. An input is argument text, one argument per
// line, then a NUL byte, then the bytes of the input file. No input may crash or hang the command,
// it must answer with one of its exit codes, and it must never leave a partial file behind.

#include "RenderCommand.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace
{
    struct Fixture
    {
        Fixture()
        {
            // Started, never shut down: the command's first run creates JUCE statics after this
            // fixture, so at exit they are gone before its destructor could shut JUCE down.
            juce::initialiseJuce_GUI();

            // Everything the command reads or writes stays in a folder of its own.
            folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getChildFile ("halvortine-render-fuzz-" + juce::String (::getpid()));
            folder.deleteRecursively();
            folder.createDirectory();
            folder.setAsCurrentWorkingDirectory();

            // "wrote ..." and --list would flood the fuzzer's own output.
            if (const int devNull = ::open ("/dev/null", O_WRONLY); devNull >= 0)
                ::dup2 (devNull, STDOUT_FILENO);
        }

        ~Fixture() { folder.deleteRecursively(); }

        juce::File folder;
    };

    void check (bool condition)
    {
        if (! condition)
            std::abort();
    }
} // namespace

// libFuzzer calls this by name; it has no header to declare it.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static Fixture fixture;

    const auto* end = data + size;
    const auto* separator = std::find (data, end, (uint8_t) 0);
    const auto* fileStart = separator == end ? end : separator + 1;

    const auto in = fixture.folder.getChildFile ("in.wav");
    const auto out = fixture.folder.getChildFile ("out.wav");
    check (in.replaceWithData (fileStart, (size_t) (end - fileStart)));

    // Arguments reach a program as NUL-terminated bytes, valid UTF-8 or not: split them as bytes.
    // A short tail keeps runs quick: what is fuzzed is the reading, not seconds of fading echoes.
    std::vector<std::string> arguments { "halvortine-render", "--tail=0.05" };
    bool demo = false;

    for (const auto* lineStart = data; lineStart < separator;)
    {
        const auto* lineEnd = std::find (lineStart, separator, (uint8_t) '\n');
        const std::string line (lineStart, lineEnd);
        lineStart = lineEnd + 1;

        // Where files go is the harness's choice, and a tail of hours is a long job, not a fault.
        if (line.rfind ("--snapshot", 0) == 0 || line.rfind ("--tail", 0) == 0)
            continue;

        demo |= line == "--demo";
        arguments.push_back (line);
    }

    if (! demo)
        arguments.push_back (in.getFullPathName().toStdString());
    arguments.push_back (out.getFullPathName().toStdString());

    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back (argument.data());
    argv.push_back (nullptr);

    const int status = halvortine::tools::runRenderCommand ((int) arguments.size(), argv.data());
    check (status == 0 || status == 1 || status == 2);

    // Nothing but the input and, after a successful render, the output may be left in the folder
    // (hidden temporary files included).
    for (const auto& entry : juce::RangedDirectoryIterator (fixture.folder, false, "*", juce::File::findFilesAndDirectories))
    {
        const auto file = entry.getFile();
        check (file == in || (file == out && status == 0));
    }

    out.deleteFile();
    return 0;
}
