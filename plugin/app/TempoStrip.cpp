/*
 * Builds the tempo strip: it shows AppTempo's current reading ten times a second, takes the app's
 * own tempo from typing, tapping or the T key and its metre from a menu, and lists the plug-in's
 * programs. Each change of tempo or metre goes through SetOwnTempo, which sets AppTempo, writes
 * both values to the settings and refreshes the display. The program menu fills only once
 * SetProcessor is given a plug-in.
 */
#include "TempoStrip.h"

namespace
{
// Where the app keeps its own tempo and metre among its settings.
constexpr auto tempoKey = "tempo";
constexpr auto metreKey = "timeSignature";

// The offered metres; the menu's item IDs start at 1 in this order.
const juce::StringArray metres { "2/4", "3/4", "4/4", "5/4", "6/8", "7/8", "9/8", "12/8" };

juce::String SourceName (AppTempo::Source source)
{
    switch (source)
    {
        case AppTempo::Source::jackTransport: return "JACK transport";
        case AppTempo::Source::midiClock:     return "MIDI clock";
        case AppTempo::Source::app:           break;
    }

    // Reached for Source::app and for any value outside the enumerators.
    return "the app";
}
} // namespace

TempoStrip::TempoStrip (AppTempo& tempoToUse, juce::PropertySet& settingsToUse)
    : tempo (tempoToUse), settings (settingsToUse)
{
    addAndMakeVisible (inUse);
    inUse.setFont (juce::FontOptions (15.0f, juce::Font::bold));

    ownTempoLabel.setText ("Tempo", juce::dontSendNotification);
    ownTempoLabel.setJustificationType (juce::Justification::centredRight);
    addAndMakeVisible (ownTempoLabel);

    ownTempo.setEditable (true);
    ownTempo.setJustificationType (juce::Justification::centred);
    ownTempo.setColour (juce::Label::outlineColourId, juce::Colours::grey);
    ownTempo.onTextChange = [this] { TakeTypedTempo(); };
    addAndMakeVisible (ownTempo);

    tapButton.setTooltip ("Tap the tempo (or press T)");
    tapButton.onClick = [this] { Tap(); };
    addAndMakeVisible (tapButton);

    metre.addItemList (metres, 1);
    metre.onChange = [this] { TakeMetre(); };
    addAndMakeVisible (metre);

    programLabel.setText ("Program", juce::dontSendNotification);
    programLabel.setJustificationType (juce::Justification::centredRight);
    addAndMakeVisible (programLabel);
    programs.setTextWhenNothingSelected ("Factory programs");
    programs.onChange = [this] { SelectProgram(); };
    addAndMakeVisible (programs);

    // What the app was left with, and 120 BPM in 4/4 the first time (or when the file is garbled).
    const auto savedMetre = metres.indexOf (settings.getValue (metreKey));
    // A saved metre not in the list makes indexOf give -1, so 4/4 is chosen; with no notification,
    // TakeMetre does not run yet.
    metre.setSelectedItemIndex (savedMetre >= 0 ? savedMetre : metres.indexOf ("4/4"), juce::dontSendNotification);
    const auto savedTempo = settings.getDoubleValue (tempoKey, 120.0);
    // A missing, unparsable or non-positive tempo starts at 120; SetOwnTempo then writes both
    // values back.
    SetOwnTempo (savedTempo > 0.0 ? savedTempo : 120.0);

    ShowReading();
    startTimerHz (10);
}

TempoStrip::~TempoStrip() = default;

void TempoStrip::SetProcessor (juce::AudioProcessor* processorToUse)
{
    processor = processorToUse;
    // Cleared first so a new plug-in's programs replace the old ones.
    programs.clear (juce::dontSendNotification);

    if (processor == nullptr)
        return;

    for (int i = 0; i < processor->getNumPrograms(); ++i)
        programs.addItem (processor->getProgramName (i), i + 1);
}

void TempoStrip::Tap()
{
    // The tap clock is in seconds; nothing changes until a second tap comes within two seconds.
    if (const auto bpm = taps.Tap (juce::Time::getMillisecondCounterHiRes() / 1000.0))
        SetOwnTempo (*bpm);
}

bool TempoStrip::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    const bool isT = key.getTextCharacter() == 't' || key.getTextCharacter() == 'T';

    // While the tempo is being typed, T belongs to the text; returning false also lets other keys
    // reach other listeners.
    if (ownTempo.isBeingEdited() || ! isT)
        return false;

    Tap();
    return true;
}

void TempoStrip::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff2b2d31));
}

void TempoStrip::resized()
{
    auto area = getLocalBounds().reduced (6, 4);
    // The top half holds the reading, tempo entry, tap button and metre; the bottom half holds the
    // program menu.
    auto top = area.removeFromTop (area.getHeight() / 2).reduced (0, 2);
    auto bottom = area.reduced (0, 2);

    // The right-hand controls are cut from the right end, so the tempo label takes whatever width
    // is left.
    inUse.setBounds (top.removeFromLeft (190));
    metre.setBounds (top.removeFromRight (64));
    top.removeFromRight (6);
    tapButton.setBounds (top.removeFromRight (44));
    top.removeFromRight (6);
    ownTempo.setBounds (top.removeFromRight (60));
    ownTempoLabel.setBounds (top);

    programLabel.setBounds (bottom.removeFromLeft (70));
    bottom.removeFromLeft (6);
    programs.setBounds (bottom);
}

void TempoStrip::timerCallback() { ShowReading(); }

void TempoStrip::ShowReading()
{
    const auto reading = tempo.Read();
    const auto source = SourceName (reading.source);

    // An unusable tempo shows only its source, not its number.
    if (! reading.usable)
        inUse.setText (source + ": unusable tempo", juce::dontSendNotification);
    else
        inUse.setText (juce::String (reading.bpm, 1) + " BPM, " + juce::String (reading.numerator) + "/" + juce::String (reading.denominator)
                           + " (" + source + ")",
                       juce::dontSendNotification);

    // Not overwritten while the user is typing.
    if (! ownTempo.isBeingEdited())
        ownTempo.setText (juce::String (tempo.OwnBpm(), 1), juce::dontSendNotification);
}

void TempoStrip::TakeTypedTempo()
{
    const auto text = ownTempo.getText().trim();

    // Only digits and dots with at least one digit are taken, e.g. "128.5"; "-5" or "fast" are
    // ignored and the display reverts to the current own tempo.
    if (text.containsOnly ("0123456789.") && text.containsAnyOf ("0123456789"))
        SetOwnTempo (text.getDoubleValue());

    ShowReading();
}

void TempoStrip::SetOwnTempo (double bpm)
{
    // For example "6/8" splits into 6 and 8 for the numerator and denominator.
    const auto signature = juce::StringArray::fromTokens (metre.getText(), "/", "");
    tempo.SetOwn (bpm, signature[0].getIntValue(), signature[1].getIntValue());
    // Saves the clamped tempo, so a typed 500 is stored as 300.
    settings.setValue (tempoKey, tempo.OwnBpm());
    settings.setValue (metreKey, metre.getText());
    ShowReading();
}

// A new metre keeps the current own tempo.
void TempoStrip::TakeMetre() { SetOwnTempo (tempo.OwnBpm()); }

// As a host's program menu: a program change, under the same rules.
void TempoStrip::SelectProgram()
{
    // The menu index equals the program index because items were added in program order.
    if (processor != nullptr && programs.getSelectedItemIndex() >= 0)
        processor->setCurrentProgram (programs.getSelectedItemIndex());
}
