#pragma once

// Loading the built VST3 and LV2 bundles the way a host does: through JUCE's own plug-in hosting,
// never through our classes. Shared by the host tests and the validation suite.

#include "TestFixtures.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>

namespace halvortine::host
{
    enum class Format
    {
        vst3,
        lv2
    };

    inline const char* nameOf (Format format) { return format == Format::vst3 ? "VST3" : "LV2"; }

    /** JUCE's LV2 host always reads ~/.lv2 first, where an installed copy of the plug-in would
        shadow the bundle under test: this process gets a home of its own, with no plug-ins in it. */
    inline void keepInstalledPluginsAway()
    {
        [[maybe_unused]] static const bool isolated = []
        {
            const juce::File home (HALVORTINE_HOST_TEST_HOME);
            home.createDirectory();
            return ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1) == 0;
        }();
    }

    /** A new instance of the built plug-in in `format`, or nullptr (with a test failure) if it did not load. */
    inline std::unique_ptr<juce::AudioPluginInstance> load (Format format, double sampleRate, int blockSize)
    {
        juce::OwnedArray<juce::PluginDescription> types;
        std::unique_ptr<juce::AudioPluginFormat> pluginFormat;

        if (format == Format::vst3)
        {
            pluginFormat = std::make_unique<juce::VST3PluginFormat>();
            // The bundle is the folder two levels above the binary (Contents/<arch>-linux).
            const auto bundle = juce::File (HALVORTINE_VST3_BINARY_DIR).getParentDirectory().getParentDirectory();
            pluginFormat->findAllTypesForFile (types, bundle.getFullPathName());
        }
        else
        {
            // JUCE's LV2 host ignores LV2_PATH: search the build folder, then pick our URI.
            keepInstalledPluginsAway();
            pluginFormat = std::make_unique<juce::LV2PluginFormat>();
            const juce::File bundle (HALVORTINE_LV2_BUNDLE);
            const auto found = pluginFormat->searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()), true, false);
            EXPECT_TRUE (found.contains (HALVORTINE_LV2_URI)) << found.joinIntoString (", ");
            pluginFormat->findAllTypesForFile (types, HALVORTINE_LV2_URI);
        }

        if (types.isEmpty())
        {
            ADD_FAILURE() << "no " << nameOf (format) << " plug-in found in the build";
            return nullptr;
        }

        juce::String error;
        auto instance = pluginFormat->createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
        EXPECT_TRUE (error.isEmpty()) << error;
        return instance;
    }

    /** Announces a stereo layout, rate and block size, as a host does before playing. */
    inline void prepare (juce::AudioPluginInstance& instance, double sampleRate, int blockSize)
    {
        instance.enableAllBuses();
        instance.setPlayConfigDetails (2, 2, sampleRate, blockSize);
        instance.prepareToPlay (sampleRate, blockSize);
    }

    inline juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& instance, const juce::String& name)
    {
        for (auto* param : instance.getParameters())
            if (param->getName (64) == name)
                return param;

        return nullptr;
    }

    /** Sets a parameter the way a user types a value into a host's generic controls. */
    inline void type (juce::AudioPluginInstance& instance, const juce::String& name, const juce::String& text)
    {
        auto* param = parameterNamed (instance, name);
        ASSERT_NE (param, nullptr) << name;
        param->setValueNotifyingHost (param->getValueForText (text));
    }

    /** Runs `audio` through the instance in blocks of `blockSize`, in place. */
    inline void processBlocks (juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& audio, int blockSize)
    {
        halvortine::test::processInBlocks (instance, audio, blockSize);
    }
} // namespace halvortine::host
