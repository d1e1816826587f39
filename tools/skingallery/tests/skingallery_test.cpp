// The skinned-control gallery in each of the six looks on the headless screen: every control of
// the layer is on it, and its picture is written to skin_gallery_<look>.png in the build folder
// for a person to look at.
#include "tools/skingallery/skingallery.h"

#include "platform/backend/headless/headless.h"
#include "platform/core/threadqueue.h"
#include "skin/kvobutton.h"
#include "skin/kvogroupbox.h"
#include "skin/kvoimagepanel.h"
#include "skin/kvostatusbar.h"

#include "tools/skingallery/tests/gallery_testing.h"

#include <gtest/gtest.h>

#include <string>

using namespace vcl;

namespace {

using gallerytest::Holds;

TEST(SkinGallery, ShowsEveryControlInEachLook) {
    for (skin::TkvoUIStyle style : {skin::MacOS, skin::WinXP, skin::DeepBlue, skin::Protein,
                                    skin::BlueGlass, skin::FromThemeFile}) {
        headless::Screen screen(1024, 768);
        TApplication application(nullptr);
        auto* form = NewForm<skingallery::TSkinGalleryForm>(&application, style);
        form->Show();
        sys::ProcessMessages();
        EXPECT_TRUE(Holds<skin::TkvoButton>(form));
        EXPECT_TRUE(Holds<skin::TkvoArrowButton>(form));
        EXPECT_TRUE(Holds<skin::TkvoImageButton>(form));
        EXPECT_TRUE(Holds<skin::TkvoCheckBox>(form));
        EXPECT_TRUE(Holds<skin::TkvoGroupBox>(form));
        EXPECT_TRUE(Holds<skin::TkvoImagePanel>(form));
        EXPECT_TRUE(Holds<skin::TkvoStatusBar>(form));
        EXPECT_TRUE(
            screen.SaveWindowPng(form->Handle(), gallerytest::PictureName("skin_gallery_", style)));
        form->Free();
        sys::ProcessMessages();
    }
}

} // namespace
