#include "AudioProcessorTolvane.h"

#if ! JUCE_WINDOWS
 #include <pthread.h>
 #include <sched.h>
#endif

namespace juce
{

namespace
{
    thread_local int audioThreadMarks = 0;
    thread_local int settingsBeingApplied = 0;

    bool ScheduledInRealTime() noexcept
    {
       #if JUCE_WINDOWS
        return false;
       #else
        int policy = 0;
        sched_param parameters {};
        return pthread_getschedparam (pthread_self(), &policy, &parameters) == 0 && (policy == SCHED_FIFO || policy == SCHED_RR);
       #endif
    }
} // namespace

AudioProcessorTolvane::ScopedAudioThread::ScopedAudioThread() noexcept { ++audioThreadMarks; }
AudioProcessorTolvane::ScopedAudioThread::~ScopedAudioThread()         { --audioThreadMarks; }

AudioProcessorTolvane::ScopedSettingsChange::ScopedSettingsChange (AudioProcessorTolvane& processorIn)
    : processor (processorIn)
{
    ++settingsBeingApplied;
}

// One word for the whole change, once it is complete.
AudioProcessorTolvane::ScopedSettingsChange::~ScopedSettingsChange()
{
    if (--settingsBeingApplied == 0 && ! processor.IsAudioThread())
        processor.SettingsChanged();
}

// A host may play one instance on several threads of a pool; the first few are kept.
void AudioProcessorTolvane::NoteAudioThread() noexcept
{
    const auto self = std::this_thread::get_id();
    for (auto& known : audioThreads)
    {
        auto seen = known.load (std::memory_order_relaxed);
        if (seen == std::thread::id() && known.compare_exchange_strong (seen, self, std::memory_order_relaxed))
            return;
        if (seen == self)
            return;
    }
}

bool AudioProcessorTolvane::IsAudioThread() const noexcept
{
    if (audioThreadMarks > 0)
        return true;

    const auto self = std::this_thread::get_id();
    for (const auto& known : audioThreads)
        if (known.load (std::memory_order_relaxed) == self)
            return true;

    return ScheduledInRealTime();
}

// From the audio thread a change is the frame loop's alone; from any other it is answered now,
// unless it is one of many of a state or program being applied, which answers once at its end.
void AudioProcessorTolvane::ParameterChanged() noexcept
{
    if (settingsBeingApplied == 0 && ! IsAudioThread())
        SettingsChanged();
}

} // namespace juce
