#include "EchoTail.h"

#include "EngineMath.h"
#include "FeedbackProcessors.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <utility>

// The k-th echo of an impulse has been through one pass of the loop k times: the line with its
// re-integration, the tone filters, the equaliser and the chorus's reading (H), with the feedback
// (g) in between. Its spectrum is in·g^(k−1)·H^k, so no sample of it exceeds the mean of that
// spectrum's magnitude over frequency: a bound that falls as the passes narrow the echoes down to
// the band the loop favours. Echoes come one pass apart, each a delay plus the low-pass's lag, and
// smear over the filters' slowest decay; where smears overlap, their bounds add up. The compressor
// and the saturation only take gain away, so the linear loop bounds them too.
namespace
{
using Complex = std::complex<double>;

constexpr double floorLevel = 3.1622776601683795e-5; // −90 dBFS
constexpr double pi = 3.141592653589793;
constexpr int numFrequencies = 256; // evenly spaced from 0 to half the rate, DC left out

/** Rings longer than an hour count as endless: hosts hold a tail as a 32-bit number of frames. */
constexpr double longestFiniteTail = 3600.0;

// The equaliser's sweep: the centre follows the sum of three sines, m in [−3, 3].
constexpr int numSweepSums = 25;                             // the sums the gains are tabled for
constexpr std::array<double, 3> sweepRatios { 3.42, 4.0, 4.73 }; // each sine's speed against the knob's
constexpr int numSweepStarts = 8;                            // phases a ring may start from

// The delay knobs' law, as the control update reads it (the filters' laws are shared with it).
float DelayTime (float v) { return 1.0f + 15.0f * v; }
int ChoiceIndex (float v, int numSteps) { return (int) std::lround ((float) (numSteps - 1) * v); }

double AngleOf (int frequency) { return pi * ((double) frequency + 0.5) / numFrequencies; }

/** The frames a line delays by: its length in whole frames within the ring, at least one. The
    length jumps to a target more than 1000 frames away and otherwise stays where it is. */
double LineDelay (int unitsIndex, float time, double barFrames, double rate, double now)
{
    double length = 0.0;
    switch (unitsIndex)
    {
        case 0:  length = barFrames * (double) std::lround (time) * 0.0625; break;
        case 1:  length = barFrames * (double) time / 160.0; break;
        case 2:  length = rate * (double) time; break;
        case 3:  length = rate * (double) time / 1000.0; break;
        default: length = now >= 0.0 ? now : (double) ring::size; break; // the unnamed units keep the length
    }
    if (now >= 0.0 && std::abs (length - now) <= 1000.0)
        length = now;

    const auto offset = ring::Offset ((float) std::max (1.0, length));
    return offset == 0 ? (double) ring::size : (double) offset;
}

/** The stages of one pass round the loop for one setting, its delay left out, with their gains in
    nepers over frequency: the steady stages together, and the equaliser at each sum of its sweep. */
class Pass
{
public:
    explicit Pass (const EchoTailSettings& s)
        : rate (s.rate),
          leak (1.0 - 100.0 / s.rate),
          chorusOn (s.chorus >= 0.002f),
          chorusDepth (chorusOn ? (double) s.chorus * 0.01 * s.rate : 0.0),
          sweeping (s.lfoAmnt > 0.0f),
          sweepRadiansPerSecond ((double) std::exp (SweepSpeedExponent (s.lfoSped)))
    {
        DesignHighpass (highpass, (float) rate, toneAngularFactor * std::exp (ToneHighpassExponent (s.hpFreq)));
        DesignLowpass (lowpass, (float) rate, std::exp (ToneLowpassExponent (s.lpFreq)));
        for (int i = 0; i < numFrequencies; ++i)
            steadyLog[(size_t) i] = std::log (SteadyGain (AngleOf (i)));

        const float boost = 6.0f * s.eqBoost - 3.0f;
        equalising = boost < -0.1f || boost > 0.1f;
        if (equalising)
            TableEqualiser (s, boost);

        for (size_t j = 0; j < mostLog.size(); ++j)
        {
            mostLog[j] = -std::numeric_limits<double>::infinity();
            for (size_t i = 0; i < steadyLog.size(); ++i)
                mostLog[j] = std::max (mostLog[j], steadyLog[i] + equaliserLog[j][i]);
        }
    }

    /** The most over frequency of g·|H| in nepers, the equaliser where the sweep's sum stands at
        `sum`: at most what the two tabled sums beside it give. */
    double MostOverFrequency (double feedbackGain, double sum) const
    {
        const auto [below, fraction] = SweepTablePlace (sum);
        return std::log (feedbackGain) + (1.0 - fraction) * mostLog[below] + fraction * mostLog[below + 1];
    }

    /** g·|H| in nepers at each frequency, the equaliser where a sweep's sum of sines stands at
        `sum` (its centre when there is no sweep). */
    std::array<double, numFrequencies> LoopLog (double feedbackGain, double sum) const
    {
        std::array<double, numFrequencies> loopLog {};
        for (size_t i = 0; i < loopLog.size(); ++i)
            loopLog[i] = steadyLog[i] + std::log (feedbackGain);
        if (! equalising)
            return loopLog;

        const auto [below, fraction] = SweepTablePlace (sum);
        for (size_t i = 0; i < loopLog.size(); ++i)
            loopLog[i] += (1.0 - fraction) * equaliserLog[below][i] + fraction * equaliserLog[below + 1][i];
        return loopLog;
    }

    /** g·|H| in nepers at each frequency, the equaliser wherever a sweep boosts that frequency most. */
    std::array<double, numFrequencies> MostLoopLog (double feedbackGain) const
    {
        auto most = LoopLog (feedbackGain, -3.0);
        for (int j = 1; sweeping && j < numSweepSums; ++j)
        {
            const auto loopLog = LoopLog (feedbackGain, -3.0 + 6.0 * j / (numSweepSums - 1));
            for (size_t i = 0; i < most.size(); ++i)
                most[i] = std::max (most[i], loopLog[i]);
        }
        return most;
    }

    /** Where the sweep's sum of sines stands `seconds` after it stood at `phases`. */
    double SweepSum (const std::array<double, 3>& phases, double seconds) const
    {
        double sum = 0.0;
        for (size_t k = 0; k < 3; ++k)
            sum += std::sin (phases[k] + sweepRatios[k] * sweepRadiansPerSecond * seconds);
        return sum;
    }

    bool Sweeps() const { return sweeping && equalising; }

    /** The tabled sum at or below `sum`, and how far toward the next one it lies. */
    std::pair<size_t, double> SweepTablePlace (double sum) const
    {
        const double at = sweeping ? (std::clamp (sum, -3.0, 3.0) + 3.0) / 6.0 * (numSweepSums - 1) : 0.0;
        const auto below = (size_t) std::min ((int) at, numSweepSums - 2);
        return { below, at - (double) below };
    }

    /** Seconds in which the fastest of the sweep's sines goes round once. */
    double FastestSweepPeriod() const { return 2.0 * pi / (sweepRatios[2] * sweepRadiansPerSecond); }
    double SlowestSweepPeriod() const { return 2.0 * pi / (sweepRatios[0] * sweepRadiansPerSecond); }

    /** Frames the low-pass delays an echo by on average, and the spread it adds. */
    double LowpassLag() const { return (double) lowpass.c1 / (double) lowpass.c0; }
    double LowpassSpread() const { return std::sqrt ((double) lowpass.c1) / (double) lowpass.c0; }

    /** The largest radius of the stages' poles: an echo's smear dies away at that pace. */
    double SlowestPole() const { return std::max ({ leak, std::abs ((double) lowpass.c1), std::abs ((double) highpass.a1), equaliserPoles }); }

    /** Frames the chorus's reading adds to the delay at most. */
    double ChorusFrames() const { return chorusOn ? 2.0 * chorusDepth + 3.0 : 0.0; }

    /** The chorus bends each echo's pitch a little as its delay swings. */
    bool Chorus() const { return chorusOn; }

private:
    /** The equaliser's gain at each sum of its sweep's sines (at its centre without a sweep). */
    void TableEqualiser (const EchoTailSettings& s, float boost)
    {
        const float centre = std::exp (EqCentreExponent (s.eqFreq));
        for (int j = 0; j < numSweepSums; ++j)
        {
            const float sum = sweeping ? -3.0f + 6.0f * (float) j / (numSweepSums - 1) : 0.0f;
            PeakingEqualiser eq;
            DesignPeakingEq (eq, (float) rate, 5.0f * boost, std::clamp ((s.lfoAmnt * sum * 1.25f + 1.0f) * centre, 40.0f, 18000.0f));
            equaliserPoles = std::max (equaliserPoles, SlowestPoleOf (eq.design));
            for (int i = 0; i < numFrequencies; ++i)
                equaliserLog[(size_t) j][(size_t) i] = eq.design.designValid ? std::log (GainOf (eq.design, AngleOf (i))) : 0.0;
        }
    }

    double SteadyGain (double w) const
    {
        const Complex zInverse = std::polar (1.0, -w);
        const double line = std::abs ((1.0 - zInverse) / (1.0 - leak * zInverse));
        const double low = std::abs ((double) lowpass.c0 / (1.0 - (double) lowpass.c1 * zInverse));
        const double high = std::abs (((double) highpass.b0 + (double) highpass.b1 * zInverse) / (1.0 - (double) highpass.a1 * zInverse));
        return line * low * high * ChorusGain (w);
    }

    static double GainOf (const PeakingDesign& d, double w)
    {
        const Complex zInverse = std::polar (1.0, -w);
        const Complex numerator = (double) d.feedforward0 + zInverse * ((double) d.feedforward1 + zInverse * (double) d.feedforward2);
        const Complex denominator = 1.0 - zInverse * ((double) d.feedback1 + zInverse * (double) d.feedback2);
        return std::abs (numerator / denominator);
    }

    static double SlowestPoleOf (const PeakingDesign& d)
    {
        const Complex root = std::sqrt (Complex ((double) d.feedback1 * d.feedback1 + 4.0 * d.feedback2));
        return std::max (std::abs (0.5 * ((double) d.feedback1 + root)), std::abs (0.5 * ((double) d.feedback1 - root)));
    }

    /** The chorus reads four points two frames apart, a fraction t in (−0.2, 0] beyond the
        second: the most any fraction passes. */
    double ChorusGain (double w) const
    {
        if (! chorusOn)
            return 1.0;

        const Complex z = std::polar (1.0, w);
        const Complex z2 = z * z;
        double most = 0.0;
        for (int i = 0; i <= 8; ++i)
        {
            const double t = -0.2 * i / 8.0, t2 = t * t, t3 = t2 * t;
            // Relative to the reading point: three frames later, one later, one earlier, three earlier.
            const Complex sum = ((-t + 2.0 * t2 - t3) / z2 + (1.0 - 2.0 * t2 + t3)) / z + ((t + t2 - t3) + (t3 - t2) * z2) * z;
            most = std::max (most, std::abs (sum));
        }
        return most;
    }

    double rate;
    double leak;
    bool chorusOn;
    double chorusDepth;
    bool sweeping;
    double sweepRadiansPerSecond;
    bool equalising = false;
    double equaliserPoles = 0.0;
    OnePoleHighpass highpass;
    OnePoleLowpass lowpass;
    std::array<double, numFrequencies> steadyLog {};
    std::array<std::array<double, numFrequencies>, numSweepSums> equaliserLog {};
    std::array<double, numSweepSums> mostLog {}; // of the steady stages and the equaliser together
};

/** The lines' delays, in frames, and how the echoes take turns between them. */
struct Lines
{
    double shorter, longer;
    bool crossed; // each echo goes through the other line next

    /** When echo k (k passes round the loop) has come out at the latest, without the lag. */
    double Arrival (double echo) const
    {
        if (! crossed)
            return echo * longer;
        const double longPasses = std::ceil (0.5 * echo);
        return longPasses * longer + (echo - longPasses) * shorter;
    }
};

/** The bound on the output around echo k. While each frequency keeps to itself (no chorus shifting
    it, no saturation mixing it into others), echo k is in·g^(k−1)·|H|^k averaged over frequency,
    `passesLog` holding g·|H| summed over the passes in nepers. Otherwise the first echo, the one
    straight from the impulse, falls by the loop's most over frequency at each pass after it,
    `laterMost` holding those summed. And the echoes smeared into it add theirs. */
class EchoBound
{
public:
    EchoBound (const Pass& passToUse, const Lines& linesToUse, const std::array<double, numFrequencies>& firstLoopLog,
               double feedbackGain, double inputGainToUse, double wetGainToUse)
        : pass (passToUse),
          lines (linesToUse),
          inputGain (inputGainToUse),
          wetGain (wetGainToUse),
          feedbackLog (std::log (feedbackGain)),
          spacing (lines.shorter + pass.LowpassLag()),
          smear (12.0 / (1.0 - pass.SlowestPole()))
    {
        double sum = 0.0;
        for (const double loopLog : firstLoopLog)
            sum += std::exp (loopLog - feedbackLog);
        firstEcho = inputGain * sum / numFrequencies;
        keepsToItself = ! pass.Chorus() && firstEcho <= saturationFrom;
    }

    double Loudest (const std::array<double, numFrequencies>& passesLog, double laterMost, double echo) const
    {
        double level = std::min (1.0, firstEcho) * std::exp (laterMost);
        if (keepsToItself)
        {
            double sum = 0.0;
            for (const double loopLog : passesLog)
                sum += std::exp (loopLog - feedbackLog);
            level = inputGain * sum / numFrequencies;
        }
        return wetGain * level * (1.0 + SmearOf (echo) / spacing);
    }

    bool KeepsToItself() const { return keepsToItself; }

    /** When echo k has rung out: its arrival, the low-pass's lag over k passes, and its smear. */
    double EndOf (double echo) const { return lines.Arrival (echo) + echo * pass.LowpassLag() + SmearOf (echo); }

    double SecondsToEcho (double echo, double rate) const { return (lines.Arrival (echo) + echo * pass.LowpassLag()) / rate; }

private:
    /** Below this the saturation's sine is a straight line to within 1.5 %. */
    static constexpr double saturationFrom = 0.3;

    double SmearOf (double echo) const { return smear + 4.0 * std::sqrt (echo) * pass.LowpassSpread(); }

    const Pass& pass;
    const Lines& lines;
    double inputGain, wetGain, feedbackLog, spacing, smear;
    double firstEcho = 0.0;
    bool keepsToItself = true;
};

std::array<double, numFrequencies> Times (std::array<double, numFrequencies> values, double factor)
{
    for (auto& value : values)
        value *= factor;
    return values;
}

/** Frames after a full-scale impulse until its echoes stay below the floor, with the same gain
    on every pass; infinite when the loop sustains itself. */
double SteadyRingFrames (const EchoBound& bound, const std::array<double, numFrequencies>& loopLog, double longestFrames)
{
    const double most = *std::max_element (loopLog.begin(), loopLog.end());
    if (most >= 0.0)
        return std::numeric_limits<double>::infinity();

    const auto loudest = [&] (double echo) { return bound.Loudest (Times (loopLog, echo), (echo - 1.0) * most, echo); };
    if (loudest (1.0) < floorLevel)
        return 0.0;

    // The bound falls with k but for the slowly growing smear: find where it crosses the floor
    // by doubling, then halving.
    double quiet = 2.0;
    while (loudest (quiet) >= floorLevel)
    {
        quiet *= 2.0;
        if (bound.EndOf (quiet) > longestFrames)
            return std::numeric_limits<double>::infinity();
    }
    double loud = quiet / 2.0;
    while (quiet - loud > 1.0)
    {
        const double middle = std::floor (0.5 * (loud + quiet));
        (loudest (middle) >= floorLevel ? loud : quiet) = middle;
    }
    return bound.EndOf (loud);
}

/** The same with a swept equaliser: each pass meets it where the sweep stands then, so the passes
    are followed along the sweep's path, from several phases it may stand at when the impulse
    comes (all at 0 among them, where a new instance starts). Where the sweep boosts more than the
    loop loses, the echoes grow again, so a ring ends only after they have stayed below the floor
    for two rounds of the sweep's slowest sine. */
double SweptRingFrames (const Pass& pass, const EchoBound& bound, double feedbackGain, double rate, double longestFrames)
{
    const double spacingSeconds = bound.SecondsToEcho (2.0, rate) - bound.SecondsToEcho (1.0, rate);
    const double passesPerStep = std::max (1.0, std::floor (pass.FastestSweepPeriod() / 32.0 / std::max (spacingSeconds, 1.0e-9)));
    const double quietFor = 2.0 * pass.SlowestSweepPeriod() * rate;
    double longest = 0.0;

    for (int start = 0; start < numSweepStarts; ++start)
    {
        const std::array<double, 3> phases { 2.0 * pi * std::fmod (start * 0.6180339887, 1.0),
                                             2.0 * pi * std::fmod (start * 0.7548776662, 1.0),
                                             2.0 * pi * std::fmod (start * 0.5698402910, 1.0) };
        std::array<double, numFrequencies> passesLog {};
        double laterMost = 0.0;
        double lastLoud = 0.0;
        bool wasLoud = false;

        for (double echo = 0.0;;)
        {
            const double step = echo < 1.0 ? 1.0 : passesPerStep; // the first echo on its own
            const double sum = pass.SweepSum (phases, bound.SecondsToEcho (echo + 0.5 * step, rate));
            if (bound.KeepsToItself())
            {
                const auto loopLog = pass.LoopLog (feedbackGain, sum);
                for (size_t i = 0; i < passesLog.size(); ++i)
                    passesLog[i] += step * loopLog[i];
            }
            else if (echo >= 1.0)
            {
                laterMost += step * pass.MostOverFrequency (feedbackGain, sum);
            }
            echo += step;

            // A step that ends quiet after a loud one crossed the floor somewhere inside it.
            const bool loud = bound.Loudest (passesLog, laterMost, echo) >= floorLevel;
            if (loud || wasLoud)
                lastLoud = bound.EndOf (echo);
            else if (bound.EndOf (echo) > lastLoud + quietFor)
                break;
            wasLoud = loud;

            if (lastLoud > longestFrames)
                return std::numeric_limits<double>::infinity();
        }
        longest = std::max (longest, lastLoud);
    }
    return longest;
}
} // namespace

namespace
{
thread_local int evaluationsOnThisThread = 0;
}

int EchoTailEvaluationsOnThisThread() noexcept { return evaluationsOnThisThread; }

double EchoTailSeconds (const EchoTailSettings& s) noexcept
{
    ++evaluationsOnThisThread;
    const double rate = s.rate;
    const double wetGain = std::sqrt ((double) s.mix);
    const double inputGain = (double) s.input * s.input * s.input * 3.162277936935425;
    const double feedbackGain = std::max (1.1 * s.feedback, 1.0e-6); // none: the first echo alone
    if (wetGain * inputGain <= 0.0)
        return 0.0;

    const int units = ChoiceIndex (s.units, 6);
    const int mode = ChoiceIndex (s.mode, 10);
    const double barFrames = s.barSeconds * rate;
    const double delayA = LineDelay (units, DelayTime (s.timeA), barFrames, rate, s.lineA);
    const double delayB = LineDelay (units, DelayTime (mode == 0 ? s.timeA : s.timeB), barFrames, rate, s.lineB);

    const Pass pass (s);
    const Lines lines { std::min (delayA, delayB) + pass.ChorusFrames(), std::max (delayA, delayB) + pass.ChorusFrames(),
                        mode == 2 || mode == 4 };

    const EchoBound bound (pass, lines, pass.MostLoopLog (feedbackGain), feedbackGain, inputGain, wetGain);
    const double frames = pass.Sweeps() ? SweptRingFrames (pass, bound, feedbackGain, rate, longestFiniteTail * rate)
                                        : SteadyRingFrames (bound, pass.LoopLog (feedbackGain, 0.0), longestFiniteTail * rate);
    // Headroom for what the passes leave out: the chorus and the sweep move within a pass too.
    const double tail = 1.15 * frames / rate;
    return tail <= longestFiniteTail ? tail : std::numeric_limits<double>::infinity();
}

EchoTailSettings TailSettingsOf (const EngineControls& knobs, double rate, double barSeconds, double lineA, double lineB) noexcept
{
    EchoTailSettings settings;
    settings.rate = rate;
    settings.barSeconds = barSeconds;
    settings.lineA = lineA;
    settings.lineB = lineB;
    settings.input = knobs.input;
    settings.mix = knobs.mix;
    settings.feedback = knobs.feedback;
    settings.timeA = knobs.timeA;
    settings.timeB = knobs.timeB;
    settings.mode = knobs.mode;
    settings.units = knobs.units;
    settings.hpFreq = knobs.hpFreq;
    settings.lpFreq = knobs.lpFreq;
    settings.eqBoost = knobs.eqBoost;
    settings.eqFreq = knobs.eqFreq;
    settings.lfoAmnt = knobs.lfoAmnt;
    settings.lfoSped = knobs.lfoSped;
    settings.chorus = knobs.chorus;
    return settings;
}
