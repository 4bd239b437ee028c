#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace halvex::test
{

inline const juce::File halvexBinary { HALVEX_BINARY };
inline const juce::File vst3Path { HALVEX_VST3_BUNDLE };
inline const juce::File lv2Path { HALVEX_LV2_BUNDLE };
inline const std::string vst3 = vst3Path.getFullPathName().toStdString();
inline const std::string lv2 = lv2Path.getFullPathName().toStdString();

inline std::string PathOf (const juce::File& file) { return file.getFullPathName().toStdString(); }

struct RunResult
{
    int exitCode = -1;
    std::string out;
    std::string err;
};

/** Runs a program to its end with stdout and stderr captured; `environment` adds to or
    overrides the test's own.
*/
RunResult RunProgram (const std::vector<std::string>& arguments,
                      const std::vector<std::pair<std::string, std::string>>& environment = {});

RunResult RunHalvex (const std::vector<std::string>& arguments);

/** A program run in the background, its output and errors in `log`, and `descriptor3` and
    `input`, when given, its file descriptor 3 and its standard input. Whatever the test's
    outcome it is stopped by its own PID when this goes: asked with SIGINT, then killed if it has
    not ended within ten seconds.
*/
class BackgroundProgram
{
public:
    BackgroundProgram (const std::vector<std::string>& arguments,
                       const std::vector<std::pair<std::string, std::string>>& environment,
                       const juce::File& log, int descriptor3 = -1, int input = -1);
    ~BackgroundProgram();

    bool IsRunning();

    /** Stops it (if it still runs) and gives its exit status; -1 when it did not exit by itself. */
    int Stop();

private:
    bool Reaped (int waitOptions);

    pid_t pid;
    int exitStatus = -1;

    JUCE_DECLARE_NON_COPYABLE (BackgroundProgram)
};

/** A folder of its own for each test, removed afterwards. */
class ScratchFolder
{
public:
    ScratchFolder();
    ~ScratchFolder();

    juce::File operator/ (const char* name) const { return folder.getChildFile (name); }
    std::string Path (const char* name) const { return folder.getChildFile (name).getFullPathName().toStdString(); }
    juce::StringArray FileNames() const;

private:
    juce::File folder = juce::File::createTempFile ("");
};

struct Audio
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
    int bitsPerSample = 0;
};

/** Reads a rendered file; an empty buffer when it cannot be read. */
Audio ReadAudio (const juce::File& file);

/** Writes a 32-bit float WAV of noise bursts and a tone, the same on every call. */
void WriteTestInput (const juce::File& file, int numChannels, double sampleRate, double seconds);

/** Same channel count, length and bits in every sample. */
::testing::AssertionResult BitIdentical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b);

/** The plug-in's settings document saved by --save-state. */
std::unique_ptr<juce::XmlElement> ReadSavedState (const juce::File& file);

} // namespace halvex::test
