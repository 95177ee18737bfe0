// Form1's dealings with an X window manager, through xcb: the frame it will put around a window, and its close of a window under a modal dialog.
#include "WindowManager.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

#include <xcb/xcb.h>

namespace {

xcb_atom_t atom(xcb_connection_t *x, const char *name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

}  // namespace

// The frame that the window manager will put around a window not yet mapped,
// where it answers _NET_REQUEST_FRAME_EXTENTS; none elsewhere (no window
// manager, another platform).
QMargins announcedFrame(WId window)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !window)
        return {};
    xcb_connection_t *x = x11->connection();
    xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(x, xcb_get_geometry(x, xcb_drawable_t(window)), nullptr);
    if (!geometry)
        return {};
    const xcb_window_t root = geometry->root;
    std::free(geometry);

    const xcb_atom_t request = atom(x, "_NET_REQUEST_FRAME_EXTENTS"), extents = atom(x, "_NET_FRAME_EXTENTS");
    bool answered = false;
    if (xcb_get_property_reply_t *supported = xcb_get_property_reply(
            x, xcb_get_property(x, 0, root, atom(x, "_NET_SUPPORTED"), XCB_ATOM_ATOM, 0, 4096), nullptr)) {
        const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(supported));
        for (int i = 0; i < xcb_get_property_value_length(supported) / 4; ++i)
            answered |= atoms[i] == request;
        std::free(supported);
    }
    if (!answered)
        return {};

    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xcb_window_t(window);
    message.type = request;
    xcb_send_event(x, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(x);
    // The answer is a property on the window; a window manager answers within
    // milliseconds, and one that does not costs at most a quarter second.
    for (int attempt = 0; attempt < 125; ++attempt) {
        xcb_get_property_reply_t *reply =
            xcb_get_property_reply(x, xcb_get_property(x, 0, xcb_window_t(window), extents, XCB_ATOM_CARDINAL, 0, 4), nullptr);
        if (reply && reply->format == 32 && xcb_get_property_value_length(reply) == 16) {
            const auto *side = static_cast<const uint32_t *>(xcb_get_property_value(reply));
            const QMargins frame{int(side[0]), int(side[2]), int(side[1]), int(side[3])};
            std::free(reply);
            return frame;
        }
        std::free(reply);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return {};
}

CloseRequestWatch::CloseRequestWatch(WId window, std::function<void()> closed)
    : window_(uint32_t(window)), closed_(std::move(closed))
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection() || !window)
        return;   // no X server (the offscreen platform): no window manager either
    protocols_ = atom(x11->connection(), "WM_PROTOCOLS");
    deleteWindow_ = atom(x11->connection(), "WM_DELETE_WINDOW");
    QCoreApplication::instance()->installNativeEventFilter(this);
}

CloseRequestWatch::~CloseRequestWatch() { QCoreApplication::instance()->removeNativeEventFilter(this); }

bool CloseRequestWatch::nativeEventFilter(const QByteArray &type, void *message, qintptr *)
{
    if (type != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE)
        return false;
    const auto *client = reinterpret_cast<const xcb_client_message_event_t *>(event);
    if (client->window == window_ && client->format == 32 && client->type == protocols_ &&
        client->data.data32[0] == deleteWindow_)
        closed_();
    return false;   // Qt goes on as before; the handler acts on what it was told
}
