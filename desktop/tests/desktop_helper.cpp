// Stand-ins for the desktop around the application in the real-window tests.
//
//   desktop_helper notifications FILE   owns org.freedesktop.Notifications on the session bus and
//                                       appends every notification as one JSON line {"title", "body"}
//                                       to FILE; FILE.ready appears once the name is owned. Runs until
//                                       killed.
//   desktop_helper screenshot FILE      writes the whole X screen as a PNG.
//   desktop_helper close WINDOW         asks the X window WINDOW (a decimal id, as xdotool prints it)
//                                       to close, as a window manager's close button or Alt+F4 does
//                                       (a WM_DELETE_WINDOW message); a virtual X server has no window
//                                       manager to send it.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include <gdk/gdk.h>
#include <gdk/gdkx.h>
#include <X11/Xlib.h>
#include <gio/gio.h>
#include <nlohmann/json.hpp>

namespace {

// The handler reads Notify's first five in-arguments by position (0 to 4), so the order of the arg
// elements here must stay in step with the indices in on_call; interfaces[0] in notifications
// refers to this single interface.
const char* const INTROSPECTION = R"XML(
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/>
    </method>
  </interface>
</node>)XML";

// Path of the JSON-lines log, set once by notifications before the bus name is requested; on_call
// appends to it and the name-acquired callback writes the path with ".ready" added.
std::string g_log;
// Id answered by each Notify: 1 for the first notification, 2 for the second, and so on; the
// replaces argument is read but does not affect it.
guint32 g_next_id = 1;

// Every method in INTROSPECTION is answered here by comparing the method name; the connection,
// sender, path and interface arguments are not used.
void on_call(GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant* params,
             GDBusMethodInvocation* invocation, gpointer) {
    if (std::strcmp(method, "GetCapabilities") == 0) {
        const char* caps[] = {"body", nullptr};
        // "(^as)" turns the null-terminated caps array into the tuple holding one string array
        // that GetCapabilities returns.
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
    } else if (std::strcmp(method, "GetServerInformation") == 0) {
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "sink", "test", "1", "1.2"));
    } else if (std::strcmp(method, "Notify") == 0) {
        // "&s" borrows pointers into params instead of copying, so these strings are valid only
        // while this call runs.
        const char *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
        guint32 replaces = 0;
        g_variant_get_child(params, 0, "&s", &app);
        g_variant_get_child(params, 1, "u", &replaces);
        g_variant_get_child(params, 2, "&s", &icon);
        g_variant_get_child(params, 3, "&s", &summary);
        g_variant_get_child(params, 4, "&s", &body);
        // The temporary stream is closed at the end of this statement, before the reply below, so
        // a test that reads FILE once Notify has returned finds the line. nlohmann::json orders
        // keys alphabetically, so a line reads {"body":...,"title":...}.
        std::ofstream(g_log, std::ios::app) << nlohmann::json{{"title", summary}, {"body", body}}.dump() << "\n";
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", g_next_id++));
    } else {
        // CloseNotification has no out-arguments, and a null value sends an empty reply; any other
        // name ends up here too.
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }
}

int notifications(const std::string& file) {
    g_log = file;
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(INTROSPECTION, nullptr);
    // Static because the captureless lambda below must reach it without a capture to be passed as
    // a C callback, and GDBus keeps the pointer after this function returns.
    static const GDBusInterfaceVTable vtable{on_call, nullptr, nullptr, {}};
    // The object is registered when the bus connection is made, and the ready file is written only
    // once the name is owned; a test that waits for FILE.ready therefore finds calls being
    // answered.
    g_bus_own_name(
        G_BUS_TYPE_SESSION, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection* connection, const char*, gpointer data) {
            g_dbus_connection_register_object(connection, "/org/freedesktop/Notifications",
                                              static_cast<GDBusNodeInfo*>(data)->interfaces[0], &vtable, nullptr,
                                              nullptr, nullptr);
        },
        [](GDBusConnection*, const char*, gpointer) { std::ofstream(g_log + ".ready") << "ready\n"; },
        [](GDBusConnection*, const char*, gpointer) {
            std::fprintf(stderr, "desktop_helper: cannot own the notification service's name\n");
            // The name-lost callback also runs when no session bus can be reached, so the test
            // sees exit status 1 instead of a helper that never gets ready.
            std::exit(1);
        },
        info, nullptr);
    // The loop is never quit, so the process serves notifications until it is killed and the
    // return below is not reached.
    g_main_loop_run(g_main_loop_new(nullptr, FALSE));
    return 0;
}

int screenshot(const std::string& file) {
    // Connects to the display named by DISPLAY; exit status 1 when there is none.
    if (!gdk_init_check(nullptr, nullptr)) return 1;
    GdkWindow* root = gdk_get_default_root_window();
    // Copies the root window from (0, 0) at its full size, which covers the whole screen.
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
    if (!shot || !gdk_pixbuf_save(shot, file.c_str(), "png", nullptr, nullptr)) return 1;
    g_object_unref(shot);
    return 0;
}

int close_window(const std::string& id) {
    if (!gdk_init_check(nullptr, nullptr)) return 1;
    Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    XEvent event{};
    event.xclient.type = ClientMessage;
    // Parsed as decimal; an id that is not a number throws std::invalid_argument, which ends the
    // process.
    event.xclient.window = static_cast<Window>(std::stoul(id));
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    // Format 32 makes the receiver read data.l as 32-bit values: the protocol atom first, then the
    // timestamp.
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the event goes to the client that created the window; a zero result
    // means it could not be sent.
    if (!XSendEvent(display, event.xclient.window, False, NoEventMask, &event)) return 1;
    // Flushes the request and waits for the server, so the message has reached the server before
    // the process exits.
    XSync(display, False);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Each subcommand needs exactly one argument; its own result becomes the exit status, and
    // usage errors give 2.
    if (argc == 3 && std::strcmp(argv[1], "notifications") == 0) return notifications(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "screenshot") == 0) return screenshot(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "close") == 0) return close_window(argv[2]);
    std::fprintf(stderr, "usage: desktop_helper notifications FILE | screenshot FILE | close WINDOW\n");
    return 2;
}
