/*
 * Asks the X server which window is active and which process it belongs to, and sends requests to
 * activate a process's windows. Each public call opens its own connection, finds the root window,
 * reads properties through the same bounded helper and disconnects on return. Failures along the
 * way become empty values, so the callers report false or nothing instead of an error.
 */
#include "platform/ActiveWindow.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace sorvane::platform::ActiveWindow {

namespace {

struct ConnectionCloser {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};
using Connection = std::unique_ptr<xcb_connection_t, ConnectionCloser>;

// A short-lived connection of our own: the question is asked rarely (every few
// seconds at most) and must work without a Qt platform (offscreen, tests).
Connection connect(xcb_window_t& root)
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        return {};
    int screenNumber = 0;
    Connection c(xcb_connect(display, &screenNumber));
    // xcb_connect returns an object even when it fails, so the error has to be asked for. The
    // closer releases it on this path as well.
    if (!c || xcb_connection_has_error(c.get()))
        return {};
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c.get()));
    // Steps to the screen named in DISPLAY: for ":0.1" the number is 1 and the iterator moves
    // once. The remaining count guards against a number beyond the last screen.
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem)
        return {};
    root = it.data->root;
    return c;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    // The 1 asks for existing atoms only. A name nobody has registered gives XCB_ATOM_NONE, which
    // property32 answers with an empty list without a request.
    const auto cookie = xcb_intern_atom(c, 1, static_cast<uint16_t>(std::strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(xcb_intern_atom_reply(c, cookie, nullptr),
                                                                         &std::free);
    return reply ? reply->atom : XCB_ATOM_NONE;
}

// 32-bit values of a window property (bounded: a crafted property cannot make us read much).
std::vector<uint32_t> property32(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
{
    if (name == XCB_ATOM_NONE)
        return {};
    constexpr uint32_t maxWords = 4096;
    const auto cookie = xcb_get_property(c, 0, window, name, type, 0, maxWords);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(xcb_get_property_reply(c, cookie, nullptr),
                                                                          &std::free);
    // An absent property arrives as a reply with format 0, so it is turned away here along with
    // one of another type.
    if (!reply || reply->format != 32 || reply->type != type)
        return {};
    // The length is in bytes: 12 bytes make 3 values.
    const int length = xcb_get_property_value_length(reply.get()) / 4;
    const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    return std::vector<uint32_t>(values, values + length);
}

std::optional<xcb_window_t> activeWindow(xcb_connection_t* c, xcb_window_t root)
{
    const auto values = property32(c, root, atom(c, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    if (values.empty() || values.front() == XCB_WINDOW_NONE)
        return std::nullopt;
    return values.front();
}

std::optional<pid_t> windowProcess(xcb_connection_t* c, xcb_window_t window)
{
    const auto values = property32(c, window, atom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL);
    // The property is unsigned while pid_t is signed; anything above 0x7fffffff would turn
    // negative in the cast.
    if (values.empty() || values.front() == 0 || values.front() > 0x7fffffffu)
        return std::nullopt;
    return static_cast<pid_t>(values.front());
}

} // namespace

bool available()
{
    xcb_window_t root = 0;
    const Connection c = connect(root);
    if (!c)
        return false;
    // A window manager lists the hints it supports on the root window. The list is used because
    // the active window property may be empty when no window has the focus.
    const auto supported = property32(c.get(), root, atom(c.get(), "_NET_SUPPORTED"), XCB_ATOM_ATOM);
    const xcb_atom_t active = atom(c.get(), "_NET_ACTIVE_WINDOW");
    for (const uint32_t a : supported) {
        if (a == active)
            return true;
    }
    return false;
}

std::optional<pid_t> activeProcess()
{
    xcb_window_t root = 0;
    const Connection c = connect(root);
    if (!c)
        return std::nullopt;
    const auto window = activeWindow(c.get(), root);
    return window ? windowProcess(c.get(), *window) : std::nullopt;
}

// Sends one request per matching window, so a process with three listed windows gets three. True
// means that a request was sent; whether the window manager follows it is not checked.
bool activate(pid_t pid)
{
    xcb_window_t root = 0;
    const Connection c = connect(root);
    if (!c || pid <= 0)
        return false;
    const xcb_atom_t activeAtom = atom(c.get(), "_NET_ACTIVE_WINDOW");
    bool sent = false;
    for (const uint32_t window : property32(c.get(), root, atom(c.get(), "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW)) {
        if (windowProcess(c.get(), window) != pid)
            continue;
        xcb_client_message_event_t event;
        // The whole event goes over the wire, so the fields and data words not set below must be
        // zero.
        std::memset(&event, 0, sizeof event);
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = activeAtom;
        event.data.data32[0] = 2; // a request from a pager or task list: honoured as the user's own
        event.data.data32[1] = XCB_CURRENT_TIME;
        // Sent to the root window with the substructure masks, which is how a window manager
        // receives such requests; the window meant is named inside the event.
        xcb_send_event(c.get(), 0, root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
        sent = true;
    }
    // Requests are buffered, so they are pushed out before the connection closes on return.
    xcb_flush(c.get());
    return sent;
}

} // namespace sorvane::platform::ActiveWindow
