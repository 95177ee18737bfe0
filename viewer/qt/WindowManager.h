// Form1's dealings with an X window manager: the frame it will put around a window, and its close of a window under a modal dialog.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QMargins>
#include <QWindow>

#include <cstdint>
#include <functional>

// The frame that the window manager will put around a window not yet mapped,
// where it answers _NET_REQUEST_FRAME_EXTENTS; none elsewhere (no window
// manager, another platform).
QMargins announcedFrame(WId window);

// The window manager's close of one window (WM_DELETE_WINDOW), seen before
// Qt drops it: Qt hands a window under a modal dialog no close event, so the
// close box would do nothing while the scan's progress or the list is up.
class CloseRequestWatch : public QAbstractNativeEventFilter {
public:
    CloseRequestWatch(WId window, std::function<void()> closed);
    ~CloseRequestWatch() override;
    CloseRequestWatch(const CloseRequestWatch &) = delete;
    CloseRequestWatch &operator=(const CloseRequestWatch &) = delete;

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override;

private:
    uint32_t window_;   // xcb_window_t and xcb_atom_t, without xcb's header here
    uint32_t protocols_ = 0, deleteWindow_ = 0;
    std::function<void()> closed_;
};
