// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The host-driven event loop of JUCE's plug-in clients needs its X11 declarations.
#ifndef JUCE_GUI_BASICS_INCLUDE_XHEADERS
 #define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>

#include <optional>

/** JUCE's runtime for a window whose events the host drives (the LV2's idle
    calls, a CLAP host's timer): made before the window, gone after it. Each
    call of `runEvents` handles what is pending, on the host's thread. */
struct HostDrivenRuntime
{
    ~HostDrivenRuntime()
    {
        // Without the host's loop, JUCE's own message thread takes over for
        // a moment; JUCE shuts down on the host's thread, as it started.
        eventLoop.reset();
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    }

    void runEvents() { (*eventLoop)->processPendingEvents(); }

    const juce::ScopedJuceInitialiser_GUI juceRuntime;
    std::optional<juce::SharedResourcePointer<juce::HostDrivenEventLoop>> eventLoop { std::in_place };
};
