#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "StereoFrame.h"

#include <array>
#include <atomic>
#include <limits>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace juce
{

/** The maker's effect base: programs, the settings state and the frame loop, with hooks
    (`UpdateControls`, and `ProcessFrame` or, for runs of frames, `ProcessFrames`) for the effect
    itself.
*/
class AudioProcessorTolvane : public AudioProcessor
{
public:
    struct ProgramEntry
    {
        String name;
        String settings;
    };

    AudioProcessorTolvane();
    ~AudioProcessorTolvane() override;

    //==============================================================================
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (AudioBuffer<float>&, MidiBuffer&) override;
    using AudioProcessor::processBlock;
    void processBlockBypassed (AudioBuffer<float>&, MidiBuffer&) override;
    using AudioProcessor::processBlockBypassed;
    VST3ClientExtensions* getVST3ClientExtensions() override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const String getProgramName (int index) override;
    void changeProgramName (int index, const String& newName) override;

    void getStateInformation (MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** As setStateInformation, and whether the bytes held settings it could take; bytes cut short
        of the length they announce are refused whole. */
    bool RestoreState (const void* data, int sizeInBytes);

    //==============================================================================
    /** Recomputes the effect's control values from its parameters. */
    virtual void UpdateControls() = 0;

    /** Turns one clamped input frame into one output frame. */
    virtual StereoFrame ProcessFrame (StereoFrame input) = 0;

    /** Turns a run of clamped input frames into output frames in place and returns how many it
        took, at least one. No control update falls inside a run: a request raised while it plays
        is honoured before the frame after it. By default the frames go one at a time through
        `ProcessFrame`, and a frame that raises a request ends the run; an effect that can take
        frames stage by stage overrides it. */
    virtual int ProcessFrames (StereoFrame* frames, int numFrames);

    /** Called once per block, before its frames, with the frame count at the processing rate. */
    virtual void BeginBlock (AudioBuffer<float>& buffer, int numFrames);

    void AddProgram (const char* name, const char* settings);

    /** The settings changed on a thread that plays no audio (a program or a state loaded, a knob
        set by the host or the window); called before the call that changed them returns. */
    virtual void SettingsChanged() {}

    /** A parameter's value changed, on any thread. */
    void ParameterChanged() noexcept;

    /** Whether the calling thread plays this processor's audio: one that has played its blocks,
        one a format layer marks while it hands a block over (its events included), or one the
        system schedules in real time. */
    bool IsAudioThread() const noexcept;

    /** A host's automation point inside the next block: the parameter's value set before the
        frame `frame` of the block, as if the host had cut its block there (and without its
        listeners, which may lock: the window looks again). Points come in order of frame, on the
        audio thread before the block. False when this one cannot be taken (a parameter not this
        processor's, a frame before the last point's, no room left in what prepareToPlay made,
        or frames that are not the host's); the caller then drops the block's points and applies
        them itself. */
    bool AddParameterPoint (AudioProcessorParameter& parameter, int frame, float value) noexcept;
    void DropParameterPoints() noexcept;

    /** Whether the calling thread is this processor's frame loop setting a host's points: it
        updates before their frame itself, so their changes raise no request. */
    bool SetsPointsHere() const noexcept
    {
        return pointsSetBy.load (std::memory_order_relaxed) == std::this_thread::get_id();
    }

    /** A host's modulation of a parameter (CLAP's): an offset of its normalised value, heard from
        the next control update without moving the knob or the saved value. */
    void SetModulation (int parameterIndex, float offset) noexcept;

    /** A parameter's normalised value with its modulation, within 0..1; any thread. Inline: every
        control update reads every knob through it. */
    float Modulated (int parameterIndex, float value) const noexcept
    {
        if (! isPositiveAndBelow (parameterIndex, maxModulatedParameters))
            return value;
        const auto offset = modulation[(size_t) parameterIndex].load (std::memory_order_relaxed);
        return exactlyEqual (offset, 0.0f) ? value : jlimit (0.0f, 1.0f, value + offset);
    }

    /** Whether a host has ever modulated a parameter: until then every value is its own. */
    bool EverModulated() const noexcept { return everModulated.load (std::memory_order_relaxed); }

    static constexpr int maxModulatedParameters = 32;

    /** Marks the calling thread as an audio thread while it lives. */
    struct ScopedAudioThread
    {
        ScopedAudioThread() noexcept;
        ~ScopedAudioThread();
        JUCE_DECLARE_NON_COPYABLE (ScopedAudioThread)
    };

    /** Many parameters changed as one (a state, a program): the processor hears of them once,
        when this goes. */
    struct ScopedSettingsChange
    {
        explicit ScopedSettingsChange (AudioProcessorTolvane& processor);
        ~ScopedSettingsChange();
        AudioProcessorTolvane& processor;
        JUCE_DECLARE_NON_COPYABLE (ScopedSettingsChange)
    };

    //==============================================================================
    double lastValidSampleRate = 96000.0;
    uint16 updateCounter = 0;
    std::atomic<bool> controlUpdatePending { true };
    std::map<String, String> settingsAttributes;
    std::vector<ProgramEntry> programs;
    int currentProgram = 0;
    int lastLoadedProgram = -1;
    MemoryBlock programStateBlock { 65536 };
    int oversamplingFactor = 1;
    float appliedOversamplingFactor = 1.0f;
    std::unique_ptr<dsp::Oversampling<float>> oversampler;
    int64 maxBlockSize = 32768;
    std::atomic<bool> editorRefreshPending { true };

    /** The host restored a state and no frame has been processed since. Hosts echo their
        program parameter right after restoring a project, and that echo must not overwrite
        the project's settings. */
    std::atomic<bool> hostRestorePending { false };

    /** The most frames one pass of the frame loop takes; longer blocks go in pieces. */
    static constexpr int maxFramesPerPass = 524288;

    /** The most frames `ProcessFrames` is given at once. */
    static constexpr int maxFramesPerRun = 256;

private:
    /** Restores stored bytes, as a host's restore does; a program load comes through here too. */
    bool ApplySettings (const void* data, int sizeInBytes);
    void LoadProgram (int index);
    void NotifyHostOfParameterValues();
    bool TakeControlUpdateRequest() noexcept;

    void RebuildOversamplerIfNeeded (int numChannels);
    void ProcessPiece (AudioBuffer<float>& piece, int firstFrame, int numInputs, int numOutputs);
    void RunFrameLoop (float* left, float* right, int firstFrame, int numFrames, int numInputs, int numOutputs);
    int RunToNextUpdate (StereoFrame* frames, int frame, int numFrames);
    int ApplyParameterPointsUpTo (int frame, bool& changedKnobs) noexcept;
    void FinishParameterPoints() noexcept;
    void SetDescriptiveAttributes();

    int64 oversamplerBlockSize = 0; // the block size the oversampler was prepared for

    void NoteAudioThread() noexcept;
    std::array<std::atomic<std::thread::id>, 8> audioThreads {}; // those that played blocks, first come
    std::array<std::atomic<float>, maxModulatedParameters> modulation {};
    std::atomic<bool> everModulated { false };

    struct ParameterPoint
    {
        AudioProcessorParameter* parameter;
        int frame;
        float value;
    };
    static constexpr int parameterPointsPerParameter = 128; // what JUCE's VST3 client keeps of a queue
    std::vector<ParameterPoint> parameterPoints;            // the next block's, in order of frame
    size_t nextParameterPoint = 0;                          // the first not yet applied
    static constexpr size_t noPoint = std::numeric_limits<size_t>::max();
    size_t pointKnownToChange = noPoint;                    // found to change its parameter's value

    /** Hands this processor the points of JUCE's VST3 client. */
    struct Vst3Extensions final : VST3ClientExtensions
    {
        explicit Vst3Extensions (AudioProcessorTolvane& processor) : owner (processor) {}
        bool takeParameterPoints (Span<const VST3ClientExtensions::ParameterPoint> points) override;
        AudioProcessorTolvane& owner;
    };
    Vst3Extensions vst3Extensions { *this };

    std::atomic<std::thread::id> pointsSetBy {}; // the thread whose frame loop sets points now, if one does

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioProcessorTolvane)
};

/** The "daw" entry of a saved state: the tail of the host application's path. */
String DawNameFromHostPath (String hostPath);

} // namespace juce
