// SPDX-License-Identifier: GPL-3.0-or-later

/*  The pedal's window for the LV2 plug-ins: an X11 UI in a library of its own,
    which reaches the plug-in only through its ports, so that hosts may run it
    in a process apart. It draws the same editor as the VST3, bound to a
    processor of its own that stands for the plug-in's nine parameters: a
    port's value moves that processor's parameter (and so the fader and the
    LED), and a fader or footswitch move is written to the host as a port
    value, a touch of the port around each gesture when the host takes them.
    The host drives its events through the idle interface.
*/

#include "editor/HostDrivenRuntime.h"
#include "editor/PluginEditor.h"
#include "lv2/Lv2Ports.h"

#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <cstring>
#include <optional>

namespace vo3lv2
{
    namespace
    {
        // Walks the host's feature array, which ends with a null pointer, and gives the data of
        // the first entry whose URI matches. A null array, an absent feature and a feature without
        // data all come back as null, so a caller cannot tell them apart.
        const void* featureData (const LV2_Feature* const* features, const char* uri)
        {
            for (auto* const* feature = features; feature != nullptr && *feature != nullptr; ++feature)
                if (std::strcmp ((*feature)->URI, uri) == 0)
                    return (*feature)->data;

            return nullptr;
        }

        /** The host's scale factor for the window, from its options, if it gives one. */
        std::optional<float> scaleFactorIn (const LV2_Options_Option* options, const LV2_URID_Map* map)
        {
            if (options == nullptr || map == nullptr)
                return {};

            // Options carry integers that the host assigns to URIs, so both URIs are mapped once
            // here and the loop compares numbers.
            const auto scaleFactor = map->map (map->handle, LV2_UI__scaleFactor);
            const auto floatType = map->map (map->handle, "http://lv2plug.in/ns/ext/atom#Float");

            // The array ends at an entry whose key is 0. The type and size are checked before the
            // value is read as a float; a value that is not finite or lies outside 0.25 to 8 is
            // passed over and the search goes on.
            for (auto* option = options; option->key != 0; ++option)
                if (option->key == scaleFactor && option->type == floatType && option->size == sizeof (float) && option->value != nullptr)
                    if (const auto value = *static_cast<const float*> (option->value); std::isfinite (value) && value >= 0.25f && value <= 8.0f)
                        return value;

            return {};
        }
    }

    // HostDrivenRuntime is the first base, so it is constructed before the Component and the
    // members, and destroyed after them.
    class Ui : private HostDrivenRuntime,
               private juce::Component,
               private juce::AudioProcessorListener
    {
    public:
        // Builds the window from the inside out: the parameter table, the listener, the editor,
        // then the native window inside the host's parent. The feature pointers may be null; a
        // missing scale counts as 1.
        Ui (LV2UI_Write_Function writeFunction, LV2UI_Controller controllerToWriteTo, void* parentWindow,
            const LV2UI_Resize* resizeFeature, const LV2UI_Touch* touchFeature, const LV2_URID_Map* uridMap, std::optional<float> scale)
            : write (writeFunction), controller (controllerToWriteTo), resize (resizeFeature), touch (touchFeature), map (uridMap)
        {
            for (int index = 0; index < numParameterPorts; ++index)
            {
                // Looked up by symbol and stored by port index. The listener callbacks below
                // receive the processor's own index and use it as the port index, so both orders
                // must agree, which the assertion checks.
                parameters[(size_t) index] = processor.apvts.getParameter (controlPorts[(size_t) index].symbol);
                jassert (parameters[(size_t) index] == processor.getParameters()[index]);
            }

            // The callbacks read the parameter table, so listening starts once it is filled.
            processor.addListener (this);
            editor = std::make_unique<Vo3Editor> (processor);
            addAndMakeVisible (*editor);

            setOpaque (true);
            addToDesktop (0, parentWindow);
            // Also gives the window its size, so it comes after the editor exists and before the
            // window is shown.
            setScale (scale.value_or (1.0f));
            setVisible (true);
        }

        ~Ui() override
        {
            // Stops listening first, so that nothing is written to the host while the window is
            // taken down. The editor then goes while the processor it was built on still exists.
            processor.removeListener (this);
            editor.reset();
        }

        LV2UI_Widget widget() { return reinterpret_cast<LV2UI_Widget> (getWindowHandle()); }

        /** A port's value from the host: the parameter moves, nothing goes back. */
        void portEvent (uint32_t index, uint32_t size, uint32_t format, const void* buffer)
        {
            // Format 0 is LV2's plain float value. The index limit leaves out the host's bypass
            // and the audio ports, which have no entry in the parameter table.
            if (format != 0 || size != sizeof (float) || index >= (uint32_t) numParameterPorts)
                return;

            const auto value = *static_cast<const float*> (buffer);

            if (! std::isfinite (value))
                return;

            auto* parameter = parameters[index];
            // The listener is called from within the next line and would write the host's own
            // value back to it. The flag makes it return early, and is restored when this method
            // ends.
            const juce::ScopedValueSetter<bool> fromTheHost (takingHostValue, true);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }

        int idle()
        {
            // The window's events run here, on the host's call. Returning 0 tells the host that
            // the window is still open; another value would mean it had closed.
            runEvents();
            return 0;
        }

        // Scales the editor, then measures it in this window's coordinates, where its transform
        // counts: 200 × 400 under a transform of 1.5 measures 300 × 600. The window takes that
        // size, and the host is asked to follow if it offered the resize feature.
        void setScale (float scale)
        {
            editor->setScaleFactor (scale);
            const auto area = getLocalArea (editor.get(), editor->getLocalBounds());
            setSize (area.getWidth(), area.getHeight());

            if (resize != nullptr && resize->ui_resize != nullptr)
                resize->ui_resize (resize->handle, getWidth(), getHeight());
        }

        // Takes a new scale while the window is open. Options without a usable scale change
        // nothing and still report success.
        uint32_t setOptions (const LV2_Options_Option* options)
        {
            if (const auto scale = scaleFactorIn (options, map))
                setScale (*scale);

            return LV2_OPTIONS_SUCCESS;
        }

    private:
        // The window is declared opaque, so it has to fill its whole area itself.
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue) override
        {
            // Changes that portEvent is making stop here, as do indices past the parameter ports.
            if (takingHostValue || index < 0 || index >= numParameterPorts)
                return;

            // The listener receives a value from 0 to 1, while the port takes the plain one: on a
            // linear range of -15 to +15, 0.5 becomes 0. The host is given the address of a local,
            // which lasts no longer than this call.
            const auto plain = parameters[(size_t) index]->convertFrom0to1 (newValue);
            write (controller, (uint32_t) index, sizeof (float), 0, &plain);
        }

        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { touchPort (index, true); }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { touchPort (index, false); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

        // Tells the host when a gesture on a port begins and ends. Without the touch feature it
        // does nothing.
        void touchPort (int index, bool grabbed)
        {
            if (touch != nullptr && touch->touch != nullptr && index >= 0 && index < numParameterPorts)
                touch->touch (touch->handle, (uint32_t) index, grabbed);
        }

        // These belong to the host and are not freed here. The write function has been checked by
        // instantiate; resize, touch and map may be null.
        const LV2UI_Write_Function write;
        const LV2UI_Controller controller;
        const LV2UI_Resize* const resize;
        const LV2UI_Touch* const touch;
        const LV2_URID_Map* const map;

        // Declared before the editor, so that it is destroyed after it.
        Vo3Processor processor;   // stands for the plug-in's parameters
        // Owned by the processor, and indexed by port.
        std::array<juce::RangedAudioParameter*, numParameterPorts> parameters {};
        std::unique_ptr<Vo3Editor> editor;
        bool takingHostValue = false;
    };

    //==============================================================================
    namespace
    {
        // The handle must be the very Ui pointer that instantiate returned: the class has several
        // bases, and a pointer to one of them could not be cast back from void this way.
        Ui& ui (LV2UI_Handle handle) { return *static_cast<Ui*> (handle); }

        LV2UI_Handle instantiate (const LV2UI_Descriptor*, const char*, const char*, LV2UI_Write_Function writeFunction,
                                  LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features)
        {
            auto* parent = featureData (features, LV2_UI__parent);

            // Without a parent there is nowhere to put the window, and without the write function
            // its moves could not reach the plug-in; null refuses the instance.
            if (parent == nullptr || writeFunction == nullptr)
                return nullptr;

            // The host calls through a C interface, which an exception must not cross, so a
            // failure while building the window becomes a null handle.
            try
            {
                const auto* map = static_cast<const LV2_URID_Map*> (featureData (features, LV2_URID__map));
                const auto* options = static_cast<const LV2_Options_Option*> (featureData (features, LV2_OPTIONS__options));

                // The host holds the new object through its handle until it calls cleanup, which
                // deletes it.
                auto* instance = new Ui (writeFunction, controller, const_cast<void*> (parent),
                                         static_cast<const LV2UI_Resize*> (featureData (features, LV2_UI__resize)),
                                         static_cast<const LV2UI_Touch*> (featureData (features, LV2_UI__touch)),
                                         map, scaleFactorIn (options, map));
                *widget = instance->widget();
                return instance;
            }
            catch (...)
            {
                return nullptr;
            }
        }

        void cleanup (LV2UI_Handle handle) { delete &ui (handle); }

        void portEvent (LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format, const void* buffer)
        {
            ui (handle).portEvent (port, size, format, buffer);
        }

        int idle (LV2UI_Handle handle) { return ui (handle).idle(); }

        // Leaves the options it is asked about unfilled; the interface needs a function in this
        // place beside setOptions.
        uint32_t getOptions (LV2_Handle, LV2_Options_Option*) { return LV2_OPTIONS_SUCCESS; }
        uint32_t setOptions (LV2_Handle handle, const LV2_Options_Option* options) { return ui (handle).setOptions (options); }

        const void* extensionData (const char* uri)
        {
            // Static, because the host keeps using the returned pointers after the call.
            static const LV2UI_Idle_Interface idleInterface { idle };
            static const LV2_Options_Interface optionsInterface { getOptions, setOptions };

            if (std::strcmp (uri, LV2_UI__idleInterface) == 0)
                return &idleInterface;

            if (std::strcmp (uri, LV2_OPTIONS__interface) == 0)
                return &optionsInterface;

            return nullptr;
        }

        const LV2UI_Descriptor descriptor { uiUri, instantiate, cleanup, portEvent, extensionData };
    }
}

// Hosts count up from 0 until they get null, so this library offers one window, for both plug-ins.
LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    return index == 0 ? &vo3lv2::descriptor : nullptr;
}
