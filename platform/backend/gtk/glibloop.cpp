/*
 * Runs GLib's default main context in limited steps: it dispatches what is ready, blocks until
 * something happens or a time limit passes, and lets another thread end such a block.
 */
#include "platform/backend/gtk/glibloop.h"

#include <glib.h>

namespace gtkscreen {

bool GlibLoop::Dispatch() {
    bool any = false;
    // Bounded: a source that is always ready must not keep the caller here.
    for (int i = 0; i < 64 && g_main_context_pending(nullptr); ++i) {
        g_main_context_iteration(nullptr, FALSE);
        any = true;
    }
    return any;
}

void GlibLoop::Wait(int timeoutMs) {
    GSource* timeout = nullptr;
    if (timeoutMs >= 0) {
        timeout = g_timeout_source_new(static_cast<guint>(timeoutMs));
        g_source_set_callback(
            timeout, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
        g_source_attach(timeout, nullptr);
    }
    g_main_context_iteration(nullptr, TRUE);
    if (timeout) {
        // The wait may end before the timeout fires, so the source is detached here before its
        // reference goes.
        g_source_destroy(timeout);
        g_source_unref(timeout);
    }
}

void GlibLoop::Interrupt() {
    g_main_context_wakeup(nullptr);
}

} // namespace gtkscreen
