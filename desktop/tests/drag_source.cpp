// A program that drags files onto a point of the screen, for the smoke test: it shows a small
// window offering the files as a drag source, then moves the pointer through the X test extension:
// press on the window, move to the target in steps, release.
//
//   desktop_drag_source X Y FILE...
#include <cstdlib>
#include <string>
#include <vector>

#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace {

struct Drag {
    std::vector<std::string> uris;
    int target_x = 0;
    int target_y = 0;
    int step = 0;
};

constexpr int SOURCE_X = 1300;
constexpr int SOURCE_Y = 50;
constexpr int STEPS = 12;

void offer(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer user) {
    auto* drag = static_cast<Drag*>(user);
    std::vector<gchar*> uris;
    for (auto& u : drag->uris) uris.push_back(u.data());
    uris.push_back(nullptr);
    gtk_selection_data_set_uris(data, uris.data());
}

gboolean tick(gpointer user) {
    auto* drag = static_cast<Drag*>(user);
    Display* x = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    const int from_x = SOURCE_X + 100, from_y = SOURCE_Y + 50;
    const int s = drag->step++;
    if (s == 0) {
        XTestFakeMotionEvent(x, -1, from_x, from_y, CurrentTime);
    } else if (s == 1) {
        XTestFakeButtonEvent(x, 1, True, CurrentTime);
    } else if (s < 2 + STEPS) {
        const int i = s - 1;
        XTestFakeMotionEvent(x, -1, from_x + (drag->target_x - from_x) * i / STEPS,
                             from_y + (drag->target_y - from_y) * i / STEPS, CurrentTime);
    } else if (s < 2 + STEPS + 4) {
        // Rest over the target so that it sees the drag before the drop.
        XTestFakeMotionEvent(x, -1, drag->target_x + (s % 2), drag->target_y, CurrentTime);
    } else if (s == 2 + STEPS + 4) {
        XTestFakeButtonEvent(x, 1, False, CurrentTime);
    } else if (s > 2 + STEPS + 14) {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
    }
    XFlush(x);
    return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    if (argc < 4) return 2;
    Drag drag;
    drag.target_x = std::atoi(argv[1]);
    drag.target_y = std::atoi(argv[2]);
    for (int i = 3; i < argc; ++i) {
        gchar* uri = g_filename_to_uri(argv[i], nullptr, nullptr);
        if (!uri) return 2;
        drag.uris.emplace_back(uri);
        g_free(uri);
    }
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 200, 100);
    gtk_window_move(GTK_WINDOW(window), SOURCE_X, SOURCE_Y);
    GtkWidget* source = gtk_event_box_new();
    static const GtkTargetEntry uri_list{const_cast<gchar*>("text/uri-list"), 0, 0};
    gtk_drag_source_set(source, GDK_BUTTON1_MASK, &uri_list, 1, GDK_ACTION_COPY);
    g_signal_connect(source, "drag-data-get", G_CALLBACK(offer), &drag);
    gtk_container_add(GTK_CONTAINER(window), source);
    gtk_widget_show_all(window);
    // Start once the window is on screen; give up after 20 s whatever happens.
    g_timeout_add(
        700,
        [](gpointer d) -> gboolean {
            g_timeout_add(100, tick, d);
            return G_SOURCE_REMOVE;
        },
        &drag);
    g_timeout_add_seconds(
        20,
        [](gpointer) -> gboolean {
            gtk_main_quit();
            return G_SOURCE_REMOVE;
        },
        nullptr);
    gtk_main();
    return 0;
}
