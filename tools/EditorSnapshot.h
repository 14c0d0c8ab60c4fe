#pragma once

#include "editor/PluginEditor.h"

namespace halvortine::tools
{
    /** Renders the editor for `processor`, as it stands, into a PNG file without opening a window.
        Returns an empty string on success, else what went wrong. */
    inline juce::String writeEditorSnapshot (HalvortineAudioProcessor& processor, const juce::File& png)
    {
        HalvortineAudioProcessorEditor editor (processor);
        const auto image = editor.createComponentSnapshot (editor.getLocalBounds());

        if (! png.getParentDirectory().isDirectory())
            return "the folder " + png.getParentDirectory().getFullPathName() + " does not exist";

        juce::TemporaryFile temp (png, juce::TemporaryFile::useHiddenFile);

        {
            juce::FileOutputStream stream (temp.getFile());
            juce::PNGImageFormat format;

            if (! stream.openedOk() || ! format.writeImageToStream (image, stream))
                return "cannot write " + png.getFullPathName();
        }

        if (! temp.overwriteTargetFileWithTemporary())
            return "cannot write " + png.getFullPathName();

        return {};
    }
} // namespace halvortine::tools
