// A second X client for the tests of the real screen. Modes:
//   clicks X Y W H        a blue window that prints "press X Y" (screen point) for each press
//   drag X Y W H URL      a window to drag a link from
//   fill WINDOW RRGGBB    fills a window of another client with a colour whenever it is exposed
// Each prints "ready" once it can be used, and runs until it is ended.
#include <gtk/gtk.h>

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string url;
bool readyShown = false;

void Say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer) {
    cairo_set_source_rgb(cr, 0, 0, 1);
    cairo_paint(cr);
    if (!readyShown) {
        readyShown = true;
        Say("ready");
    }
    return FALSE;
}

gboolean OnPress(GtkWidget*, GdkEventButton* e, gpointer) {
    if (e->type == GDK_BUTTON_PRESS) {
        char line[64];
        std::snprintf(line, sizeof line, "press %d %d", static_cast<int>(e->x_root),
                      static_cast<int>(e->y_root));
        Say(line);
    }
    // Handled: an unhandled press reaches the window's handler twice.
    return TRUE;
}

void OnDragGet(GtkWidget*, GdkDragContext*, GtkSelectionData* sd, guint info, guint, gpointer) {
    std::string data;
    switch (info) {
    case 0:
        data = url + "\r\n";
        break;
    case 1:
        data = url + "\nA clip";
        break;
    case 2:
        data = "<a href=\"" + url + "\">A clip</a>";
        break;
    default:
        gtk_selection_data_set_text(sd, url.c_str(), -1);
        return;
    }
    gtk_selection_data_set(sd, gtk_selection_data_get_target(sd), 8,
                           reinterpret_cast<const guchar*>(data.data()),
                           static_cast<gint>(data.size()));
}

int Fill(unsigned long window, unsigned long colour) {
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return 1;
    // The window going away ends us.
    XSetErrorHandler([](Display*, XErrorEvent*) -> int { std::exit(0); });
    XSelectInput(d, window, ExposureMask | StructureNotifyMask);
    GC gc = XCreateGC(d, window, 0, nullptr);
    XSetForeground(d, gc, colour);
    auto paint = [&] {
        Window root;
        int x, y;
        unsigned w, h, border, depth;
        XGetGeometry(d, window, &root, &x, &y, &w, &h, &border, &depth);
        XFillRectangle(d, window, gc, 0, 0, w, h);
        XSync(d, False);
    };
    paint();
    Say("ready");
    for (;;) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type == DestroyNotify)
            return 0;
        if (e.type == Expose || e.type == ConfigureNotify)
            paint();
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    const std::string mode = argv[1];
    if (mode == "fill" && argc == 4)
        return Fill(std::strtoul(argv[2], nullptr, 0), std::strtoul(argv[3], nullptr, 16));
    if ((mode != "clicks" || argc != 6) && (mode != "drag" || argc != 7))
        return 2;
    gtk_init(&argc, &argv);
    GtkWidget* w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_decorated(GTK_WINDOW(w), FALSE);
    gtk_widget_set_app_paintable(w, TRUE);
    gtk_window_move(GTK_WINDOW(w), std::atoi(argv[2]), std::atoi(argv[3]));
    gtk_window_set_default_size(GTK_WINDOW(w), std::atoi(argv[4]), std::atoi(argv[5]));
    g_signal_connect(w, "draw", G_CALLBACK(OnDraw), nullptr);
    if (mode == "clicks") {
        gtk_widget_add_events(w, GDK_BUTTON_PRESS_MASK);
        g_signal_connect(w, "button-press-event", G_CALLBACK(OnPress), nullptr);
    } else {
        url = argv[6];
        static const GtkTargetEntry targets[] = {
            {const_cast<gchar*>("text/uri-list"), 0, 0},
            {const_cast<gchar*>("_NETSCAPE_URL"), 0, 1},
            {const_cast<gchar*>("text/html"), 0, 2},
            {const_cast<gchar*>("UTF8_STRING"), 0, 3},
            {const_cast<gchar*>("text/plain"), 0, 4},
        };
        gtk_drag_source_set(w, GDK_BUTTON1_MASK, targets, 5,
                            GdkDragAction(GDK_ACTION_COPY | GDK_ACTION_LINK));
        g_signal_connect(w, "drag-data-get", G_CALLBACK(OnDragGet), nullptr);
        g_signal_connect(w, "drag-begin",
                         G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gpointer) { Say("begin"); }),
                         nullptr);
        g_signal_connect(w, "drag-end",
                         G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gpointer) { Say("end"); }),
                         nullptr);
    }
    gtk_widget_show(w);
    gtk_main();
    return 0;
}
