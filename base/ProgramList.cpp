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

    // A host echoing its program parameter after restoring a project would otherwise
    // overwrite the project's settings with the program's. LV2 has no program parameter to
    // echo: there a program arrives as a preset the host restores on purpose, often right
    // after restoring the instance it has just re-created for a new rate.
    if (hostRestorePending && wrapperType != wrapperType_LV2)
        return;

    if (getNumPrograms() < 2 || currentProgram == lastLoadedProgram)
        return;

    LoadProgram (currentProgram);
}

void AudioProcessorTolvane::LoadProgram (int index)
{
    lastLoadedProgram = index;

    const String document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <settings "
                            + programs[(size_t) index].settings + " />";

    if (const auto settings = XmlDocument::parse (document))
    {
        copyXmlToBinary (*settings, programStateBlock);
        ApplySettings (programStateBlock.getData(), (int) programStateBlock.getSize());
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
