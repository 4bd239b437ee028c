// This program replaces the global allocation functions, so that it can count what the audio
// thread allocates and frees. Nothing else may live in this binary.
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>

namespace
{
// The flag is per thread, so heap calls are counted only on a thread that has set it.
thread_local bool countingHere = false;
// Atomic, since any thread whose flag is set may increment it.
std::atomic<int> heapCalls { 0 };

void* Allocate (std::size_t size)
{
    if (countingHere)
        ++heapCalls;
    // malloc(0) may return null, which OrThrow would turn into bad_alloc, so at least one byte is
    // requested.
    return std::malloc (size == 0 ? 1 : size);
}

void* AllocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (countingHere)
        ++heapCalls;
    const auto align = static_cast<std::size_t> (alignment);
    // aligned_alloc needs a size that is a multiple of the alignment, so the size is rounded up:
    // 20 bytes at alignment 16 become 32.
    return std::aligned_alloc (align, (size + align - 1) / align * align);
}

void Release (void* block)
{
    // Deleting null is a no-op and is not counted.
    if (block != nullptr && countingHere)
        ++heapCalls;
    std::free (block);
}

void* OrThrow (void* block)
{
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}
} // namespace

// The plain, nothrow and aligned forms of new, and the matching deletes, all go through the
// counters. The throwing forms turn a null block into bad_alloc.
void* operator new (std::size_t size) { return OrThrow (Allocate (size)); }
void* operator new[] (std::size_t size) { return OrThrow (Allocate (size)); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return Allocate (size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return Allocate (size); }
void* operator new (std::size_t size, std::align_val_t a) { return OrThrow (AllocateAligned (size, a)); }
void* operator new[] (std::size_t size, std::align_val_t a) { return OrThrow (AllocateAligned (size, a)); }
void operator delete (void* p) noexcept { Release (p); }
void operator delete[] (void* p) noexcept { Release (p); }
void operator delete (void* p, std::size_t) noexcept { Release (p); }
void operator delete[] (void* p, std::size_t) noexcept { Release (p); }
void operator delete (void* p, std::align_val_t) noexcept { Release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { Release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { Release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { Release (p); }

using namespace halvex::test;

namespace
{
/** Runs blocks of noise through the processor and returns the heap calls made inside processBlock. */
int HeapCallsWhileProcessing (ProcessorHarness& engine, int numBlocks, int blockSize, const std::function<void (int)>& beforeBlock = {})
{
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    Noise noise;
    // Reset here, so the count covers only this call's blocks.
    heapCalls = 0;

    for (int b = 0; b < numBlocks; ++b)
    {
        // beforeBlock runs outside the counted span, so a change made there, such as setting a
        // knob, may allocate without failing the test.
        if (beforeBlock)
            beforeBlock (b);
        for (int i = 0; i < blockSize; ++i)
        {
            block.setSample (0, i, noise.Next (1.0f));
            block.setSample (1, i, noise.Next (1.0f));
        }

        // Only processBlock is counted; filling the buffer is not.
        countingHere = true;
        engine.processor.processBlock (block, midi);
        countingHere = false;
    }
    return heapCalls.load();
}

TEST (RealtimeSafetyTest, TheCounterSeesAllocations)
{
    heapCalls = 0;
    countingHere = true;
    // Called directly, not through a new-expression, so the compiler cannot leave them out.
    void* block = ::operator new (16);
    ::operator delete (block);
    countingHere = false;
    // One new and one delete make 2.
    EXPECT_EQ (heapCalls.load(), 2);
}

TEST (RealtimeSafetyTest, NoFactoryProgramAllocatesOnTheAudioThread)
{
    for (int program = 0; program < 15; ++program)
    {
        ProcessorHarness engine;
        // From construction: the first update and the low-pass opening.
        EXPECT_EQ (HeapCallsWhileProcessing (engine, 40, 512), 0) << program;

        // 40 blocks of 512 frames, 20480 in all, have run before the load, slightly more than the
        // harness's Settle renders. The assert checks the load was taken.
        engine.processor.setCurrentProgram (program);
        ASSERT_EQ (engine.processor.lastLoadedProgram, program);
        // 200 blocks of 256 frames, about 1.16 s at 44.1 kHz, are played with the loaded program.
        EXPECT_EQ (HeapCallsWhileProcessing (engine, 200, 256), 0) << engine.processor.getProgramName (program);
    }
}

TEST (RealtimeSafetyTest, TheHeaviestSettingsDoNotAllocate)
{
    ProcessorHarness engine;
    engine.Set (engine.processor.params.chorus, 1.0f);
    engine.Set (engine.processor.params.comp, 1.0f);
    engine.Set (engine.processor.params.eqBoost, 1.0f);
    engine.Set (engine.processor.params.lfoAmnt, 1.0f);
    engine.Set (engine.processor.params.lfoSped, 1.0f);
    engine.Set (engine.processor.params.feedback, 1.0f);

    // The low-pass knob swings every block, so it never stops gliding.
    const auto swingLowpass = [&] (int b) { engine.Set (engine.processor.params.lpFreq, b % 2 == 0 ? 0.0f : 1.0f); };
    // Block sizes from single frames up to 4096 go beyond the 512 the harness announces to the
    // processor.
    for (const int blockSize : { 1, 32, 512, 4096 })
        EXPECT_EQ (HeapCallsWhileProcessing (engine, 50, blockSize, swingLowpass), 0) << blockSize;
}
} // namespace
