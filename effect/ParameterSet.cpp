/*
 * Sets up the processor's parameters. Register has each parameter report its changes to the
 * processor, adds it to the processor's list, and hands back the typed pointer for params. The
 * default column is a knob position from 0 to 1. For example, feedback's 0.27272728 of 0 to 110
 * gives 30, and input's 0.681292 cubed times 3.1623 (DeriveControlValues) gives a gain of about 1.
 */
#include "HalvexDelayAudioProcessor.h"

// A change from any side (host, editor, state) is heard from the next frame on.
HalvexDelayAudioProcessor::Parameter* HalvexDelayAudioProcessor::Register (Parameter* parameter)
{
    parameter->ReportChangesTo (*this);
    addParameter (parameter);
    return parameter;
}

// The order is the parameter index the host sees; never reorder.
void HalvexDelayAudioProcessor::CreateParameters()
{
    using P = Parameter;

    modeNames = { "Link A-B", "Stereo", "Pingpong", "Stereo rev.", "Pong rev." };
    // Units choices are indexed in the order of DelayTiming::TargetsFor's cases: 0 whole
    // sixteenths, 1 tenths of a sixteenth, 2 seconds, 3 milliseconds.
    unitNames = { "16ths", "16ths/10", "Sec", "Msec" };

    //                                  id          display name      min      max      default      translation         unit
    params.input    = Register (new P ("input",    "Delay gain",     -40.0f,  10.0f,   0.681292f,   P::CubicGain10dB,   ""));
    params.stereo   = Register (new P ("stereo",   "Stereo width",     0.0f, 100.0f,   0.7f,        P::Percent,         ""));
    params.mix      = Register (new P ("mix",      "Dry/wet",          0.0f, 100.0f,   0.3f,        P::Percent,         ""));
    params.feedback = Register (new P ("feedback", "Feedback",         0.0f, 110.0f,   0.27272728f, P::Linear,          "%"));
    params.timeA    = Register (new P ("time_a",   "Delay A",     knob_law::shortestTime, knob_law::longestTime,   0.1875f,     P::LinearWhole,     ""));
    params.timeB    = Register (new P ("time_b",   "Delay B",     knob_law::shortestTime, knob_law::longestTime,   0.125f,      P::LinearWhole,     ""));
    // Mode's default of 2 is index 2 of modeNames, which is Pingpong, and units' default of 0 is
    // 16ths.
    params.mode     = Register (new P ("mode",     "Delay mode",     2, modeNames, knob_law::modePositions));
    params.units    = Register (new P ("units",    "Units",          0, unitNames, knob_law::unitsPositions));
    // A knob position of 0 puts the highpass at 20 Hz, and the lowpass's 1 puts it at 20000 Hz, so
    // both tone filters start at the ends of their ranges.
    params.hpFreq   = Register (new P ("hp_freq",  "Highpass freq.",  20.0f,  2000.0f, 0.0f,        P::LogFrequency,    ""));
    params.lpFreq   = Register (new P ("lp_freq",  "Lowpass freq.",  200.0f, 20000.0f, 1.0f,        P::LogFrequency,    ""));
    // A default of 0.5 gives 6 × 0.5 − 3 = 0 in DeriveControlValues, so there is no boost.
    params.eqBoost  = Register (new P ("eq_boost", "EQ boost",        -3.0f,   3.0f,   0.5f,        P::Bipolar,         ""));
    params.eqFreq   = Register (new P ("eq_freq",  "EQ freq.",       100.0f, 4000.0f,  0.5f,        P::LogFrequency,    ""));
    params.lfoAmnt  = Register (new P ("lfo_amnt", "LFO amount",       0.0f, 100.0f,   0.0f,        P::Percent,         ""));
    params.lfoSped  = Register (new P ("lfo_sped", "LFO speed",        0.04999f, 4.0f, 0.5f,        P::LogFrequency,    ""));
    params.chorus   = Register (new P ("chorus",   "Chorus",           0.0f, 100.0f,   0.0f,        P::Percent,         ""));
    params.comp     = Register (new P ("comp",     "Compressor",       0.0f, 100.0f,   0.0f,        P::Percent,         ""));

    // The delay times move in sixteen whole steps on the knob.
    params.timeA->numSteps = 16;
    // Sixteen steps match the whole values 1 to 16 that ReadDelayTime rounds the time knobs to.
    params.timeB->numSteps = 16;
}
