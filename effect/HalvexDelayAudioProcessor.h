#pragma once

#include "../base/AudioParameterFloatTolvane.h"
#include "../base/AudioProcessorTolvane.h"

#include <string>
#include <vector>

/** The stereo delay: two differenced delay lines with tone and dynamics in their
    feedback path, tempo-synchronised lengths and five routings.
*/
class HalvexDelayAudioProcessor : public juce::AudioProcessorTolvane
{
public:
    using Parameter = juce::AudioParameterFloatTolvane;

    HalvexDelayAudioProcessor();
    ~HalvexDelayAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override;
    void releaseResources() override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void UpdateControls() override;
    juce::StereoFrame ProcessFrame (juce::StereoFrame input) override;

    //==============================================================================
    /** The sixteen parameters in registration order; the framework owns them. */
    struct ParameterSet
    {
        Parameter* input = nullptr;
        Parameter* stereo = nullptr;
        Parameter* mix = nullptr;
        Parameter* feedback = nullptr;
        Parameter* timeA = nullptr;
        Parameter* timeB = nullptr;
        Parameter* mode = nullptr;
        Parameter* units = nullptr;
        Parameter* hpFreq = nullptr;
        Parameter* lpFreq = nullptr;
        Parameter* eqBoost = nullptr;
        Parameter* eqFreq = nullptr;
        Parameter* lfoAmnt = nullptr;
        Parameter* lfoSped = nullptr;
        Parameter* chorus = nullptr;
        Parameter* comp = nullptr;
    };

    std::vector<std::string> modeNames;
    std::vector<std::string> unitNames;
    ParameterSet params;

private:
    void CreateParameters();
    void AddFactoryPrograms();
    Parameter* Register (Parameter* parameter);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HalvexDelayAudioProcessor)
};
