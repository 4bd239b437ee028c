#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "ValueFollower.h"

#include <atomic>
#include <string>
#include <vector>

class ParameterSlider;

namespace juce
{

class AudioProcessorTolvane;

/** A parameter the host sees as a plain 0..1 value; the translation, display range and
    unit label decide what a person reads.
*/
class AudioParameterFloatTolvane : public AudioParameterFloat
{
public:
    enum ValueTranslation : int32
    {
        Linear = 0,
        LinearWhole,
        Percent,
        Cubic,
        CubicGain10dB,
        CubicGain18dB,
        LogFrequency,
        LogValue,
        Boost15,
        Octaves,
        Choice,
        Bipolar,
        ReciprocalSqrt,
        LogTime
    };

    /** A continuous parameter; `defaultValue` is normalised. */
    AudioParameterFloatTolvane (String id, String name, float displayMin, float displayMax,
                                float defaultValue, ValueTranslation translation, std::string unit);

    /** A choice of `numChoices` positions, named by `choiceNames` (which may name fewer). */
    AudioParameterFloatTolvane (String id, String name, int defaultIndex,
                                std::vector<std::string> choiceNames, int numChoices);

    ~AudioParameterFloatTolvane() override;

    /** Every later change of the value, whoever makes it (the host's automation or controls,
        the editor, a restored state), raises `request`: the processor's control update. */
    void RaiseOnChange (std::atomic<bool>& request) noexcept { changeRequest = &request; }

    /** As RaiseOnChange with the processor's control update, and tells the processor itself, so
        that it can answer a change made outside its audio at once. */
    void ReportChangesTo (AudioProcessorTolvane& effect) noexcept;

    std::string ValueToText (float v) const;
    int GetChoiceIndex() const noexcept;

    /** The position a value `v` picks on a choice; 0 for a continuous parameter. */
    int ChoiceIndexOf (float v) const noexcept;
    float GetSmoothed() noexcept;
    bool IsGliding (float tolerance) const noexcept;

    /** The range is 0..1 and holds only the values it snapped there: the value is its own
        normalised value, without the range's conversions (the frame loop asks at each of a
        host's points). */
    float getValue() const override { return get(); }

    ValueFollower follower;
    ParameterSlider* boundSlider = nullptr;
    ValueTranslation translation;
    float defaultValue;
    int32 numSteps = 0;
    float displayMin;
    float displayMax;
    std::vector<std::string> choiceNames;
    bool smoothedRead = false;
    String unitLabel;

    static constexpr size_t maxUnitLabelLength = 19;
    static constexpr size_t maxTextLength = 49;

protected:
    void valueChanged (float newValue) override;

private:
    std::atomic<bool>* changeRequest = nullptr;
    AudioProcessorTolvane* owner = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioParameterFloatTolvane)
};

/** A short text for a positive duration: its largest whole unit, remainder dropped. */
std::string DescribeDuration (double seconds);

} // namespace juce
