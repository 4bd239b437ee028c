/*
 * Synthesises a repeatable drum-and-pluck loop for rendering when no input file is given. Each
 * sound is generated into a vector at the sample rate. Mixer adds that vector into the loop at a
 * sample offset, with a gain for each side, and folds the two gains into one when the buffer is
 * mono. MakeDemoLoop walks the beats and places a kick or snare on each beat, hi-hats on and off
 * the beat, and a pluck on each off-beat. All sounds draw noise from one seeded Random, so the
 * calls must keep their order for the samples to stay the same.
 */
#include "DemoLoop.h"

#include <cmath>
#include <vector>

namespace halvex::cli
{
namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;

/** A stereo sound placed into the loop: gain per side. */
struct Placement
{
    float left;
    float right;
};

class Mixer
{
public:
    Mixer (juce::AudioBuffer<float>& bufferIn) : buffer (bufferIn) {}

    void Add (int start, const std::vector<float>& sound, Placement placement)
    {
        const auto numChannels = buffer.getNumChannels();

        // Samples past the end of the buffer are dropped, so a sound that starts near the end is
        // cut short.
        for (size_t i = 0; i < sound.size() && start + (int) i < buffer.getNumSamples(); ++i)
        {
            const auto index = start + (int) i;

            if (numChannels == 1)
            {
                // Mono takes the mean of the two gains, so a hi-hat placed at {0.06, 0.12} plays
                // at 0.09.
                buffer.addSample (0, index, sound[i] * 0.5f * (placement.left + placement.right));
            }
            else
            {
                buffer.addSample (0, index, sound[i] * placement.left);
                buffer.addSample (1, index, sound[i] * placement.right);
            }
        }
    }

private:
    juce::AudioBuffer<float>& buffer;
};

// A sine whose pitch falls from 120 Hz towards 45 Hz with a 30 ms time constant, decaying over 120
// ms. The phase is accumulated, so the pitch sweep stays continuous.
std::vector<float> Kick (double rate)
{
    std::vector<float> sound ((size_t) (0.35 * rate));
    double phase = 0.0;

    for (size_t i = 0; i < sound.size(); ++i)
    {
        const auto t = (double) i / rate;
        phase += twoPi * (45.0 + 75.0 * std::exp (-t / 0.03)) / rate;
        sound[i] = (float) (std::sin (phase) * std::exp (-t / 0.12));
    }

    return sound;
}

std::vector<float> Snare (double rate, juce::Random& random)
{
    std::vector<float> sound ((size_t) (0.2 * rate));

    for (size_t i = 0; i < sound.size(); ++i)
    {
        const auto t = (double) i / rate;
        const auto noise = random.nextFloat() * 2.0f - 1.0f;
        // Noise decaying over 45 ms, mixed with a 185 Hz tone decaying over 60 ms.
        sound[i] = (float) (0.6 * noise * std::exp (-t / 0.045) + 0.5 * std::sin (twoPi * 185.0 * t) * std::exp (-t / 0.06));
    }

    return sound;
}

std::vector<float> HiHat (double rate, juce::Random& random)
{
    std::vector<float> sound ((size_t) (0.05 * rate));
    float previous = 0.0f;

    for (size_t i = 0; i < sound.size(); ++i)
    {
        const auto t = (double) i / rate;
        const auto noise = random.nextFloat() * 2.0f - 1.0f;
        sound[i] = (float) ((noise - previous) * std::exp (-t / 0.012)); // the difference keeps the highs
        previous = noise;
    }

    return sound;
}

/** Karplus-Strong: a burst of noise circulating through a delay of one period with a
    gentle averaging low-pass.
*/
std::vector<float> Pluck (double rate, double frequency, juce::Random& random)
{
    std::vector<float> sound ((size_t) (0.45 * rate));
    // The delay is one period in samples, so 220 Hz at 48000 Hz gives 218 samples. At least 2
    // samples are kept, so that next always differs from here.
    std::vector<float> string ((size_t) juce::jmax (2, juce::roundToInt (rate / frequency)));

    for (auto& s : string)
        s = random.nextFloat() * 2.0f - 1.0f;

    const auto fadeStart = sound.size() * 3 / 4;

    for (size_t i = 0; i < sound.size(); ++i)
    {
        const auto here = i % string.size();
        const auto next = (i + 1) % string.size();
        const auto out = string[here];
        // Averaging each sample with its neighbour low-passes the loop on every pass. Scaling by
        // 0.498 instead of 0.5 also loses a little level each period, so the note dies away.
        string[here] = 0.498f * (string[here] + string[next]);

        // The last quarter fades linearly to near zero: 0.45 s at 48000 Hz is 21600 samples, with
        // the fade starting at 16200.
        const auto fade = i < fadeStart ? 1.0f : (float) (sound.size() - i) / (float) (sound.size() - fadeStart);
        sound[i] = out * fade;
    }

    return sound;
}
} // namespace

juce::AudioBuffer<float> MakeDemoLoop (double sampleRate, double bpm, int beatsPerBar, int numChannels, int numBars)
{
    jassert (numChannels == 1 || numChannels == 2);
    jassert (sampleRate > 0.0 && bpm > 0.0 && beatsPerBar > 0 && numBars > 0);

    const auto samplesPerBeat = sampleRate * 60.0 / bpm;
    const auto numBeats = beatsPerBar * numBars;

    // ceil makes the loop cover every beat. At 120 BPM and 48000 Hz a beat is 24000 samples, so 4
    // bars of 4 beats make 384000 samples.
    juce::AudioBuffer<float> loop (numChannels, (int) std::ceil (samplesPerBeat * numBeats));
    loop.clear();
    Mixer mixer (loop);
    juce::Random random (20240601); // fixed: the loop is the same on every run

    // The kick uses no noise, so one copy serves every beat; the other sounds draw fresh noise on
    // each call.
    const auto kick = Kick (sampleRate);
    static constexpr double notes[] = { 220.0, 261.63, 293.66, 329.63, 392.0, 329.63, 293.66, 261.63 };

    for (int beat = 0; beat < numBeats; ++beat)
    {
        // Each position is rounded from the exact fractional beat length, so rounding errors do
        // not add up over the loop.
        const auto onBeat = juce::roundToInt (beat * samplesPerBeat);
        const auto offBeat = juce::roundToInt ((beat + 0.5) * samplesPerBeat);
        const auto beatInBar = beat % beatsPerBar;

        // Kicks fall on the even beats of the bar and snares on the odd ones, so a 3/4 bar plays
        // kick, snare, kick.
        if (beatInBar % 2 == 0)
            mixer.Add (onBeat, kick, { 0.55f, 0.55f });
        else
            mixer.Add (onBeat, Snare (sampleRate, random), { 0.35f, 0.35f });

        mixer.Add (onBeat, HiHat (sampleRate, random), { 0.06f, 0.12f });
        mixer.Add (offBeat, HiHat (sampleRate, random), { 0.04f, 0.08f });
        // The eight notes cycle every 8 beats, whatever the bar length.
        mixer.Add (offBeat, Pluck (sampleRate, notes[beat % 8], random), { 0.3f, 0.16f });
    }

    return loop;
}

} // namespace halvex::cli
