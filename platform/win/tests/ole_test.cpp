// Drag and drop onto registered windows: which target hears what, the data object's formats and
// data, file lists, refusals and registration.
#include "wintest.h"

#include <cstring>

using namespace win;
using namespace wintest;

namespace {

// A target that writes down what it hears; it accepts the drag when the data offers `wanted`
// and reads every format of it on the drop.
class Target : public IDropTarget {
public:
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    HRESULT DragEnter(IDataObject* data, DWORD, POINTL pt, DWORD* effect) override {
        log.push_back("enter " + std::to_string(pt.x) + "," + std::to_string(pt.y));
        *effect = DROPEFFECT_NONE;
        FORMATETC f;
        f.cfFormat = static_cast<CLIPFORMAT>(wanted);
        if (refuse || data->QueryGetData(&f) != S_OK)
            return E_FAIL;
        *effect = DROPEFFECT_COPY;
        return S_OK;
    }
    HRESULT DragOver(DWORD, POINTL pt, DWORD* effect) override {
        log.push_back("over " + std::to_string(pt.x) + "," + std::to_string(pt.y));
        *effect = overEffect;
        return S_OK;
    }
    HRESULT DragLeave() override {
        log.push_back("leave");
        return S_OK;
    }
    HRESULT Drop(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
        log.push_back("drop");
        IEnumFORMATETC* e = nullptr;
        EXPECT_EQ(data->EnumFormatEtc(DATADIR_GET, &e), S_OK);
        FORMATETC f;
        ULONG n = 0;
        while (e->Next(1, &f, &n) == S_OK && n == 1) {
            STGMEDIUM m;
            EXPECT_EQ(data->GetData(&f, &m), S_OK);
            const auto* p = static_cast<const char*>(GlobalLock(m.hGlobal));
            dropped.emplace_back(f.cfFormat, std::string(p, GlobalSize(m.hGlobal)));
            if (f.cfFormat == CF_HDROP) {
                const UINT count = DragQueryFile(m.hGlobal, 0xFFFFFFFF, nullptr, 0);
                for (UINT i = 0; i < count; ++i) {
                    char name[260];
                    DragQueryFile(m.hGlobal, i, name, sizeof name);
                    files.emplace_back(name);
                }
            }
            GlobalUnlock(m.hGlobal);
            ReleaseStgMedium(&m);
            EXPECT_EQ(m.hGlobal, nullptr);
        }
        e->Release();
        *effect = DROPEFFECT_COPY;
        return S_OK;
    }

    int refs = 1;
    UINT wanted = CF_TEXT;
    bool refuse = false;
    DWORD overEffect = DROPEFFECT_COPY;
    std::vector<std::string> log;
    std::vector<std::pair<UINT, std::string>> dropped;
    std::vector<std::string> files;
};

class DragDrop : public WinTest {};

TEST_F(DragDrop, TheTargetOfAWindowOrItsParentHearsTheDrag) {
    HWND main = MakeMain("main", 100, 100, 300, 200);
    HWND child = Make("child", "TestChild", WS_CHILD | WS_VISIBLE, 10, 10, 100, 50, main);
    HWND other = MakeMain("other", 500, 100, 100, 100);
    Target target;
    target.wanted = RegisterClipboardFormat("UniformResourceLocator");
    ASSERT_EQ(RegisterDragDrop(main, &target), S_OK);
    EXPECT_EQ(target.refs, 2);
    Target second;
    EXPECT_EQ(RegisterDragDrop(main, &second), DRAGDROP_E_ALREADYREGISTERED);
    EXPECT_EQ(second.refs, 1);

    auto data = std::make_shared<DragData>();
    data->AddText(static_cast<CLIPFORMAT>(target.wanted), "http://example.com/watch?v=abc")
        .AddText(CF_TEXT, "http://example.com/watch?v=abc")
        .AddFiles({"/tmp/a b.flv", "/tmp/c.mp4"});
    POINT over{0, 0};
    ClientToScreen(child, &over);
    // Over the child, which has no target of its own: the main window's target hears.
    EXPECT_EQ(screen_->DragOver(over.x + 5, over.y + 5, data), DROPEFFECT_COPY);
    EXPECT_EQ(screen_->DragOver(over.x + 6, over.y + 5, data), DROPEFFECT_COPY);
    // To a window without a target and back.
    EXPECT_EQ(screen_->DragOver(550, 150, data), DROPEFFECT_NONE);
    EXPECT_EQ(screen_->Drop(over.x + 7, over.y + 5, data), DROPEFFECT_COPY);
    const std::string y = std::to_string(over.y + 5);
    EXPECT_EQ(target.log,
              (std::vector<std::string>{"enter " + std::to_string(over.x + 5) + "," + y,
                                        "over " + std::to_string(over.x + 6) + "," + y, "leave",
                                        "enter " + std::to_string(over.x + 7) + "," + y, "drop"}));
    // Every format whole, in the source's order.
    ASSERT_EQ(target.dropped.size(), 3u);
    EXPECT_EQ(target.dropped[0].first, target.wanted);
    EXPECT_EQ(target.dropped[0].second, std::string("http://example.com/watch?v=abc", 31));
    EXPECT_EQ(target.dropped[1].first, CF_TEXT);
    EXPECT_EQ(target.dropped[2].first, CF_HDROP);
    EXPECT_EQ(target.files, (std::vector<std::string>{"/tmp/a b.flv", "/tmp/c.mp4"}));

    EXPECT_EQ(RevokeDragDrop(main), S_OK);
    EXPECT_EQ(target.refs, 1);
    EXPECT_EQ(RevokeDragDrop(main), DRAGDROP_E_NOTREGISTERED);
    EXPECT_EQ(screen_->Drop(over.x + 5, over.y + 5, data), DROPEFFECT_NONE);
    (void)other;
}

TEST_F(DragDrop, ARefusedOrUnansweredDragDropsNothing) {
    HWND main = MakeMain();
    Target target;
    ASSERT_EQ(RegisterDragDrop(main, &target), S_OK);
    auto html = std::make_shared<DragData>();
    html->AddText(static_cast<CLIPFORMAT>(RegisterClipboardFormat("HTML Format")), "<b>x</b>");
    // Nothing wanted: DragEnter fails, and the target hears no more of this drag over it.
    EXPECT_EQ(screen_->DragOver(150, 150, html), DROPEFFECT_NONE);
    EXPECT_EQ(screen_->DragOver(160, 150, html), DROPEFFECT_NONE);
    EXPECT_EQ(screen_->Drop(170, 150, html), DROPEFFECT_NONE);
    EXPECT_EQ(target.log, std::vector<std::string>{"enter 150,150"});
    // Accepted, but the last answer was no effect: the drop becomes a leave.
    target.log.clear();
    target.overEffect = DROPEFFECT_NONE;
    auto text = std::make_shared<DragData>();
    text->AddText(CF_TEXT, "hello");
    EXPECT_EQ(screen_->DragOver(150, 150, text), DROPEFFECT_COPY);
    EXPECT_EQ(screen_->DragOver(151, 150, text), DROPEFFECT_NONE);
    EXPECT_EQ(screen_->Drop(151, 150, text), DROPEFFECT_NONE);
    EXPECT_EQ(target.log, (std::vector<std::string>{"enter 150,150", "over 151,150", "leave"}));
    // The effects the source allows bound the answer.
    target.log.clear();
    target.overEffect = DROPEFFECT_COPY;
    EXPECT_EQ(screen_->DragOver(150, 150, text, 0, DROPEFFECT_MOVE), DROPEFFECT_NONE);
    screen_->DragLeave();
    EXPECT_EQ(target.log, (std::vector<std::string>{"enter 150,150", "leave"}));
    // A target whose window goes away is let go of.
    DestroyWindow(main);
    EXPECT_EQ(screen_->DragOver(150, 150, text), DROPEFFECT_NONE);
    EXPECT_EQ(target.refs, 1);
    EXPECT_EQ(RegisterDragDrop(main, &target), DRAGDROP_E_INVALIDHWND);
}

TEST(GlobalMemory, HandlesThatAreNoBlockReadAsEmpty) {
    HGLOBAL m = GlobalAlloc(GHND, 4);
    ASSERT_NE(GlobalLock(m), nullptr);
    EXPECT_EQ(GlobalSize(m), 4u);
    EXPECT_EQ(GlobalFree(m), nullptr);
    EXPECT_EQ(GlobalSize(m), 0u);
    EXPECT_EQ(GlobalLock(m), nullptr);
    EXPECT_EQ(GlobalFree(m), m);
    EXPECT_EQ(DragQueryFile(m, 0xFFFFFFFF, nullptr, 0), 0u);
    // A file list whose names are not zero-terminated ends where the block ends.
    DragData d;
    d.AddFiles({"/a"});
    std::string bytes = d.formats[0].second;
    bytes.resize(bytes.size() - 2);
    HGLOBAL cut = GlobalAlloc(GHND, bytes.size());
    std::memcpy(GlobalLock(cut), bytes.data(), bytes.size());
    EXPECT_EQ(DragQueryFile(cut, 0xFFFFFFFF, nullptr, 0), 1u);
    char name[8];
    EXPECT_EQ(DragQueryFile(cut, 0, name, sizeof name), 2u);
    EXPECT_STREQ(name, "/a");
    GlobalFree(cut);
}

} // namespace
