/*
 * Gives a host parameter, stored as a normalised 0..1 value, its readable text and its change
 * reporting. ValueToText picks a formula by translation kind, maps the value through the display
 * range and prints it with the unit label through a bounded snprintf helper; DescribeDuration
 * turns seconds into text in their largest whole unit. A value change raises the processor's
 * shared control-update flag and tells the processor, except while the processor's own frame loop
 * sets a host's point. GetSmoothed feeds the value through the follower, and IsGliding reports on
 * it only after such a read.
 */
#include "AudioParameterFloatTolvane.h"
#include "AudioProcessorTolvane.h"

#include <cmath>
#include <cstdio>

namespace juce
{

namespace
{
    // An empty unit argument falls back to this label, chosen by kind; kinds without a natural
    // unit get an empty label.
    const char* defaultUnitLabel (AudioParameterFloatTolvane::ValueTranslation translation)
    {
        switch (translation)
        {
            case AudioParameterFloatTolvane::Percent:       return "%";
            case AudioParameterFloatTolvane::CubicGain10dB:
            case AudioParameterFloatTolvane::CubicGain18dB: return "dB";
            case AudioParameterFloatTolvane::LogFrequency:  return "Hz";
            case AudioParameterFloatTolvane::Octaves:       return "oct";
            case AudioParameterFloatTolvane::Linear:
            case AudioParameterFloatTolvane::LinearWhole:
            case AudioParameterFloatTolvane::Cubic:
            case AudioParameterFloatTolvane::LogValue:
            case AudioParameterFloatTolvane::Boost15:
            case AudioParameterFloatTolvane::Choice:
            case AudioParameterFloatTolvane::Bipolar:
            case AudioParameterFloatTolvane::ReciprocalSqrt:
            case AudioParameterFloatTolvane::LogTime:
            default:                                        return "";
        }
    }

    // The lambda keeps only the pointer and reads through it when text is asked for; the host's
    // length argument is ignored, since format already caps the text at maxTextLength characters.
    AudioParameterFloatAttributes textAttributes (const AudioParameterFloatTolvane* self)
    {
        return AudioParameterFloatAttributes().withStringFromValueFunction (
            [self] (float v, int /* the whole text, whatever the host asks for */)
            {
                return String::fromUTF8 (self->ValueToText (v).c_str());
            });
    }

    // Choice positions are picked in single precision, halves away from zero.
    int choiceIndexOf (float v, int32 numSteps) noexcept
    {
        // Rounds over numSteps - 1 gaps: with 3 steps, v = 0.5 gives lround(1.0) = 1 and v = 0.74
        // gives lround(1.48) = 1; fewer than two steps always give 0.
        return numSteps >= 2 ? (int) std::lround ((float) (numSteps - 1) * v) : 0;
    }

    // The frequency-like kinds walk the display range on a log scale, all in float.
    float logScaled (float v, float lo, float hi) noexcept
    {
        // Interpolates the logarithms: lo = 20, hi = 20000, v = 0.5 gives the middle log, about
        // 632. lo and hi must be positive for the logs to be finite.
        return std::exp (std::log (lo) + v * (std::log (hi) - std::log (lo)));
    }

    template <typename... Args>
    std::string format (const char* pattern, Args... args)
    {
        // snprintf cuts anything longer than maxTextLength characters and null-terminates, so the
        // returned string is at most that long.
        char text[AudioParameterFloatTolvane::maxTextLength + 1];
        std::snprintf (text, sizeof (text), pattern, args...);
        return text;
    }
} // namespace

// The host sees only a 0..1 range; displayMin and displayMax serve the text alone.
AudioParameterFloatTolvane::AudioParameterFloatTolvane (String id, String displayName,
                                                        float displayMinToUse, float displayMaxToUse,
                                                        float defaultValueToUse,
                                                        ValueTranslation translationToUse,
                                                        std::string unit)
    : AudioParameterFloat (ParameterID { id, 0 }, displayName, NormalisableRange<float> (0.0f, 1.0f),
                           defaultValueToUse, textAttributes (this)),
      translation (translationToUse),
      defaultValue (defaultValueToUse),
      displayMin (displayMinToUse),
      displayMax (displayMaxToUse),
      unitLabel (unit.empty() ? String (defaultUnitLabel (translationToUse)) : String::fromUTF8 (unit.c_str()))
{
    // Any valueChanged this triggers finds owner and changeRequest still null, so it raises
    // nothing.
    setValueNotifyingHost (defaultValueToUse);
    defaultValue = defaultValueToUse;
}

// The default index becomes a normalised value: index 2 of 5 choices gives 2 / 4 = 0.5, which
// choiceIndexOf rounds back to 2.
AudioParameterFloatTolvane::AudioParameterFloatTolvane (String id, String displayName, int defaultIndex,
                                                        std::vector<std::string> names, int numChoices)
    : AudioParameterFloat (ParameterID { id, 0 }, displayName, NormalisableRange<float> (0.0f, 1.0f),
                           (float) defaultIndex / (float) (numChoices - 1), textAttributes (this)),
      translation (Choice),
      defaultValue ((float) defaultIndex / (float) (numChoices - 1)),
      numSteps (numChoices),
      displayMin (0.0f),
      displayMax (1.0f),
      choiceNames (std::move (names))
{
    // Precondition: at least two choices, since the default divides by numChoices - 1.
    jassert (numChoices >= 2);
    setValueNotifyingHost (defaultValue);
}

AudioParameterFloatTolvane::~AudioParameterFloatTolvane() = default;

void AudioParameterFloatTolvane::ReportChangesTo (AudioProcessorTolvane& effect) noexcept
{
    // From here valueChanged both raises the processor's controlUpdatePending and calls its
    // ParameterChanged.
    owner = &effect;
    RaiseOnChange (effect.controlUpdatePending);
}

// Runs on whatever thread set the value, the audio thread included: one store, and a word to
// the processor, which does nothing more on its audio thread. A host's point its frame loop sets
// needs neither: the loop updates before the point's frame itself.
// Release, so that the frame that takes the request reads this value (on x86 a plain store).
void AudioParameterFloatTolvane::valueChanged (float)
{
    if (owner != nullptr && owner->SetsPointsHere())
        return;
    if (changeRequest != nullptr)
        changeRequest->store (true, std::memory_order_release);
    if (owner != nullptr)
        owner->ParameterChanged();
}

int AudioParameterFloatTolvane::GetChoiceIndex() const noexcept
{
    return ChoiceIndexOf (get());
}

int AudioParameterFloatTolvane::ChoiceIndexOf (float v) const noexcept
{
    // Continuous kinds answer 0 whatever v is.
    return translation == Choice ? choiceIndexOf (v, numSteps) : 0;
}

float AudioParameterFloatTolvane::GetSmoothed() noexcept
{
    // Until the first smoothed read, IsGliding answers false even if the follower's target and
    // current differ.
    smoothedRead = true;
    return follower.Advance (get());
}

bool AudioParameterFloatTolvane::IsGliding (float tolerance) const noexcept
{
    return smoothedRead && std::abs (follower.target - follower.current) > tolerance;
}

std::string AudioParameterFloatTolvane::ValueToText (float v) const
{
    // The unit label is copied into a fixed buffer, cut at maxUnitLabelLength bytes.
    char unitBuffer[maxUnitLabelLength + 1];
    std::snprintf (unitBuffer, sizeof (unitBuffer), "%s", unitLabel.toRawUTF8());
    const char* const unit = unitBuffer;

    const float lo = displayMin;
    const float hi = displayMax;

    switch (translation)
    {
        case Percent:
            // v = 0.25 gives round(25.0) = 25, printed as 25 %.
            return format ("%d %s", (int) std::round ((double) v * 100.0), unit);

        case Cubic:
            if (v <= 0.0f)
                return "OFF";
            // Cubes v before mapping onto the display range: lo = -20, hi = 20, v = 0.5 gives
            // 0.125 * 40 - 20 = -15.0.
            return format ("%+.1f %s", (double) v * v * v * ((double) hi - lo) + lo, unit);

        case CubicGain10dB:
        case CubicGain18dB:
        {
            if (v <= 0.0f)
                return "OFF";
            // The gain at v = 1 is picked by kind and scaled by the cubed value; OFF is returned
            // first because v = 0 would give log10 of 0.
            const double topGain = translation == CubicGain10dB ? 3.162278 : 8.0;
            return format ("%+.1f %s", 20.0 * std::log10 ((double) v * v * v * topGain), unit);
        }

        case LogFrequency:
        {
            const float x = logScaled (v, lo, hi);
            if (exactlyEqual (x, 0.0f))
                return format ("0 %s", unit);
            // Values under 0.3 show as the period 1 / x: x = 0.1 gives 10 seconds, read as 10 sec.
            if ((double) x < 0.3)
                return DescribeDuration (1.0 / (double) x);
            if (x < 3.0f)
                return format ("%.2f %s", (double) x, unit);
            if (x < 30.0f)
                return format ("%.1f %s", (double) x, unit);
            if (x <= 1000.0f)
                return format ("%.0f %s", (double) x, unit);
            // Above 1000 the value prints in thousands with a k prefix: 2500 gives 2.5 k plus the
            // unit; above 19000 no decimal is kept.
            return format (x <= 19000.0f ? "%.1f k%s" : "%.0f k%s", (double) x / 1000.0, unit);
        }

        case LogValue:
        {
            // The LogFrequency mapping, without the period or thousands forms.
            const float x = logScaled (v, lo, hi);
            if (exactlyEqual (x, 0.0f))
                return format ("0 %s", unit);
            if (x < 3.0f)
                return format ("%.2f %s", (double) x, unit);
            if (x < 30.0f)
                return format ("%.1f %s", (double) x, unit);
            return format ("%.0f %s", (double) x, unit);
        }

        case Boost15:
            return format ("%+.01f %s", (double) v * 15.0, unit);

        case Octaves:
            // Squares v onto 0.1..5.0: v = 0.5 gives 0.25 * 4.9 + 0.1 = 1.325, printed with one
            // decimal.
            return format ("%.01f %s", (double) (v * v) * 4.9 + 0.1, unit);

        case Choice:
        {
            if (choiceNames.empty())
                return "Modes not set!";
            const auto index = (size_t) choiceIndexOf (v, numSteps);
            // Positions past the last name give an empty text, since the names may cover fewer
            // positions than numSteps.
            return index < choiceNames.size() ? format ("%s", choiceNames[index].c_str()) : std::string();
        }

        case Bipolar:
        {
            const float x = v * (hi - lo) + lo;
            // Spans of 11 or more print whole signed numbers, smaller spans one decimal; both
            // print an unsigned zero where %+ would show +0.
            if (hi - lo >= 11.0f)
            {
                const long n = std::lround (x);
                return n == 0 ? format ("  0 %s", unit) : format ("%+ld %s", n, unit);
            }
            return std::abs (x) < 0.1 ? format ("  0.0 %s", unit) : format ("%+.1f %s", (double) x, unit);
        }

        case ReciprocalSqrt:
        {
            const auto reciprocal = [] (double a) { return exactlyEqual (a, 0.0) ? 0.0 : 1.0 / a; };
            // Interpolates the ends' reciprocals by sqrt(v), then inverts: lo = 1, hi = 100, v =
            // 0.25 gives y = 1 + (0.01 - 1) * 0.5 = 0.505 and x about 1.98, shown as 2.0. A zero
            // end maps to a zero reciprocal.
            const double y = reciprocal (lo) + (reciprocal (hi) - reciprocal (lo)) * std::sqrt (v);
            const double x = reciprocal (y);
            return format (x >= 10.0 ? "%.0f%s" : "%.1f%s", x, unit);
        }

        case LogTime:
        {
            const float x = logScaled (v, lo, hi);
            // A zero or negative time prints 0 with the unit instead of reaching DescribeDuration.
            if (x <= 0.0f)
                return format ("0 %s", unit);
            return DescribeDuration ((double) x);
        }

        case Linear:
        case LinearWhole:
        default:
        {
            // A plain 0..1 range prints the clamped value with one decimal.
            if (exactlyEqual (lo, 0.0f) && exactlyEqual (hi, 1.0f))
                return format ("%.01f %s", (double) jlimit (0.0f, 1.0f, v), unit);

            const float x = v * (hi - lo) + lo;
            // Decimals shrink as the top grows: hi above 29 or LinearWhole gives none, above 2.9
            // one, else two; a negative bottom adds a sign. lo = -12, hi = 12, v = 0.75 gives x =
            // 6, printed as +6.0.
            const bool whole = translation == LinearWhole || hi > 29.0f;
            const bool oneDecimal = hi > 2.9f;
            if (lo < 0.0f)
                return format (whole ? "%+.0f %s" : oneDecimal ? "%+.01f %s" : "%+.02f %s", (double) x, unit);
            return format (whole ? "%.0f %s" : oneDecimal ? "%.01f %s" : "%.02f %s", (double) x, unit);
        }
    }
}

std::string DescribeDuration (double seconds)
{
    struct Unit
    {
        double length;
        const char* singular;
        const char* plural;
    };

    static constexpr Unit units[] {
        { 31536000.0, " year", " years" },
        { 2592000.0, " month", " months" },
        { 86400.0, " day", " days" },
        { 3600.0, " hour", " hours" },
        { 60.0, " minute", " minutes" },
        { 1.0, " sec", " sec" },
        { 0.001, " ms", " ms" },
        { 0.000001, " micros", " micros" },
    };

    // The negated comparison sends NaN, zero and negative inputs alike to this branch.
    if (! (seconds > 0.0))
        return "0 micros";

    // Units run largest first and the first with a whole count wins: 90 seconds gives floor(1.5) =
    // 1 at minutes, read as 1 minute.
    for (const auto& unit : units)
    {
        const double n = std::floor (seconds / unit.length);
        if (! exactlyEqual (n, 0.0))
            return format ("%.0f%s", n, exactlyEqual (n, 1.0) ? unit.singular : unit.plural);
    }

    // Below a microsecond: nothing to count.
    return "0 micros";
}

} // namespace juce
