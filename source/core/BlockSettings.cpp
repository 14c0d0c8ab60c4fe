/*
 * Turns one block's parameter values into engine settings and readies the output channels for
 * in-place processing; bypass is not carried into the settings, so the caller has to act on it.
 */
#include "BlockSettings.h"

#include <cstring>

float& ParameterValues::operator[] (size_t index) noexcept
{
    switch (index)
    {
        case 0:
            return sync;
        case 1:
            return noteValue;
        case 2:
            return time;
        case 3:
            return feedback;
        case 4:
            return mix;
        case 5:
            return lpf;
        // Index 6 and anything above it land here, so no index reaches outside the struct.
        default:
            return bypass;
    }
}

DelayEngine::Settings blockSettings (const ParameterValues& values, std::optional<double> hostTempo, const DelayEngine& engine) noexcept
{
    const bool sync = values.sync > 0.5f;
    // The cast truncates: 8.0 picks one beat, 500 ms at 120 bpm, or about 24000 samples at 48 kHz.
    // The result is unbounded until delayInSamples limits it.
    const float timeMs = (sync && hostTempo.has_value()) ? noteValueToMilliseconds (*hostTempo, (int) values.noteValue) : values.time;
    const float rate = engine.getSampleRate();

    DelayEngine::Settings settings;
    settings.delaySamples = DelayEngine::delayInSamples (timeMs, rate, engine.getCapacity());
    settings.tone = DelayEngine::toneCoefficients (values.lpf, rate);
    settings.feedback = values.feedback;
    settings.mix = values.mix;
    return settings;
}

void fillChannelsWithoutInput (float* const* channels, int numInputs, int numOutputs, int numSamples) noexcept
{
    // A negative count would become a huge size_t below.
    if (numSamples <= 0)
        return;

    const auto bytes = sizeof (float) * (size_t) numSamples;

    for (int channel = numInputs; channel < numOutputs; ++channel)
    {
        // With no inputs, every output is cleared.
        if (numInputs == 1)
            std::memcpy (channels[channel], channels[0], bytes);
        else
            std::memset (channels[channel], 0, bytes);
    }
}
