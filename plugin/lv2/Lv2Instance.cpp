/*
 * Adapts one processor to LV2's run model. The constructor maps the URIs it needs, sizes blocks
 * from the host's options and prepares the processor. Connect stores port pointers. Run then reads
 * the knob and tempo ports, walks the event sequence, plays audio in pieces split at each event's
 * frame, reports latency and empties the notification sequence. Knob values reach the processor
 * either from control ports, converted from host units and filtered for echoes, or from patch:Set
 * messages holding normalised values; tempo ports and position events both describe the shared
 * play head that the block player reads. State travels as a base64 string of the processor's
 * bytes, or as a program number.
 */
#include "Lv2Instance.h"

#include "Lv2Uris.h"

#include "../format/CreateProcessor.h"

#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/time/time.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace halvex::lv2
{
namespace
{
    // Scans the null-terminated feature array for an exact URI match and returns its data cast to
    // Data; a null array or a missing URI gives null.
    template <typename Data>
    Data FeatureData (const LV2_Feature* const* features, const char* uri)
    {
        for (auto* const* feature = features; feature != nullptr && *feature != nullptr; ++feature)
            if (std::strcmp ((*feature)->URI, uri) == 0)
                return static_cast<Data> ((*feature)->data);
        return nullptr;
    }

    // The processor's pieces are at most this long; longer runs go in pieces.
    int BlockLengthFrom (const LV2_Options_Option* options, const LV2_URID_Map* map)
    {
        // Example: a host offering a maxBlockLength of 16384 gets 8192; one offering only a
        // nominalBlockLength of 512 gets 512; a host with no options or no map gets 4096.
        constexpr int fallback = 4096, longest = 8192;
        if (options == nullptr || map == nullptr)
            return fallback;

        const auto intUrid = map->map (map->handle, LV2_ATOM__Int);
        // The maximum is tried before the nominal length, so a usable maximum wins even when both
        // are given.
        for (const auto* key : { LV2_BUF_SIZE__maxBlockLength, LV2_BUF_SIZE__nominalBlockLength })
        {
            const auto urid = map->map (map->handle, key);
            // The options array ends with an entry whose key is zero and whose value is null.
            for (auto* option = options; option->key != 0 || option->value != nullptr; ++option)
                if (option->key == urid && option->type == intUrid && option->size == sizeof (int32_t) && option->value != nullptr)
                {
                    int32_t length;
                    // Copied rather than dereferenced, so the host's value pointer needs no
                    // particular alignment.
                    std::memcpy (&length, option->value, sizeof (length));
                    if (length > 0)
                        return std::min (length, longest);
                }
        }
        return fallback;
    }

    // NaN and infinities are dropped wherever a host value is read.
    bool IsNumber (float value) noexcept { return std::isfinite (value); }
} // namespace

Lv2Instance::Uris::Uris (const LV2_URID_Map* map)
{
    // Without a map every URID stays zero, which Run, Save, Restore and WriteEmptyNotifications
    // each treat as the feature being absent.
    if (map == nullptr)
        return;

    const auto get = [map] (const char* uri) { return map->map (map->handle, uri); };
    sequence = get (LV2_ATOM__Sequence);
    object = get (LV2_ATOM__Object);
    blank = get (LV2_ATOM__Blank);
    atomFloat = get (LV2_ATOM__Float);
    atomDouble = get (LV2_ATOM__Double);
    atomInt = get (LV2_ATOM__Int);
    atomLong = get (LV2_ATOM__Long);
    atomBool = get (LV2_ATOM__Bool);
    atomString = get (LV2_ATOM__String);
    patchSet = get (LV2_PATCH__Set);
    patchProperty = get (LV2_PATCH__property);
    patchValue = get (LV2_PATCH__value);
    position = get (LV2_TIME__Position);
    frame = get (LV2_TIME__frame);
    speed = get (LV2_TIME__speed);
    bar = get (LV2_TIME__bar);
    barBeat = get (LV2_TIME__barBeat);
    beat = get (LV2_TIME__beat);
    beatUnit = get (LV2_TIME__beatUnit);
    beatsPerBar = get (LV2_TIME__beatsPerBar);
    beatsPerMinute = get (LV2_TIME__beatsPerMinute);
    // The plug-in's own state keys, mapped from its URI strings; Save and Restore use them.
    stateString = get (uris::stateString.toRawUTF8());
    program = get (uris::program.toRawUTF8());
}

//==============================================================================
Lv2Instance::Lv2Instance (double sampleRate, const LV2_Feature* const* features)
    : processor (format::CreateProcessor (juce::AudioProcessor::wrapperType_LV2)),
      base (dynamic_cast<juce::AudioProcessorTolvane&> (*processor)),
      parameters (format::HostParametersOf (*processor)),
      layout { (uint32_t) parameters.size() },
      uris (FeatureData<const LV2_URID_Map*> (features, LV2_URID__map)),
      map (FeatureData<const LV2_URID_Map*> (features, LV2_URID__map)),
      parameterPorts (parameters.size(), nullptr),
      portValuesSeen (parameters.size()),
      echoes ((int) parameters.size())
{
    // Seeds each seen value with the parameter's default, so a port still at its default on the
    // first run counts as saying nothing. Property URIs are pushed in parameter order, so
    // ApplyPatchSet can use a match's position as the parameter index; without a map the list
    // stays empty.
    for (const auto& parameter : parameters)
    {
        parameterPortsSeen.push_back (parameter.Default());
        portValuesSeen[(size_t) parameter.index].store (parameter.Default());
        if (map != nullptr)
            uris.parameterProperties.push_back (map->map (map->handle, uris::PropertyOf (*parameter.parameter).toRawUTF8()));
    }
    // These defaults are also the tempo ports' defaults in the description that Dsp writes, so an
    // untouched port changes nothing.
    beatsPerMinuteSeen = uris::defaultBeatsPerMinute;
    beatsPerBarSeen = uris::defaultBeatsPerBar;

    const int blockLength = BlockLengthFrom (FeatureData<const LV2_Options_Option*> (features, LV2_OPTIONS__options), map);
    processor->setPlayHead (&playHead);
    // The same length bounds both the processor's preparation and the block buffer, which is sized
    // for the wider of the input and output channel counts.
    processor->setRateAndBufferSizeDetails (sampleRate, blockLength);
    processor->prepareToPlay (sampleRate, blockLength);
    block.Prepare (std::max (processor->getTotalNumInputChannels(), processor->getTotalNumOutputChannels()), blockLength);
}

Lv2Instance::~Lv2Instance()
{
    // Balances the prepareToPlay call in the constructor.
    processor->releaseResources();
}

void Lv2Instance::Connect (uint32_t port, void* data) noexcept
{
    // Fixed ports come first. Any other index is a knob port or one of the two tempo ports, whose
    // indices depend on the parameter count: with 20 parameters, ports 9 to 28 are knobs, 29 is
    // the tempo and 30 is beats per bar. Indices beyond those are ignored.
    switch (port)
    {
        case PortLayout::audioIn1:      audioIn[0] = static_cast<const float*> (data); return;
        case PortLayout::audioIn2:      audioIn[1] = static_cast<const float*> (data); return;
        case PortLayout::audioOut1:     audioOut[0] = static_cast<float*> (data); return;
        case PortLayout::audioOut2:     audioOut[1] = static_cast<float*> (data); return;
        case PortLayout::events:        events = static_cast<const LV2_Atom_Sequence*> (data); return;
        case PortLayout::notifications: notifications = static_cast<LV2_Atom_Sequence*> (data); return;
        case PortLayout::latency:       latency = static_cast<float*> (data); return;
        case PortLayout::freeWheeling:  freeWheeling = static_cast<const float*> (data); return;
        case PortLayout::enabled:       enabled = static_cast<const float*> (data); return;
        default: break;
    }

    if (layout.IsParameter (port))
        parameterPorts[port - PortLayout::firstParameter] = static_cast<const float*> (data);
    else if (port == layout.BeatsPerMinute())
        beatsPerMinutePort = static_cast<const float*> (data);
    else if (port == layout.BeatsPerBar())
        beatsPerBarPort = static_cast<const float*> (data);
}

//==============================================================================
// The knobs and the tempo as the ports hold them at the run's start; then the run, in parts
// split at each event's frame, the event taking effect between them.
void Lv2Instance::Run (uint32_t numFrames) noexcept
{
    const juce::AudioProcessorTolvane::ScopedAudioThread playing;
    // Ports are read once per run, so their values hold from frame zero; events then take effect
    // at their own frames.
    ReadParameterPorts();
    ReadTempoPorts();
    // Free-wheeling and enabled count as on above 0.5. An unconnected enabled port means the
    // plug-in is not bypassed.
    processor->setNonRealtime (freeWheeling != nullptr && *freeWheeling > 0.5f);

    const bool bypassed = enabled != nullptr && ! (*enabled > 0.5f);
    const format::HostBlock::Ports ports { audioIn, audioOut, 2, 2 };
    // Clamps the host's unsigned count into the int range that the block player takes.
    const int length = (int) std::min (numFrames, (uint32_t) std::numeric_limits<int>::max());
    int played = 0;

    // Events are read only when the port is connected, the map gave a sequence URID and the buffer
    // really holds a sequence.
    if (events != nullptr && uris.sequence != 0 && events->atom.type == uris.sequence)
    {
        const auto* body = reinterpret_cast<const uint8_t*> (&events->body);
        const auto* end = body + events->atom.size;

        // Each event is a header plus a body, padded to 8 bytes. The loop stops at the first event
        // whose stated size would run past the sequence's end.
        for (const auto* at = body + sizeof (LV2_Atom_Sequence_Body); at + sizeof (LV2_Atom_Event) <= end;)
        {
            const auto& event = *reinterpret_cast<const LV2_Atom_Event*> (at);
            // Summed in 64 bits so a huge body size cannot wrap around and pass the bounds check.
            const auto eventSize = (uint64_t) sizeof (LV2_Atom_Event) + event.body.size;
            if (eventSize > (uint64_t) (end - at))
                break;

            // Events out of order or past the run take effect where the run has got to.
            const auto frame = (int) juce::jlimit ((int64_t) played, (int64_t) length, event.time.frames);
            // Example: two events at frame 100 in a 256-frame run play frames 0 to 100 once, apply
            // both events, and the final call plays 100 to 256.
            if (frame > played)
            {
                block.Play (*processor, playHead, ports, played, frame, bypassed);
                played = frame;
            }
            HandleEvent (event, frame);

            // lv2_atom_pad_size rounds up to the next multiple of 8, where the next event starts.
            at += lv2_atom_pad_size ((uint32_t) eventSize);
        }
    }

    block.Play (*processor, playHead, ports, played, length, bypassed);
    // Moves the play head on by the whole run once all pieces have played.
    playHead.EndBlock (length, processor->getSampleRate());

    if (latency != nullptr)
        *latency = (float) processor->getLatencySamples();
    // Runs on every call, whether or not any event arrived.
    WriteEmptyNotifications();
}

// A port that holds what it held at the last run says nothing: the value a restored state or
// the window set stands until the host moves that knob.
void Lv2Instance::ReadParameterPorts() noexcept
{
    // Here i is both the port's offset from the first knob port and the parameter's index.
    for (size_t i = 0; i < parameterPorts.size(); ++i)
    {
        const float* port = parameterPorts[i];
        if (port == nullptr)
            continue;

        const float value = *port;
        // A non-number, or the same value the last run read, is skipped.
        if (! IsNumber (value) || juce::exactlyEqual (value, parameterPortsSeen[i]))
            continue;

        // Recorded as seen before the echo check, so an echoed value is not looked at again on the
        // next run.
        parameterPortsSeen[i] = value;
        portValuesSeen[i].store (value, std::memory_order_relaxed);
        // A value that PortEchoes reports as an echo for this index is recorded but not applied.
        if (! echoes.IsEcho ((int) i, value))
            ApplyHostValue ((int) i, value);
    }
}

void Lv2Instance::ApplyHostValue (int index, float hostValue) noexcept
{
    const auto& parameter = parameters[(size_t) index];
    // The host value is turned into a normalised one, then back, to compare it in host units with
    // what the knob holds now.
    const float normalised = parameter.ToNormalised (hostValue);

    // A value the knob already stands for (a choice's position, say) leaves the knob alone.
    if (juce::exactlyEqual (parameter.ToHost (normalised), parameter.HostValueNow()))
        return;

    SetParameter (parameter, normalised);
}

// From the audio thread: no listener is called (they may lock); the window looks again instead.
void Lv2Instance::SetParameter (const format::HostParameter& parameter, float normalised) noexcept
{
    static_cast<juce::AudioProcessorParameter&> (*parameter.parameter).setValue (normalised);
    // Raised whenever a knob is set from the audio thread, by port or by patch message.
    base.editorRefreshPending.store (true, std::memory_order_relaxed);
}

// Hosts that send no positions (pedalboards, say) may give the tempo and metre on ports.
void Lv2Instance::ReadTempoPorts() noexcept
{
    bool changed = false;
    // Both ports are compared with their last seen values. The position is rebuilt only when
    // either has moved, and its beat unit is always 4.
    for (auto [port, seen] : { std::pair { beatsPerMinutePort, &beatsPerMinuteSeen }, std::pair { beatsPerBarPort, &beatsPerBarSeen } })
        if (port != nullptr && IsNumber (*port) && ! juce::exactlyEqual (*port, *seen))
        {
            *seen = *port;
            changed = true;
        }

    if (! changed)
        return;

    juce::AudioPlayHead::PositionInfo position;
    position.setBpm ((double) beatsPerMinuteSeen);
    // The cast truncates, so a port holding 6.5 gives six beats per bar.
    position.setTimeSignature (juce::AudioPlayHead::TimeSignature { (int) beatsPerBarSeen, 4 });
    // Described at frame 0, so a changed port holds from the start of the run; a position event
    // later in the run is described at its own frame.
    playHead.Describe (position, 0);
}

//==============================================================================
void Lv2Instance::HandleEvent (const LV2_Atom_Event& event, int frame) noexcept
{
    // Only object or blank atoms with room for an object header are read; every other event is
    // dropped.
    if ((event.body.type != uris.object && event.body.type != uris.blank) || event.body.size < sizeof (LV2_Atom_Object_Body))
        return;

    const auto& object = reinterpret_cast<const LV2_Atom_Object&> (event.body);
    // Only patch:Set and time:Position objects are acted on; other object types are ignored.
    if (object.body.otype == uris.patchSet)
        ApplyPatchSet (object);
    else if (object.body.otype == uris.position)
        DescribePosition (object, frame);
}

namespace
{
    /** Each property of an object whose key and value lie inside it. */
    template <typename Visit>
    void ForEachProperty (const LV2_Atom_Object& object, Visit&& visit)
    {
        const auto* start = reinterpret_cast<const uint8_t*> (&object.body) + sizeof (LV2_Atom_Object_Body);
        // atom.size counts the bytes after the atom header, where the body begins, so body plus
        // size is the object's end.
        const auto* end = reinterpret_cast<const uint8_t*> (&object.body) + object.atom.size;

        for (const auto* at = start; at + sizeof (LV2_Atom_Property_Body) <= end;)
        {
            const auto& property = *reinterpret_cast<const LV2_Atom_Property_Body*> (at);
            const auto size = (uint64_t) sizeof (LV2_Atom_Property_Body) + property.value.size;
            // The same 64-bit guard as Run's event loop: a property that would overrun the object
            // ends the walk.
            if (size > (uint64_t) (end - at))
                return;
            visit (property.key, property.value);
            at += lv2_atom_pad_size ((uint32_t) size);
        }
    }
} // namespace

// Reads a float, double, 32-bit int or bool, or 64-bit int atom as a float. A null atom, an
// unknown type or a body shorter than its type gives no value.
std::optional<float> Lv2Instance::NumberOf (const LV2_Atom* atom) const noexcept
{
    if (atom == nullptr)
        return {};

    // The atom's body starts right after its header.
    const auto* body = reinterpret_cast<const uint8_t*> (atom + 1);
    const auto read = [&] (auto value) -> std::optional<float>
    {
        if (atom->size < sizeof (value))
            return {};
        std::memcpy (&value, body, sizeof (value));
        return (float) value;
    };

    if (atom->type == uris.atomFloat)  return read (float {});
    if (atom->type == uris.atomDouble) return read (double {});
    if (atom->type == uris.atomInt || atom->type == uris.atomBool) return read (int32_t {});
    if (atom->type == uris.atomLong)   return read (int64_t {});
    return {};
}

// The first release took its knobs as patch properties with normalised values; hosts that kept
// them in a session send them still.
void Lv2Instance::ApplyPatchSet (const LV2_Atom_Object& set) noexcept
{
    // If a key appears twice, the later property wins.
    const LV2_Atom* property = nullptr;
    const LV2_Atom* value = nullptr;
    ForEachProperty (set, [&] (LV2_URID key, const LV2_Atom& atom)
    {
        if (key == uris.patchProperty) property = &atom;
        if (key == uris.patchValue)    value = &atom;
    });

    // The property atom must hold at least a URID, and a value must be present.
    if (property == nullptr || property->size < sizeof (LV2_URID) || value == nullptr)
        return;

    LV2_URID urid;
    std::memcpy (&urid, property + 1, sizeof (urid));
    const auto number = NumberOf (value);
    if (! number.has_value() || ! IsNumber (*number))
        return;

    // Every parameter whose mapped property matches is set. The value is clamped to 0 to 1, so 1.3
    // becomes 1.
    for (size_t i = 0; i < uris.parameterProperties.size(); ++i)
        if (uris.parameterProperties[i] == urid)
        {
            const auto& parameter = parameters[i];
            const float normalised = juce::jlimit (0.0f, 1.0f, *number);
            // Skipped when the parameter already holds that value, so no needless window refresh
            // is raised.
            if (! juce::exactlyEqual (normalised, parameter.parameter->get()))
                SetParameter (parameter, normalised);
        }
}

// Read as the plug-in's first release read it, so that a session plays in the same time.
void Lv2Instance::DescribePosition (const LV2_Atom_Object& object, int frame) noexcept
{
    // Each stays null unless the object carries that key, and a null one makes NumberOf give no
    // value.
    const LV2_Atom *atomFrame = nullptr, *speed = nullptr, *bar = nullptr, *beat = nullptr, *beatUnit = nullptr,
                   *beatsPerBar = nullptr, *beatsPerMinute = nullptr;
    ForEachProperty (object, [&] (LV2_URID key, const LV2_Atom& atom)
    {
        if (key == uris.frame)          atomFrame = &atom;
        if (key == uris.speed)          speed = &atom;
        if (key == uris.bar)            bar = &atom;
        if (key == uris.beat)           beat = &atom;
        if (key == uris.beatUnit)       beatUnit = &atom;
        if (key == uris.beatsPerBar)    beatsPerBar = &atom;
        if (key == uris.beatsPerMinute) beatsPerMinute = &atom;
    });

    juce::AudioPlayHead::PositionInfo position;
    const auto numerator = NumberOf (beatsPerBar);
    const auto denominator = NumberOf (beatUnit);
    // The time signature is set only when both beats per bar and beat unit are present; both are
    // truncated to int.
    if (numerator.has_value() && denominator.has_value())
        position.setTimeSignature (juce::AudioPlayHead::TimeSignature { (int) *numerator, (int) *denominator });
    if (const auto bpm = NumberOf (beatsPerMinute))
        position.setBpm ((double) *bpm);
    if (const auto ppq = NumberOf (beat))
        position.setPpqPosition ((double) *ppq);
    if (const auto bars = NumberOf (bar))
        position.setBarCount ((juce::int64) *bars);
    // A missing speed counts as zero, so the transport is taken as stopped.
    position.setIsPlaying (! juce::approximatelyEqual (NumberOf (speed).value_or (0.0f), 0.0f));
    if (const auto samples = NumberOf (atomFrame))
    {
        position.setTimeInSamples ((juce::int64) *samples);
        // Example: frame 96000 at 48000 Hz is 2 seconds.
        position.setTimeInSeconds ((double) *samples / processor->getSampleRate());
    }

    playHead.Describe (position, frame);
}

void Lv2Instance::WriteEmptyNotifications() noexcept
{
    // The host sets atom.size to the buffer's capacity before the run. With room for at least a
    // sequence body header, the sequence is rewritten as empty.
    if (notifications == nullptr || uris.sequence == 0 || notifications->atom.size < sizeof (LV2_Atom_Sequence_Body))
        return;

    notifications->atom.type = uris.sequence;
    notifications->atom.size = sizeof (LV2_Atom_Sequence_Body);
    // Unit 0 means event times are in frames.
    notifications->body.unit = 0;
    notifications->body.pad = 0;
}

//==============================================================================
// The processor's own state bytes as one string, as the first release saved them.
LV2_State_Status Lv2Instance::Save (LV2_State_Store_Function store, LV2_State_Handle handle)
{
    // Without a mapped state key there is nothing to store under.
    if (uris.stateString == 0)
        return LV2_STATE_ERR_NO_FEATURE;

    juce::MemoryBlock bytes;
    processor->getStateInformation (bytes);
    // Base64 turns the processor's bytes into text, so they can be stored as a string atom.
    const auto text = bytes.toBase64Encoding();
    // The size includes the terminating zero. The POD and PORTABLE flags say the value is plain
    // data that can move between machines.
    return store (handle, uris.stateString, text.toRawUTF8(), text.getNumBytesAsUTF8() + 1, uris.atomString,
                  LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

// A preset names a program; a saved state carries the bytes.
LV2_State_Status Lv2Instance::Restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle)
{
    if (uris.stateString == 0)
        return LV2_STATE_ERR_NO_FEATURE;

    size_t size = 0;
    uint32_t type = 0, flags = 0;

    // A program number wins: a 32-bit atom:Int under the program key selects that program, and the
    // state bytes are not read.
    if (const auto* program = retrieve (handle, uris.program, &size, &type, &flags);
        program != nullptr && type == uris.atomInt && size == sizeof (int32_t))
    {
        int32_t index;
        std::memcpy (&index, program, sizeof (index));
        processor->setCurrentProgram (index);
        return LV2_STATE_SUCCESS;
    }

    // size and type are reused and now describe the state string.
    const auto* text = static_cast<const char*> (retrieve (handle, uris.stateString, &size, &type, &flags));
    if (text == nullptr)
        return LV2_STATE_ERR_NO_PROPERTY;
    if (type != uris.atomString)
        return LV2_STATE_ERR_BAD_TYPE;

    juce::MemoryBlock bytes;
    // strnlen limits the read to the stored size, so a string with no terminator is not read past
    // its end.
    bytes.fromBase64Encoding (juce::String::fromUTF8 (text, (int) strnlen (text, size)));
    processor->setStateInformation (bytes.getData(), (int) bytes.getSize());
    return LV2_STATE_SUCCESS;
}

} // namespace halvex::lv2
