// Image lists: cutting strips, masks, enabled and greyed drawing, and the notice that controls
// referring to a list get when it is freed.
#include "platform/vcl/imglist.h"

#include "graphics_testing.h"

#include <gtest/gtest.h>

using namespace vcl;

namespace {

// Three 4 x 3 cells on magenta: a red, a green and a blue mark, and a white pixel in the green.
std::unique_ptr<TBitmap> Strip() {
    return vcltest::Picture(
        {"mrmm"
         "mggm"
         "mbbm",
         "mrrm"
         "mgkm"
         "mbbm",
         "mmmm"
         "mmmm"
         "mmbm"},
        {{'m', clFuchsia}, {'r', clRed}, {'g', clLime}, {'b', clBlue}, {'k', clWhite}});
}

std::string DrawnAt(TImageList& list, int index, bool enabled) {
    TBitmap dst(6, 5);
    dst.Canvas()->Brush()->SetColor(TColor(ColorToRGB(clBtnFace)));
    dst.Canvas()->FillRect(Rect(0, 0, 6, 5));
    list.Draw(dst.Canvas(), 1, 1, index, enabled);
    return vcltest::Art(dst, {{'r', clRed},
                              {'g', clLime},
                              {'b', clBlue},
                              {'m', clFuchsia},
                              {'.', TColor(ColorToRGB(clBtnFace))},
                              {'h', clWhite},
                              {'s', clGray}});
}

} // namespace

TEST(ImageList, AddMaskedCutsAStripAndDrawsGreyedWhenDisabled) {
    TImageList list(nullptr);
    list.SetWidth(4);
    list.SetHeight(3);
    int changes = 0;
    list.OnChange = [&](TObject*) { ++changes; };
    auto strip = Strip();
    EXPECT_EQ(list.AddMasked(strip.get(), clFuchsia), 0);
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(changes, 1);

    EXPECT_EQ(DrawnAt(list, 0, true), "......\n"
                                      "..r...\n"
                                      "..rr..\n"
                                      "......\n"
                                      "......\n");
    EXPECT_EQ(DrawnAt(list, 1, true), "......\n"
                                      "..gg..\n"
                                      "..gh..\n"
                                      "......\n"
                                      "......\n");
    // Greyed: the shape in shadow over its highlight copy one pixel down and right; the white
    // pixel is no part of the shape.
    EXPECT_EQ(DrawnAt(list, 1, false), "......\n"
                                       "..ss..\n"
                                       "..shh.\n"
                                       "...h..\n"
                                       "......\n");
    EXPECT_NE(DrawnAt(list, 2, false), DrawnAt(list, 2, true));
    // Outside the list: nothing.
    EXPECT_EQ(DrawnAt(list, 3, true), DrawnAt(list, -1, true));

    // The key from the bottom-left pixel (magenta here), or none at all.
    list.Clear();
    list.AddMasked(strip.get(), clDefault);
    EXPECT_EQ(DrawnAt(list, 2, true), "......\n"
                                      "..bb..\n"
                                      "..bb..\n"
                                      "...b..\n"
                                      "......\n");
    list.AddMasked(strip.get(), clNone);
    EXPECT_EQ(list.Count(), 6);
    EXPECT_EQ(DrawnAt(list, 3, true), "......\n"
                                      ".mrmm.\n"
                                      ".mrrm.\n"
                                      ".mmmm.\n"
                                      "......\n");

    // GetBitmap gives the image over white; Delete shifts the rest; a bad index raises.
    TBitmap one;
    list.GetBitmap(0, &one);
    EXPECT_EQ(vcltest::Art(one, {{'r', clRed}, {'w', clWhite}}), "wrww\nwrrw\nwwww\n");
    list.Delete(0);
    EXPECT_EQ(list.Count(), 5);
    EXPECT_THROW(list.Delete(5), EInvalidOperation);
    // A new size empties the list.
    list.SetWidth(8);
    EXPECT_EQ(list.Count(), 0);
}

TEST(ImageList, AddTakesAMaskAndANarrowBitmapMakesOneImage) {
    TImageList list(nullptr);
    list.SetWidth(4);
    list.SetHeight(3);
    auto image = vcltest::Picture({"rgb", "rgb"}, {{'r', clRed}, {'g', clLime}, {'b', clBlue}});
    auto mask = vcltest::Picture({"kwk", "wkw"}, {{'k', clBlack}, {'w', clWhite}});
    EXPECT_EQ(list.Add(image.get(), mask.get()), 0);
    EXPECT_EQ(list.Add(image.get(), nullptr), 1);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(DrawnAt(list, 0, true), "......\n"
                                      ".r.b..\n"
                                      "..g...\n"
                                      "......\n"
                                      "......\n");
    EXPECT_EQ(DrawnAt(list, 1, true), "......\n"
                                      ".rgb..\n"
                                      ".rgb..\n"
                                      "......\n"
                                      "......\n");
    TBitmap empty;
    EXPECT_EQ(list.Add(&empty, nullptr), -1);
    EXPECT_EQ(list.Add(nullptr, nullptr), -1);
}

namespace {

// A control that shows pictures of a list it does not own.
class TUser : public TComponent {
public:
    using TComponent::TComponent;
    TImageList* Images = nullptr;
    int ImagesCountSeen = -1;
    void SetImages(TImageList* Value) {
        Images = Value;
        if (Value)
            Value->FreeNotification(this);
    }

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override {
        TComponent::Notification(AComponent, Operation);
        if (Operation == opRemove && AComponent == Images) {
            ImagesCountSeen = Images->Count(); // still whole while it is told
            Images = nullptr;
        }
    }
};

} // namespace

TEST(ImageList, FreeingAListTellsTheComponentsThatReferToIt) {
    TComponent form(nullptr);
    auto* user = new TUser(&form);
    auto* list = new TImageList(nullptr);
    auto strip = Strip();
    list->SetWidth(4);
    list->AddMasked(strip.get(), clFuchsia);
    user->SetImages(list);
    delete list;
    EXPECT_EQ(user->Images, nullptr);
    EXPECT_EQ(user->ImagesCountSeen, 3);
}
