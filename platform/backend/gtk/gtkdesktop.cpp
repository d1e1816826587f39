// The file chooser of the open and save dialogs, and the icon in the notification area.
#include "platform/backend/gtk/gtkimpl.h"

#include "platform/core/threadqueue.h"
#include "platform/win/desktop.h"
#include "platform/win/input.h"
#include "platform/win/message.h"
#include "platform/win/window.h"

#include <cctype>
#include <sstream>

namespace gtkscreen {

using namespace win;

namespace {

// A pattern as the dialogs mean it: without regard to case, "*.*" for every file.
std::string Glob(const std::string& pattern) {
    if (pattern == "*.*" || pattern == "*")
        return "*";
    std::string out;
    for (char c : pattern) {
        // The character functions take no negative values, and bytes above 127 in a UTF-8 pattern
        // would be negative as plain char.
        const auto u = static_cast<unsigned char>(c);
        if (std::isalpha(u)) {
            // GTK's patterns heed case, so each letter becomes a class of both its forms: "*.txt"
            // turns into "*.[tT][xX][tT]". Digits, dots and wildcards pass through unchanged.
            out += '[';
            out += static_cast<char>(std::tolower(u));
            out += static_cast<char>(std::toupper(u));
            out += ']';
        } else {
            out += c;
        }
    }
    return out;
}

std::string Trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos)
        return {};
    // The return above guarantees a character to find here. For " *.c " the first is at 1 and the
    // last at 3, which gives a length of 3.
    return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

// Reads name and pattern parts in pairs: "Text|*.txt;*.log|All|*.*" makes two filters, the first
// with two patterns. ChooseFile relies on the order of the result, since its filterIndex is the
// position plus one. The chooser owns the filters, so the pointers are good while the dialog
// exists.
std::vector<GtkFileFilter*> AddFilters(GtkFileChooser* chooser, const std::string& filter) {
    std::vector<std::string> parts;
    std::stringstream s(filter);
    std::string part;
    while (std::getline(s, part, '|'))
        parts.push_back(part);
    std::vector<GtkFileFilter*> filters;
    // The bound i + 1 drops a last name that has no pattern part. An empty part in the middle
    // still counts, so the pairs after it stay aligned.
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        GtkFileFilter* f = gtk_file_filter_new();
        gtk_file_filter_set_name(f, parts[i].c_str());
        std::stringstream ps(parts[i + 1]);
        std::string p;
        while (std::getline(ps, p, ';'))
            if (!Trim(p).empty())
                gtk_file_filter_add_pattern(f, Glob(Trim(p)).c_str());
        gtk_file_chooser_add_filter(chooser, f);
        filters.push_back(f);
    }
    return filters;
}

// GTK_RESPONSE_NONE means that the user has not answered yet; the loop in ChooseFile runs for as
// long as it stays.
struct Answer {
    gint response = GTK_RESPONSE_NONE;
};

// GTK's status icon costs a start about as much as the rest of a window (the notification
// area, the theme): it is made once the windows shown at start are on the screen, and keeps
// what it was given meanwhile.
class TrayIcon : public StatusIcon {
public:
    explicit TrayIcon(Screen::Impl& impl)
        : impl_(impl.weak_from_this()), alive_(std::make_shared<bool>(true)) {
        // The entry holds a bare pointer to this object, which is why the destructor has to erase
        // it. The timer below makes icons that still wait after a second, even if a window is not
        // painted by then.
        impl.lateIcons[this] = [this] { Make(); };
        impl.After(1000, [](Screen::Impl& i) { i.MakeLateIcons(true); });
    }
    ~TrayIcon() override {
        *alive_ = false;
        // The flag is cleared first, so that calls already queued by Raise do nothing. The rest
        // touches GTK and the screen's map and so belongs on the main thread; it uses the members,
        // so it has to finish before the destructor returns.
        auto drop = [self = this] {
            if (auto impl = self->impl_.lock())
                impl->lateIcons.erase(self);
            if (self->gicon_) {
                // The signal handlers carry this object as their data. They are cut off before the
                // reference is dropped, in case GTK still holds the icon.
                g_signal_handlers_disconnect_by_data(self->gicon_, self);
                g_object_unref(self->gicon_);
            }
        };
        if (sys::IsMainThread())
            drop();
        else
            sys::RunInMainThread(drop);
    }
    void SetIcon(cairo_surface_t* picture) override {
        // ApplyIcon reads icon_ and not the argument, so the base class has to take the picture
        // first.
        StatusIcon::SetIcon(picture);
        sys::RunInMainThread([&] { ApplyIcon(); });
    }
    void SetHint(const std::string& hint) override {
        StatusIcon::SetHint(hint);
        sys::RunInMainThread([&] {
            if (gicon_)
                gtk_status_icon_set_tooltip_text(gicon_, hint.c_str());
        });
    }
    void SetVisible(bool visible) override {
        StatusIcon::SetVisible(visible);
        sys::RunInMainThread([&] {
            if (gicon_)
                gtk_status_icon_set_visible(gicon_, visible);
        });
    }

private:
    void Make() {
        gicon_ = gtk_status_icon_new();
        // A new status icon is visible by default. It is hidden until the picture and hint are
        // set, and then takes the visibility the program asked for.
        gtk_status_icon_set_visible(gicon_, FALSE);
        g_signal_connect(gicon_, "activate", G_CALLBACK(OnActivate), this);
        g_signal_connect(gicon_, "popup-menu", G_CALLBACK(OnPopup), this);
        g_signal_connect(gicon_, "button-press-event", G_CALLBACK(OnPress), this);
        ApplyIcon();
        if (!hint_.empty())
            gtk_status_icon_set_tooltip_text(gicon_, hint_.c_str());
        gtk_status_icon_set_visible(gicon_, visible_);
    }
    void ApplyIcon() {
        // Either may be missing: the GTK icon before Make has run, the picture until the program
        // gives one.
        if (!gicon_ || !icon_)
            return;
        GdkPixbuf* pb =
            gdk_pixbuf_get_from_surface(icon_, 0, 0, cairo_image_surface_get_width(icon_),
                                        cairo_image_surface_get_height(icon_));
        if (pb) {
            // The status icon takes its own reference, so ours is released. If no pixbuf could be
            // made, the former picture stays.
            gtk_status_icon_set_from_pixbuf(gicon_, pb);
            g_object_unref(pb);
        }
    }
    // The program hears of it from its loop, not from inside GTK's.
    void Raise(std::function<void(TrayIcon&)> fn) {
        // A weak pointer and a flag guard the bare self: the call is skipped if the flag is gone
        // or already false.
        std::weak_ptr<bool> alive = alive_;
        sys::QueueInMainThread([alive, fn, self = this] {
            if (auto a = alive.lock(); a && *a)
                fn(*self);
        });
    }
    static void OnActivate(GtkStatusIcon*, TrayIcon* self) {
        self->Raise([](TrayIcon& t) {
            if (t.OnClick)
                t.OnClick();
        });
    }
    static void OnPopup(GtkStatusIcon*, guint, guint, TrayIcon* self) {
        // The position is read now and passed along, because the pointer may have moved by the
        // time the queued call runs.
        gint x = 0, y = 0;
        GdkDisplay* d = gdk_display_get_default();
        gdk_window_get_device_position(gdk_get_default_root_window(),
                                       gdk_seat_get_pointer(gdk_display_get_default_seat(d)), &x,
                                       &y, nullptr);
        self->Raise([x, y](TrayIcon& t) {
            if (t.OnMenu)
                t.OnMenu(POINT{x, y});
        });
    }
    static gboolean OnPress(GtkStatusIcon*, GdkEventButton* e, TrayIcon* self) {
        if (e->type == GDK_2BUTTON_PRESS && e->button == 1)
            self->Raise([](TrayIcon& t) {
                if (t.OnDblClick)
                    t.OnDblClick();
            });
        // FALSE lets GTK go on with its own handling of the press, from which "activate" and
        // "popup-menu" come.
        return FALSE;
    }

    std::weak_ptr<Screen::Impl> impl_;
    GtkStatusIcon* gicon_ = nullptr; // made late
    std::shared_ptr<bool> alive_;
};

} // namespace

// Blocks until the user answers, and runs on the main thread whoever calls. Only an accepted file
// changes c, in fileName and possibly filterIndex; a cancel, a quit or a choice without a local
// file name returns false and leaves c alone.
bool Screen::ChooseFile(FileChoice& c) {
    if (!sys::IsMainThread()) {
        bool chosen = false;
        sys::RunInMainThread([&] { chosen = ChooseFile(c); });
        return chosen;
    }
    impl_->Start();
    Impl& impl = *impl_;
    const HWND ownerTop = c.owner ? GetAncestor(c.owner, GA_ROOT) : nullptr;
    Top* owner = ownerTop ? impl.FindTop(ownerTop) : nullptr;
    const GtkFileChooserAction action =
        c.save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN;
    const std::string title = !c.title.empty() ? c.title : c.save ? "Save As" : "Open";
    GtkWidget* dialog = gtk_file_chooser_dialog_new(
        title.c_str(), owner ? GTK_WINDOW(owner->window) : nullptr, action, "_Cancel",
        GTK_RESPONSE_CANCEL, c.save ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    // The programs ask about replacing a file themselves.
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, FALSE);
    const std::vector<GtkFileFilter*> filters = AddFilters(chooser, c.filter);
    // filterIndex counts from 1. Zero or a number past the last filter leaves the choice to GTK.
    if (c.filterIndex >= 1 && static_cast<size_t>(c.filterIndex) <= filters.size())
        gtk_file_chooser_set_filter(chooser, filters[static_cast<size_t>(c.filterIndex) - 1]);
    std::string folder = c.initialDir;
    std::string name = c.fileName;
    // Splits a path given as the name: "/data/b.txt" gives the folder "/data/" and the name
    // "b.txt". Keeping the slash makes "/b.txt" yield "/" and not an empty folder. A given
    // initialDir wins over the path's folder.
    if (const size_t slash = name.rfind('/'); slash != std::string::npos) {
        if (folder.empty())
            folder = name.substr(0, slash + 1);
        name = name.substr(slash + 1);
    }
    if (!folder.empty())
        gtk_file_chooser_set_current_folder(chooser, folder.c_str());
    // A file to save need not exist, so its name is only typed into the entry; a file to open is
    // selected by its full path.
    if (c.save && !name.empty())
        gtk_file_chooser_set_current_name(chooser, name.c_str());
    else if (!c.save && !name.empty() && !folder.empty())
        gtk_file_chooser_set_filename(chooser, (folder + "/" + name).c_str());
    Answer answer;
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog*, gint response, Answer* a) {
                         a->response = response;
                         // The loop below may be about to wait: it has something to look at.
                         sys::MainQueue().Wake();
                     }),
                     &answer);
    // Without a window manager nobody else gives it the keyboard.
    g_signal_connect(dialog, "map-event", G_CALLBACK(+[](GtkWidget* w, GdkEvent*, gpointer) {
                         gdk_window_focus(gtk_widget_get_window(w), GDK_CURRENT_TIME);
                         return FALSE;
                     }),
                     nullptr);
    gtk_window_present(GTK_WINDOW(dialog));
    // Modal: the window system's messages keep flowing until the user answers.
    while (answer.response == GTK_RESPONSE_NONE) {
        MSG msg;
        // GTK's events are dispatched while this looks for messages, so the answer can arrive
        // inside the call. The loop blocks only when no message is left.
        if (!PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            sys::ThreadQueue::Current().WaitForWork();
            continue;
        }
        if (msg.message == WM_QUIT) {
            // The quit is posted again with its exit code, so that the caller's loop ends too. The
            // response is still none, so the result is false.
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    bool chosen = false;
    if (answer.response == GTK_RESPONSE_ACCEPT) {
        if (gchar* file = gtk_file_chooser_get_filename(chooser)) {
            c.fileName = file;
            g_free(file);
            chosen = true;
            // The filter in use is found by its pointer and reported counting from 1; with no
            // match filterIndex keeps its value.
            GtkFileFilter* used = gtk_file_chooser_get_filter(chooser);
            for (size_t i = 0; i < filters.size(); ++i)
                if (filters[i] == used)
                    c.filterIndex = static_cast<int>(i) + 1;
        }
    }
    // The handler points to a local variable, so it is removed before the dialog is destroyed and
    // this frame ends.
    g_signal_handlers_disconnect_by_data(dialog, &answer);
    gtk_widget_destroy(dialog);
    if (owner && GetActiveWindow() == ownerTop)
        impl.Focus(*owner);
    return chosen;
}

std::unique_ptr<StatusIcon> Screen::CreateStatusIcon() {
    std::unique_ptr<StatusIcon> icon;
    // The constructor changes the screen's icon map, so it runs on the main thread; the call must
    // be over before the icon is returned.
    sys::RunInMainThread([&] { icon = std::make_unique<TrayIcon>(*impl_); });
    return icon;
}

} // namespace gtkscreen
