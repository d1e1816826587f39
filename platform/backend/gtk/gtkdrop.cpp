// Drops from other programs: GTK's drag destination on every top-level window. The data of every
// format worth having is fetched as soon as a drag comes over us, so that the window system's
// targets see a data object that holds it all; their answers go back to the source from the
// window system's loop.
#include "platform/backend/gtk/gtkimpl.h"

#include "platform/win/input.h"

namespace gtkscreen {

using namespace win;

namespace {

// Translates bit by bit and drops GDK actions without a counterpart: copy together with ask gives
// just DROPEFFECT_COPY.
DWORD EffectsOf(GdkDragAction a) {
    DWORD e = 0;
    if (a & GDK_ACTION_COPY)
        e |= DROPEFFECT_COPY;
    if (a & GDK_ACTION_MOVE)
        e |= DROPEFFECT_MOVE;
    if (a & GDK_ACTION_LINK)
        e |= DROPEFFECT_LINK;
    return e;
}

// Reduces the targets' answer to one action. The source's suggestion wins if the answer allows it;
// otherwise copy, move and link are tried in that order. With copy and move allowed, a suggested
// move gives move and a suggested link gives copy. No effect gives 0, which refuses the drop.
GdkDragAction ActionOf(DWORD effect, GdkDragContext* context) {
    const GdkDragAction suggested = gdk_drag_context_get_suggested_action(context);
    if (EffectsOf(suggested) & effect)
        return suggested;
    if (effect & DROPEFFECT_COPY)
        return GDK_ACTION_COPY;
    if (effect & DROPEFFECT_MOVE)
        return GDK_ACTION_MOVE;
    if (effect & DROPEFFECT_LINK)
        return GDK_ACTION_LINK;
    return GdkDragAction(0);
}

// The buttons and keys held, as MK_ flags.
DWORD KeyStateNow() {
    GdkDisplay* d = gdk_display_get_default();
    GdkModifierType mask{};
    gdk_window_get_device_position(gdk_get_default_root_window(),
                                   gdk_seat_get_pointer(gdk_display_get_default_seat(d)), nullptr,
                                   nullptr, &mask);
    // X reports the logical buttons, as the flags are.
    DWORD k = 0;
    if (mask & GDK_BUTTON1_MASK)
        k |= MK_LBUTTON;
    // X numbers the middle button 2 and the right one 3.
    if (mask & GDK_BUTTON3_MASK)
        k |= MK_RBUTTON;
    if (mask & GDK_BUTTON2_MASK)
        k |= MK_MBUTTON;
    if (mask & GDK_SHIFT_MASK)
        k |= MK_SHIFT;
    if (mask & GDK_CONTROL_MASK)
        k |= MK_CONTROL;
    return k;
}

// The point arrives relative to the GTK window: (10, 5) in a window at (100, 50) becomes (110,
// 55).
POINT ScreenPoint(Top& t, int x, int y) {
    gint ox = 0, oy = 0;
    gdk_window_get_origin(gtk_widget_get_window(t.window), &ox, &oy);
    return POINT{ox + x, oy + y};
}

// On the window system's loop: the targets hear of the drag, the source of their answer.
void Answer(Screen::Impl& impl) {
    DropState& d = impl.drop;
    // Cleared before anything else, so that later events can queue another answer even if this one
    // returns early for want of data.
    d.busy = false;
    if (!d.context || !d.data)
        return;
    if (d.dropped) {
        const DWORD effect = DragInputDrop(d.point, d.data, d.keyState, d.allowed);
        gtk_drag_finish(d.context, effect != DROPEFFECT_NONE, FALSE, d.time);
        // ResetDrop finishes a drag whose dropped flag is still set, as failed. Clearing it keeps
        // this drag from being finished twice.
        d.dropped = false; // finished
        impl.ResetDrop();
    } else if (d.leaving) {
        DragInputLeave();
        impl.ResetDrop();
    } else {
        const DWORD effect = DragInputOver(d.point, d.data, d.keyState, d.allowed);
        gdk_drag_status(d.context, ActionOf(effect, d.context), d.time);
    }
}

// Keeps at most one answer queued. Motions that come meanwhile just update the state, and the
// answer reads the latest. The serial ties it to its drag: one queued under 4 does nothing once a
// reset has made it 5.
void Schedule(Screen::Impl& impl) {
    if (impl.drop.busy)
        return;
    impl.drop.busy = true;
    const unsigned serial = impl.drop.serial;
    impl.Later([serial](Screen::Impl& i) {
        if (i.drop.serial == serial)
            Answer(i);
    });
}

void Start(Top& t, GdkDragContext* context, guint time) {
    Screen::Impl& impl = *t.impl;
    impl.ResetDrop();
    DropState& d = impl.drop;
    // Our own reference keeps the context usable for queued answers until ResetDrop releases it.
    d.context = GDK_DRAG_CONTEXT(g_object_ref(context));
    std::vector<std::string> offered;
    for (GList* l = gdk_drag_context_list_targets(context); l; l = l->next) {
        gchar* name = gdk_atom_name(GDK_POINTER_TO_ATOM(l->data));
        offered.emplace_back(name);
        g_free(name);
    }
    d.wanted = ChooseTargets(offered);
    // These lists run parallel to wanted, and pending counts its entries without a reply. They are
    // ready before the requests go out, because OnDragDataReceived works on them.
    d.received.assign(d.wanted.size(), std::nullopt);
    d.answered.assign(d.wanted.size(), false);
    d.pending = d.wanted.size();
    if (d.pending == 0) {
        // Nothing of use is offered, so no reply will come. An empty data object lets the targets
        // answer at once.
        d.data = std::make_shared<DragData>();
        return;
    }
    for (const WantedTarget& w : d.wanted)
        gtk_drag_get_data(t.window, context, gdk_atom_intern(w.target.c_str(), FALSE), time);
}

gboolean OnDragMotion(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time, Top* t) {
    DropState& d = t->impl->drop;
    // A context not seen before means a new drag, and Start drops the state of the former one.
    if (d.context != context)
        Start(*t, context, time);
    d.top = t->hwnd;
    d.leaving = false;
    d.point = ScreenPoint(*t, x, y);
    d.time = time;
    d.allowed = EffectsOf(gdk_drag_context_get_actions(context));
    d.keyState = KeyStateNow();
    // Until the data is complete there is nothing to show the targets; OnDragDataReceived
    // schedules the answer then.
    if (d.data)
        Schedule(*t->impl);
    return TRUE;
}

void OnDragLeave(GtkWidget*, GdkDragContext* context, guint, Top* t) {
    DropState& d = t->impl->drop;
    if (d.context != context)
        return;
    // GTK says leave before a drop too; the drop that follows at once takes it back.
    d.leaving = true;
    // If the data is still incomplete, Answer returns early but the flag stays set, and the last
    // reply schedules the reset.
    Schedule(*t->impl);
}

gboolean OnDragDrop(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time, Top* t) {
    DropState& d = t->impl->drop;
    if (d.context != context)
        Start(*t, context, time);
    d.top = t->hwnd;
    d.leaving = false;
    // Stays set until the drag is finished, by Answer or by ResetDrop. Returning TRUE below
    // commits us to that call.
    d.dropped = true;
    d.point = ScreenPoint(*t, x, y);
    d.time = time;
    d.allowed = EffectsOf(gdk_drag_context_get_actions(context));
    if (d.data)
        Schedule(*t->impl);
    return TRUE;
}

void OnDragDataReceived(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* sd,
                        guint, guint, Top* t) {
    DropState& d = t->impl->drop;
    // Ignores replies for a former drag and those that come after the data object was built.
    if (d.context != context || d.data)
        return;
    gchar* name = gdk_atom_name(gtk_selection_data_get_target(sd));
    const std::string target = name ? name : "";
    g_free(name);
    for (size_t i = 0; i < d.wanted.size(); ++i) {
        // Each reply fills one entry not yet answered, so a target wanted twice takes two replies.
        if (d.answered[i] || d.wanted[i].target != target)
            continue;
        d.answered[i] = true;
        --d.pending;
        const gint length = gtk_selection_data_get_length(sd);
        // A negative length means the source could not deliver. The entry stays empty but was
        // counted above, so one failed format does not hold up the others.
        if (length >= 0) {
            const guchar* bytes = gtk_selection_data_get_data(sd);
            d.received[i] =
                std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
        }
        break;
    }
    if (d.pending == 0) {
        d.data = std::make_shared<DragData>(MakeDragData(d.wanted, d.received));
        Schedule(*t->impl);
    }
}

} // namespace

void Screen::Impl::ConnectDrops(Top& t) {
    // Without default behaviour or a target list GTK answers nothing by itself: the handlers below
    // fetch the data, send the status and finish the drag. They keep the address of t, which must
    // stay valid while they are connected.
    gtk_drag_dest_set(t.window, GtkDestDefaults(0), nullptr, 0,
                      GdkDragAction(GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK));
    g_signal_connect(t.window, "drag-motion", G_CALLBACK(OnDragMotion), &t);
    g_signal_connect(t.window, "drag-leave", G_CALLBACK(OnDragLeave), &t);
    g_signal_connect(t.window, "drag-drop", G_CALLBACK(OnDragDrop), &t);
    g_signal_connect(t.window, "drag-data-received", G_CALLBACK(OnDragDataReceived), &t);
}

void Screen::Impl::ResetDrop() {
    if (drop.context) {
        // A drop not yet answered is finished as failed, so that its source does not keep waiting.
        if (drop.dropped)
            gtk_drag_finish(drop.context, FALSE, FALSE, drop.time);
        g_object_unref(drop.context);
    }
    if (drop.data)
        DragInputLeave();
    // The serial outlives the wipe and grows, which turns answers still queued into no-ops. The
    // wipe also clears busy, so the next drag can queue its own at once.
    const unsigned serial = drop.serial + 1;
    drop = DropState{};
    drop.serial = serial;
}

} // namespace gtkscreen
