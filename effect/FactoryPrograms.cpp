/*
 * Registers the factory presets. Each AddProgram call pairs a name with a string of knob="value"
 * attributes, one for each of the sixteen knobs, and each value is a normalised position from 0 to
 * 1 written to four places. The presets after Default come in alphabetical order.
 */
#include "HalvexDelayAudioProcessor.h"

// Program numbers are what hosts store in projects; only ever append.
void HalvexDelayAudioProcessor::AddFactoryPrograms()
{
    // Input 0.68 cubed times 3.1623 gives an input gain of about 0.994, close to unity. Mix 0.3
    // gives a wet gain of sqrt(0.3) ≈ 0.548 and a dry gain of sqrt(0.7) ≈ 0.837. Eq_boost 0.5
    // gives 6×0.5−3 = 0, so the peaking equaliser is flat.
    AddProgram ("Default",
                R"( input="0.6800" stereo="0.7000" mix="0.3000" feedback="0.2727" time_a="0.2000" time_b="0.1333" mode="0.2000" units="0.0000" hp_freq="0.0000" lp_freq="1.0000" eq_boost="0.5000" eq_freq="0.5000" lfo_amnt="0.0000" lfo_sped="0.5000" chorus="0.0000" comp="0.0000" )");
    // Feedback 0.3607 times 1.1 gives a feedback gain of about 0.397.
    AddProgram ("Bass Echo 1",
                R"( input="0.6800" stereo="0.7000" mix="0.5000" feedback="0.3607" time_a="0.1960" time_b="0.1813" mode="0.0000" units="0.0000" hp_freq="0.0000" lp_freq="0.1900" eq_boost="0.5000" eq_freq="0.1000" lfo_amnt="0.0000" lfo_sped="0.4300" chorus="0.0000" comp="0.0000" )");
    // Eq_boost 0.67 gives 6×0.67−3 = 1.02, which is designed into the peaking equaliser as 5×1.02
    // = 5.1.
    AddProgram ("Bass Echo 2",
                R"( input="0.6800" stereo="1.0000" mix="0.5000" feedback="0.0920" time_a="0.0480" time_b="0.1813" mode="0.0000" units="0.0000" hp_freq="0.0000" lp_freq="0.0000" eq_boost="0.6700" eq_freq="0.0000" lfo_amnt="0.0000" lfo_sped="0.4300" chorus="0.0000" comp="0.0000" )");
    // Chorus 0.2 is above the 0.002 threshold, so the taps are read through the chorus path. Its
    // depth is 0.2×0.01 times the rate, which is 88.2 frames at a processing rate of 44100.
    AddProgram ("Bright Slap-back",
                R"( input="0.4300" stereo="1.0000" mix="0.3000" feedback="0.1847" time_a="0.5960" time_b="0.0573" mode="0.0000" units="0.2000" hp_freq="1.0000" lp_freq="1.0000" eq_boost="0.7500" eq_freq="1.0000" lfo_amnt="0.0000" lfo_sped="0.5000" chorus="0.2000" comp="0.0000" )");
    AddProgram ("Dub Reggae 1",
                R"( input="0.7500" stereo="0.7000" mix="0.2000" feedback="0.3647" time_a="0.2000" time_b="0.3453" mode="0.4400" units="0.0000" hp_freq="0.5000" lp_freq="0.5000" eq_boost="0.8300" eq_freq="0.5000" lfo_amnt="0.7000" lfo_sped="0.3200" chorus="0.0000" comp="0.0000" )");
    AddProgram ("Dub Reggae 2",
                R"( input="0.6800" stereo="0.7000" mix="0.2500" feedback="0.5007" time_a="0.3320" time_b="0.1213" mode="0.2200" units="0.0000" hp_freq="0.3700" lp_freq="0.5900" eq_boost="0.7000" eq_freq="0.5700" lfo_amnt="0.7000" lfo_sped="0.4300" chorus="0.3000" comp="0.0000" )");
    AddProgram ("Haunted House",
                R"( input="0.6800" stereo="0.5500" mix="0.7500" feedback="0.3687" time_a="0.6400" time_b="0.8160" mode="0.4400" units="0.4000" hp_freq="0.2000" lp_freq="0.7400" eq_boost="0.7000" eq_freq="0.3800" lfo_amnt="0.6000" lfo_sped="0.3000" chorus="0.0000" comp="0.0000" )");
    // Feedback 0.8607 times 1.1 gives a feedback gain of about 0.947, the highest of these presets
    // apart from Retro Reverb's 0.898.
    AddProgram ("Hello Mr Spring Man",
                R"( input="0.6800" stereo="0.3300" mix="0.5000" feedback="0.8607" time_a="0.7360" time_b="0.9400" mode="0.4400" units="0.6000" hp_freq="0.1000" lp_freq="0.3600" eq_boost="0.5400" eq_freq="0.5300" lfo_amnt="0.6600" lfo_sped="0.4200" chorus="0.5100" comp="0.0000" )");
    AddProgram ("Hihat Confuser",
                R"( input="0.6800" stereo="0.5000" mix="0.3000" feedback="0.2727" time_a="0.5080" time_b="0.8200" mode="0.4400" units="0.2000" hp_freq="0.7400" lp_freq="1.0000" eq_boost="0.7600" eq_freq="0.7400" lfo_amnt="0.6600" lfo_sped="0.6800" chorus="1.0000" comp="0.0000" )");
    // Comp 0.6 sets the compressor threshold to 10^(−80×0.6/40) = 10^−1.2 ≈ 0.063.
    AddProgram ("Howling Monster",
                R"( input="0.8900" stereo="0.7000" mix="0.1200" feedback="0.4047" time_a="0.1520" time_b="0.2053" mode="0.1100" units="0.0000" hp_freq="0.2400" lp_freq="0.8500" eq_boost="0.9200" eq_freq="0.4900" lfo_amnt="1.0000" lfo_sped="0.2600" chorus="0.6600" comp="0.6000" )");
    AddProgram ("Late At The Party",
                R"( input="0.6800" stereo="0.3300" mix="0.5000" feedback="0.5447" time_a="1.0000" time_b="0.3200" mode="0.2200" units="0.0000" hp_freq="0.3500" lp_freq="0.7000" eq_boost="0.5900" eq_freq="0.5300" lfo_amnt="0.6000" lfo_sped="0.2200" chorus="0.0000" comp="0.0000" )");
    AddProgram ("Retro Reverb",
                R"( input="0.6400" stereo="0.7000" mix="0.4800" feedback="0.8160" time_a="0.3760" time_b="0.6720" mode="0.4400" units="0.2000" hp_freq="0.5000" lp_freq="0.3600" eq_boost="0.5800" eq_freq="0.6300" lfo_amnt="0.1500" lfo_sped="0.7200" chorus="0.1000" comp="0.0000" )");
    // Mix 1 makes the dry gain sqrt(0) = 0, and feedback 0 makes the feedback gain 0. The output
    // is therefore the wet path alone, with nothing fed back.
    AddProgram ("Signal Delay 1 Beat",
                R"( input="0.6800" stereo="1.0000" mix="1.0000" feedback="0.0000" time_a="0.1960" time_b="0.1333" mode="0.0000" units="0.0000" hp_freq="0.0000" lp_freq="1.0000" eq_boost="0.5000" eq_freq="0.5000" lfo_amnt="0.0000" lfo_sped="0.5000" chorus="0.0000" comp="0.0000" )");
    AddProgram ("Spacy Modulator",
                R"( input="0.6800" stereo="0.7000" mix="0.3000" feedback="0.8200" time_a="0.0600" time_b="0.0000" mode="0.4400" units="0.2000" hp_freq="0.2000" lp_freq="0.5900" eq_boost="0.5800" eq_freq="1.0000" lfo_amnt="0.8000" lfo_sped="1.0000" chorus="1.0000" comp="0.7000" )");
    // Input 1 gives the full input gain of 3.1623. Comp 0.7 gives a threshold of 10^−1.4 ≈ 0.040.
    // Mix 1 again leaves no dry signal.
    AddProgram ("Warm Overdrive",
                R"( input="1.0000" stereo="1.0000" mix="1.0000" feedback="0.0000" time_a="0.0000" time_b="0.0000" mode="0.0000" units="0.6000" hp_freq="0.0000" lp_freq="1.0000" eq_boost="0.7500" eq_freq="0.2500" lfo_amnt="0.0000" lfo_sped="0.5000" chorus="0.0000" comp="0.7000" )");
}
