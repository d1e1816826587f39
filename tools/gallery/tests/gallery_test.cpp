// The gallery on the headless screen: every kind of standard control is on it, and its picture
// is written to gallery.png in the build folder for a person to look at.
#include "tools/gallery/gallery.h"

#include "platform/backend/headless/headless.h"
#include "platform/core/threadqueue.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace vcl;

namespace {

void CollectClasses(TWinControl* Parent, std::set<std::string>& Classes) {
    for (int i = 0; i < Parent->ControlCount(); ++i) {
        TControl* c = Parent->Controls(i);
        Classes.insert(ClassNameOf(c));
        if (auto* w = dynamic_cast<TWinControl*>(c))
            CollectClasses(w, Classes);
    }
}

TEST(Gallery, ShowsEveryStandardControlAndRendersToAPicture) {
    headless::Screen screen(1024, 768);
    TApplication application(nullptr);
    auto* form = NewForm<gallery::TGalleryForm>(&application);
    form->Show();
    sys::ProcessMessages();

    std::set<std::string> classes;
    CollectClasses(form, classes);
    for (const char* expected :
         {"TToolBar", "TStatusBar", "TListView", "TGroupBox", "TLabel", "TEdit", "TComboBox",
          "TMemo", "TCheckBox", "TButton", "TSpeedButton", "TPageControl", "TTrackBar", "TPanel",
          "TImage", "TTreeView", "TShellTreeView"})
        EXPECT_TRUE(classes.count(expected)) << expected;
    EXPECT_NE(form->Menu(), nullptr);
    EXPECT_TRUE(screen.SavePng("gallery.png"));
    form->Free();
}

} // namespace
