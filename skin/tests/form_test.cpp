// The skinned form frame on the headless screen.
#include "skin_testing.h"

#include "skin/kvoform.h"
#include "skin/kvomainmenu.h"

using namespace skintest;

namespace {

class FormTest : public SkinTest {
protected:
    // A host of 400 x 300 at (100, 80) with a frame in Style (our skin for FromThemeFile).
    TForm* Host(TkvoUIStyle Style, TkvoForm** Frame = nullptr,
                TFormBorderStyle Border = bsSizeable) {
        TForm* f = MakeForm(100, 80, 400, 300);
        f->SetBorderStyle(Border);
        f->SetCaption("Skinned window");
        auto* frame = new TkvoForm(f);
        if (Style == FromThemeFile)
            frame->SetFileTheme(OurSkin(f));
        frame->SetUIStyle(Style);
        if (Frame)
            *Frame = frame;
        return f;
    }
};

TEST_F(FormTest, Pictures) {
    const char* names[] = {"skin", "macos", "winxp", "deepblue", "protein", "blueglass"};
    for (TkvoUIStyle s : {FromThemeFile, MacOS, WinXP, DeepBlue, Protein, BlueGlass}) {
        TkvoForm* frame = nullptr;
        TForm* f = Host(s, &frame);
        auto* menu = new TkvoMainMenu(f);
        for (const char* c : {"&File", "&Edit", "&Help"}) {
            auto* item = new TMenuItem(f);
            item->SetCaption(c);
            menu->Items()->Add(item);
            auto* sub = new TMenuItem(f);
            sub->SetCaption("&Open");
            item->Add(sub);
        }
        frame->SetMenu(menu);
        ShowForm(f);
        screen_->SaveWindowPng(f->Handle(), std::string("frame_") + names[s] + ".png");
        f->Free();
        Drain();
    }
}

} // namespace
