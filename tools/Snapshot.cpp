// halvortine-snapshot: renders the editor to a PNG without opening a window. The README's picture
// comes from here, so it always shows what the editor really draws.

#include "PluginEditor.h"

#include <iostream>

// Sets up a processor, optionally on a chosen program, has its editor paint into an image and
// encodes that as PNG. Bad arguments return 2 before the output is touched; a failed write returns
// 1.
int main (int argc, char** argv)
{
    if (argc < 2 || argc > 3)
    {
        std::cerr << "usage: halvortine-snapshot OUT.png [PROGRAM-INDEX 0-4]\n";
        return 2;
    }

    // Declared first so that JUCE's GUI services outlive the processor and editor.
    juce::ScopedJuceInitialiser_GUI juce;

    HalvortineAudioProcessor processor;

    if (argc == 3)
    {
        const auto index = juce::String (argv[2]).getIntValue();

        // getIntValue alone would read "3x" as 3, so the characters are checked too.
        if (! juce::String (argv[2]).containsOnly ("0123456789") || ! juce::isPositiveAndBelow (index, processor.getNumPrograms()))
        {
            std::cerr << "halvortine-snapshot: program index must be 0 to " << processor.getNumPrograms() - 1 << "\n";
            return 2;
        }

        processor.setCurrentProgram (index);
    }

    HalvortineAudioProcessorEditor editor (processor);
    const auto image = editor.createComponentSnapshot (editor.getLocalBounds());

    const juce::File out = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (argv[1]));
    // FileOutputStream appends to an existing file, which would leave the old picture's bytes in
    // front.
    out.deleteFile();
    juce::FileOutputStream stream (out);
    juce::PNGImageFormat png;

    if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
    {
        std::cerr << "halvortine-snapshot: cannot write " << out.getFullPathName() << "\n";
        return 1;
    }

    std::cout << "wrote " << out.getFullPathName() << " (" << image.getWidth() << " x " << image.getHeight() << ")\n";
    return 0;
}
