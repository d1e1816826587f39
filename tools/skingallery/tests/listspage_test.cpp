// The gallery's second window in each of the six looks on the headless screen, with the message
// dialog in each of its icons beside it: every control of the layer is there, and the picture is
// written to skin_gallery_lists_<look>.png in the build folder for a person to look at.
#include "tools/skingallery/listspage.h"

#include "platform/backend/headless/headless.h"
#include "platform/core/threadqueue.h"
#include "skin/frmmessage.h"
#include "skin/kvocombobox.h"
#include "skin/kvodlg.h"
#include "skin/kvoedit.h"
#include "skin/kvolistview.h"
#include "skin/kvomemo.h"
#include "skin/kvopagecontrol.h"
#include "skin/kvoscrollbar.h"
#include "skin/kvotrackbar.h"
#include "tools/skingallery/skingallery.h"

#include "tools/skingallery/tests/gallery_testing.h"

#include <gtest/gtest.h>

#include <string>

using namespace vcl;

namespace {

using gallerytest::Holds;

TEST(SkinGalleryLists, ShowsEveryControlInEachLook) {
    for (skin::TkvoUIStyle style : {skin::MacOS, skin::WinXP, skin::DeepBlue, skin::Protein,
                                    skin::BlueGlass, skin::FromThemeFile}) {
        // One screen for both windows: the form at the left edge and the column of message boxes
        // to its right. It is declared before the application, so it is destroyed after it, and
        // each look starts with a fresh pair.
        headless::Screen screen(1180, 800);
        TApplication application(nullptr);
        auto* form = NewForm<skingallery::TSkinListsForm>(&application, style);
        // Moves the form to the screen's corner at its own size; the boxes are placed from its
        // width alone, which holds only while its left edge is at 0.
        form->SetBounds(0, 0, form->Width(), form->Height());
        form->Show();
        sys::ProcessMessages();
        // The message dialog beside it, in each of its icons and with one to three buttons.
        const struct {
            skin::TkvoIconType Icon;
            int Buttons;
            const char* Caption;
            const char* Text;
        } dialogs[] = {
            {skin::TkvoIconType::kvoWarning, 2, "Tarnwick",
             "The list holds 3 unfinished downloads. Close Tarnwick all the same?"},
            {skin::TkvoIconType::kvoStop, 1, "Download failed",
             "The video could not be fetched: the site answered 403 Forbidden."},
            {skin::TkvoIconType::kvoInformation, 1, "Tarnwick", "All downloads are complete."},
            {skin::TkvoIconType::kvoHelp, 3, "Save as", "Holiday clip.flv exists. Replace it?"},
        };
        std::vector<skin::TfrmMsg*> boxes;
        // Top edge of the next box. A first box 120 high, say, would put the second at 4 + 120 + 8
        // = 132.
        int top = 4;
        for (const auto& d : dialogs) {
            auto* message = new skin::TkvoMessageDialog(form);
            message->SetFileTheme(form->Theme());
            message->SetUIStyle(style);
            message->SetIconType(d.Icon);
            message->SetButtonCount(d.Buttons);
            // Only the help dialog has three buttons and asks Yes or No; its third button keeps
            // the caption and result the dialog gives it. Button 2 is set up even where the count
            // is 1.
            message->SetButtonCaption(1, d.Buttons == 3 ? "&Yes" : "OK");
            message->SetButtonCaption(2, d.Buttons == 3 ? "&No" : "Cancel");
            message->SetButtonModalResult(2, d.Buttons == 3 ? mrNo : mrCancel);
            message->SetCaption(d.Caption);
            message->SetText(d.Text);
            skin::TfrmMsg* box = message->CreateMessageForm();
            // Set before the box is shown, so that it opens at the bounds given next and is not
            // placed by the form's position setting.
            box->SetPosition(poDesigned);
            box->SetBounds(form->Width() + 10, top, box->Width(), box->Height());
            // Shown without a modal loop, so the test goes on and all four boxes stay open
            // together for the picture.
            box->Show();
            sys::ProcessMessages();
            top += box->Height() + 8;
            boxes.push_back(box);
        }
        form->ShowStates();
        sys::ProcessMessages();
        // These checks don't end the test on a failure, so the picture is still written and the
        // windows are still freed.
        EXPECT_TRUE(Holds<skin::TkvoTrackBar>(form));
        EXPECT_TRUE(Holds<skin::TkvoScrollBar>(form));
        EXPECT_TRUE(Holds<skin::TkvoListView>(form));
        EXPECT_TRUE(Holds<skin::TkvoEdit>(form));
        EXPECT_TRUE(Holds<skin::TkvoSpinEdit>(form));
        EXPECT_TRUE(Holds<skin::TkvoComboBox>(form));
        EXPECT_TRUE(Holds<skin::TkvoPageControl>(form));
        EXPECT_TRUE(Holds<skin::TkvoTabSheet>(form));
        EXPECT_TRUE(Holds<skin::TkvoMemo>(form));
        // Saves the whole screen, not just the form's window, since the boxes are windows of their
        // own.
        EXPECT_TRUE(screen.SavePng(gallerytest::PictureName("skin_gallery_lists_", style)));
        for (skin::TfrmMsg* box : boxes)
            box->Free();
        form->Free();
        sys::ProcessMessages();
    }
}

} // namespace
