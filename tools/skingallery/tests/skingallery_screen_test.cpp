// A skinned panel with buttons on a real X server (of the test's own, without a window manager)
// looks as the headless screen renders it, in our own skin and in a built-in style.
#include "platform/backend/gtk/tests/screen_compare.h"
#include "platform/vcl/resources.h"
#include "skin/kvobutton.h"
#include "skin/kvoimagepanel.h"
#include "skin/kvomgr.h"
#include "skin/kvopublic.h"

#include <gtest/gtest.h>

using namespace vcl;
using namespace skin;

namespace {

// A picture panel with a tiled picture and three skinned buttons on it, one of them disabled.
TForm* SkinnedPanel(TComponent* Owner, TkvoUIStyle Style) {
    auto* form = NewForm<TForm>(Owner);
    form->SetBounds(100, 80, 320, 140);
    form->SetBorderStyle(bsNone);
    form->Font()->SetName("Tahoma");
    form->Font()->SetSize(8);
    auto* theme = new TkvoBuiltInFileTheme(form);
    TResourceStream data("SkinData", rkData);
    theme->ReadSkinData(&data);
    auto* panel = new TkvoImagePanel(form);
    panel->SetParent(form);
    panel->SetAlign(alClient);
    TBitmap* tile = panel->Picture()->Bitmap();
    tile->SetSize(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            tile->Canvas()->SetPixels(
                x, y, (x + y) % 8 < 4 ? MakeColor(226, 234, 240) : MakeColor(210, 222, 232));
    panel->SetDrawStyle(kvoTile);
    const char* captions[] = {"&Download", "&Play", "&Remove"};
    for (int i = 0; i < 3; ++i) {
        auto* b = new TkvoButton(form);
        b->SetParent(panel);
        b->SetBounds(16 + i * 100, 50, 88, 27);
        b->SetCaption(captions[i]);
        b->SetFileTheme(theme);
        b->SetUIStyle(Style);
        b->SetEnabled(i != 2);
    }
    return form;
}

TEST(SkinScreen, ASkinnedPanelWithButtonsLooksAsItsHeadlessRender) {
    TApplication application(nullptr);
    for (TkvoUIStyle style : {FromThemeFile, BlueGlass}) {
        double worst = 1;
        EXPECT_TRUE(screentest::RealScreenMatchesHeadless(
            [&] { return SkinnedPanel(&application, style); }, worst))
            << "style " << int(style) << ": pixels that differ: " << worst * 100 << "%";
    }
}

} // namespace
