// Drops from another program onto a form's panel, on a headless screen: which events each drop
// raises and with what, what is refused, and how the registration follows the drop control.
#include "downloader/moledragdrop.h"

#include "platform/backend/headless/headless.h"
#include "platform/controls/extctrls.h"
#include "platform/core/clock.h"
#include "platform/core/threadqueue.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/stringlist.h"
#include "platform/win/win.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace tarnwick;

namespace {

const win::CLIPFORMAT kURL =
    static_cast<win::CLIPFORMAT>(win::RegisterClipboardFormat("UniformResourceLocator"));
const win::CLIPFORMAT kHTML =
    static_cast<win::CLIPFORMAT>(win::RegisterClipboardFormat("HTML Format"));
const win::CLIPFORMAT kText = static_cast<win::CLIPFORMAT>(win::CF_TEXT);

const std::string kWatch = "http://www.youtube.com/watch?v=abc";

// A form that carries the component the way the add dialog does: built while loading, the drop
// control set before Loaded registers it a second time.
class TDropForm : public vcl::TForm {
public:
    explicit TDropForm(vcl::TComponent* AOwner) : vcl::TForm(AOwner) {
        SetBounds(100, 100, 400, 200);
        Panel1 = new vcl::TPanel(this);
        Panel1->SetParent(this);
        Panel1->SetBounds(10, 10, 150, 100);
        Panel2 = new vcl::TPanel(this);
        Panel2->SetParent(this);
        Panel2->SetBounds(200, 10, 150, 100);
        OleDragDrop1 = new TMOleDragDrop(this);
        OleDragDrop1->SetDropControl(Panel1);
    }
    vcl::TPanel* Panel1;
    vcl::TPanel* Panel2;
    TMOleDragDrop* OleDragDrop1;
};

// A packed device-independent bitmap of 2 x 1 pixels: a header of that size (12: the old core
// header), the colour table, then the pixels. By default 24 bits: a blue pixel and a red one.
std::string Dib(uint32_t header = 40, uint16_t bits = 24, uint32_t colorsUsed = 0,
                const std::string& table = "",
                const std::string& pixels = std::string("\xff\0\0\0\0\xff\0\0", 8)) {
    std::string d(header, '\0');
    auto put = [&](size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            d[at + i] = static_cast<char>(v >> (8 * i));
    };
    put(0, header, 4);
    if (header == 12) {
        put(4, 2, 2); // width
        put(6, 1, 2); // height
        put(8, 1, 2); // planes
        put(10, bits, 2);
    } else {
        put(4, 2, 4);
        put(8, 1, 4);
        put(12, 1, 2);
        put(14, bits, 2);
        put(20, static_cast<uint32_t>(pixels.size()), 4); // image size
        put(32, colorsUsed, 4);
    }
    return d + table + pixels;
}

// Colour table entries (blue, green, red, and a zero for all but the core header).
std::string Entries(const std::vector<uint32_t>& colours, size_t entrySize = 4, size_t count = 0) {
    std::string t;
    for (size_t i = 0; i < std::max(count, colours.size()); ++i) {
        const uint32_t c = i < colours.size() ? colours[i] : 0;
        t += std::string{static_cast<char>(c), static_cast<char>(c >> 8),
                         static_cast<char>(c >> 16), '\0'}
                 .substr(0, entrySize);
    }
    return t;
}

class OleDragDropTest : public ::testing::Test {
protected:
    OleDragDropTest() : clockGuard_(clock_) {}

    void SetUp() override {
        screen_ = std::make_unique<headless::Screen>(800, 600);
        app_ = std::make_unique<vcl::TApplication>(nullptr);
        form_ = vcl::NewForm<TDropForm>(vcl::Application);
        form_->Show();
        Drain();
        drop_ = form_->OleDragDrop1;
    }

    void TearDown() override {
        app_.reset();
        Drain();
        screen_.reset();
    }

    void Drain() {
        if (vcl::Application)
            vcl::Application->ProcessMessages();
        sys::ProcessMessages();
    }

    // Every drop event writes itself down; each checks that its Sender is the drop target.
    void BindAll() {
        auto text = [this](const char* what) {
            return [this, what](vcl::TObject* Sender, const std::string& aText) {
                Note(Sender, std::string(what) + ":" + aText);
            };
        };
        drop_->OnTextDrop = text("text");
        drop_->OnURLDrop = text("url");
        drop_->OnHTMLDrop = text("html");
        drop_->OnFileDrop = [this](vcl::TObject* Sender, vcl::TStrings* aFiles) {
            std::string names;
            for (int i = 0; i < aFiles->Count(); ++i)
                names += (i ? "|" : "") + aFiles->Strings(i);
            Note(Sender, "files:" + names);
        };
        drop_->OnBitmapDrop = [this](vcl::TObject* Sender, vcl::TBitmap* aBitmap) {
            const uint8_t* row = aBitmap->ScanLine(0);
            Note(Sender, "bitmap:" + std::to_string(aBitmap->Width()) + "x" +
                             std::to_string(aBitmap->Height()) + " blue " + std::to_string(row[0]));
        };
    }

    void Note(vcl::TObject* Sender, const std::string& what) {
        EXPECT_NE(dynamic_cast<TMOleDropTarget*>(Sender), nullptr) << what;
        events_.push_back(what);
    }

    win::POINT Over(vcl::TWinControl* c) {
        const vcl::TPoint p = c->ClientToScreen(vcl::TPoint{20, 20});
        return win::POINT{p.X, p.Y};
    }
    // The pointer comes over the control, moves, and drops: the effect of the drop.
    win::DWORD DragAndDrop(vcl::TWinControl* c, const std::shared_ptr<win::DragData>& data) {
        const win::POINT p = Over(c);
        lastOver_ = screen_->DragOver(p.x, p.y, data);
        screen_->DragOver(p.x + 1, p.y, data);
        const win::DWORD effect = screen_->Drop(p.x + 1, p.y, data);
        Drain();
        return effect;
    }

    sys::TestClock clock_;
    sys::ScopedClock clockGuard_;
    std::unique_ptr<headless::Screen> screen_;
    std::unique_ptr<vcl::TApplication> app_;
    TDropForm* form_ = nullptr;
    TMOleDragDrop* drop_ = nullptr;
    std::vector<std::string> events_;
    win::DWORD lastOver_ = win::DROPEFFECT_NONE;
};

std::shared_ptr<win::DragData> Data(std::vector<std::pair<win::CLIPFORMAT, std::string>> raw) {
    auto d = std::make_shared<win::DragData>();
    d->formats = std::move(raw);
    return d;
}

std::string Z(const std::string& s) {
    return s + std::string(1, '\0');
}

std::string Files(const std::vector<std::string>& names) {
    win::DragData d;
    d.AddFiles(names);
    return d.formats[0].second;
}

TEST_F(OleDragDropTest, EachDropRaisesTheEventsOfWhatTheSourceGave) {
    BindAll();
    const std::string longName = "/tmp/" + std::string(300, 'n') + ".flv";
    struct Case {
        const char* name;
        std::shared_ptr<win::DragData> data;
        win::DWORD accepted; // the effect while the pointer is over the panel
        std::vector<std::string> events;
        // The effect of the drop: none when no wanted format was read.
        win::DWORD dropped = win::DROPEFFECT_COPY;
    };
    const std::vector<Case> cases = {
        {"url", Data({{kURL, Z(kWatch)}}), win::DROPEFFECT_COPY, {"url:" + kWatch}},
        {"browser link: url and text, in the source's order",
         Data({{kText, Z("a title")}, {kURL, Z(kWatch)}}),
         win::DROPEFFECT_COPY,
         {"text:a title", "url:" + kWatch}},
        {"url offered twice raises one event",
         Data({{kURL, Z(kWatch)}, {kText, Z(kWatch)}, {kURL, Z("http://other/")}}),
         win::DROPEFFECT_COPY,
         {"url:" + kWatch, "text:" + kWatch}},
        {"html", Data({{kHTML, Z("<b>x</b>")}}), win::DROPEFFECT_COPY, {"html:<b>x</b>"}},
        {"files and text",
         Data({{win::CF_HDROP, Files({"/tmp/a b.flv", longName})}, {kText, Z("/tmp/a b.flv")}}),
         win::DROPEFFECT_COPY,
         {"files:/tmp/a b.flv|" + longName, "text:/tmp/a b.flv"}},
        {"a file list without names", Data({{win::CF_HDROP, Files({})}}), win::DROPEFFECT_COPY, {}},
        {"unicode text is taken but not read",
         Data({{static_cast<win::CLIPFORMAT>(win::CF_UNICODETEXT), std::string("h\0i\0\0\0", 6)}}),
         win::DROPEFFECT_COPY,
         {},
         win::DROPEFFECT_NONE},
        {"no zero at the end",
         Data({{kURL, kWatch}, {kHTML, "<i>"}}),
         win::DROPEFFECT_COPY,
         {"url:" + kWatch, "html:<i>"}},
        {"text ends at its zero",
         Data({{kText, std::string("ab\0cd", 5)}}),
         win::DROPEFFECT_COPY,
         {"text:ab"}},
        {"bitmap",
         Data({{static_cast<win::CLIPFORMAT>(win::CF_DIB), Dib()}}),
         win::DROPEFFECT_COPY,
         {"bitmap:2x1 blue 255"}},
        {"a bitmap header cut short",
         Data({{static_cast<win::CLIPFORMAT>(win::CF_DIB), Dib().substr(0, 30)}}),
         win::DROPEFFECT_COPY,
         {}},
        {"bitmap pixels cut short",
         Data({{static_cast<win::CLIPFORMAT>(win::CF_DIB), Dib().substr(0, 42)}}),
         win::DROPEFFECT_COPY,
         {}},
        // The pixels start after the header as long as it is, and after the colour table as
        // long as the header says: blue (index 1) is the first pixel each time.
        {"bitmap: a short colour table",
         Data(
             {{win::CF_DIB, Dib(40, 8, 2, Entries({0xFF0000, 0xFF}), std::string("\1\0\0\0", 4))}}),
         win::DROPEFFECT_COPY,
         {"bitmap:2x1 blue 255"}},
        {"bitmap: a 108-byte header",
         Data({{win::CF_DIB, Dib(108)}}),
         win::DROPEFFECT_COPY,
         {"bitmap:2x1 blue 255"}},
        {"bitmap: a 124-byte header with a full colour table",
         Data({{win::CF_DIB,
                Dib(124, 8, 0, Entries({0, 0xFF}, 4, 256), std::string("\1\0\0\0", 4))}}),
         win::DROPEFFECT_COPY,
         {"bitmap:2x1 blue 255"}},
        {"bitmap: a core header",
         Data({{win::CF_DIB, Dib(12, 1, 0, Entries({0, 0xFF}, 3), std::string("\x80\0\0\0", 4))}}),
         win::DROPEFFECT_COPY,
         {"bitmap:2x1 blue 255"}},
        {"bitmap: a header of unknown size",
         Data({{win::CF_DIB, Dib(64)}}),
         win::DROPEFFECT_COPY,
         {}},
        {"bitmap: a colour table past the end",
         Data({{win::CF_DIB, Dib(40, 8, 300, Entries({0, 0xFF}), std::string("\1\0\0\0", 4))}}),
         win::DROPEFFECT_COPY,
         {}},
        {"CF_BITMAP that is no bitmap",
         Data({{static_cast<win::CLIPFORMAT>(win::CF_BITMAP), "not a bitmap"}}),
         win::DROPEFFECT_COPY,
         {}},
        {"nothing wanted",
         Data({{static_cast<win::CLIPFORMAT>(win::CF_OEMTEXT), Z("x")}}),
         win::DROPEFFECT_NONE,
         {},
         win::DROPEFFECT_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events_.clear();
        const win::DWORD effect = DragAndDrop(form_->Panel1, c.data);
        EXPECT_EQ(lastOver_, c.accepted);
        EXPECT_EQ(effect, c.dropped);
        EXPECT_EQ(events_, c.events);
    }
}

TEST_F(OleDragDropTest, OnlyTheBoundEventsAreWantedAndASwitchedOffTargetTakesNothing) {
    // As the add dialog binds it: an address only.
    drop_->OnURLDrop = [this](vcl::TObject* Sender, const std::string& aText) {
        Note(Sender, aText);
    };
    EXPECT_EQ(DragAndDrop(form_->Panel1, Data({{kText, Z(kWatch)}})), win::DROPEFFECT_NONE);
    EXPECT_EQ(DragAndDrop(form_->Panel1, Data({{kURL, Z(kWatch)}})), win::DROPEFFECT_COPY);
    EXPECT_EQ(events_, std::vector<std::string>{kWatch});

    events_.clear();
    drop_->SetEnabledTarget(false);
    EXPECT_EQ(DragAndDrop(form_->Panel1, Data({{kURL, Z(kWatch)}})), win::DROPEFFECT_NONE);
    EXPECT_TRUE(events_.empty());
    // Still registered: the window has its target.
    EXPECT_EQ(win::RevokeDragDrop(form_->Panel1->Handle()), win::S_OK);

    // Switched off between the pointer's arrival and the drop: the drop raises nothing.
    drop_->SetDropControl(nullptr);
    drop_->SetDropControl(form_->Panel1);
    drop_->SetEnabledTarget(true);
    const auto data = Data({{kURL, Z(kWatch)}});
    const win::POINT p = Over(form_->Panel1);
    EXPECT_EQ(screen_->DragOver(p.x, p.y, data), win::DROPEFFECT_COPY);
    drop_->SetEnabledTarget(false);
    EXPECT_EQ(screen_->Drop(p.x, p.y, data), win::DROPEFFECT_NONE);
    EXPECT_TRUE(events_.empty());
}

TEST_F(OleDragDropTest, TheRegistrationFollowsTheDropControl) {
    drop_->OnURLDrop = [this](vcl::TObject* Sender, const std::string& aText) {
        Note(Sender, aText);
    };
    const auto url = Data({{kURL, Z(kWatch)}});
    // Loaded's second registration was refused: one drop, one event.
    EXPECT_EQ(DragAndDrop(form_->Panel1, url), win::DROPEFFECT_COPY);
    EXPECT_EQ(events_.size(), 1u);

    // Moved straight to another control: the old one no longer answers for the component.
    drop_->SetDropControl(form_->Panel2);
    EXPECT_EQ(DragAndDrop(form_->Panel1, url), win::DROPEFFECT_NONE);
    EXPECT_EQ(DragAndDrop(form_->Panel2, url), win::DROPEFFECT_COPY);
    EXPECT_EQ(events_.size(), 2u);

    // Cleared and set again: the target lived on through the revoke.
    drop_->SetDropControl(nullptr);
    EXPECT_EQ(DragAndDrop(form_->Panel2, url), win::DROPEFFECT_NONE);
    drop_->SetDropControl(form_->Panel1);
    EXPECT_EQ(DragAndDrop(form_->Panel1, url), win::DROPEFFECT_COPY);
    EXPECT_EQ(events_.size(), 3u);

    // The control freed under the component.
    vcl::FreeAndNil(form_->Panel1);
    EXPECT_EQ(drop_->DropControl(), nullptr);

    // The component freed: its window is let go of.
    drop_->SetDropControl(form_->Panel2);
    const win::HWND panel2 = form_->Panel2->Handle();
    vcl::FreeAndNil(form_->OleDragDrop1);
    EXPECT_EQ(win::RevokeDragDrop(panel2), win::DRAGDROP_E_NOTREGISTERED);
}

TEST_F(OleDragDropTest, TheGeneralHandlersDecideForThemselves) {
    BindAll();
    win::FORMATETC seen;
    drop_->OnDragEnter = [&](vcl::TObject*, win::IDataObject*, int, vcl::TPoint, int& dwEffect,
                             win::FORMATETC& feFormat) {
        seen = feFormat;
        dwEffect = win::DROPEFFECT_COPY;
    };
    int drops = 0;
    drop_->OnDragDrop = [&](vcl::TObject* Sender, win::IDataObject* aDataObj, int, vcl::TPoint,
                            int& dwEffect, win::FORMATETC&) {
        Note(Sender, "drop");
        ++drops;
        dwEffect = win::DROPEFFECT_COPY;
        EXPECT_EQ(aDataObj->QueryGetData(&seen), win::S_OK);
    };
    int leaves = 0;
    drop_->OnDragLeave = [&](vcl::TObject*) { ++leaves; };
    // The handler's effect carries the drag on; the per-format events stay silent.
    EXPECT_EQ(DragAndDrop(form_->Panel1, Data({{kText, Z("x")}, {kURL, Z(kWatch)}})),
              win::DROPEFFECT_COPY);
    EXPECT_EQ(seen.cfFormat, kText);
    EXPECT_EQ(events_, std::vector<std::string>{"drop"});
    const win::POINT p = Over(form_->Panel1);
    EXPECT_EQ(screen_->DragOver(p.x, p.y, Data({{kURL, Z(kWatch)}})), win::DROPEFFECT_COPY);
    screen_->DragLeave();
    EXPECT_EQ(leaves, 1);

    // A handler that leaves no effect refuses the drag.
    drop_->OnDragEnter = [](vcl::TObject*, win::IDataObject*, int, vcl::TPoint, int&,
                            win::FORMATETC&) {};
    EXPECT_EQ(DragAndDrop(form_->Panel1, Data({{kURL, Z(kWatch)}})), win::DROPEFFECT_NONE);
    EXPECT_EQ(drops, 1);
    EXPECT_EQ(leaves, 1);
}

} // namespace
