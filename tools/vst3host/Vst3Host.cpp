/*
 * Loads a VST3 module with dlopen and drives its first audio effect as a playing DAW track would.
 * Module owns the library handle and factory, and calls ModuleExit before dlclose. Plugin keeps no
 * reference to its Module, whose library code it calls, so the Module must outlive it. Plugin
 * creates the component and controller from the factory, connects them, fixes a stereo 32-bit
 * set-up and keeps a transport context that each block advances. Calls run in order: construct,
 * optionally SelectProgram, then Start and repeated Process; teardown undoes all of this in
 * reverse.
 */
#include "Vst3Host.h"

#include <pluginterfaces/vst/vstspeaker.h>

#include <dlfcn.h>

#include <cmath>
#include <cstring>

namespace halvex::vst3host
{
using namespace Steinberg;

namespace
{
// The tempo the context reports, and the rate at which Process turns frames into beats.
constexpr double tempo = 120.0;

void Check (tresult result, const char* call)
{
    // Any result but kResultOk, kResultFalse included, becomes an error naming the call and its
    // code.
    if (result != kResultOk)
        throw Vst3HostError (std::string (call) + " failed (" + std::to_string (result) + ")");
}

/** The parameter titles of a JUCE plug-in are plain ASCII. */
std::string Ascii (const Vst::String128 text)
{
    std::string ascii;
    // Stops at the first zero or after 128 units; any unit of 128 or more becomes '?', so such a
    // title never matches.
    for (int i = 0; i < 128 && text[i] != 0; ++i)
        ascii += text[i] < 128 ? (char) text[i] : '?';
    return ascii;
}

template <typename Interface>
Interface* Query (FUnknown* object, const TUID iid)
{
    void* result = nullptr;
    // The pointer carries the reference queryInterface added, which Release gives back.
    return object != nullptr && object->queryInterface (iid, &result) == kResultOk ? static_cast<Interface*> (result) : nullptr;
}

template <typename Interface>
void Release (Interface*& object)
{
    if (object != nullptr)
        object->release();
    // Nulled so that calling TearDown again releases nothing twice.
    object = nullptr;
}
} // namespace

Module::Module (const std::string& binary)
{
    // RTLD_NOW resolves every symbol at load, so a missing dependency fails here.
    handle = dlopen (binary.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        throw Vst3HostError ("cannot open " + binary + ": " + dlerror());

    auto* moduleEntry = reinterpret_cast<bool (*) (void*)> (dlsym (handle, "ModuleEntry"));
    auto* getFactory = reinterpret_cast<IPluginFactory* (PLUGIN_API*) ()> (dlsym (handle, "GetPluginFactory"));
    if (moduleEntry == nullptr || getFactory == nullptr || ! moduleEntry (handle))
    {
        // No ModuleExit here, as ModuleEntry was either not found or failed.
        dlclose (handle);
        throw Vst3HostError (binary + " is no VST3 module");
    }

    factory = getFactory();
    if (factory == nullptr)
    {
        // Close calls ModuleExit to balance the ModuleEntry that succeeded; a throwing constructor
        // runs no destructor.
        Close();
        throw Vst3HostError (binary + " gave no plug-in factory");
    }
}

Module::~Module() { Close(); }

void Module::Close()
{
    if (factory != nullptr)
        factory->release();
    if (auto* moduleExit = reinterpret_cast<bool (*)()> (dlsym (handle, "ModuleExit")))
        moduleExit();
    dlclose (handle);
}

Plugin::Plugin (const Module& module, double sampleRate, int maxBlockSizeIn)
    : maxBlockSize (maxBlockSizeIn)
{
    auto& factory = module.Factory();
    // Stops at the first audio-effect class that yields an IComponent; later classes are never
    // looked at.
    for (int32 i = 0; i < factory.countClasses() && component == nullptr; ++i)
    {
        PClassInfo info;
        if (factory.getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
            factory.createInstance (info.cid, Vst::IComponent_iid, reinterpret_cast<void**> (&component));
    }
    if (component == nullptr)
        throw Vst3HostError ("the module has no audio effect");

    // A throwing constructor runs no destructor, so any failure from here tears down what was
    // made.
    try
    {
        Check (component->initialize (nullptr), "IComponent::initialize");
        processor = Query<Vst::IAudioProcessor> (component, Vst::IAudioProcessor_iid);
        if (processor == nullptr)
            throw Vst3HostError ("the component is no IAudioProcessor");

        TUID controllerId;
        Check (component->getControllerClassId (controllerId), "IComponent::getControllerClassId");
        factory.createInstance (controllerId, Vst::IEditController_iid, reinterpret_cast<void**> (&controller));
        if (controller == nullptr)
            throw Vst3HostError ("the module made no edit controller");
        Check (controller->initialize (nullptr), "IEditController::initialize");

        componentPoint = Query<Vst::IConnectionPoint> (component, Vst::IConnectionPoint_iid);
        controllerPoint = Query<Vst::IConnectionPoint> (controller, Vst::IConnectionPoint_iid);
        if (componentPoint == nullptr || controllerPoint == nullptr)
            throw Vst3HostError ("the component and controller cannot be connected");
        // Connected both ways so each side can message the other; TearDown disconnects both.
        Check (componentPoint->connect (controllerPoint), "IConnectionPoint::connect (component)");
        Check (controllerPoint->connect (componentPoint), "IConnectionPoint::connect (controller)");

        Vst::SpeakerArrangement stereo = Vst::SpeakerArr::kStereo;
        Check (processor->setBusArrangements (&stereo, 1, &stereo, 1), "IAudioProcessor::setBusArrangements");
        // maxBlockSize here is the bound Process enforces on numFrames.
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, maxBlockSize, sampleRate };
        Check (processor->setupProcessing (setup), "IAudioProcessor::setupProcessing");
        Check (component->activateBus (Vst::kAudio, Vst::kInput, 0, true), "IComponent::activateBus (input)");
        Check (component->activateBus (Vst::kAudio, Vst::kOutput, 0, true), "IComponent::activateBus (output)");
    }
    catch (...)
    {
        TearDown();
        throw;
    }

    // Fields left unset stay zeroed, so the transport starts at frame 0.
    context.state = Vst::ProcessContext::kPlaying | Vst::ProcessContext::kTempoValid | Vst::ProcessContext::kTimeSigValid
                    | Vst::ProcessContext::kProjectTimeMusicValid | Vst::ProcessContext::kBarPositionValid
                    | Vst::ProcessContext::kContTimeValid;
    context.sampleRate = sampleRate;
    context.tempo = tempo;
    context.timeSigNumerator = 4;
    context.timeSigDenominator = 4;
}

Plugin::~Plugin() { TearDown(); }

void Plugin::TearDown()
{
    // Deactivates before anything is disconnected or terminated; does nothing if Start never ran.
    Stop();
    if (componentPoint != nullptr && controllerPoint != nullptr)
    {
        componentPoint->disconnect (controllerPoint);
        controllerPoint->disconnect (componentPoint);
    }
    Release (componentPoint);
    Release (controllerPoint);
    // Controller terminated before component, the reverse of their creation.
    if (controller != nullptr)
        controller->terminate();
    Release (controller);
    Release (processor);
    if (component != nullptr)
        component->terminate();
    Release (component);
}

Vst::ParameterInfo Plugin::InfoAt (int index) const
{
    Vst::ParameterInfo info {};
    Check (controller->getParameterInfo (index, info), "IEditController::getParameterInfo");
    return info;
}

int Plugin::ParameterCount() const { return controller->getParameterCount(); }

Vst::ParamID Plugin::ParameterIdAt (int index) const { return InfoAt (index).id; }

Vst::ParamID Plugin::ParameterId (const std::string& title) const
{
    for (int i = 0; i < ParameterCount(); ++i)
        if (const auto info = InfoAt (i); Ascii (info.title) == title)
            return info.id;
    throw Vst3HostError ("no parameter \"" + title + "\"");
}

void Plugin::SelectProgram (int index)
{
    for (int i = 0; i < ParameterCount(); ++i)
    {
        const auto info = InfoAt (i);
        if ((info.flags & Vst::ParameterInfo::kIsProgramChange) == 0)
            continue;
        // Programs run from 0 to stepCount, each sent as program divided by stepCount.
        if (index < 0 || index > info.stepCount)
            throw Vst3HostError ("no program " + std::to_string (index));

        // JUCE's wrapper loads a program only when it is not the current one: a neighbour first.
        const auto count = info.stepCount + 1;
        // With stepCount 3 and index 3 this sets 0/3, then 3/3, so the wrapper sees a change even
        // if program 3 was current.
        for (const int program : { (index + 1) % count, index })
            Check (controller->setParamNormalized (info.id, (double) program / info.stepCount), "IEditController::setParamNormalized");
        return;
    }
    throw Vst3HostError ("the plug-in has no program-change parameter");
}

void Plugin::Start()
{
    Check (component->setActive (true), "IComponent::setActive");
    // Optional in VST3; JUCE's wrapper answers it.
    processor->setProcessing (true);
    // Marks that Stop has something to undo.
    started = true;
}

void Plugin::Stop()
{
    if (! started)
        return;
    // The reverse of Start: processing off before deactivation.
    processor->setProcessing (false);
    component->setActive (false);
    started = false;
}

void Plugin::Process (const float* const* input, float* const* output, int numFrames, const Point* points, int numPoints)
{
    // Blocks longer than setupProcessing announced are refused before anything reaches the
    // plug-in.
    if (numFrames > maxBlockSize)
        throw Vst3HostError ("a block of " + std::to_string (numFrames) + " frames is longer than the set-up's");

    inputChanges.Clear();
    outputChanges.Clear();
    // Points go through unchanged; a failed Add throws with the block unprocessed.
    for (int i = 0; i < numPoints; ++i)
        if (! inputChanges.Add (points[i]))
            throw Vst3HostError ("more points than the host's queues hold");

    Vst::AudioBusBuffers in {}, out {};
    in.numChannels = out.numChannels = 2;
    // The casts only fit AudioBusBuffers' non-const pointers; input and output may be the same
    // arrays.
    in.channelBuffers32 = const_cast<float**> (input);
    out.channelBuffers32 = const_cast<float**> (output);

    // At 48000 Hz, frame 96000 is 2 seconds, which at 120 BPM is 4 beats, so the bar begins at
    // beat 4.
    const double beats = (double) context.projectTimeSamples / context.sampleRate * tempo / 60.0;
    context.projectTimeMusic = beats;
    context.barPositionMusic = std::floor (beats / 4.0) * 4.0;
    context.continousTimeSamples = context.projectTimeSamples;

    Vst::ProcessData data;
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = numFrames;
    // No frames: a host's flush of parameter changes, with no buses at all.
    if (numFrames > 0)
    {
        data.numInputs = data.numOutputs = 1;
        data.inputs = &in;
        data.outputs = &out;
    }
    data.inputParameterChanges = &inputChanges;
    data.outputParameterChanges = &outputChanges;
    data.processContext = &context;

    Check (processor->process (data), "IAudioProcessor::process");
    // Advanced after process, so the plug-in saw this block's start; a zero-frame flush leaves the
    // position unchanged.
    context.projectTimeSamples += numFrames;
}
} // namespace halvex::vst3host
