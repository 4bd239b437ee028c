/*
 * Publish works out the tail only when the settings' bytes change, keeps a falling answer's
 * predecessor as a floor for the new answer's length of audio, and stores the larger of the two
 * atomically. TailWorker calls every registered publish callback about every 5 ms on one
 * low-priority thread, under the lock that Add and Remove also take.
 */
#include "PublishedTail.h"

#include <cstring>

void PublishedTail::Publish (const EchoTailSettings& settings, double audioSeconds) noexcept
{
    if (! answered || std::memcmp (&settings, &last, sizeof (settings)) != 0)
    {
        const double before = Seconds();
        last = settings;
        answer = EchoTailSeconds (settings);
        // For example, if 4 s falls to 1 s at audio time 10 s, 4 s is still shown until audio time
        // 11 s.
        if (answered && answer < before)
        {
            floor = before;
            floorUntil = audioSeconds + answer;
        }
        answered = true;
    }

    if (floor > 0.0 && ! (audioSeconds < floorUntil))
        floor = 0.0;
    shown.store (std::max (answer, floor), std::memory_order_relaxed);
}

//==============================================================================
TailWorker::TailWorker() : juce::Thread ("Halvex tail")
{
    startThread (juce::Thread::Priority::low);
}

TailWorker::~TailWorker()
{
    stopThread (1000);
}

void TailWorker::Add (void* owner, std::function<void()> publish)
{
    const juce::ScopedLock scope (lock);
    clients.emplace_back (owner, std::move (publish));
}

void TailWorker::Remove (void* owner)
{
    const juce::ScopedLock scope (lock);
    // Remove waits on the lock that run holds through a pass of calls, so no call is still running
    // once it returns.
    clients.erase (std::remove_if (clients.begin(), clients.end(), [owner] (const auto& client) { return client.first == owner; }),
                   clients.end());
}

void TailWorker::run()
{
    // Every few milliseconds: a host that asks right after a block sees that block's settings
    // soon after, and a knob that does not move costs a comparison.
    while (! threadShouldExit())
    {
        {
            const juce::ScopedLock scope (lock);
            for (const auto& client : clients)
                client.second();
        }
        wait (5);
    }
}
