#pragma once

#include "engine/EchoTail.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <vector>

/** The tail a host is told, worked out away from the thread that asks: `Publish` takes each new
    answer on a worker (or the message thread), and `Seconds` gives the last one to any thread in
    a single atomic load.

    Echoes already in the lines were made under the settings before a change, so when an answer
    falls, the one shown before stands until the new one has held for its own length of audio;
    an answer that rises is shown at once.
*/
class PublishedTail
{
public:
    double Seconds() const noexcept { return shown.load (std::memory_order_relaxed); }

    /** The answer for `settings` at `audioSeconds` of processed audio; worked out only when the
        settings changed since the last call. Not on the audio thread; one caller at a time. */
    void Publish (const EchoTailSettings& settings, double audioSeconds) noexcept;

private:
    EchoTailSettings last {};
    bool answered = false;
    double answer = 0.0;         // for the last settings
    double floor = 0.0;          // what the echoes made before the last change may still need
    double floorUntil = 0.0;     // audio seconds at which the floor goes
    std::atomic<double> shown { 0.0 };
    static_assert (std::atomic<double>::is_always_lock_free);
};

/** A low-priority thread, shared by every instance in the process, that asks each of them to
    publish its tail a few hundred times a second. The audio thread never waits for it. */
class TailWorker : private juce::Thread
{
public:
    TailWorker();
    ~TailWorker() override;

    /** `publish` is called on the worker until `Remove`, which returns once no call runs. */
    void Add (void* owner, std::function<void()> publish);
    void Remove (void* owner);

private:
    void run() override;

    juce::CriticalSection lock; // the worker and the message thread only
    std::vector<std::pair<void*, std::function<void()>>> clients;
};
