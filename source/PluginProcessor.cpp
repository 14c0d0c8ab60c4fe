#include "PluginProcessor.h"
#include "PluginEditor.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

//==============================================================================
// The index order is what hosts automate and save, so it must never be re-sorted by length.
const juce::StringArray noteValueChoices { "1/32", "1/16T", "1/16", "1/16D", "1/8T", "1/8", "1/8D",
                                           "1/4T", "1/4", "1/4D", "1/2T", "1/2", "1/2D", "1/1", "2/1" };

float noteValueToMilliseconds (double bpm, int noteIndex) noexcept
{
    // Single precision, quotient first: the engine and the display must agree to the last bit.
    // The parameter keeps the index in the table; the bound only guards the array read.
    const auto index = (size_t) juce::jlimit (0, (int) noteValueBeats.size() - 1, noteIndex);
    return (60000.0f / (float) bpm) * noteValueBeats[index];
}

namespace
{
    constexpr int numPrograms = 5;
    constexpr float tailSeconds = 2.0f;

    // Three seconds of audio; 3000 * 0.001 rounds to this float, and the capacity keeps that excess.
    constexpr float capacitySeconds = 3000.0f * 0.001f;

    // The tone filter's design is only stable below half the sample rate; 0.45 of the rate keeps
    // every cutoff of the "lpf" range untouched at 44.1 kHz and above.
    constexpr float maxCutoffRatio = 0.45f;

    struct Preset
    {
        const char* name;
        std::optional<bool> sync;
        std::optional<int> noteValue;
        std::optional<float> time, feedback, mix, lpf;
    };

    constexpr std::array<Preset, numPrograms> presets { {
        { "Init", false, 8, 450.0f, 0.35f, 0.35f, 8000.0f },
        { "Slap Back", false, {}, 120.0f, 0.15f, 0.25f, 10000.0f },
        { "Dub Echo", false, {}, 750.0f, 0.7f, 0.45f, 3500.0f },
        { "Ping Pong", true, 5, {}, 0.5f, 0.4f, 6000.0f },
        { "Ambient Trail", false, {}, 1200.0f, 0.8f, 0.3f, 5000.0f },
    } };

    constexpr int lastNoteIndex = (int) noteValueBeats.size() - 1;

    // Saved state: our own root tag, so another plug-in's data is never mistaken for ours.
    const juce::Identifier stateTag { "HalvortineState" };
    const juce::Identifier paramTag { "PARAM" };
    const juce::Identifier idAttribute { "id" };
    const juce::Identifier valueAttribute { "value" };
    const juce::Identifier versionAttribute { "version" };
    constexpr int stateVersion = 1;

    /** Whether the text is a plain decimal number: an optional sign, digits with at most one
        point, and an optional exponent. JUCE's reader keeps the exponent in an int, which ten
        digits overflow; no value of ours needs more than a few, so longer ones are refused. */
    bool isPlainNumber (const juce::String& text)
    {
        const auto isDigit = [] (juce::juce_wchar c) { return c >= '0' && c <= '9'; };
        auto p = text.getCharPointer();

        if (*p == '+' || *p == '-')
            ++p;

        int digits = 0;
        for (bool point = false; isDigit (*p) || (*p == '.' && ! point); ++p)
        {
            point |= *p == '.';
            digits += isDigit (*p) ? 1 : 0;
        }

        if (digits == 0)
            return false;

        if (*p == 'e' || *p == 'E')
        {
            ++p;

            if (*p == '+' || *p == '-')
                ++p;

            int exponentDigits = 0, significantDigits = 0;
            for (; isDigit (*p); ++p)
            {
                ++exponentDigits;
                significantDigits += (significantDigits > 0 || *p != '0') ? 1 : 0;
            }

            if (exponentDigits == 0 || significantDigits > 4)
                return false;
        }

        return p.isEmpty();
    }

    std::optional<float> parseFiniteNumber (const juce::String& text)
    {
        const auto trimmed = text.trim();

        if (! isPlainNumber (trimmed))
            return std::nullopt;

        const auto value = trimmed.getDoubleValue();

        if (! std::isfinite (value))
            return std::nullopt;

        return (float) value;
    }

    /** Whether the text keeps to the plain XML our states are written in: an optional declaration,
        then elements with quoted attributes, nested a few deep, and nothing else (no text, comments,
        references, CDATA or doctype). On malformed shapes outside that form JUCE's XML reader loops
        forever or reads past the end of its text; a damaged project must not hang or crash the
        host, so only text in this form reaches it. */
    class PlainXmlCheck
    {
    public:
        explicit PlainXmlCheck (std::string_view textToCheck) : text (textToCheck) {}

        bool passes()
        {
            skipSpace();

            if (startsWith ("<?xml"))
            {
                const auto end = text.find ("?>", pos);

                if (end == std::string_view::npos || text.substr (pos + 1, end - pos - 1).find ('<') != std::string_view::npos)
                    return false;

                pos = end + 2;
                skipSpace();
            }

            if (! element (0))
                return false;

            skipSpace();
            return pos == text.size();
        }

    private:
        static constexpr int maxDepth = 8;

        bool element (int depth)
        {
            if (depth > maxDepth || ! consume ('<'))
                return false;

            const auto tag = name();

            if (tag.empty())
                return false;

            for (;;)
            {
                const bool spaced = skipSpace();

                if (consume ('/'))
                    return consume ('>');

                if (consume ('>'))
                    break;

                if (! spaced || ! attribute())
                    return false;
            }

            for (;;)
            {
                skipSpace();

                if (startsWith ("</"))
                {
                    pos += 2;

                    if (name() != tag)
                        return false;

                    skipSpace();
                    return consume ('>');
                }

                if (! element (depth + 1))
                    return false;
            }
        }

        bool attribute()
        {
            if (name().empty())
                return false;

            skipSpace();

            if (! consume ('='))
                return false;

            skipSpace();

            if (pos >= text.size() || (text[pos] != '"' && text[pos] != '\''))
                return false;

            const auto end = text.find (text[pos], pos + 1);

            if (end == std::string_view::npos || text.substr (pos + 1, end - pos - 1).find_first_of ("<&") != std::string_view::npos)
                return false;

            pos = end + 1;
            return true;
        }

        std::string_view name()
        {
            const auto start = pos;

            while (pos < text.size() && isNameCharacter (text[pos], pos == start))
                ++pos;

            return text.substr (start, pos - start);
        }

        static bool isNameCharacter (char c, bool first)
        {
            const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':';
            return letter || (! first && ((c >= '0' && c <= '9') || c == '-' || c == '.'));
        }

        bool skipSpace()
        {
            const auto start = pos;

            while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n' || text[pos] == '\r'))
                ++pos;

            return pos != start;
        }

        bool consume (char c)
        {
            if (pos >= text.size() || text[pos] != c)
                return false;

            ++pos;
            return true;
        }

        bool startsWith (std::string_view prefix) const { return text.substr (pos, prefix.size()) == prefix; }

        const std::string_view text;
        size_t pos = 0;
    };

    /** The XML inside the binary wrapper copyXmlToBinary writes (a magic number, the text's length,
        the text), or nothing when the data is not such a state. */
    std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes)
    {
        constexpr uint32_t xmlMagicNumber = 0x21324356;

        if (sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != xmlMagicNumber)
            return {};

        const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

        if (length <= 0)
            return {};

        // The text ends at its first NUL, as JUCE's reader sees it.
        std::string bytes (static_cast<const char*> (data) + 8, (size_t) juce::jmin (sizeInBytes - 8, length));
        bytes.resize (std::strlen (bytes.c_str()));

        // JUCE's strings step over a multi-byte character by its first byte alone, so a character
        // cut short would walk them past the end of the text. States we write are valid UTF-8.
        if (! juce::CharPointer_UTF8::isValidString (bytes.c_str(), (int) bytes.size()))
            return {};

        if (! PlainXmlCheck (bytes).passes())
            return {};

        return juce::parseXML (juce::String::fromUTF8 (bytes.c_str(), (int) bytes.size()));
    }
} // namespace

//==============================================================================
HalvortineAudioProcessor::HalvortineAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("In", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Out", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "PARAMS", createParameterLayout()),
      bypassParameter (apvts.getParameter ("bypass"))
{
}

HalvortineAudioProcessor::~HalvortineAudioProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout HalvortineAudioProcessor::createParameterLayout()
{
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> params;

    params.push_back (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "sync" }, "Tempo Sync", false));
    params.push_back (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "noteValue" }, "Note Value", noteValueChoices, 8));
    params.push_back (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "time" }, "Time (ms)",
                                                                   juce::NormalisableRange<float> (1.0f, 2000.0f, 0.01f, 0.3f), 450.0f));
    params.push_back (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "feedback" }, "Feedback",
                                                                   juce::NormalisableRange<float> (0.0f, 0.95f, 0.001f, 1.0f), 0.35f));
    params.push_back (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "mix" }, "Mix",
                                                                   juce::NormalisableRange<float> (0.0f, 1.0f, 0.001f, 1.0f), 0.35f));
    params.push_back (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "lpf" }, "Tone LPF (Hz)",
                                                                   juce::NormalisableRange<float> (1000.0f, 18000.0f, 1.0f, 0.3f), 8000.0f));
    params.push_back (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "bypass" }, "Bypass", false));

    return { params.begin(), params.end() };
}

//==============================================================================
const juce::String HalvortineAudioProcessor::getName() const { return "Halvortine"; }

double HalvortineAudioProcessor::getTailLengthSeconds() const { return tailSeconds; }
bool HalvortineAudioProcessor::acceptsMidi() const { return false; }
bool HalvortineAudioProcessor::producesMidi() const { return false; }

juce::AudioProcessorEditor* HalvortineAudioProcessor::createEditor()
{
    return new HalvortineAudioProcessorEditor (*this);
}

bool HalvortineAudioProcessor::hasEditor() const { return true; }

bool HalvortineAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // Any input will do, mono, stereo or wider; the engine's lines follow the stereo output.
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

//==============================================================================
int HalvortineAudioProcessor::getNumPrograms() { return numPrograms; }
int HalvortineAudioProcessor::getCurrentProgram() { return currentProgram; }

void HalvortineAudioProcessor::setCurrentProgram (int index)
{
    if (index < 0 || index >= getNumPrograms())
        return;

    currentProgram = index;
    loadPreset (index);
}

const juce::String HalvortineAudioProcessor::getProgramName (int index)
{
    return juce::isPositiveAndBelow (index, numPrograms) ? presets[(size_t) index].name : presets[0].name;
}

void HalvortineAudioProcessor::changeProgramName (int, const juce::String&) {}

void HalvortineAudioProcessor::loadPreset (int index)
{
    auto writeNormalised = [this] (const char* id, float normalised)
    {
        if (auto* param = apvts.getParameter (id))
            param->setValueNotifyingHost (normalised);
    };

    auto writePlain = [this] (const char* id, float plain)
    {
        if (auto* param = apvts.getParameter (id))
            param->setValueNotifyingHost (param->convertTo0to1 (plain));
    };

    if (juce::isPositiveAndBelow (index, numPrograms))
    {
        const auto& preset = presets[(size_t) index];

        if (preset.sync)
            writeNormalised ("sync", *preset.sync ? 1.0f : 0.0f);
        if (preset.noteValue)
            writeNormalised ("noteValue", (float) *preset.noteValue / (float) lastNoteIndex);
        if (preset.time)
            writePlain ("time", *preset.time);
        if (preset.feedback)
            writePlain ("feedback", *preset.feedback);
        if (preset.mix)
            writePlain ("mix", *preset.mix);
        if (preset.lpf)
            writePlain ("lpf", *preset.lpf);
    }

    // Every program starts audible, whatever the bypass switch was.
    writeNormalised ("bypass", 0.0f);
}

//==============================================================================
void HalvortineAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::XmlElement root (stateTag);
    root.setAttribute (versionAttribute, stateVersion);

    for (auto* p : getParameters())
    {
        if (auto* param = dynamic_cast<juce::RangedAudioParameter*> (p))
        {
            auto* child = root.createNewChildElement (paramTag);
            child->setAttribute (idAttribute, param->getParameterID());
            child->setAttribute (valueAttribute, (double) param->convertFrom0to1 (param->getValue()));
        }
    }

    copyXmlToBinary (root, destData);
}

void HalvortineAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    const auto xml = readStateXml (data, sizeInBytes);

    if (xml == nullptr || ! xml->hasTagName (stateTag))
        return;

    // Read everything before writing anything, so a half-readable state cannot half-apply.
    std::vector<std::pair<juce::RangedAudioParameter*, float>> restored;

    for (auto* child : xml->getChildWithTagNameIterator (paramTag))
    {
        auto* param = apvts.getParameter (child->getStringAttribute (idAttribute));
        const auto value = parseFiniteNumber (child->getStringAttribute (valueAttribute));

        if (param == nullptr || ! value.has_value())
            continue;

        const auto clamped = param->getNormalisableRange().getRange().clipValue (*value);
        restored.emplace_back (param, param->convertTo0to1 (clamped));
    }

    for (const auto& [param, normalised] : restored)
        param->setValueNotifyingHost (normalised);
}

std::optional<double> HalvortineAudioProcessor::getPublishedTempo() const noexcept
{
    const auto tempo = publishedTempo.load (std::memory_order_relaxed);
    return std::isnan (tempo) ? std::nullopt : std::optional<double> (tempo);
}

//==============================================================================
int HalvortineAudioProcessor::delayCapacityFor (float sampleRate) noexcept
{
    return (int) std::ceil (sampleRate * capacitySeconds);
}

float HalvortineAudioProcessor::delayInSamples (float timeMs, float sampleRate, int capacity) noexcept
{
    const float delay = (timeMs * 0.001f) * sampleRate;

    // Written so that a NaN (a host reporting a NaN tempo) lands on the shortest delay too.
    if (! (delay >= 1.0f))
        return 1.0f;

    return delay > (float) capacity ? (float) capacity : delay;
}

std::array<float, 5> HalvortineAudioProcessor::toneCoefficients (float cutoffHz, float sampleRate) noexcept
{
    const float cutoff = juce::jmin (cutoffHz, maxCutoffRatio * sampleRate);
    const float sqrt2 = juce::MathConstants<float>::sqrt2;

    // Bilinear-transform Butterworth low-pass (Q = 1/sqrt 2); pi * f is formed first.
    const float n = 1.0f / std::tan (juce::MathConstants<float>::pi * cutoff / sampleRate);
    const float nSquared = n * n;
    const float c1 = 1.0f / (1.0f + sqrt2 * n + nSquared);

    return { c1, 2.0f * c1, c1, 2.0f * c1 * (1.0f - nSquared), c1 * (1.0f - sqrt2 * n + nSquared) };
}

//==============================================================================
void HalvortineAudioProcessor::prepareToPlay (double sampleRate, int)
{
    currentSampleRate = (float) sampleRate;
    maxDelaySamples = delayCapacityFor (currentSampleRate);

    const auto numLines = (size_t) getTotalNumOutputChannels();
    delayLines.clear();
    toneFilters.clear();
    delayLines.reserve (numLines);
    toneFilters.reserve (numLines);

    for (size_t channel = 0; channel < numLines; ++channel)
    {
        auto& line = delayLines.emplace_back();
        line.setMaximumDelayInSamples (maxDelaySamples);
        line.prepare ({ sampleRate, 1, 1 });

        // Fresh memory is only backed by the system where it is first written. Write the whole
        // line here, so the audio thread never takes a megabyte of page faults in its first
        // seconds of playing.
        for (int i = 0; i <= maxDelaySamples; ++i)
            line.pushSample (0, 0.0f);

        // Start second-order, so the filter's state memory is sized here and not on the audio
        // thread when the first block writes its coefficients.
        toneFilters.emplace_back (new juce::dsp::IIR::Coefficients<float> (1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f));
    }

    for (auto& line : delayLines)
        line.reset();

    for (auto& filter : toneFilters)
        filter.reset();
}

void HalvortineAudioProcessor::releaseResources() {}

juce::AudioProcessorParameter* HalvortineAudioProcessor::getBypassParameter() const
{
    // JUCE's LV2 wrapper writes a nominated bypass parameter from the host's lv2:enabled port before
    // every block, connected or not, which would undo every move of our own Bypass switch. LV2 hosts
    // get their bypass through processBlockBypassed instead, which sounds exactly like ours.
    return wrapperType == wrapperType_LV2 ? nullptr : bypassParameter;
}

void HalvortineAudioProcessor::fillChannelsWithoutInput (juce::AudioBuffer<float>& buffer) const noexcept
{
    // The buffer is as wide as the stereo output, but a channel beyond the input bus holds whatever
    // the host left there. A mono input feeds both lines, so a mono track echoes on both sides; a
    // disabled input is silence.
    const int numInputs = getTotalNumInputChannels();
    const int numOutputs = juce::jmin (buffer.getNumChannels(), getTotalNumOutputChannels());

    for (int channel = numInputs; channel < numOutputs; ++channel)
    {
        if (numInputs == 1)
            buffer.copyFrom (channel, 0, buffer, 0, 0, buffer.getNumSamples());
        else
            buffer.clear (channel, 0, buffer.getNumSamples());
    }
}

void HalvortineAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // The host's bypass, where the format keeps it apart from ours: the input passes unchanged and
    // the lines stay frozen, as with our own switch.
    fillChannelsWithoutInput (buffer);
}

std::optional<double> HalvortineAudioProcessor::readHostTempo() const
{
    if (auto* hostPlayHead = getPlayHead())
        if (const auto position = hostPlayHead->getPosition())
            if (const auto bpm = position->getBpm())
                return *bpm;

    return std::nullopt;
}

void HalvortineAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // A long decaying tail sinks into denormals, which multiply the cost of every sample.
    juce::ScopedNoDenormals noDenormals;

    const auto hostTempo = readHostTempo();
    publishedTempo.store (hostTempo.value_or (std::numeric_limits<double>::quiet_NaN()), std::memory_order_relaxed);

    fillChannelsWithoutInput (buffer);

    if (apvts.getRawParameterValue ("bypass")->load() > 0.5f)
        return;

    const bool sync = apvts.getRawParameterValue ("sync")->load() > 0.5f;
    const int noteIndex = (int) apvts.getRawParameterValue ("noteValue")->load();
    const float feedback = apvts.getRawParameterValue ("feedback")->load();
    const float mix = apvts.getRawParameterValue ("mix")->load();
    const float cutoff = apvts.getRawParameterValue ("lpf")->load();

    const float timeMs = (sync && hostTempo.has_value()) ? noteValueToMilliseconds (*hostTempo, noteIndex)
                                                         : apvts.getRawParameterValue ("time")->load();
    const float delay = delayInSamples (timeMs, currentSampleRate, maxDelaySamples);
    const auto coefficients = toneCoefficients (cutoff, currentSampleRate);

    // A wider input than our stereo output leaves extra buffer channels without a line: pass them on.
    const auto numChannels = juce::jmin ((size_t) buffer.getNumChannels(), delayLines.size());
    const int numSamples = buffer.getNumSamples();

    for (size_t channel = 0; channel < numChannels; ++channel)
    {
        auto* samples = buffer.getWritePointer ((int) channel);
        auto& line = delayLines[channel];
        auto& filter = toneFilters[channel];

        // Overwrite the filter's own coefficient storage: no allocation on the audio thread.
        std::copy (coefficients.begin(), coefficients.end(), filter.coefficients->getRawCoefficients());
        line.setDelay (delay);

        for (int i = 0; i < numSamples; ++i)
        {
            const float x = samples[i];
            float wet = filter.processSample (line.popSample (0));

            // A non-finite value kept in the loop would silence the echoes for good: drop it here,
            // so the memory recovers as soon as the input is finite again.
            if (! std::isfinite (wet))
            {
                filter.reset();
                wet = 0.0f;
            }

            const float fedBack = x + wet * feedback;
            line.pushSample (0, std::isfinite (fedBack) ? fedBack : 0.0f);
            samples[i] = (1.0f - mix) * x + wet * mix;
        }
    }
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new HalvortineAudioProcessor();
}
