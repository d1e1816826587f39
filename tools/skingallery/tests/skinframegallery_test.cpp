// The skinned form frame's gallery in each of the six looks on the headless screen, its
// pop-up menu open: the picture goes to skin_frame_<look>.png in the build folder for a person
// to look at.
#include "tools/skingallery/skinframegallery.h"

#include "platform/backend/headless/headless.h"
#include "platform/core/threadqueue.h"
#include "platform/win/win.h"
#include "tools/skingallery/skingallery.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cctype>
#include <string>

using namespace vcl;

namespace {

std::string FileName(skin::TkvoUIStyle Style) {
    std::string name = skingallery::LookName(Style);
    for (char& ch : name)
        ch = ch == ' ' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return "skin_frame_" + name + ".png";
}

// Part of the screen as a PNG file.
bool SaveArea(headless::Screen& Screen, const win::RECT& Area, const std::string& Path) {
    cairo_surface_t* all = Screen.Compose();
    cairo_surface_t* part = cairo_image_surface_create(CAIRO_FORMAT_RGB24, Area.right - Area.left,
                                                       Area.bottom - Area.top);
    cairo_t* cr = cairo_create(part);
    cairo_set_source_surface(cr, all, -Area.left, -Area.top);
    cairo_paint(cr);
    cairo_destroy(cr);
    const bool ok = cairo_surface_write_to_png(part, Path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(part);
    return ok;
}

TEST(SkinFrameGallery, ShowsTheFrameMenusAndToolBarInEachLook) {
    for (skin::TkvoUIStyle style : {skin::MacOS, skin::WinXP, skin::DeepBlue, skin::Protein,
                                    skin::BlueGlass, skin::FromThemeFile}) {
        headless::Screen screen(800, 600);
        TApplication application(nullptr);
        auto* form = NewForm<skingallery::TSkinFrameGalleryForm>(&application, style);
        form->Show();
        sys::ProcessMessages();
        EXPECT_TRUE(form->Frame()->Attached());
        EXPECT_EQ(form->Frame()->MenuBar()->ButtonCount(), 5);
        // The pop-up menu over the window; the picture is taken while it is open.
        const win::RECT area{form->Left(), form->Top(), form->Left() + form->Width() + 60,
                             form->Top() + form->Height() + 40};
        bool saved = false, pointed = false;
        const int timer = sys::MainQueue().AddTimer(50, [&] {
            if (!MenuLoopRunning() || saved)
                return;
            // The pointer on the second item first, so that the picture shows a selection.
            if (!pointed) {
                const TRect item = MenuItemScreenRect(form->ContextMenu()->Items()->Items(1));
                screen.MoveTo(item.Left + 20, item.Top + item.Height() / 2);
                pointed = true;
                return;
            }
            saved = SaveArea(screen, area, FileName(style));
            win::SendMessage(win::GetCapture(), win::WM_CANCELMODE, 0, 0);
        });
        form->ContextMenu()->Popup(form->Left() + 250, form->Top() + 130);
        sys::MainQueue().KillTimer(timer);
        EXPECT_TRUE(saved) << FileName(style);
        form->Free();
        sys::ProcessMessages();
    }
}

} // namespace
