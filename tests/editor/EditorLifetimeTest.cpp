/*
 * Creates and destroys the editor over and over on one thread while a second thread keeps setting
 * every parameter of the same processor. Each of 200 rounds builds an editor, drives its timer
 * twice, paints it every twentieth round and destroys it. Automation then runs ten more full
 * passes with no editor open before it stops. Finally the test checks that no editor is still
 * registered and that no parameter still has a slider bound.
 */
#include "EditorTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

using namespace halvex::test;

namespace
{
// Run under AddressSanitizer to see leaks and use-after-free, not just crashes.
TEST (EditorLifetimeTest, OpeningAndClosingWhileAnotherThreadAutomatesEveryParameter)
{
    HalvexDelayAudioProcessor processor;
    std::atomic<bool> running { true };
    std::atomic<int> changesMade { 0 };

    std::thread automation ([&]
    {
        // A fixed seed makes the sequence of values repeat between runs.
        std::minstd_rand random (7);
        std::uniform_real_distribution<float> value (0.0f, 1.0f);
        const auto& parameters = processor.getParameters();
        while (running)
        {
            for (auto* p : parameters)
                Automate (*p, value (random));
            // The counter goes up once per full pass over all parameters.
            ++changesMade;
        }
    });

    juce::Image canvas (juce::Image::ARGB, 464, 562, true);
    for (int i = 0; i < 200; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        auto* window = dynamic_cast<HalvexDelayAudioProcessorEditor*> (editor.get());
        if (window == nullptr)
        {
            ADD_FAILURE() << "the processor made no editor";
            break; // the automation thread still has to be stopped
        }

        // The timer is called directly, twice, so no message loop is needed.
        window->timerCallback();
        window->timerCallback();
        // Painting every twentieth round gives ten full paints over the 200 rounds.
        if (i % 20 == 0)
        {
            juce::Graphics g (canvas);
            window->paintEntireComponent (g, false);
        }
        EXPECT_EQ (processor.getActiveEditor(), editor.get());
    }

    const int changesWhileOpen = changesMade;
    // This waits for ten full passes after the last editor has gone, so automation also runs with
    // no editor bound.
    while (changesMade < changesWhileOpen + 10)
        std::this_thread::yield(); // automation goes on after the last window has gone

    running = false;
    automation.join();

    EXPECT_EQ (processor.getActiveEditor(), nullptr);
    // Every parameter must have dropped its slider once the editors were destroyed.
    for (auto* p : processor.getParameters())
        EXPECT_EQ (dynamic_cast<juce::AudioParameterFloatTolvane*> (p)->boundSlider, nullptr);
}
} // namespace
