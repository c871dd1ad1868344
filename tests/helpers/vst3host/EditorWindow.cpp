// SPDX-License-Identifier: GPL-3.0-or-later

#include "helpers/vst3host/EditorWindow.h"

#include "helpers/XDisplay.h"

#include <pluginterfaces/gui/iplugviewcontentscalesupport.h>

#include <X11/Xutil.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace sdkHost
{
    namespace
    {
        // A steady clock, so that setting the system time cannot stretch a pump or upset the
        // timers' due times.
        uint64_t nowMs()
        {
            return (uint64_t) std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now().time_since_epoch()).count();
        }
    }

    //==============================================================================
    std::vector<EditRecorder::Edit> EditRecorder::edits() const
    {
        // The copy is made under the lock: the caller gets a snapshot that later edits do not
        // change.
        const std::lock_guard<std::mutex> guard (lock);
        return recorded;
    }

    void EditRecorder::clear()
    {
        const std::lock_guard<std::mutex> guard (lock);
        recorded.clear();
    }

    // The three handler callbacks all end up here, so the list keeps them in the order they
    // arrived. Begin and end carry no value of their own and are stored with 0.0.
    void EditRecorder::note (Kind kind, Vst::ParamID id, Vst::ParamValue value)
    {
        const std::lock_guard<std::mutex> guard (lock);
        recorded.push_back ({ kind, id, value });
    }

    tresult PLUGIN_API EditRecorder::queryInterface (const TUID iid, void** object)
    {
        if (FUnknownPrivate::iidEqual (iid, Vst::IComponentHandler::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
        {
            *object = static_cast<Vst::IComponentHandler*> (this);
            return kResultOk;
        }

        *object = nullptr;
        return kNoInterface;
    }

    tresult PLUGIN_API EditRecorder::beginEdit (Vst::ParamID id) { note (Kind::begin, id, 0.0); return kResultOk; }
    tresult PLUGIN_API EditRecorder::performEdit (Vst::ParamID id, Vst::ParamValue value) { note (Kind::perform, id, value); return kResultOk; }
    tresult PLUGIN_API EditRecorder::endEdit (Vst::ParamID id) { note (Kind::end, id, 0.0); return kResultOk; }

    //==============================================================================
    EditorWindow::EditorWindow (PlugIn& plugIn, std::optional<float> contentScale)
    {
        display = xDisplay::open();

        // Each early return leaves the window only partly set up, which is why the destructor
        // tests the view, the attachment, the window and the display separately.
        if (display == nullptr || plugIn.controller == nullptr)
            return;

        view = plugIn.controller->createView (Vst::ViewType::kEditor);

        if (view == nullptr || view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID) != kResultTrue)
            return;

        // The frame goes in before attached(), because a view asks its frame for the run loop when
        // it wants to register handlers and timers.
        view->setFrame (this);

        if (contentScale.has_value())
            if (auto* scaling = query<IPlugViewContentScaleSupport> (view))
            {
                // Given before getSize(), so that a view which scales its size can already report
                // the scaled one for the window made below. The query added a reference, hence the
                // release.
                scaling->setContentScaleFactor (*contentScale);
                scaling->release();
            }

        ViewRect size;
        view->getSize (&size);

        // X refuses a window with a zero side, so both are held to at least 1. The last argument
        // is the background, which shows wherever nothing has been painted.
        window = XCreateSimpleWindow (display, DefaultRootWindow (display), 40, 40, (unsigned) std::max (1, size.getWidth()),
                                      (unsigned) std::max (1, size.getHeight()), 0, 0, 0xff00ff);
        XMapWindow (display, window);
        // Waits until the server has handled the requests: a plug-in with its own connection could
        // otherwise use the window's id before the server knows it.
        XSync (display, False);

        attached = view->attached (reinterpret_cast<void*> (window), kPlatformTypeX11EmbedWindowID) == kResultOk;
        pump (50);
    }

    EditorWindow::~EditorWindow()
    {
        // The view is detached and released before its parent window is destroyed, and the
        // connection that owns the window closes last.
        if (view != nullptr)
        {
            if (attached)
                view->removed();

            view->setFrame (nullptr);
            view->release();
        }

        if (display != nullptr)
        {
            if (window != 0)
                XDestroyWindow (display, window);

            XCloseDisplay (display);
        }
    }

    ViewRect EditorWindow::viewSize() const
    {
        ViewRect size;

        if (view != nullptr)
            view->getSize (&size);

        return size;
    }

    std::pair<int, int> EditorWindow::windowSize() const
    {
        XWindowAttributes attributes {};
        // Asks the server rather than the view, so the result can be compared with viewSize(). The
        // attributes start zeroed, so a failed call gives 0 by 0.
        XGetWindowAttributes (display, window, &attributes);
        return { attributes.width, attributes.height };
    }

    // The plug-in's run loop: its descriptor handlers and timers run only in here, on the calling
    // thread. The body runs at least once, even for 0 milliseconds.
    void EditorWindow::pump (int milliseconds)
    {
        const auto end = nowMs() + (uint64_t) milliseconds;

        do
        {
            // Events for this connection are taken off the queue and dropped, as nothing here acts
            // on them.
            while (XPending (display) > 0)
            {
                XEvent event;
                XNextEvent (display, &event);
            }

            std::vector<pollfd> fds;

            for (const auto& entry : watched)
                fds.push_back ({ entry.fd, POLLIN, 0 });

            // At most 5 ms, so that timers are looked at often, and less near the end: with 2 ms
            // left it waits 2. The comparison comes first because the times are unsigned and a
            // negative difference would wrap.
            const auto wait = (int) std::min<uint64_t> (5, end > nowMs() ? end - nowMs() : 0);

            if (! fds.empty() && poll (fds.data(), fds.size(), wait) > 0)
            {
                // A handler may register or unregister others as it runs.
                const auto ready = watched;

                // The descriptors were listed from the same entries earlier in this pass, with no
                // handler run in between, so one index fits both lists. Hang-ups and errors are
                // passed on as well as data.
                for (size_t i = 0; i < fds.size() && i < ready.size(); ++i)
                    if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
                        ready[i].handler->onFDIsSet (ready[i].fd);
            }
            else if (fds.empty())
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (wait));
            }

            for (auto& timer : timers)
                if (nowMs() >= timer.dueMs)
                {
                    // Counted from now, not from the missed due time, so late ticks are not made
                    // up: a 10 ms timer due at 100 but reached at 135 fires once and is next due
                    // at 145.
                    timer.dueMs = nowMs() + timer.intervalMs;
                    timer.handler->onTimer();
                }
        }
        while (nowMs() < end);
    }

    bool EditorWindow::pumpUntil (const std::function<bool()>& condition, int timeoutMs)
    {
        // Counts nominal 20 ms steps, not the clock, so slow handlers lengthen the wait. A timeout
        // of 50 pumps three times; the condition is tested before each pump and once more at the
        // end.
        for (int waited = 0; waited < timeoutMs; waited += 20)
        {
            if (condition())
                return true;

            pump (20);
        }

        return condition();
    }

    std::pair<int, int> EditorWindow::viewOrigin() const
    {
        int x = 0, y = 0;
        Window child;
        // Turns the window's own corner into screen coordinates. It is asked afresh each time,
        // since a window manager may move the window; the child is only there because the call
        // demands it.
        XTranslateCoordinates (display, window, DefaultRootWindow (display), 0, 0, &x, &y, &child);
        return { x, y };
    }

    uint32_t EditorWindow::pixelAt (int x, int y) const
    {
        const auto [left, top] = viewOrigin();
        // Reads the root window, so the result is what the screen shows at that point, including
        // child windows and anything lying on top. A failed read gives 0, the same as a black
        // pixel.
        auto* image = XGetImage (display, DefaultRootWindow (display), left + x, top + y, 1, 1, AllPlanes, ZPixmap);

        if (image == nullptr)
            return 0;

        const auto pixel = (uint32_t) XGetPixel (image, 0, 0) & 0xffffff;
        XDestroyImage (image);
        return pixel;
    }

    std::vector<uint32_t> EditorWindow::capture (int width, int height) const
    {
        const auto [left, top] = viewOrigin();
        std::vector<uint32_t> pixels;
        auto* image = XGetImage (display, DefaultRootWindow (display), left, top, (unsigned) width, (unsigned) height, AllPlanes, ZPixmap);

        if (image == nullptr)
            return pixels;

        // Row by row, so point (x, y) is at y * width + x: with a width of 100, (3, 2) is element
        // 203. A failed read returns an empty list instead.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels.push_back ((uint32_t) XGetPixel (image, x, y) & 0xffffff);

        XDestroyImage (image);
        return pixels;
    }

    void EditorWindow::click (int x, int y)
    {
        const auto [left, top] = viewOrigin();
        // The pointer moves in screen coordinates, hence the added origin. The pump runs after the
        // move, the press and the release, so the view handles each before the next.
        xDisplay::click (display, left + x, top + y, [this] { pump (50); });
    }

    //==============================================================================
    tresult PLUGIN_API EditorWindow::queryInterface (const TUID iid, void** object)
    {
        if (FUnknownPrivate::iidEqual (iid, IPlugFrame::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
        {
            *object = static_cast<IPlugFrame*> (this);
            return kResultOk;
        }

        // Through this interface the view reaches the register and unregister methods below, which
        // feed pump().
        if (FUnknownPrivate::iidEqual (iid, Linux::IRunLoop::iid))
        {
            *object = static_cast<Linux::IRunLoop*> (this);
            return kResultOk;
        }

        *object = nullptr;
        return kNoInterface;
    }

    tresult PLUGIN_API EditorWindow::resizeView (IPlugView* resized, ViewRect* newSize)
    {
        if (resized != view || newSize == nullptr)
            return kInvalidArgument;

        // The parent window takes its new size, and the server confirms it, before the view is
        // told, so the view lays itself out in a window that already fits.
        XResizeWindow (display, window, (unsigned) std::max (1, newSize->getWidth()), (unsigned) std::max (1, newSize->getHeight()));
        XSync (display, False);
        return view->onSize (newSize);
    }

    tresult PLUGIN_API EditorWindow::registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd)
    {
        watched.push_back ({ handler, fd });
        return kResultOk;
    }

    tresult PLUGIN_API EditorWindow::unregisterEventHandler (Linux::IEventHandler* handler)
    {
        // Removes every entry of this handler, whatever its descriptor. An unknown handler changes
        // nothing and still gets kResultOk.
        watched.erase (std::remove_if (watched.begin(), watched.end(), [handler] (const Watched& w) { return w.handler == handler; }), watched.end());
        return kResultOk;
    }

    tresult PLUGIN_API EditorWindow::registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds)
    {
        // First due one full interval from now, not at once.
        timers.push_back ({ handler, milliseconds, nowMs() + milliseconds });
        return kResultOk;
    }

    tresult PLUGIN_API EditorWindow::unregisterTimer (Linux::ITimerHandler* handler)
    {
        timers.erase (std::remove_if (timers.begin(), timers.end(), [handler] (const Timer& t) { return t.handler == handler; }), timers.end());
        return kResultOk;
    }
}
