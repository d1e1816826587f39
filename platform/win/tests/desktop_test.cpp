// The file chooser as the dialogs use it.
#include "wintest.h"

using namespace win;
using namespace wintest;

namespace {

// Answers the screen's file chooser with a callback and checks what ChooseFile passes in, what it
// brings back, and whether the owner's top-level window can be used meanwhile.
class Desktop : public WinTest {};

TEST_F(Desktop, TheChooserIsModalToItsOwnersWindow) {
    HWND main = MakeMain();
    HWND child = Make("child", "TestChild", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, main);
    bool ownerEnabled = true;
    screen_->SetFileChooser([&](FileChoice& c) {
        ownerEnabled = IsWindowEnabled(main) != 0;
        EXPECT_TRUE(c.save);
        EXPECT_EQ(c.filter, "Flash|*.FLV|MP3|*.mp3");
        c.fileName = c.initialDir + "/clip.mp3";
        c.filterIndex = 2;
        return true;
    });
    FileChoice choice;
    choice.save = true;
    // The owner is the child, yet it is main, the top-level window above it, that the callback
    // finds disabled.
    choice.owner = child;
    choice.filter = "Flash|*.FLV|MP3|*.mp3";
    choice.initialDir = "/tmp/videos";
    choice.fileName = "Renaming automatically";
    ASSERT_TRUE(ChooseFile(choice));
    EXPECT_FALSE(ownerEnabled);
    EXPECT_TRUE(IsWindowEnabled(main));
    EXPECT_EQ(choice.fileName, "/tmp/videos/clip.mp3");
    EXPECT_EQ(choice.filterIndex, 2);
    // Without an answer the user cancels, and an owner that was disabled stays so.
    screen_->SetFileChooser(nullptr);
    EnableWindow(main, 0);
    EXPECT_FALSE(ChooseFile(choice));
    EXPECT_FALSE(IsWindowEnabled(main));
    // Both calls count as choices, even the one made while no chooser was set.
    EXPECT_EQ(screen_->FileChoices(), 2);
}

} // namespace
