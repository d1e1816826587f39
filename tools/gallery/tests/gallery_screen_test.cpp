// The gallery on a real X server (of the test's own, without a window manager) looks as the
// headless screen renders it: the same pixels but for a little text hinting.
#include "tools/gallery/gallery.h"

#include "platform/backend/gtk/tests/screen_compare.h"

#include <gtest/gtest.h>

using namespace vcl;

namespace {

TEST(GalleryScreen, TheRealScreenShowsWhatTheHeadlessScreenRenders) {
    TApplication application(nullptr);
    double worst = 1;
    EXPECT_TRUE(screentest::RealScreenMatchesHeadless(
        [&] { return NewForm<gallery::TGalleryForm>(&application); }, worst))
        << "pixels that differ: " << worst * 100 << "%";
}

} // namespace
