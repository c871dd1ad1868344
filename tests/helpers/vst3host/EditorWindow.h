// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "helpers/vst3host/PlugIn.h"

#include <pluginterfaces/gui/iplugview.h>

struct _XDisplay;

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

/** The host's side of a plug-in window, with the SDK's interfaces and Xlib
    alone: a window of the host's own with the plug-in's view attached in it,
    the run loop that serves the plug-in's file descriptors and timers while
    the test pumps it, and what the plug-in tells the host of its edits. */
namespace sdkHost
{
    /** Each edit the plug-in reports through IComponentHandler, in order. */
    class EditRecorder : public Vst::IComponentHandler
    {
    public:
        enum class Kind { begin, perform, end };

        struct Edit
        {
            Kind kind;
            Vst::ParamID id;
            Vst::ParamValue value;
        };

        std::vector<Edit> edits() const;
        void clear();

        tresult PLUGIN_API queryInterface (const TUID iid, void** object) override;
        uint32 PLUGIN_API addRef() override { return 1; }
        uint32 PLUGIN_API release() override { return 1; }

        tresult PLUGIN_API beginEdit (Vst::ParamID id) override;
        tresult PLUGIN_API performEdit (Vst::ParamID id, Vst::ParamValue value) override;
        tresult PLUGIN_API endEdit (Vst::ParamID id) override;
        tresult PLUGIN_API restartComponent (int32) override { return kResultOk; }

    private:
        void note (Kind, Vst::ParamID, Vst::ParamValue);

        mutable std::mutex lock;
        std::vector<Edit> recorded;
    };

    class EditorWindow : public IPlugFrame, public Linux::IRunLoop
    {
    public:
        /** Creates the plug-in's view and attaches it to a new window of the
            host's, telling it the content scale first when one is given. */
        explicit EditorWindow (PlugIn&, std::optional<float> contentScale = std::nullopt);
        ~EditorWindow();

        EditorWindow (const EditorWindow&) = delete;
        EditorWindow& operator= (const EditorWindow&) = delete;

        bool isOpen() const { return view != nullptr && attached; }

        /** The view's size, as it reports it. */
        ViewRect viewSize() const;

        /** The size of the host's window, which follows the view's requests. */
        std::pair<int, int> windowSize() const;

        /** Serves the plug-in's events and timers for this long. */
        void pump (int milliseconds);

        /** Pumps until `condition` holds, or the time is up. */
        bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 10000);

        /** The colour (0xRRGGBB) the screen shows at a point of the view. */
        uint32_t pixelAt (int x, int y) const;

        /** What the screen shows of the whole view, row by row (0xRRGGBB). */
        std::vector<uint32_t> capture (int width, int height) const;

        /** A real click of the mouse's first button at a point of the view. */
        void click (int x, int y);

        //==============================================================================
        tresult PLUGIN_API queryInterface (const TUID iid, void** object) override;
        uint32 PLUGIN_API addRef() override { return 1; }
        uint32 PLUGIN_API release() override { return 1; }

        tresult PLUGIN_API resizeView (IPlugView*, ViewRect* newSize) override;

        tresult PLUGIN_API registerEventHandler (Linux::IEventHandler*, Linux::FileDescriptor) override;
        tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler*) override;
        tresult PLUGIN_API registerTimer (Linux::ITimerHandler*, Linux::TimerInterval) override;
        tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler*) override;

    private:
        std::pair<int, int> viewOrigin() const;

        struct Watched
        {
            Linux::IEventHandler* handler;
            int fd;
        };

        struct Timer
        {
            Linux::ITimerHandler* handler;
            uint64_t intervalMs, dueMs;
        };

        _XDisplay* display = nullptr;   // Xlib's Display, kept out of this header for its macros
        unsigned long window = 0;
        IPlugView* view = nullptr;
        bool attached = false;
        std::vector<Watched> watched;
        std::vector<Timer> timers;
    };
}
