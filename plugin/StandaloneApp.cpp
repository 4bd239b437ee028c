// The standalone app: JUCE's plug-in holder in a window of the app's own (app/AppWindow), made
// for a live rig on Linux. While the user has not chosen an audio device, the app joins the JACK
// graph when a JACK server runs (JACK 2, or PipeWire's JACK interface) and opens ALSA only
// otherwise; when there is no device at all, its audio settings say so. The plug-in plays at the
// JACK transport's tempo, a MIDI clock's or the app's own (app/AppTempo). On JACK, where the
// player wires every port, the input is live; on ALSA it starts muted against feedback.
#include "app/AppWindow.h"

namespace
{
// Where JUCE's holder keeps the device the user chose (absent until they choose one).
constexpr auto audioSetupKey = "audioSetup";

/** JACK's default devices as a saved setup, or nothing when no JACK server answers. */
std::unique_ptr<juce::XmlElement> JackSetup()
{
    const std::unique_ptr<juce::AudioIODeviceType> jack (juce::AudioIODeviceType::createAudioIODeviceType_JACK());

    if (jack == nullptr)
        return {};

    jack->scanForDevices();
    const auto outputs = jack->getDeviceNames (false);

    if (outputs.isEmpty())
        return {};

    auto setup = std::make_unique<juce::XmlElement> ("DEVICESETUP");
    setup->setAttribute ("deviceType", jack->getTypeName());
    setup->setAttribute ("audioOutputDeviceName", outputs[jack->getDefaultDeviceIndex (false)]);
    setup->setAttribute ("audioInputDeviceName", jack->getDeviceNames (true)[jack->getDefaultDeviceIndex (true)]);
    return setup;
}

bool HasAnyDevice (juce::AudioDeviceManager& devices)
{
    for (const auto* type : devices.getAvailableDeviceTypes())
        if (! type->getDeviceNames (false).isEmpty() || ! type->getDeviceNames (true).isEmpty())
            return true;

    return false;
}

/** Shown as the device type in the audio settings when neither JACK nor ALSA has a device. */
class NoAudioDevice final : public juce::AudioIODeviceType
{
public:
    static constexpr auto name = "None: no audio device is available";

    NoAudioDevice() : AudioIODeviceType (name) {}

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool) const override { return {}; }
    int getDefaultDeviceIndex (bool) const override { return -1; }
    int getIndexOfDevice (juce::AudioIODevice*, bool) const override { return -1; }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String&, const juce::String&) override { return nullptr; }
};

/** MIDI clock pulses from the MIDI inputs chosen in the app's options. */
class MidiInputClock final : public juce::MidiInputCallback
{
public:
    explicit MidiInputClock (MidiClock& clockToUse) : clock (clockToUse) {}

    // Timed on arrival: JUCE stamps ALSA's messages to the whole millisecond, which would shake
    // the tempo by more than the pulses do.
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override
    {
        if (message.isMidiClock())
        {
            const auto nowMs = juce::Time::getMillisecondCounterHiRes();
            clock.Pulse (nowMs / 1000.0, nowMs);
        }
    }

private:
    MidiClock& clock;
};

class StandaloneApp final : public juce::JUCEApplication,
                            private juce::ChangeListener
{
public:
    StandaloneApp()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = JucePlugin_Name;
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
       #if JUCE_LINUX || JUCE_BSD
        options.folderName = "~/.config";
       #endif
        properties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        auto& settings = *properties.getUserSettings();

        // JACK's setup stands in for the user's choice until they make one, for this run only.
        if (settings.getXmlValue (audioSetupKey) == nullptr)
            if ((jackSetup = JackSetup()) != nullptr)
                settings.setValue (audioSetupKey, jackSetup.get());

        auto holder = std::make_unique<juce::StandalonePluginHolder> (&settings, false);
        auto& devices = holder->deviceManager;

        if (! HasAnyDevice (devices))
        {
            devices.addAudioDeviceType (std::make_unique<NoAudioDevice>());
            devices.setCurrentAudioDeviceType (NoAudioDevice::name, false);
        }

        devices.addMidiInputDeviceCallback ({}, &midiInputClock);
        devices.addChangeListener (this);

        // Without a display the effect plays all the same.
        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        {
            headless = std::move (holder);
            PlayAtTheAppsTempo (*headless, tempo);
        }
        else
        {
            window = std::make_unique<AppWindow> (getApplicationName(), std::move (holder), tempo, settings);
            window->setVisible (true);
        }

        FollowDevice();
    }

    void shutdown() override
    {
        // The holders save the device setup as they go.
        if (auto* holder = Holder())
        {
            holder->deviceManager.removeChangeListener (this);
            holder->deviceManager.removeMidiInputDeviceCallback ({}, &midiInputClock);
        }

        headless = nullptr;
        window = nullptr;

        auto& settings = *properties.getUserSettings();

        // JACK's live input is no choice of the user's: ALSA keeps the one they made.
        if (onJack)
            settings.setValue (muteInputKey, mutedOnAlsa);

        // Unless the user chose another device (or other channels) meanwhile. JACK's rate and
        // buffer size, which JUCE saves too, are the server's.
        if (const auto saved = settings.getXmlValue (audioSetupKey); saved != nullptr && jackSetup != nullptr)
        {
            saved->removeAttribute ("audioDeviceRate");
            saved->removeAttribute ("audioDeviceBufferSize");

            if (saved->isEquivalentTo (jackSetup.get(), false))
                settings.removeValue (audioSetupKey);
        }

        properties.saveIfNeeded();
    }

    // As JUCE's own standalone app quits: the state saved, open dialogs closed first.
    void systemRequestedQuit() override
    {
        if (auto* holder = Holder())
            holder->savePluginState();

        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100, []
            {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
        }
        else
        {
            quit();
        }
    }

private:
    static constexpr auto muteInputKey = "shouldMuteInput"; // JUCE's holder's

    juce::StandalonePluginHolder* Holder() noexcept
    {
        return window != nullptr ? &window->Holder() : headless.get();
    }

    void changeListenerCallback (juce::ChangeBroadcaster*) override { FollowDevice(); }

    /** On JACK: JACK's transport, a MIDI clock port beside the app's client, and a live input. */
    void FollowDevice()
    {
        auto* holder = Holder();

        if (holder == nullptr)
            return;

        const auto* type = holder->deviceManager.getCurrentDeviceTypeObject();
        const bool wasOnJack = std::exchange (onJack, type != nullptr && type->getTypeName() == "JACK"
                                                          && holder->deviceManager.getCurrentAudioDevice() != nullptr);
        tempo.SetOnJack (onJack);

        if (onJack)
            jack.Open (getApplicationName() + " MIDI");

        // The user's mute choice stays theirs on ALSA, whatever JACK did meanwhile.
        auto& muted = holder->getMuteInputValue();

        if (onJack && ! wasOnJack)
        {
            mutedOnAlsa = (bool) muted.getValue();
            muted = false;
        }
        else if (! onJack && wasOnJack)
        {
            muted = mutedOnAlsa;
        }
    }

    juce::ApplicationProperties properties;
    std::unique_ptr<juce::XmlElement> jackSetup;
    JackLink jack;
    AppTempo tempo { jack };
    MidiInputClock midiInputClock { tempo.InputClock() };
    bool onJack = false;
    bool mutedOnAlsa = true;
    std::unique_ptr<AppWindow> window;
    std::unique_ptr<juce::StandalonePluginHolder> headless;
};
} // namespace

START_JUCE_APPLICATION (StandaloneApp)
