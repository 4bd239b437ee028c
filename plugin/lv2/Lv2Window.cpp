// The plug-in's window in an LV2 host: the editor in the host's X11 window, and the knobs kept
// in step with the host's control ports. The host owns its input ports, so every value the
// plug-in sets itself (a knob turned here, a program chosen, a state loaded) is written to the
// host's port; a port the host moves moves the knob.
#include "../format/EmbeddedEditor.h"
#include "Lv2Instance.h"
#include "Lv2Uris.h"

#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace halvex::lv2
{
namespace
{
template <typename Data>
Data FeatureData (const LV2_Feature* const* features, const char* uri)
{
    for (auto* const* feature = features; feature != nullptr && *feature != nullptr; ++feature)
        if (std::strcmp ((*feature)->URI, uri) == 0)
            return static_cast<Data> ((*feature)->data);
    return nullptr;
}

class Lv2Window final : private juce::AudioProcessorListener
{
public:
    Lv2Window (Lv2Instance& instanceIn, LV2UI_Write_Function writeIn, LV2UI_Controller controllerIn,
               void* parent, const LV2UI_Resize* resize, const LV2UI_Touch* touchIn)
        : instance (instanceIn),
          write (writeIn),
          controller (controllerIn),
          touch (touchIn),
          editor (instance.Processor()),
          written (instance.Parameters().size(), std::numeric_limits<float>::quiet_NaN())
    {
        editor.AttachTo (parent);
        if (resize != nullptr && resize->ui_resize != nullptr)
            resize->ui_resize (resize->handle, editor.Width(), editor.Height());
        instance.Processor().addListener (this);
    }

    ~Lv2Window() override
    {
        instance.Processor().removeListener (this);
    }

    void* Widget() const { return editor.NativeWindow(); }

    /** The host moved one of its ports (or echoes one the window wrote). */
    void PortEvent (uint32_t port, uint32_t size, uint32_t format, const void* buffer)
    {
        if (format != 0 || size != sizeof (float) || buffer == nullptr || ! instance.Layout().IsParameter (port))
            return;

        float value;
        std::memcpy (&value, buffer, sizeof (value));
        const int index = (int) (port - PortLayout::firstParameter);
        const auto& parameter = instance.Parameters()[(size_t) index];

        // What the audio side read there already, it has acted on; what the window wrote comes back.
        if (! std::isfinite (value) || juce::exactlyEqual (value, instance.PortValueSeen (index))
            || instance.Echoes().IsEcho (index, value))
            return;

        written[(size_t) index] = value;
        const float normalised = parameter.ToNormalised (value);
        if (! juce::exactlyEqual (parameter.ToHost (normalised), parameter.HostValueNow()))
            parameter.parameter->setValueNotifyingHost (normalised);
    }

    /** The host's time for the window: JUCE's messages, then the values the host has not heard. */
    int Idle()
    {
        editor.DispatchMessages();
        WriteChangedValues();
        return 0;
    }

private:
    // A value goes to the host once; one the host already holds (it set it) goes not at all.
    void WriteChangedValues()
    {
        const auto& parameters = instance.Parameters();
        for (size_t i = 0; i < parameters.size(); ++i)
        {
            const float value = parameters[i].HostValueNow();
            if (juce::exactlyEqual (value, written[i]) || juce::exactlyEqual (value, instance.PortValueSeen ((int) i)))
                continue;

            written[i] = value;
            instance.Echoes().NoteWrite ((int) i, value);
            write (controller, instance.Layout().Parameter ((int) i), sizeof (float), 0, &value);
        }
    }

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { Touch (index, true); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { Touch (index, false); }
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    // A host that records touches learns when the knob is held; it hears the value first.
    void Touch (int index, bool grabbed)
    {
        if (touch == nullptr || ! juce::isPositiveAndBelow (index, (int) written.size()))
            return;
        if (! grabbed)
            WriteChangedValues();
        touch->touch (touch->handle, instance.Layout().Parameter (index), grabbed);
    }

    Lv2Instance& instance;
    LV2UI_Write_Function write;
    LV2UI_Controller controller;
    const LV2UI_Touch* touch;
    format::EmbeddedEditor editor;
    std::vector<float> written; // what the window last wrote to each port, or last heard there
};

Lv2Window& WindowOf (LV2UI_Handle handle) { return *static_cast<Lv2Window*> (handle); }

const LV2UI_Idle_Interface idleInterface { [] (LV2UI_Handle handle) { return WindowOf (handle).Idle(); } };

const juce::String uiUri = uris::ui;

const LV2UI_Descriptor descriptor {
    uiUri.toRawUTF8(),
    [] (const LV2UI_Descriptor*, const char*, const char*, LV2UI_Write_Function write, LV2UI_Controller controller,
        LV2UI_Widget* widget, const LV2_Feature* const* features) -> LV2UI_Handle
    {
        auto* instance = FeatureData<Lv2Instance*> (features, LV2_INSTANCE_ACCESS_URI);
        auto* parent = FeatureData<void*> (features, LV2_UI__parent);
        if (instance == nullptr || parent == nullptr || write == nullptr || widget == nullptr)
            return nullptr;

        auto window = std::make_unique<Lv2Window> (*instance, write, controller, parent,
                                                   FeatureData<const LV2UI_Resize*> (features, LV2_UI__resize),
                                                   FeatureData<const LV2UI_Touch*> (features, LV2_UI__touch));
        *widget = window->Widget();
        return *widget != nullptr ? window.release() : nullptr;
    },
    [] (LV2UI_Handle handle) { delete &WindowOf (handle); },
    [] (LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format, const void* buffer)
    {
        WindowOf (handle).PortEvent (port, size, format, buffer);
    },
    [] (const char* uri) -> const void*
    {
        return std::strcmp (uri, LV2_UI__idleInterface) == 0 ? &idleInterface : nullptr;
    }
};
} // namespace
} // namespace halvex::lv2

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    return index == 0 ? &halvex::lv2::descriptor : nullptr;
}
