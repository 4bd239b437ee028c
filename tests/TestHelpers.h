#pragma once

#include "../effect/HalvexDelayAudioProcessor.h"

#include <optional>
#include <string>

namespace halvex::test
{

/** Runs a block of silence, as a host's running engine would between requests. The default is
    long enough for the filter knobs to finish slewing (at most 1/3 s at 44.1 kHz). */
inline void ProcessSilence (juce::AudioProcessor& processor, int numFrames = 16384, double sampleRate = 44100.0)
{
    if (processor.getSampleRate() <= 0.0)
        processor.setPlayConfigDetails (2, 2, sampleRate, numFrames);

    juce::AudioBuffer<float> buffer (2, numFrames);
    buffer.clear();
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
}

inline juce::MemoryBlock SaveState (juce::AudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

/** The XML text of a saved state (what lies between the header and the final zero). */
inline std::string XmlTextOf (const juce::MemoryBlock& block)
{
    if (block.getSize() < 9)
        return {};
    return std::string (static_cast<const char*> (block.getData()) + 8, block.getSize() - 9);
}

/** Wraps XML text as stored state bytes: magic, length, text, zero. */
inline juce::MemoryBlock StateFromXmlText (const std::string& text)
{
    juce::MemoryBlock block;
    {
        juce::MemoryOutputStream out (block, false);
        out.writeInt (0x21324356);
        out.writeInt ((int) text.size());
        out.write (text.data(), text.size());
        out.writeByte (0);
    }
    return block;
}

inline void RestoreXmlText (juce::AudioProcessor& processor, const std::string& text)
{
    const auto block = StateFromXmlText (text);
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

inline juce::AudioParameterFloatTolvane& ParameterById (juce::AudioProcessor& processor, const juce::String& id)
{
    for (auto* p : processor.getParameters())
        if (auto* tolvane = dynamic_cast<juce::AudioParameterFloatTolvane*> (p); tolvane != nullptr && tolvane->paramID == id)
            return *tolvane;

    throw std::runtime_error ("no parameter " + id.toStdString());
}

/** A host transport: a position with or without tempo and time signature, or no position. */
class TestPlayHead final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};

        PositionInfo info;
        if (bpm.has_value())
            info.setBpm (*bpm);
        if (numerator.has_value())
            info.setTimeSignature (TimeSignature { *numerator, 4 });
        return info;
    }

    bool hasPosition = true;
    std::optional<double> bpm = 120.0;
    std::optional<int> numerator = 4;
};
} // namespace halvex::test
