// SPDX-License-Identifier: GPL-3.0-or-later

/*  The pedal's window for the CLAP plug-ins, through clap.gui on X11 and
    Win32: the same editor as the VST3 and the LV2, embedded in the host's
    window at the host's scale. It is bound to a processor of its own that stands for the
    plug-in's nine parameters: the host's timer brings the values the plug-in
    holds to it (and so to the faders and the LED), and a fader or footswitch
    moved by the player goes to the plug-in, which tells the host, with a
    gesture around each hold of a control.

    The host's timer brings the values, and on Linux runs JUCE's events too,
    on the host's main thread (on Windows the host's message loop serves
    them): the timer is registered when the window is made, never before
    (some hosts answer no such call while the plug-in starts), and goes with
    it.
*/

#include "editor/HostDrivenRuntime.h"
#include "clap/ClapPlugin.h"
#include "editor/PluginEditor.h"

#include <clap/ext/gui.h>
#include <clap/ext/timer-support.h>

#include <cmath>
#include <cstring>

namespace vo3clap
{
    namespace
    {
        /** How often the host's timer runs the window: about a frame of a screen. */
        constexpr uint32_t timerPeriodMs = 16;

        const clap_host_timer_support_t* hostTimers (const clap_host_t& host)
        {
            return host.get_extension != nullptr ? static_cast<const clap_host_timer_support_t*> (host.get_extension (&host, CLAP_EXT_TIMER_SUPPORT))
                                                 : nullptr;
        }
    }

    class Window : private HostDrivenRuntime,
                   private juce::Component,
                   private juce::AudioProcessorListener
    {
    public:
        explicit Window (Plugin& pluginToShow) : plugin (pluginToShow)
        {
            for (int index = 0; index < vo3::numParameters; ++index)
                parameters[(size_t) index] = processor.apvts.getParameter (vo3::parameters[(size_t) index].id);

            follow();
            processor.addListener (this);
            editor = std::make_unique<Vo3Editor> (processor);
            addAndMakeVisible (*editor);
            setOpaque (true);
            setScale (1.0);
        }

        ~Window() override
        {
            processor.removeListener (this);
            editor.reset();
        }

        void setScale (double scale)
        {
            editor->setScaleFactor ((float) scale);
            const auto area = getLocalArea (editor.get(), editor->getLocalBounds());
            setSize (area.getWidth(), area.getHeight());
        }

        uint32_t width() const { return (uint32_t) getWidth(); }
        uint32_t height() const { return (uint32_t) getHeight(); }

        void embedIn (void* parent)
        {
            addToDesktop (0, parent);
            setVisible (true);
        }

        void show (bool shown) { setVisible (shown); }

        /** The host's timer: JUCE's events, then the values the plug-in holds now. */
        void onTimer()
        {
            runEvents();
            follow();
        }

    private:
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

        /** Each parameter to what the plug-in holds; nothing goes back. */
        void follow()
        {
            const juce::ScopedValueSetter<bool> fromThePlugin (takingPluginValue, true);

            for (int index = 0; index < vo3::numParameters; ++index)
            {
                auto* parameter = parameters[(size_t) index];
                const auto normalised = parameter->convertTo0to1 (plugin.held (index));

                if (parameter->getValue() != normalised)
                    parameter->setValueNotifyingHost (normalised);
            }
        }

        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue) override
        {
            if (! takingPluginValue && index >= 0 && index < vo3::numParameters)
                plugin.setFromWindow (index, parameters[(size_t) index]->convertFrom0to1 (newValue));
        }

        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { plugin.gestureFromWindow (index, true); }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { plugin.gestureFromWindow (index, false); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

        Plugin& plugin;
        Vo3Processor processor;   // stands for the plug-in's parameters
        std::array<juce::RangedAudioParameter*, vo3::numParameters> parameters {};
        std::unique_ptr<Vo3Editor> editor;
        bool takingPluginValue = false;
    };

    void closeWindow (Plugin& plugin) noexcept
    {
        if (const auto* timers = hostTimers (plugin.host); timers != nullptr && plugin.windowTimer != CLAP_INVALID_ID)
            timers->unregister_timer (&plugin.host, plugin.windowTimer);

        plugin.windowTimer = CLAP_INVALID_ID;
        delete plugin.window;
        plugin.window = nullptr;
    }

    //==============================================================================
    namespace
    {
        Window* windowOf (const clap_plugin_t* plugin) { return Plugin::of (plugin).window; }

       #if JUCE_WINDOWS
        constexpr const char* windowApi = CLAP_WINDOW_API_WIN32;
       #else
        constexpr const char* windowApi = CLAP_WINDOW_API_X11;
       #endif

        /** The system's own windows, which the window can be embedded in. */
        bool isOurs (const char* api) { return api != nullptr && std::strcmp (api, windowApi) == 0; }

        bool create (const clap_plugin_t* p, const char* api, bool isFloating)
        {
            auto& plugin = Plugin::of (p);
            const auto* timers = hostTimers (plugin.host);

            if (! isOurs (api) || isFloating || plugin.window != nullptr || timers == nullptr || timers->register_timer == nullptr)
                return false;

            try
            {
                plugin.window = new Window (plugin);
            }
            catch (...)
            {
                return false;
            }

            if (! timers->register_timer (&plugin.host, timerPeriodMs, &plugin.windowTimer))
            {
                plugin.windowTimer = CLAP_INVALID_ID;
                closeWindow (plugin);
                return false;
            }

            return true;
        }

        void destroy (const clap_plugin_t* p) { closeWindow (Plugin::of (p)); }

        const clap_plugin_gui_t gui {
            [] (const clap_plugin_t*, const char* api, bool isFloating) { return isOurs (api) && ! isFloating; },
            [] (const clap_plugin_t*, const char** api, bool* isFloating)
            {
                *api = windowApi;
                *isFloating = false;
                return true;
            },
            create,
            destroy,
            [] (const clap_plugin_t* p, double scale)
            {
                auto* window = windowOf (p);

                if (window == nullptr || ! (std::isfinite (scale) && scale >= 0.25 && scale <= 8.0))
                    return false;

                window->setScale (scale);
                return true;
            },
            [] (const clap_plugin_t* p, uint32_t* width, uint32_t* height)
            {
                auto* window = windowOf (p);

                if (window == nullptr)
                    return false;

                *width = window->width();
                *height = window->height();
                return true;
            },
            [] (const clap_plugin_t*) { return false; },
            [] (const clap_plugin_t*, clap_gui_resize_hints_t*) { return false; },
            [] (const clap_plugin_t*, uint32_t*, uint32_t*) { return false; },
            [] (const clap_plugin_t* p, uint32_t width, uint32_t height)
            {
                auto* window = windowOf (p);
                return window != nullptr && width == window->width() && height == window->height();
            },
            [] (const clap_plugin_t* p, const clap_window_t* parent)
            {
                auto* window = windowOf (p);

                if (window == nullptr || parent == nullptr || ! isOurs (parent->api))
                    return false;

               #if JUCE_WINDOWS
                window->embedIn (parent->win32);
               #else
                window->embedIn (reinterpret_cast<void*> (parent->x11));
               #endif
                return true;
            },
            [] (const clap_plugin_t*, const clap_window_t*) { return false; },
            [] (const clap_plugin_t*, const char*) {},
            [] (const clap_plugin_t* p)
            {
                auto* window = windowOf (p);

                if (window != nullptr)
                    window->show (true);

                return window != nullptr;
            },
            [] (const clap_plugin_t* p)
            {
                auto* window = windowOf (p);

                if (window != nullptr)
                    window->show (false);

                return window != nullptr;
            },
        };

        const clap_plugin_timer_support_t timer {
            [] (const clap_plugin_t* p, clap_id id)
            {
                auto& plugin = Plugin::of (p);

                if (plugin.window != nullptr && id == plugin.windowTimer)
                    plugin.window->onTimer();
            },
        };
    }

    const void* windowExtension (const char* id) noexcept
    {
        if (std::strcmp (id, CLAP_EXT_GUI) == 0)
            return &gui;

        return std::strcmp (id, CLAP_EXT_TIMER_SUPPORT) == 0 ? &timer : nullptr;
    }
}
