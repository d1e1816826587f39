/*
 * Offers the file chooser and the notification icon of the current backend, and holds the state
 * that a plain StatusIcon keeps.
 */
#include "platform/win/desktop.h"

#include "platform/win/backend.h"
#include "platform/win/window.h"

#include <cairo.h>

namespace win {

bool ChooseFile(FileChoice& choice) {
    // Modal to the owner's top-level window, as the dialogs are.
    HWND top = choice.owner ? GetAncestor(choice.owner, GA_ROOT) : nullptr;
    // A window that was disabled before the call is not enabled after it; only what was switched
    // off here is switched on again.
    const bool disable = top && IsWindowEnabled(top);
    if (disable)
        EnableWindow(top, 0);
    const bool chosen = CurrentBackend().ChooseFile(choice);
    // Messages flow while the chooser is open, so the owner may have been destroyed meanwhile.
    if (disable && IsWindow(top))
        EnableWindow(top, 1);
    return chosen;
}

StatusIcon::StatusIcon() = default;

StatusIcon::~StatusIcon() {
    if (icon_)
        cairo_surface_destroy(icon_);
}

void StatusIcon::SetIcon(cairo_surface_t* picture) {
    if (icon_)
        cairo_surface_destroy(icon_);
    icon_ = nullptr;
    if (!picture)
        return;
    const int w = cairo_image_surface_get_width(picture);
    const int h = cairo_image_surface_get_height(picture);
    icon_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(icon_);
    cairo_set_source_surface(cr, picture, 0, 0);
    // SOURCE copies the pixels with their alpha as they are instead of blending them, so
    // transparent parts stay transparent.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
}

void StatusIcon::SetHint(const std::string& hint) {
    hint_ = hint;
}

void StatusIcon::SetVisible(bool visible) {
    visible_ = visible;
}

std::unique_ptr<StatusIcon> CreateStatusIcon() {
    return CurrentBackend().CreateStatusIcon();
}

} // namespace win
