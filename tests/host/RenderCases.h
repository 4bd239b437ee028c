#pragma once

#include "../../bench/HeaviestSetting.h"
#include "BundlePaths.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace halvex::test::renders
{
constexpr double rate = 48000.0;
constexpr int heaviest = -1; // in place of a program index
constexpr int blockSizes[] { 1, 64, 512, 4096 };

/** What plays into the plug-in: noise throughout, or noise that stops for longer than the echoes
    last and then plays again. */
enum class Input
{
    plain,
    silenceThenPlay
};

inline const char* NameOf (Input input) { return input == Input::plain ? "plain" : "silence-then-play"; }

/** Frames of silence in the second input: long enough for most programs' echoes to die out to
    the last bit and for a whole ring of zeros to follow. */
constexpr int silentFrames = (int) (75 * rate);
constexpr int noiseFrames = (int) (0.5 * rate);

/** Noise at half scale for half a second, then the tail (plain, 2 s); or noise, silence, noise
    again and a short tail. */
inline juce::AudioBuffer<float> InputFor (Input input)
{
    const int silence = input == Input::plain ? (int) (1.5 * rate) : silentFrames;
    const int total = noiseFrames + silence + (input == Input::plain ? 0 : noiseFrames + (int) rate);
    juce::AudioBuffer<float> audio (2, total);
    audio.clear();
    juce::Random random (97);
    for (int start : { 0, noiseFrames + silence })
        for (int i = start; i < std::min (total, start + noiseFrames); ++i)
            for (int channel = 0; channel < 2; ++channel)
                audio.setSample (channel, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));
    return audio;
}

/** The setting through the VST3 bundle, as a DAW plays it: 120 BPM in 4/4, transport running. */
inline juce::AudioBuffer<float> Render (int setting, int blockSize, Input input, const Bundle& bundle = vst3Bundle)
{
    auto plugin = Load (bundle, { rate, blockSize, 2 });
    if (setting == heaviest)
        for (const auto& [id, value] : bench::heaviestSetting)
            plugin->SetParameter (*plugin->FindParameter (id), value);
    else
        plugin->SelectProgram (setting);
    plugin->Transport().SetTempo (host::TransportPlayHead::Tempo { 120.0, 4, 4 });
    plugin->Transport().Start();

    auto audio = InputFor (input);
    plugin->Process (audio);
    return audio;
}

/** FNV-1a over the bits of every sample, channel after channel. */
inline std::uint64_t HashOf (const juce::AudioBuffer<float>& audio)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            std::uint32_t bits;
            const float sample = audio.getSample (channel, i);
            std::memcpy (&bits, &sample, sizeof (bits));
            for (int byte = 0; byte < 4; ++byte)
                hash = (hash ^ ((bits >> (8 * byte)) & 0xffu)) * 1099511628211ull;
        }
    return hash;
}

/** HashOf as the references write it. */
inline std::string HashText (const juce::AudioBuffer<float>& audio)
{
    std::ostringstream text;
    text << std::hex << HashOf (audio);
    return text.str();
}

/** The references' file: a case's name, a space, its render's HashText, a line each. */
inline std::map<std::string, std::string> ReadReferences (const char* path)
{
    std::map<std::string, std::string> references;
    std::ifstream file (path);
    for (std::string line; std::getline (file, line);)
        if (const auto space = line.rfind (' '); space != std::string::npos)
            references[line.substr (0, space)] = line.substr (space + 1);
    return references;
}

inline std::string CaseName (int setting, int blockSize, Input input)
{
    return (setting == heaviest ? std::string ("heaviest") : "program" + std::to_string (setting)) + " "
           + NameOf (input) + " " + std::to_string (blockSize);
}
} // namespace halvex::test::renders
