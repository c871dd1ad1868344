// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <juce_core/system/juce_TargetPlatform.h>

#if JUCE_LINUX
 // The host-driven event loop of JUCE's plug-in clients needs its X11 declarations.
 #ifndef JUCE_GUI_BASICS_INCLUDE_XHEADERS
  #define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
 #endif
#endif

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX
 #include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>
#endif

#include <optional>

/** JUCE's runtime for a window in a host's process (the LV2's, the CLAP's):
    made before the window, gone after it. On Linux the host drives JUCE's
    events (the LV2's idle calls, a CLAP host's timer), each call of
    `runEvents` handling what is pending on the host's thread; on Windows the
    host's own message loop serves JUCE's windows, and `runEvents` has
    nothing to do. */
struct HostDrivenRuntime
{
   #if JUCE_LINUX
    ~HostDrivenRuntime()
    {
        // Without the host's loop, JUCE's own message thread takes over for
        // a moment; JUCE shuts down on the host's thread, as it started.
        eventLoop.reset();
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    }

    void runEvents() { (*eventLoop)->processPendingEvents(); }
   #else
    void runEvents() {}
   #endif

    const juce::ScopedJuceInitialiser_GUI juceRuntime;

   #if JUCE_LINUX
    std::optional<juce::SharedResourcePointer<juce::HostDrivenEventLoop>> eventLoop { std::in_place };
   #endif
};
