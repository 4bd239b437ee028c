#pragma once

#include "ParameterChanges.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <stdexcept>
#include <string>

namespace halvex::vst3host
{
struct Vst3HostError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

/** A VST3 module's binary, opened as a Linux host opens it: dlopen, ModuleEntry,
    GetPluginFactory; closed with ModuleExit. */
class Module
{
public:
    explicit Module (const std::string& binary);
    ~Module();

    Module (const Module&) = delete;
    Module& operator= (const Module&) = delete;

    Steinberg::IPluginFactory& Factory() const noexcept { return *factory; }

private:
    void Close();

    void* handle = nullptr;
    Steinberg::IPluginFactory* factory = nullptr;
};

/** The module's first audio effect with its edit controller, connected to each other, set up
    for float stereo in and out at one rate and block size, as a DAW's track plays it:
    120 BPM in 4/4, transport running from frame 0. */
class Plugin
{
public:
    Plugin (const Module& module, double sampleRate, int maxBlockSize);
    ~Plugin();

    Plugin (const Plugin&) = delete;
    Plugin& operator= (const Plugin&) = delete;

    /** The controller's parameters, the wrapper's bypass and program change among them. */
    int ParameterCount() const;
    Steinberg::Vst::ParamID ParameterIdAt (int index) const;
    /** By the title the host shows ("Dry/wet"); throws when there is none. */
    Steinberg::Vst::ParamID ParameterId (const std::string& title) const;

    /** Through the controller's program-change parameter, as a host's program menu does, before
        processing starts. */
    void SelectProgram (int index);

    /** Active and processing; then Process. */
    void Start();

    /** One block of two channels, from `input` to `output` (which may be the same), with the
        parameter points given in that order; with no frames, the points alone, as a host
        flushes them. Allocates nothing. */
    void Process (const float* const* input, float* const* output, int numFrames,
                  const Point* points = nullptr, int numPoints = 0);

    Steinberg::int64 FramesPlayed() const noexcept { return context.projectTimeSamples; }

private:
    Steinberg::Vst::ParameterInfo InfoAt (int index) const;
    void Stop();
    void TearDown();

    int maxBlockSize;
    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;
    Steinberg::Vst::IConnectionPoint* componentPoint = nullptr;
    Steinberg::Vst::IConnectionPoint* controllerPoint = nullptr;
    bool started = false;

    Steinberg::Vst::ProcessContext context {};
    ParameterChanges inputChanges, outputChanges;
};
} // namespace halvex::vst3host
