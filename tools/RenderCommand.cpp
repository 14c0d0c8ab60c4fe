// halvortine-render: runs audio files through the plug-in's own processor, block by block, the way a
// host does: prepareToPlay at the file's rate, a play head with the tempo, programs through
// setCurrentProgram and parameters through their normalised host values.

#include "RenderCommand.h"
#include "EditorSnapshot.h"
#include "ParameterSettings.h"
#include "RenderLoop.h"
#include "RenderOptions.h"

#include <cstdio>

namespace
{
    using namespace halvortine::tools;

    constexpr int exitBadInput = 2;
    constexpr int exitFailed = 1;

    // Checks come before work: the arguments, the settings and the snapshot folder first, then the
    // list, the audio and the picture. Problems leave as BadInput or Failed exceptions, so the
    // only status returned from here is 0.
    int run (int argc, char** argv)
    {
        const auto options = parseArguments (argc, argv);

        // Parsing has already finished, so an unknown option next to --help is still refused.
        if (options.help)
        {
            std::printf ("%s", usage);
            return 0;
        }

        // OUT is the last file name in both forms: positional[0] with --demo, positional[1]
        // without.
        const int expectedFiles = options.demo ? 1 : 2;
        const bool renderAudio = ! options.positional.isEmpty();

        if (renderAudio && options.positional.size() != expectedFiles)
            throw BadInput { options.demo ? "--demo takes one file, OUT" : "expected two files, IN and OUT" };
        // With no file names there is still work to do if the list or the editor picture was asked
        // for.
        if (! renderAudio && ! options.list && ! options.snapshot)
            throw BadInput { options.demo ? "--demo needs an output file" : "expected two files, IN and OUT (see --help)" };

        // Declared before the processor so that it is destroyed after it: the processor needs
        // JUCE's message manager for its whole life.
        juce::ScopedJuceInitialiser_GUI juce;
        HalvortineAudioProcessor processor;

        if (options.preset)
            applyPreset (processor, *options.preset);
        // These go on top of the preset, in command-line order.
        for (const auto& assignment : options.sets)
            applySet (processor, assignment);

        const auto cwd = juce::File::getCurrentWorkingDirectory();

        const auto png = options.snapshot ? cwd.getChildFile (*options.snapshot) : juce::File();

        // Refused here, before any audio is rendered, rather than after OUT has been written.
        if (options.snapshot && ! png.getParentDirectory().isDirectory())
            throw BadInput { "--snapshot: the folder '" + png.getParentDirectory().getFullPathName() + "' does not exist" };

        if (options.list)
        {
            printList (processor);
            std::printf ("Render tail: by default until the echoes have died away (below -96 dBFS for longer than the echo\n"
                         "time, at most %g minutes); --tail SECONDS renders exactly that much.\n",
                         EchoTail::limitSeconds / 60.0);
        }

        if (renderAudio)
        {
            const auto in = options.demo ? juce::File() : cwd.getChildFile (options.positional[0]);
            const auto out = cwd.getChildFile (options.positional[expectedFiles - 1]);
            render (processor, options, in, out);
        }

        if (options.snapshot)
        {
            // Any OUT asked for is complete by now, so a failure here gives status 1 but leaves
            // that file in place.
            if (const auto error = writeEditorSnapshot (processor, png); error.isNotEmpty())
                throw Failed { "--snapshot: " + error };
            std::printf ("wrote %s\n", png.getFullPathName().toRawUTF8());
        }

        return 0;
    }
} // namespace

int halvortine::tools::runRenderCommand (int argc, char** argv)
{
    // The locals of run, the processor among them, are destroyed before a handler prints its line.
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
