// Skin values of every kind (colours, integers, flags, and pictures of three depths, up to 256 a
// side, or wide or tall ones up to 16384 long and 256 across) packed into a skin file with our
// own skin writer and applied, as a look change does, to the gallery windows, which hold every
// skinned control: the frame with its title bar, menu bar and tool bar, the buttons, boxes and
// panels, the bars, list view, edits, tabs and memo, and the message dialog's form, each window
// in a skinned frame; or to one form holding one of each skinned control, so every control's
// pictures meet every shape. The window is painted, resized and painted again on the headless
// screen. An error that reaches the application (which would show a message box) is a finding.
//
// The input, read in order (what is missing reads as zero bytes):
//   1 byte      which window (% 5): the frame's, the buttons', the lists', the message dialog's,
//               the form of every skinned control
//   per colour  1 byte kind (% 3: absent, one of the skins' usual colours, 4 raw bytes)
//   per integer 1 byte kind (% 5: absent, 1 signed byte, 2 signed bytes, 4 raw bytes, an extreme)
//   per flag    1 byte (% 3: absent, false, true)
//   per bitmap  1 byte kind (% 4: absent, small, wide, tall), then for a picture: 1 byte depth
//               (bit 1: one bit a pixel, of the second and third colours, as skins carry their
//               largest pictures; else bit 0: 32 bits, else 24), its size (a byte a side when
//               small; else two bytes for its length, up to 16384, and a byte for its other side,
//               up to 256), and 1 byte pattern step and 3 colours (the first is the skins' key
//               colour when the step is even)
//   4 times     2 bytes width and 2 bytes height the window is resized to (the screen at most)
#include "platform/backend/headless/headless.h"
#include "platform/core/threadqueue.h"
#include "platform/gdi/bmp.h"
#include "platform/gdi/tests/picture_testing.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/streams.h"
#include "skin/frmmessage.h"
#include "skin/kvo2define.h"
#include "skin/kvodlg.h"
#include "skin/kvoform.h"
#include "skin/kvomgr.h"
#include "skin/kvothemes.h"
#include "skin/tests/every_control.h"
#include "tools/pictures/skinpack.h"
#include "tools/skingallery/listspage.h"
#include "tools/skingallery/skinframegallery.h"
#include "tools/skingallery/skingallery.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

using namespace vcl;
using namespace skin;

namespace {

class Input {
public:
    explicit Input(std::span<const uint8_t> Data) : FData(Data) {}
    uint8_t Byte() { return FAt < FData.size() ? FData[FAt++] : 0; }
    uint16_t U16() { return static_cast<uint16_t>(Byte() | Byte() << 8); }
    uint32_t U32() { return uint32_t(U16()) | uint32_t(U16()) << 16; }

private:
    std::span<const uint8_t> FData;
    size_t FAt = 0;
};

// Colours the skins use: the key colour, white, black, a system colour, the "none" colour.
constexpr int32_t kColours[] = {0xFF00FF, 0xFFFFFF, 0, int32_t(0xFF00000F), 0x1FFFFFFF};
// Measures at the edges of what an integer holds, and past any screen.
constexpr int32_t kExtremes[] = {INT_MAX, INT_MIN, 30000, -30000, 33000, 65535, -1, 0};

std::vector<uint8_t> Picture(Input& In, int Width, int Height, int Bits) {
    const uint8_t step = In.Byte();
    const uint32_t colours[3] = {step % 2 == 0 ? 0xFF00FFu : In.U32(), In.U32(), In.U32()};
    if (Bits == 1)
        return gditest::TwoColourBmp(Width, Height, colours[1], colours[2], [&](int x, int y) {
            return (x + y * (step >> 1)) / (1 + step % 7) % 2 == 1;
        });
    win::Bitmap bmp(Width, Height, Bits);
    for (int y = 0; y < Height; ++y) {
        uint8_t* line = bmp.ScanLine(y);
        for (int x = 0; x < Width; ++x) {
            // Bands of the three colours, crossing at an angle of the step's choosing.
            const uint32_t c = colours[(x + y * (step >> 1)) / (1 + step % 7) % 3];
            uint8_t* p = line + x * (Bits / 8);
            p[0] = uint8_t(c >> 16); // blue
            p[1] = uint8_t(c >> 8);
            p[2] = uint8_t(c);
            if (Bits == 32)
                p[3] = 255;
        }
    }
    return win::WriteBmp(bmp);
}

std::vector<skinpack::Item> SkinItems(Input& In) {
    std::vector<skinpack::Item> items;
    for (int i = 0; i < SKIN2_COLOR_COUNT; ++i) {
        const std::string key(Skin2Keys[SKIN2_COLOR_BASE + i]);
        switch (In.Byte() % 3) {
        case 1:
            items.push_back(skinpack::Integer(key, kColours[In.Byte() % std::size(kColours)]));
            break;
        case 2:
            items.push_back(skinpack::Integer(key, int32_t(In.U32())));
            break;
        default:
            break;
        }
    }
    for (int i = 0; i < SKIN2_INT_COUNT; ++i) {
        const std::string key(Skin2Keys[SKIN2_INT_BASE + i]);
        switch (In.Byte() % 5) {
        case 1:
            items.push_back(skinpack::Integer(key, int8_t(In.Byte())));
            break;
        case 2:
            items.push_back(skinpack::Integer(key, int16_t(In.U16())));
            break;
        case 3:
            items.push_back(skinpack::Integer(key, int32_t(In.U32())));
            break;
        case 4:
            items.push_back(skinpack::Integer(key, kExtremes[In.Byte() % std::size(kExtremes)]));
            break;
        default:
            break;
        }
    }
    for (int i = 0; i < SKIN2_FLAG_COUNT; ++i) {
        const uint8_t kind = In.Byte() % 3;
        if (kind != 0)
            items.push_back(skinpack::Flag(std::string(Skin2Keys[SKIN2_FLAG_BASE + i]), kind == 2));
    }
    for (int i = 0; i < SKIN2_BITMAP_COUNT; ++i) {
        const uint8_t kind = In.Byte() % 4;
        if (kind == 0)
            continue;
        const uint8_t depth = In.Byte();
        const int bits = depth & 2 ? 1 : depth & 1 ? 32 : 24;
        int w = 0, h = 0;
        if (kind == 1) {
            w = 1 + In.Byte();
            h = 1 + In.Byte();
        } else if (kind == 2) {
            w = 1 + In.U16() % 16384;
            h = 1 + In.Byte();
        } else {
            w = 1 + In.Byte();
            h = 1 + In.U16() % 16384;
        }
        items.push_back(skinpack::Bitmap(std::string(Skin2Keys[SKIN2_BITMAP_BASE + i]),
                                         Picture(In, w, h, bits)));
    }
    return items;
}

// Every window of the programs has a skinned frame with its controls on it: a gallery window
// without one gets one.
void Frame(TForm* Form) {
    std::vector<TControl*> controls;
    for (int i = 0; i < Form->ControlCount(); ++i) {
        if (dynamic_cast<TkvoForm*>(Form->Controls(i)))
            return;
        controls.push_back(Form->Controls(i));
    }
    auto* frame = new TkvoForm(Form);
    for (TControl* c : controls)
        c->SetParent(frame);
}

[[noreturn]] void Finding(const std::string& What) {
    std::fprintf(stderr, "skin values: %s\n", What.c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    static headless::Screen* screen = new headless::Screen(1024, 768);
    static TApplication* application = [] {
        auto* app = new TApplication(nullptr);
        // What would reach the user as a message box.
        app->OnException = [](TObject*, Exception* E) { Finding("error " + E->Message()); };
        return app;
    }();
    (void)screen;
    (void)application;
    // A dialog that would wait for the user: none has an answer.
    TDialogScript noAnswers;

    Input in(std::span(Data, Size));
    const int window = in.Byte() % 5;
    skinpack::ArchiveOptions stored;
    stored.Kind = skinpack::Blocks::Stored;
    const std::vector<uint8_t> file = skinpack::Archive(skinpack::SkinData(SkinItems(in)), stored);
    std::unique_ptr<TkvoBuiltInFileTheme> theme(new TkvoBuiltInFileTheme(nullptr));
    TBytesStream stream(file);
    theme->ReadSkinData(&stream);

    TForm* form = nullptr;
    std::unique_ptr<TkvoMessageDialog> dialog;
    switch (window) {
    case 0:
        form = NewForm<skingallery::TSkinFrameGalleryForm>(Application, DeepBlue);
        break;
    case 1:
        form = NewForm<skingallery::TSkinGalleryForm>(Application, DeepBlue);
        break;
    case 2:
        form = NewForm<skingallery::TSkinListsForm>(Application, DeepBlue);
        break;
    case 4: {
        form = NewForm<TForm>(Application);
        form->SetBounds(40, 40, 400, 300);
        auto* frame = new TkvoForm(form);
        for (const skintest::SkinnedControl& c : skintest::SkinnedControls())
            c.place(form, frame, frame);
        break;
    }
    default:
        dialog = std::make_unique<TkvoMessageDialog>(nullptr);
        dialog->SetText("Close Tarnwick?");
        dialog->SetIconType(TkvoIconType::kvoWarning);
        dialog->SetFileTheme(theme.get());
        dialog->SetUIStyle(FromThemeFile);
        form = dialog->CreateMessageForm();
        break;
    }
    Frame(form);
    skintest::ApplyLook(form, theme.get());
    form->Show();
    sys::ProcessMessages();
    for (int i = 0; i < 4; ++i) {
        const int w = in.U16() % 1025, h = in.U16() % 769;
        form->SetBounds(form->Left(), form->Top(), w, h);
        sys::ProcessMessages();
    }
    form->Free();
    dialog.reset();
    sys::ProcessMessages();
    if (!noAnswers.Requests().empty())
        Finding("a dialog: " + noAnswers.Requests()[0].Text);
    return 0;
}
