// Writes the bundle's description (manifest.ttl with the presets, dsp.ttl, ui.ttl) from the
// processor itself, at build time: its parameters become the control ports, its programs the
// presets. Run as: halvex-lv2-turtle BUNDLE_FOLDER BINARY_FILE_NAME
#include "../format/CreateProcessor.h"
#include "../format/HostParameters.h"
#include "Lv2Ports.h"
#include "Lv2Uris.h"

#include <cstdio>
#include <iostream>

namespace halvex::lv2
{
namespace
{
/** The shortest decimal text that reads back as the same float, with a point so that Turtle
    reads a number with decimals. */
juce::String FloatText (float value)
{
    char text[32];
    // Example: 0.1f already reads back from "0.1" at one digit; 1.0f gives "1", which becomes
    // "1.0". Nine significant digits always round-trip a float, so the loop ends by then.
    for (int digits = 1; digits <= 9; ++digits)
    {
        std::snprintf (text, sizeof (text), "%.*g", digits, (double) value);
        if (juce::exactlyEqual (std::strtof (text, nullptr), value))
            break;
    }
    juce::String result (text);
    // ".0" is added only when there is neither a point nor an exponent, so "1e+10" stays as it is.
    return result.containsAnyOf (".eE") ? result : result + ".0";
}

juce::String Quoted (const juce::String& text)
{
    // Backslashes are doubled before quotes are escaped, so the backslashes added for quotes are
    // not doubled again.
    return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
}

// The prefix block that opens each of the three files.
const char* const prefixes = "@prefix atom:  <http://lv2plug.in/ns/ext/atom#> .\n"
                             "@prefix bufs:  <http://lv2plug.in/ns/ext/buf-size#> .\n"
                             "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
                             "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
                             "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                             "@prefix opts:  <http://lv2plug.in/ns/ext/options#> .\n"
                             "@prefix patch: <http://lv2plug.in/ns/ext/patch#> .\n"
                             "@prefix pg:    <http://lv2plug.in/ns/ext/port-groups#> .\n"
                             "@prefix pprop: <http://lv2plug.in/ns/ext/port-props#> .\n"
                             "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
                             "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                             "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
                             "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                             "@prefix time:  <http://lv2plug.in/ns/ext/time#> .\n"
                             "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
                             "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
                             "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n"
                             "@prefix xsd:   <http://www.w3.org/2001/XMLSchema#> .\n\n";

juce::String Uri (const juce::String& uri) { return "<" + uri + ">"; }

/** Each program by the value of every port, and by its number for hosts that restore state. */
juce::String Presets()
{
    juce::String ttl;
    // A fresh processor is made for each program, so each preset starts from a new processor's
    // state. The loop ends once the program count is reached, and a processor with no programs
    // gives no presets.
    for (int program = 0;; ++program)
    {
        const auto processor = format::CreateProcessor (juce::AudioProcessor::wrapperType_LV2);
        if (program >= processor->getNumPrograms())
            break;
        processor->setCurrentProgram (program);

        ttl << Uri (uris::PresetOf (program)) << "\n\ta pset:Preset ;\n\tlv2:appliesTo " << Uri (uris::plugin) << " ;\n"
            << "\trdfs:label " << Quoted (processor->getProgramName (program)) << " ;\n\tlv2:port ";
        const auto parameters = format::HostParametersOf (*processor);
        for (size_t i = 0; i < parameters.size(); ++i)
        {
            const auto value = parameters[i].HostValueNow();
            // A choice is written as an integer followed by ".0", so position 2 gives "2.0"; the
            // cast truncates any fraction.
            ttl << (i > 0 ? " , " : "") << "[\n\t\tlv2:symbol " << Quoted (parameters[i].parameter->paramID) << " ;\n\t\tpset:value "
                << (parameters[i].IsChoice() ? juce::String ((int) value) + ".0" : FloatText (value)) << "\n\t]";
        }
        // The state carries the program number under the same key that Restore looks for first.
        ttl << " ;\n\tstate:state [\n\t\t" << Uri (uris::program) << " \"" << program << "\"^^xsd:int\n\t] .\n\n";
    }
    return ttl;
}

juce::String Manifest (const juce::String& binary)
{
    // The binary's file name is escaped for use in a URI and resolves relative to the bundle
    // folder.
    const auto binaryUri = Uri (juce::URL::addEscapeChars (binary, false));
    juce::String ttl (prefixes);
    // The plug-in and its UI share one binary.
    ttl << Uri (uris::plugin) << "\n\ta lv2:Plugin ;\n\tlv2:binary " << binaryUri << " ;\n\trdfs:seeAlso <dsp.ttl> .\n\n"
        << Uri (uris::ui) << "\n\ta ui:X11UI ;\n\tlv2:binary " << binaryUri << " ;\n\trdfs:seeAlso <ui.ttl> .\n\n";

    // The presets whole, here: some hosts (jalv among them) apply a preset without loading any
    // other file of the bundle's that describes it.
    return ttl + Presets();
}

juce::String AudioPort (const char* kind, uint32_t index, const char* symbol, const char* name, const char* group, const char* side)
{
    // The group URI is the plug-in URI, a colon and the group symbol, which matches the group
    // subjects that Dsp writes.
    return juce::String ("\t\ta lv2:") + kind + " , lv2:AudioPort ;\n\t\tlv2:index " + juce::String (index)
         + " ;\n\t\tlv2:symbol \"" + symbol + "\" ;\n\t\tlv2:name \"" + name + "\" ;\n\t\tpg:group <" + uris::plugin + ":" + group
         + "> ;\n\t\tlv2:designation pg:" + side + " ;\n";
}

juce::String ParameterPort (const format::HostParameter& parameter, uint32_t index)
{
    juce::String ttl;
    // The symbol is the parameter's ID, so that ID names the port in host sessions and in the
    // presets.
    ttl << "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
        << "\t\tlv2:index " << (int) index << " ;\n"
        << "\t\tlv2:symbol " << Quoted (parameter.parameter->paramID) << " ;\n"
        << "\t\tlv2:name " << Quoted (parameter.parameter->getName (1024)) << " ;\n";

    if (parameter.IsChoice())
    {
        // A choice becomes an integer enumeration. Its range is cast to int, and each scale point
        // carries the choice's position as its value.
        ttl << "\t\tlv2:default " << (int) parameter.Default() << " ;\n"
            << "\t\tlv2:minimum " << (int) parameter.Minimum() << " ;\n"
            << "\t\tlv2:maximum " << (int) parameter.Maximum() << " ;\n"
            << "\t\tlv2:portProperty lv2:integer , lv2:enumeration ;\n"
            << "\t\tlv2:scalePoint ";
        for (size_t i = 0; i < parameter.choices.size(); ++i)
            ttl << (i > 0 ? " , " : "") << "[ rdfs:label " << Quoted (parameter.choices[i].name) << " ; rdf:value "
                << parameter.choices[i].position << " ]";
        return ttl + " ;\n";
    }

    // Continuous ranges use FloatText, so each bound reads back as the exact float.
    return ttl << "\t\tlv2:default " << FloatText (parameter.Default()) << " ;\n"
               << "\t\tlv2:minimum " << FloatText (parameter.Minimum()) << " ;\n"
               << "\t\tlv2:maximum " << FloatText (parameter.Maximum()) << " ;\n";
}

juce::String Dsp (juce::AudioProcessor& processor)
{
    const auto parameters = format::HostParametersOf (processor);
    // The layout is built from the same parameter count as in Lv2Instance, so the indices written
    // here match what Connect expects.
    const PortLayout layout { (uint32_t) parameters.size() };
    // The version is split at its dots, and the second and third pieces become the minor and micro
    // versions; a missing piece reads as 0.
    const auto version = juce::StringArray::fromTokens (HALVEX_VERSION, ".", "");

    juce::String ttl (prefixes);
    // The port list follows PortLayout's fixed indices. The event input supports patch messages
    // and time positions, the two object types HandleEvent acts on. The optional features and
    // supported options are those the constructor looks for. The latency, free-wheeling and
    // enabled ports match the pointers that Connect stores.
    ttl << Uri (uris::plugin + ":input_group_1") << "\n\ta pg:InputGroup , pg:StereoGroup ;\n\tlv2:name \"Input\" ;\n\tlv2:symbol \"input_group_1\" .\n\n"
        << Uri (uris::plugin + ":output_group_1") << "\n\ta pg:OutputGroup , pg:StereoGroup ;\n\tlv2:name \"Output\" ;\n\tlv2:symbol \"output_group_1\" .\n\n"
        << Uri (uris::plugin) << "\n"
        << "\ta lv2:Plugin , lv2:DelayPlugin ;\n"
        << "\tdoap:name " << Quoted (processor.getName()) << " ;\n"
        << "\tlv2:minorVersion " << version[1].getIntValue() << " ;\n"
        << "\tlv2:microVersion " << version[2].getIntValue() << " ;\n"
        << "\tdoap:maintainer [\n\t\ta foaf:Person ;\n\t\tfoaf:name \"TolVANE\" ;\n\t\tfoaf:homepage <" HALVEX_WEBSITE "> ;\n\t] ;\n"
        << "\tdoap:release [\n\t\ta doap:Version ;\n\t\tdoap:revision \"" HALVEX_VERSION "\" ;\n\t] ;\n"
        << "\tui:ui " << Uri (uris::ui) << " ;\n"
        << "\tlv2:optionalFeature lv2:hardRTCapable , urid:map , opts:options , bufs:boundedBlockLength ;\n"
        << "\tlv2:extensionData state:interface ;\n"
        << "\topts:supportedOption bufs:maxBlockLength , bufs:nominalBlockLength ;\n"
        << "\tpg:mainInput " << Uri (uris::plugin + ":input_group_1") << " ;\n"
        << "\tpg:mainOutput " << Uri (uris::plugin + ":output_group_1") << " ;\n"
        << "\tlv2:port [\n"
        << AudioPort ("InputPort", PortLayout::audioIn1, "audio_in_1", "Audio In 1", "input_group_1", "left") << "\t] , [\n"
        << AudioPort ("InputPort", PortLayout::audioIn2, "audio_in_2", "Audio In 2", "input_group_1", "right") << "\t] , [\n"
        << AudioPort ("OutputPort", PortLayout::audioOut1, "audio_out_1", "Audio Out 1", "output_group_1", "left") << "\t] , [\n"
        << AudioPort ("OutputPort", PortLayout::audioOut2, "audio_out_2", "Audio Out 2", "output_group_1", "right") << "\t] , [\n"
        << "\t\ta lv2:InputPort , atom:AtomPort ;\n\t\tatom:bufferType atom:Sequence ;\n\t\tatom:supports patch:Message , time:Position ;\n"
        << "\t\tlv2:designation lv2:control ;\n\t\tlv2:portProperty lv2:connectionOptional ;\n"
        << "\t\tlv2:index " << (int) PortLayout::events << " ;\n\t\tlv2:symbol \"in\" ;\n\t\tlv2:name \"In\" ;\n\t] , [\n"
        << "\t\ta lv2:OutputPort , atom:AtomPort ;\n\t\tatom:bufferType atom:Sequence ;\n"
        << "\t\tlv2:portProperty lv2:connectionOptional ;\n"
        << "\t\tlv2:index " << (int) PortLayout::notifications << " ;\n\t\tlv2:symbol \"out\" ;\n\t\tlv2:name \"Out\" ;\n\t] , [\n"
        << "\t\ta lv2:OutputPort , lv2:ControlPort ;\n\t\tlv2:designation lv2:latency ;\n"
        << "\t\tlv2:index " << (int) PortLayout::latency << " ;\n\t\tlv2:symbol \"latency\" ;\n\t\tlv2:name \"Latency\" ;\n"
        << "\t\tlv2:portProperty lv2:reportsLatency , lv2:integer , lv2:connectionOptional , pprop:notOnGUI ;\n"
        << "\t\tunits:unit units:frame ;\n\t] , [\n"
        << "\t\ta lv2:InputPort , lv2:ControlPort ;\n\t\tlv2:designation lv2:freeWheeling ;\n"
        << "\t\tlv2:index " << (int) PortLayout::freeWheeling << " ;\n\t\tlv2:symbol \"freeWheeling\" ;\n\t\tlv2:name \"Free Wheeling\" ;\n"
        << "\t\tlv2:default 0.0 ;\n\t\tlv2:minimum 0.0 ;\n\t\tlv2:maximum 1.0 ;\n"
        << "\t\tlv2:portProperty lv2:toggled , lv2:connectionOptional , pprop:notOnGUI ;\n\t] , [\n"
        << "\t\ta lv2:InputPort , lv2:ControlPort ;\n\t\tlv2:designation lv2:enabled ;\n"
        << "\t\tlv2:index " << (int) PortLayout::enabled << " ;\n\t\tlv2:symbol \"enabled\" ;\n\t\tlv2:name \"Enabled\" ;\n"
        << "\t\tlv2:default 1.0 ;\n\t\tlv2:minimum 0.0 ;\n\t\tlv2:maximum 1.0 ;\n"
        << "\t\tlv2:portProperty lv2:toggled , lv2:connectionOptional , pprop:notOnGUI ;\n";

    // Each knob port is written at the index PortLayout gives its parameter.
    for (const auto& parameter : parameters)
        ttl << "\t] , [\n" << ParameterPort (parameter, layout.Parameter (parameter.index));

    // The two tempo ports come right after the last knob port, at the indices that Connect
    // compares against.
    ttl << "\t] , [\n"
        << "\t\ta lv2:InputPort , lv2:ControlPort ;\n\t\tlv2:designation time:beatsPerMinute ;\n"
        << "\t\tlv2:index " << (int) layout.BeatsPerMinute() << " ;\n\t\tlv2:symbol \"bpm\" ;\n\t\tlv2:name \"Tempo\" ;\n"
        << "\t\tlv2:default " << FloatText (uris::defaultBeatsPerMinute) << " ;\n\t\tlv2:minimum 1.0 ;\n\t\tlv2:maximum 999.0 ;\n"
        << "\t\tunits:unit units:bpm ;\n\t\tlv2:portProperty lv2:connectionOptional , pprop:notOnGUI ;\n\t] , [\n"
        << "\t\ta lv2:InputPort , lv2:ControlPort ;\n\t\tlv2:designation time:beatsPerBar ;\n"
        << "\t\tlv2:index " << (int) layout.BeatsPerBar() << " ;\n\t\tlv2:symbol \"beats_per_bar\" ;\n\t\tlv2:name \"Beats per bar\" ;\n"
        << "\t\tlv2:default " << FloatText (uris::defaultBeatsPerBar) << " ;\n\t\tlv2:minimum 1.0 ;\n\t\tlv2:maximum 32.0 ;\n"
        << "\t\tlv2:portProperty lv2:integer , lv2:connectionOptional , pprop:notOnGUI ;\n\t] .\n";
    return ttl;
}

juce::String Ui()
{
    juce::String ttl (prefixes);
    // The UI needs idle, parent and instance-access features; resize, no-user-resize and touch are
    // optional.
    return ttl << Uri (uris::ui) << "\n"
               << "\tlv2:extensionData ui:idleInterface ;\n"
               << "\tlv2:requiredFeature ui:idleInterface , ui:parent , <http://lv2plug.in/ns/ext/instance-access> ;\n"
               << "\tlv2:optionalFeature ui:resize , ui:noUserResize , ui:touch .\n";
}

bool Write (const juce::File& file, const juce::String& text)
{
    // Writes without a byte-order mark and with "\n" line endings.
    if (file.replaceWithText (text, false, false, "\n"))
        return true;
    std::cerr << "halvex-lv2-turtle: cannot write " << file.getFullPathName() << '\n';
    return false;
}
} // namespace
} // namespace halvex::lv2

int main (int argc, char** argv)
{
    // Exit code 2 means bad usage and 1 means a failed write.
    if (argc != 3)
    {
        std::cerr << "usage: halvex-lv2-turtle BUNDLE_FOLDER BINARY_FILE_NAME\n";
        return 2;
    }

    using namespace halvex::lv2;
    // The JUCE initialiser is set up before any processor is made.
    const juce::ScopedJuceInitialiser_GUI juce;
    // A relative bundle path is resolved against the current working directory.
    const juce::File bundle (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1])));
    const auto processor = halvex::format::CreateProcessor (juce::AudioProcessor::wrapperType_LV2);

    // The && chain stops at the first failure, so the files after it are not written.
    const bool written = bundle.createDirectory()
                      && Write (bundle.getChildFile ("manifest.ttl"), Manifest (juce::String::fromUTF8 (argv[2])))
                      && Write (bundle.getChildFile ("dsp.ttl"), Dsp (*processor))
                      && Write (bundle.getChildFile ("ui.ttl"), Ui());
    return written ? 0 : 1;
}
