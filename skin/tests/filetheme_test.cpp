// Skin components: finding and loading skin files, the password, the embedded skin read from
// memory, the keys of our own skin, and the controls and frame that take a new skin at once.
#include "skin/kvo2define.h"
#include "skin/kvo2skinreader.h"
#include "skin/kvomgr.h"

#include "platform/backend/headless/headless.h"
#include "platform/core/paths.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/resources.h"
#include "tools/pictures/skinpack.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>

using namespace skin;
using namespace vcl;
namespace fs = std::filesystem;

namespace {

void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> EmbeddedSkin() {
    const auto data = FindResourceData("SkinData", rkData);
    return std::vector<uint8_t>(data.begin(), data.end());
}

// Positions of the keys that some control of the system reads.
std::set<int> KeysTheControlsRead() {
    std::set<int> read;
    for (int i = 0; i < SKIN2_COLOR_COUNT; ++i)
        if (i != 18 && i != 26 && i != 27 && i != 30 && i != 31)
            read.insert(SKIN2_COLOR_BASE + i);
    for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 15, 16, 23, 24, 25, 26, 27, 28, 29, 30, 33})
        read.insert(SKIN2_BITMAP_BASE + i);
    for (int i = 0; i < SKIN2_INT_COUNT; ++i)
        read.insert(SKIN2_INT_BASE + i);
    for (int i = 0; i <= 5; ++i)
        read.insert(SKIN2_FLAG_BASE + i);
    return read;
}

class FileThemeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // ctest runs each test as a process of its own, side by side: each has its own file.
        skinPath_ = ::testing::TempDir() + "filetheme_test_" + std::to_string(::getpid()) + "_" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".ssk";
        WriteAll(skinPath_, EmbeddedSkin());
    }
    void TearDown() override { std::remove(skinPath_.c_str()); }

    headless::Screen screen_;
    std::string skinPath_;
};

TEST_F(FileThemeTest, OurSkinCarriesEveryKeyTheControlsRead) {
    Tsk2SkinFileReader reader;
    reader.LoadFromMemory(EmbeddedSkin(), "");
    ASSERT_TRUE(reader.SkinLoaded());
    std::set<std::string> held;
    for (const auto& item : reader.Bitmaps())
        held.insert(item.first);
    for (const auto& item : reader.Integers())
        held.insert(item.first);
    for (const auto& item : reader.Flags())
        held.insert(item.first);
    std::set<std::string> wanted;
    for (int position : KeysTheControlsRead())
        wanted.insert(std::string(Skin2Keys[position]));
    EXPECT_EQ(held, wanted);
    EXPECT_TRUE(reader.Strings().empty());

    // Colours and integers are integer items; the strips have the cells their readers cut.
    EXPECT_EQ(reader.GetInteger("SKIN2_TRANSCOLOR"), 0xFF00FF);
    const std::pair<const char*, int> strips[] = {
        {"SKIN2_BUTTON", 3},     {"SKIN2_CHECKBOX", 6},          {"SKIN2_TITLEBUTTONS", 18},
        {"SKIN2_TRACKBAR", 3},   {"SKIN2_SCROLLBARUPBUTTON", 3}, {"SKIN2_SCROLLBARDOWNBUTTON", 3},
        {"SKIN2_TABCONTROL", 2}, {"SKIN2_SCROLLBUTTON", 4},
    };
    for (auto [key, cells] : strips) {
        TBitmap* bmp = reader.GetBitmap(key);
        ASSERT_NE(bmp, nullptr) << key;
        EXPECT_EQ(bmp->Width() % cells, 0) << key;
    }
    // The thumb stands up and is cut in three after a quarter turn.
    EXPECT_EQ(reader.GetBitmap("SKIN2_SCROLLBAR")->Height() % 3, 0);
    // Five title sections, each as high as the first.
    EXPECT_TRUE(reader.GetBoolean("SKIN2_TITLEFIVESECT"));
    for (const char* key :
         {"SKIN2_TITLEBAR2", "SKIN2_TITLEBAR3", "SKIN2_TITLEBAR4", "SKIN2_TITLEBAR5"})
        EXPECT_EQ(reader.GetBitmap(key)->Height(), reader.GetBitmap("SKIN2_TITLEBAR1")->Height());
}

TEST_F(FileThemeTest, AnswersByFamilyAndNumber) {
    TkvoFileTheme theme(nullptr);
    // Without a skin: 0, false, nothing.
    EXPECT_EQ(theme.GetColor(2), 0);
    EXPECT_EQ(theme.GetInt(7), 0);
    EXPECT_FALSE(theme.GetBool(5));
    EXPECT_EQ(theme.GetBitmap(15), nullptr);

    theme.SetThemeFile(skinPath_);
    ASSERT_TRUE(theme.Ready());
    EXPECT_EQ(theme.ThemeFile(), skinPath_);
    EXPECT_EQ(theme.GetColor(0), 0xFF00FF);
    EXPECT_EQ(theme.GetColor(1), 0xFFFFFF);  // "SKIN2_TITLEFONTCOLOR"
    EXPECT_EQ(theme.GetInt(7), -1);          // "SKIN2_BOTTOMREGIONMINY", stored as such
    EXPECT_TRUE(theme.GetBool(5));           // "SKIN2_BUTTONTRANS"
    ASSERT_NE(theme.GetBitmap(16), nullptr); // "SKIN2_CHECKBOX"
    // Numbers count modulo 128; a number past its family, and a key the skin lacks, answer as
    // absent.
    EXPECT_EQ(theme.GetColor(128 + 1), 0xFFFFFF);
    EXPECT_EQ(theme.GetColor(40), -1);
    EXPECT_EQ(theme.GetColor(18), -1); // "SKIN2_TOOLBARONCOLOR" is not in our skin
    EXPECT_FALSE(theme.GetBool(8));
    EXPECT_EQ(theme.GetBitmap(12), nullptr);

    // Cells of a skin bitmap; a bitmap the skin lacks empties the target, cell or whole.
    TBitmap cell(3, 3);
    theme.GetBitmapCell(16, &cell, 6, 6);
    EXPECT_EQ(cell.Width(), theme.GetBitmap(16)->Width() / 6);
    theme.GetBitmapCell(16, &cell, 0, 6);
    EXPECT_EQ(cell.Width(), theme.GetBitmap(16)->Width());
    theme.GetBitmapCell(12, &cell, 1, 3);
    EXPECT_TRUE(cell.Empty());
    cell.SetSize(3, 3);
    theme.GetBitmapCell(12, &cell, 0, 0);
    EXPECT_TRUE(cell.Empty());
}

TEST_F(FileThemeTest, FindsTheFileByItsNameInTheProgramsFolder) {
    const std::string name = "filetheme_test_program_folder.ssk";
    const std::string inProgram = sys::IncludeTrailingPathDelimiter(sys::GetProgramFolder()) + name;
    WriteAll(inProgram, EmbeddedSkin());
    TkvoFileTheme theme(nullptr);
    theme.SetThemeFile("no/such/folder/" + name);
    EXPECT_TRUE(theme.Ready());
    EXPECT_EQ(theme.ThemeFile(), inProgram);
    std::remove(inProgram.c_str());

    // A file found nowhere changes nothing.
    theme.SetThemeFile("/no/such/folder/missing.ssk");
    EXPECT_TRUE(theme.Ready());
    EXPECT_EQ(theme.ThemeFile(), inProgram);
    EXPECT_NE(theme.GetBitmap(15), nullptr);

    // A file found but not a skin leaves no skin, silently.
    const std::string junk =
        ::testing::TempDir() + "filetheme_junk_" + std::to_string(::getpid()) + ".ssk";
    WriteAll(junk, {'S', 'K', 0, 0, 1, 2, 3});
    EXPECT_NO_THROW(theme.SetThemeFile(junk));
    EXPECT_FALSE(theme.Ready());
    EXPECT_EQ(theme.ThemeFile(), junk);
    EXPECT_EQ(theme.GetBitmap(15), nullptr);
    std::remove(junk.c_str());
}

TEST_F(FileThemeTest, APasswordReloadsTheFile) {
    const std::string sealedPath =
        ::testing::TempDir() + "filetheme_sealed_" + std::to_string(::getpid()) + ".ssk";
    skinpack::ArchiveOptions sealed;
    sealed.Password = "Corvella";
    std::vector<skinpack::Item> items{skinpack::Integer("SKIN2_FORMCOLOR", 0x123456)};
    WriteAll(sealedPath, skinpack::Archive(skinpack::SkinData(items), sealed));

    TkvoFileTheme theme(nullptr);
    theme.SetThemeFile(sealedPath);
    EXPECT_FALSE(theme.Ready());
    theme.SetPassword("");
    EXPECT_FALSE(theme.Ready());
    theme.SetPassword("Corvella");
    EXPECT_TRUE(theme.Ready());
    EXPECT_EQ(theme.GetColor(2), 0x123456);
    std::remove(sealedPath.c_str());
}

// A folder of its own for temporary files while a test runs.
class PrivateTempFolder {
public:
    PrivateTempFolder() {
        path_ = ::testing::TempDir() + "skin_tmp_" + std::to_string(::getpid());
        fs::create_directories(path_);
        const char* old = std::getenv("TMPDIR");
        old_ = old ? old : "";
        hadOld_ = old != nullptr;
        ::setenv("TMPDIR", path_.c_str(), 1);
    }
    ~PrivateTempFolder() {
        if (hadOld_)
            ::setenv("TMPDIR", old_.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        fs::remove_all(path_);
    }
    bool Empty() const { return fs::is_empty(path_); }

private:
    std::string path_, old_;
    bool hadOld_ = false;
};

TEST_F(FileThemeTest, TheEmbeddedSkinLoadsFromMemoryWithNoTemporaryFile) {
    PrivateTempFolder temp;
    TkvoBuiltInFileTheme theme(nullptr);
    // The designer's path does not exist on this machine: nothing loads from it.
    theme.SetThemeFile("C:/Skins/tarnwick.ssk");
    EXPECT_FALSE(theme.Ready());
    EXPECT_EQ(theme.ThemeFile(), "C:/Skins/tarnwick.ssk");
    TResourceStream data("SkinData", rkData);
    theme.ReadSkinData(&data);
    EXPECT_TRUE(theme.Ready());
    EXPECT_EQ(theme.GetColor(2), 0xF0F1EC);  // "SKIN2_FORMCOLOR"
    EXPECT_NE(theme.GetBitmap(11), nullptr); // "SKIN2_TITLEBUTTONS"
    EXPECT_EQ(theme.ThemeFile(), "C:/Skins/tarnwick.ssk");
    EXPECT_TRUE(temp.Empty());

    // Damaged data leaves the component not ready.
    TBytesStream junk(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>("SKjunk"), 6));
    theme.ReadSkinData(&junk);
    EXPECT_FALSE(theme.Ready());
    EXPECT_EQ(theme.GetBitmap(11), nullptr);
}

// Stands for a skinned control of the owner form (known by the class-name prefix) and for the
// skinned frame (known by its class name).
class TkvoProbe : public TComponent, public IkvoFileThemeProperty, public IkvoUIStyleProperty {
public:
    using TComponent::TComponent;
    TkvoFileTheme* FileTheme() const override { return FTheme; }
    void SetFileTheme(TkvoFileTheme* Value) override {
        FTheme = Value;
        Seen.push_back(Value);
    }
    TkvoUIStyle UIStyle() const override { return FromThemeFile; }
    void SetUIStyle(TkvoUIStyle) override {}
    TkvoFileTheme* FTheme = nullptr;
    std::vector<TkvoFileTheme*> Seen;
};

class TkvoForm : public TkvoProbe {
public:
    using TkvoProbe::TkvoProbe;
};

TEST_F(FileThemeTest, ControlsAndTheFrameTakeANewSkinAtOnce) {
    TApplication app(nullptr);
    auto* form = NewForm<TForm>(&app);
    auto* theme = new TkvoFileTheme(form);
    auto* user = new TkvoProbe(form);
    auto* other = new TkvoProbe(form);
    auto* frame = new TkvoForm(form);
    user->FTheme = theme;
    frame->FTheme = theme;
    form->Show();
    int frameChanges = 0;
    TWndMethod old = form->WindowProc;
    form->WindowProc = [&](TMessage& m) {
        if (m.Msg == win::WM_NCCALCSIZE && m.WParam)
            ++frameChanges;
        old(m);
    };

    theme->SetThemeFile(skinPath_);
    ASSERT_TRUE(theme->Ready());
    EXPECT_EQ(user->Seen, (std::vector<TkvoFileTheme*>{nullptr, theme}));
    EXPECT_TRUE(other->Seen.empty());
    // The first skin does not make the frame measure itself again; a second one does.
    EXPECT_EQ(frameChanges, 0);
    theme->SetThemeFile(skinPath_);
    EXPECT_EQ(frameChanges, 1);
    EXPECT_EQ(user->Seen.size(), 4u);
    form->WindowProc = old;
    form->Free();
}

} // namespace
