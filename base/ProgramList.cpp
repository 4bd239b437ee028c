#include "AudioProcessorTolvane.h"

namespace juce
{

namespace
{
    // Program texts are plain C strings: one byte, one character.
    String fromLatin1 (const char* text)
    {
        String result;
        for (auto* c = text; *c != 0; ++c)
            result += (juce_wchar) (unsigned char) *c;
        return result;
    }
} // namespace

void AudioProcessorTolvane::AddProgram (const char* name, const char* settings)
{
    programs.push_back ({ fromLatin1 (name), fromLatin1 (settings) });
}

int AudioProcessorTolvane::getNumPrograms()
{
    if (programs.empty())
        AddProgram ("Default", "");

    return jmax (1, (int) programs.size());
}

int AudioProcessorTolvane::getCurrentProgram()
{
    return currentProgram;
}

void AudioProcessorTolvane::setCurrentProgram (int index)
{
    if (! isPositiveAndBelow (index, getNumPrograms()))
        return;

    editorRefreshPending = true;
    currentProgram = index;

    // Until the engine has caught up with the last change, a request is only remembered.
    if (controlUpdatePending)
        return;

    if (getNumPrograms() < 2 || currentProgram == lastLoadedProgram)
        return;

    lastLoadedProgram = currentProgram;

    const String document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <settings "
                            + programs[(size_t) currentProgram].settings + " />";

    if (const auto settings = XmlDocument::parse (document))
    {
        copyXmlToBinary (*settings, programStateBlock);
        setStateInformation (programStateBlock.getData(), (int) programStateBlock.getSize());
    }
}

const String AudioProcessorTolvane::getProgramName (int index)
{
    if (! isPositiveAndBelow (index, getNumPrograms()))
        return {};

    return programs[(size_t) index].name;
}

void AudioProcessorTolvane::changeProgramName (int, const String&)
{
    // Factory programs keep their names; this only makes sure the list exists.
    getNumPrograms();
}

} // namespace juce
