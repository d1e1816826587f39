// The edit and the memo, driven through the headless screen: typing, caret and selection by
// keys and mouse, the clipboard, undo, limits and read-only, the messages the edit window
// answers, and the memo's rows, word wrap and scrolling.
#include "controls_testing.h"
#include "platform/controls/editwnd.h"
#include "platform/controls/stdctrls.h"

using namespace ctltest;
using namespace win;

namespace {

// Drives a single-line edit and a memo as a user would, through injected keys and clicks, and as a
// program would, through properties and window messages, and compares text, selection, scroll
// state and change counts. EditTest gives each test a focused edit whose OnChange feeds a counter;
// MemoTest gives a memo of fixed size with helpers for its rows and scroll bars. Positions are
// byte offsets into UTF-8 text, while limits and caret steps go by characters. Injected input has
// to be drained before its result is read, and steps build on the text and clipboard left by those
// before.
class EditTest : public ControlsTest {
protected:
    // The base fixture is set up first because the form and its controls are built on it. The
    // focus goes to the edit last, so that typed keys reach it.
    void SetUp() override {
        ControlsTest::SetUp();
        form = ShowForm(50, 50, 400, 300);
        edit = Make<TEdit>(form, 10, 10, 200);
        edit->OnChange = [this](TObject*) { ++changes; };
        edit->SetFocus();
        Drain();
    }
    // The client point of a position of the text.
    POINT PosOf(TCustomEdit* e, int pos) {
        // The message packs x and y into one result. The signed macros matter, since a position
        // scrolled out at the left has a negative x.
        const LRESULT r = SendMessage(e->Handle(), EM_POSFROMCHAR, static_cast<WPARAM>(pos), 0);
        return POINT{GET_X_LPARAM(r), GET_Y_LPARAM(r)};
    }

    TForm* form = nullptr;
    TEdit* edit = nullptr;
    int changes = 0;
};

TEST_F(EditTest, TypingMovesTheCaretByCharactersAndReportsEveryChange) {
    Type("h\xC3\xA9llo"); // "héllo": the é is two bytes
    EXPECT_EQ(edit->Text(), "h\xC3\xA9llo");
    // Five characters give five changes, although the text is six bytes long.
    EXPECT_EQ(changes, 5);
    // One byte for h, two for the e-acute and three for "llo" put the caret at 6.
    EXPECT_EQ(edit->SelStart(), 6);
    EXPECT_TRUE(edit->Modified());
    // Three characters back stands before "llo".
    for (int i = 0; i < 3; ++i)
        Key(VK_LEFT);
    EXPECT_EQ(edit->SelStart(), 3);
    Key(VK_LEFT);
    EXPECT_EQ(edit->SelStart(), 1) << "one step over the two bytes of the e-acute";
    Type("\xE2\x82\xAC"); // a euro sign
    EXPECT_EQ(edit->Text(), "h\xE2\x82\xAC\xC3\xA9llo");
    // The caret stands at 4, after the three-byte euro sign. Backspace removes that sign and
    // Delete the two-byte e-acute, one change each: 5 + 1 + 1 + 1 = 8.
    Key(VK_BACK);
    Key(VK_DELETE);
    EXPECT_EQ(edit->Text(), "hllo");
    EXPECT_EQ(changes, 8);
    // A position inside a character is taken back to its start.
    edit->SetText("\xC3\xA9t\xC3\xA9");
    // Offset 1 is the second byte of the first e-acute, so the caret goes back to 0 and cannot
    // split the character.
    edit->SetSelStart(1);
    EXPECT_EQ(edit->SelStart(), 0);
}

TEST_F(EditTest, TextSetInCodeRaisesOnChangeOnceAndKeepsModifiedClear) {
    edit->SetText("abc");
    EXPECT_EQ(changes, 1);
    edit->SetText("abc");
    EXPECT_EQ(changes, 1) << "the same text is no change";
    EXPECT_FALSE(edit->Modified());
    edit->SetSelStart(1);
    edit->SetSelLength(1);
    // Replacing the selected "b" counts as one change, not as a deletion followed by an insertion.
    edit->SetSelText("XY");
    EXPECT_EQ(edit->Text(), "aXYc");
    EXPECT_EQ(changes, 2);
    edit->Clear();
    EXPECT_EQ(changes, 3);

    // Before the edit has a window, and the memo (whose window does not report text set so).
    auto* loose = new TEdit(form);
    int looseChanges = 0;
    loose->OnChange = [&](TObject*) { ++looseChanges; };
    loose->SetText("no window yet");
    EXPECT_EQ(looseChanges, 1);
    auto* memo = Make<TMemo>(form, 10, 60);
    int memoChanges = 0;
    memo->OnChange = [&](TObject*) { ++memoChanges; };
    memo->SetText("one\r\ntwo");
    EXPECT_EQ(memoChanges, 1);
    memo->Lines()->Add("three");
    EXPECT_EQ(memoChanges, 2);
}

TEST_F(EditTest, ShiftArrowsAndTheMouseSelect) {
    edit->SetText("hello world");
    edit->SetSelStart(0);
    KeyWith(VK_SHIFT, VK_RIGHT);
    KeyWith(VK_SHIFT, VK_RIGHT);
    EXPECT_EQ(edit->SelText(), "he");
    KeyWith(VK_SHIFT, VK_END);
    EXPECT_EQ(edit->SelText(), "hello world");
    // The caret was at 11, the end of the selection; the arrow drops it at the selection's start
    // instead of stepping to 10.
    Key(VK_LEFT);
    EXPECT_EQ(edit->SelLength(), 0) << "an arrow without Shift ends the selection";
    EXPECT_EQ(edit->SelStart(), 0);
    // KeyWith holds a single modifier, so Control is held around it to make Ctrl+Shift+Right,
    // which takes the word and the blank after it.
    screen_->KeyDown(VK_CONTROL);
    KeyWith(VK_SHIFT, VK_RIGHT);
    screen_->KeyUp(VK_CONTROL);
    Drain();
    EXPECT_EQ(edit->SelText(), "hello ");

    // A drag from the second character to the fifth, in both directions.
    const POINT a = PosOf(edit, 1);
    const POINT b = PosOf(edit, 4);
    // One pixel right and three down from the character's corner lands inside its left part, so
    // the hit gives that position and not the next one.
    DragIn(edit, a.x + 1, a.y + 3, b.x + 1, b.y + 3);
    EXPECT_EQ(edit->SelStart(), 1);
    EXPECT_EQ(edit->SelText(), "ell");
    // This drag leaves the anchor at 4 and the caret at 1. EM_GETSEL below still reports the
    // smaller offset first.
    DragIn(edit, b.x + 1, b.y + 3, a.x + 1, a.y + 3);
    EXPECT_EQ(edit->SelText(), "ell");
    DWORD start = 0, end = 0;
    SendMessage(edit->Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 1u);
    EXPECT_EQ(end, 4u);
    // Shift+click extends from the anchor; a double click takes a word.
    const POINT c = PosOf(edit, 9);
    // The anchor stays at 4 from the backward drag, so a click at 9 selects offsets 4 to 9, "o
    // wor".
    screen_->KeyDown(VK_SHIFT);
    ClickAt(edit, c.x + 1, c.y + 3);
    screen_->KeyUp(VK_SHIFT);
    Drain();
    EXPECT_EQ(edit->SelText(), "o wor") << "from the drag's start, 4";
    // Moves the test clock well past the double-click time, so that the Shift+click is not taken
    // as the first half of the double click that follows.
    clock_.Advance(2000);
    const POINT w = PosOf(edit, 8);
    ClickAt(edit, w.x + 1, w.y + 3);
    ClickAt(edit, w.x + 1, w.y + 3);
    EXPECT_EQ(edit->SelText(), "world");
}

TEST_F(EditTest, TheClipboardCutsCopiesAndPastesThroughKeysAndMessages) {
    edit->SetText("copy this");
    edit->SelectAll();
    KeyWith(VK_CONTROL, 'C');
    std::string clip;
    ASSERT_TRUE(GetClipboardText(&clip));
    EXPECT_EQ(clip, "copy this");
    // Setting the text above already counted as a change; the count now covers just the edits that
    // follow.
    changes = 0;
    // Paste over a selection; the clipboard's first line only.
    SetClipboardText("pasted\r\nsecond line");
    // Selects "this", offsets 5 to 9. The six letters of "pasted" replace it and leave the caret
    // at 11.
    edit->SetSelStart(5);
    edit->SetSelLength(4);
    KeyWith(VK_CONTROL, 'V');
    EXPECT_EQ(edit->Text(), "copy pasted");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(edit->SelStart(), 11);
    // Cut.
    edit->SetSelStart(0);
    edit->SetSelLength(5);
    KeyWith(VK_CONTROL, 'X');
    EXPECT_EQ(edit->Text(), "pasted");
    ASSERT_TRUE(GetClipboardText(&clip));
    EXPECT_EQ(clip, "copy ");
    // The messages themselves.
    SendMessage(edit->Handle(), EM_SETSEL, 0, 3);
    // WM_CLEAR deletes "pas" without touching the clipboard, so the paste that follows still
    // inserts the "copy " cut earlier.
    SendMessage(edit->Handle(), WM_CLEAR, 0, 0);
    EXPECT_EQ(edit->Text(), "ted");
    SendMessage(edit->Handle(), WM_PASTE, 0, 0);
    EXPECT_EQ(edit->Text(), "copy ted");
    // An end of -1 means the end of the text, so the cut takes everything.
    SendMessage(edit->Handle(), EM_SETSEL, 0, -1);
    SendMessage(edit->Handle(), WM_CUT, 0, 0);
    EXPECT_EQ(edit->Text(), "");
    // One change each for the pasted line, Ctrl+X, WM_CLEAR, WM_PASTE and WM_CUT; moving the
    // selection adds none.
    EXPECT_EQ(changes, 5);

    // A password edit shows no text to copy.
    SetClipboardText("before");
    edit->SetPasswordChar(U'*');
    edit->SetText("secret");
    edit->SelectAll();
    edit->CopyToClipboard();
    // The cut must be refused as a whole: deleting without copying would lose the text, so
    // "secret" stays as well as the clipboard's "before".
    edit->CutToClipboard();
    ASSERT_TRUE(GetClipboardText(&clip));
    EXPECT_EQ(clip, "before");
    EXPECT_EQ(edit->Text(), "secret");
}

TEST_F(EditTest, UndoTakesBackTheLastStepAndASecondUndoRedoesIt) {
    Type("abc");
    EXPECT_TRUE(edit->CanUndo());
    KeyWith(VK_CONTROL, 'Z');
    EXPECT_EQ(edit->Text(), "") << "typed characters are one step";
    // There is one undo step, and undoing swaps it with the current state, so a second Ctrl+Z
    // brings "abc" back.
    KeyWith(VK_CONTROL, 'Z');
    EXPECT_EQ(edit->Text(), "abc");
    SetClipboardText("XYZ");
    edit->SetSelStart(1);
    edit->SetSelLength(1);
    edit->PasteFromClipboard();
    EXPECT_EQ(edit->Text(), "aXYZc");
    changes = 0;
    SendMessage(edit->Handle(), WM_UNDO, 0, 0);
    EXPECT_EQ(edit->Text(), "abc");
    EXPECT_EQ(edit->SelText(), "b") << "the selection comes back too";
    EXPECT_EQ(changes, 1);
    // The result tells whether there was anything to undo: 1 here, and 0 below once SetText has
    // emptied the undo step.
    EXPECT_EQ(SendMessage(edit->Handle(), EM_UNDO, 0, 0), 1);
    EXPECT_EQ(edit->Text(), "aXYZc");
    // Text set in code cannot be undone.
    edit->SetText("fresh");
    EXPECT_FALSE(edit->CanUndo());
    EXPECT_EQ(SendMessage(edit->Handle(), EM_UNDO, 0, 0), 0);
    EXPECT_EQ(edit->Text(), "fresh");
}

TEST_F(EditTest, MaxLengthCountsCharactersAndCutsWhatIsPasted) {
    int maxText = 0;
    // Counts EN_MAXTEXT. A local class cannot use the test's own local variables, hence the
    // pointer, which must be set before any input is refused.
    struct Watch : TEdit {
        using TEdit::TEdit;
        int* maxText = nullptr;
        void Dispatch(TMessage& m) override {
            // CN_COMMAND is the parent's WM_COMMAND handed back to the control; the high word of
            // wParam holds the notification code.
            if (m.Msg == CN_COMMAND && HIWORD(m.WParam) == EN_MAXTEXT)
                ++*maxText;
            TEdit::Dispatch(m);
        }
    };
    auto* e = Make<Watch>(form, 10, 40, 200);
    e->maxText = &maxText;
    e->SetMaxLength(5);
    e->SetFocus();
    Drain();
    // Five e-acutes fill the limit although they take ten bytes. Then x, y and z are refused, with
    // one notification each, which makes 3.
    Type("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9xyz");
    EXPECT_EQ(e->Text(), "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9");
    EXPECT_EQ(maxText, 3);
    e->SetText("ab");
    e->SetSelStart(2);
    // "ab" leaves room for three more characters, so the paste is shortened to "123" and not
    // refused.
    SetClipboardText("12345");
    KeyWith(VK_CONTROL, 'V');
    EXPECT_EQ(e->Text(), "ab123");
    // Text set in code is not held to the limit.
    e->SetText("longer than five");
    EXPECT_EQ(e->Text(), "longer than five");
    EXPECT_EQ(SendMessage(e->Handle(), EM_GETLIMITTEXT, 0, 0), 5);
}

TEST_F(EditTest, ReadOnlyRefusesTypingPastingAndCuttingButCopies) {
    edit->SetText("fixed");
    edit->SetReadOnly(true);
    changes = 0;
    // The screen's count of beeps runs on, so the test compares with the value before the refused
    // key.
    const int beeps = screen_->Beeps();
    edit->SelectAll();
    Type("x");
    EXPECT_GT(screen_->Beeps(), beeps);
    SetClipboardText("pasted");
    // Pasting is tried by key and by method, since both ways have to respect read-only.
    KeyWith(VK_CONTROL, 'V');
    edit->PasteFromClipboard();
    KeyWith(VK_CONTROL, 'X');
    Key(VK_BACK);
    Key(VK_DELETE);
    EXPECT_EQ(edit->Text(), "fixed");
    EXPECT_EQ(changes, 0);
    // The refused keys must leave the selection of the whole text in place, or there would be
    // nothing to copy here.
    KeyWith(VK_CONTROL, 'C');
    std::string clip;
    ASSERT_TRUE(GetClipboardText(&clip));
    EXPECT_EQ(clip, "fixed");
    // The message turns it back off.
    SendMessage(edit->Handle(), EM_SETREADONLY, 0, 0);
    edit->SetSelStart(5);
    Type("!");
    EXPECT_EQ(edit->Text(), "fixed!");
}

TEST_F(EditTest, AutoSelectTakesTheWholeTextWhenTheFocusComesByTab) {
    // Created after the fixture's edit, so it comes next in the tab order and Tab lands on it.
    auto* other = Make<TEdit>(form, 10, 40, 200);
    other->SetText("all of it");
    Key(VK_TAB);
    ASSERT_TRUE(other->Focused());
    EXPECT_EQ(other->SelText(), "all of it");
    Type("x");
    EXPECT_EQ(other->Text(), "x");
    // A click places the caret instead.
    edit->SetText("click me");
    edit->SetSelStart(0);
    const POINT p = PosOf(edit, 3);
    // The focus is in the other edit, so this click both brings it here and sets the caret;
    // selecting the text on entry would hide position 3.
    ClickAt(edit, p.x + 1, p.y + 3);
    EXPECT_TRUE(edit->Focused());
    EXPECT_EQ(edit->SelLength(), 0);
    EXPECT_EQ(edit->SelStart(), 3);
}

// A control that takes over messages before the edit window, as the skinned edits do.
class TGuardedEdit : public TEdit {
public:
    using TEdit::TEdit;
    std::vector<UINT> Seen;

protected:
    void Dispatch(TMessage& Message) override {
        switch (Message.Msg) {
        case WM_CUT:
        case WM_PASTE:
        case WM_CLEAR:
        case WM_UNDO:
        case WM_SETTEXT:
            Seen.push_back(Message.Msg);
            // Returning without the inherited call keeps the paste from the edit window, so its
            // text does not change. The other recorded messages go on as usual.
            if (Message.Msg == WM_PASTE)
                return; // swallowed
            break;
        default:
            break;
        }
        TEdit::Dispatch(Message);
    }
};

TEST_F(EditTest, AControlAboveTheEditWindowSeesItsClipboardMessages) {
    auto* g = Make<TGuardedEdit>(form, 10, 40, 200);
    g->SetFocus();
    Drain();
    g->SetText("guarded");
    SetClipboardText("nope");
    KeyWith(VK_CONTROL, 'V');
    g->SelectAll();
    KeyWith(VK_CONTROL, 'X');
    KeyWith(VK_CONTROL, 'Z');
    Key(VK_DELETE);
    // Ctrl+V is swallowed, Ctrl+X empties the text, and Ctrl+Z restores "guarded" with its
    // selection. Because of that selection Delete arrives as WM_CLEAR, which leaves the text empty
    // again.
    EXPECT_EQ(g->Seen, (std::vector<UINT>{WM_SETTEXT, WM_PASTE, WM_CUT, WM_UNDO, WM_CLEAR}));
    EXPECT_EQ(g->Text(), "");
}

TEST_F(EditTest, TheEditWindowAnswersItsMessages) {
    HWND h = edit->Handle();
    edit->SetText("one two");
    SendMessage(h, EM_SETSEL, 4, 7);
    // A wParam of 1 makes the replacement undoable. "three" goes in at 4 and the caret ends at 4 +
    // 5 = 9, the length of the text.
    SendMessage(h, EM_REPLACESEL, 1, reinterpret_cast<LPARAM>("three"));
    EXPECT_EQ(edit->Text(), "one three");
    EXPECT_EQ(SendMessage(h, EM_CANUNDO, 0, 0), 1);
    EXPECT_EQ(SendMessage(h, EM_GETSEL, 0, 0), MAKELRESULT(9, 9));
    EXPECT_EQ(SendMessage(h, EM_GETLINECOUNT, 0, 0), 1);
    EXPECT_EQ(SendMessage(h, EM_LINELENGTH, 0, 0), 9);
    // A start of -1 removes the selection, whereas an end of -1, as below, reaches to the end of
    // the text.
    SendMessage(h, EM_SETSEL, static_cast<WPARAM>(-1), 0);
    EXPECT_EQ(edit->SelLength(), 0);
    SendMessage(h, EM_SETSEL, 2, -1);
    EXPECT_EQ(edit->SelText(), "e three");
    SendMessage(h, EM_SETPASSWORDCHAR, '#', 0);
    EXPECT_EQ(SendMessage(h, EM_GETPASSWORDCHAR, 0, 0), '#');
    EXPECT_TRUE(GetWindowLong(h, GWL_STYLE) & ES_PASSWORD);
    // A zero character ends password mode, so the measurements below are made on the plain text.
    SendMessage(h, EM_SETPASSWORDCHAR, 0, 0);
    RECT r{};
    SendMessage(h, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&r));
    RECT client{};
    GetClientRect(h, &client);
    EXPECT_GT(r.right, r.left);
    EXPECT_LE(r.right, client.right);
    // A character's place and the character at a place agree.
    const LRESULT at = SendMessage(h, EM_POSFROMCHAR, 4, 0);
    const LRESULT back =
        SendMessage(h, EM_CHARFROMPOS, 0, MAKELPARAM(GET_X_LPARAM(at) + 1, GET_Y_LPARAM(at) + 2));
    // In a single-line edit the low word of the result is the character index; the high word is
    // the line.
    EXPECT_EQ(LOWORD(static_cast<uintptr_t>(back)), 4);
    // The edit asks for characters but not for every key, which leaves Tab and Enter to the form.
    EXPECT_EQ(SendMessage(h, WM_GETDLGCODE, 0, 0) & DLGC_WANTALLKEYS, 0);
    EXPECT_NE(SendMessage(h, WM_GETDLGCODE, 0, 0) & DLGC_WANTCHARS, 0);
    char cls[32] = {};
    GetClassName(h, cls, sizeof cls);
    EXPECT_STREQ(cls, "TEdit");
}

TEST_F(EditTest, ARawEditWindowWorksWithoutTheClassLibrary) {
    // The window class must be registered before CreateWindowEx can name it; no wrapper object
    // stands behind this window.
    RegisterEditClass();
    HWND h = CreateWindowEx(0, WC_EDIT, "raw", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 10, 100, 150,
                            22, form->Handle(), nullptr, nullptr, nullptr);
    ASSERT_TRUE(h);
    SetFocus(h);
    Type("!");
    char buf[16] = {};
    GetWindowText(h, buf, sizeof buf);
    EXPECT_STREQ(buf, "!raw") << "the caret starts at the beginning";
    DestroyWindow(h);
}

// ---------------------------------------------------------------------------------------------
// The memo.

class MemoTest : public ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        form = ShowForm(50, 50, 500, 400);
        // The fixed size matters: the width decides where rows wrap and the height how many rows
        // make a page.
        memo = Make<TMemo>(form, 10, 10, 200, 120);
    }
    int TopRow() {
        return static_cast<int>(SendMessage(memo->Handle(), EM_GETFIRSTVISIBLELINE, 0, 0));
    }
    SCROLLINFO Bar(int bar) {
        SCROLLINFO si;
        si.fMask = SIF_ALL;
        GetScrollInfo(memo->Handle(), bar, &si);
        return si;
    }
    void Fill(int lines) {
        std::string t;
        for (int i = 0; i < lines; ++i)
            t += "line " + std::to_string(i) + (i + 1 < lines ? "\r\n" : "");
        memo->SetText(t);
    }

    TForm* form = nullptr;
    TMemo* memo = nullptr;
};

TEST_F(MemoTest, LinesAreKeptAsRowsOfTheWindow) {
    memo->Lines()->Add("first");
    memo->Lines()->Add("second");
    memo->Lines()->Insert(1, "middle");
    // Add ends its line with a break, yet the empty row after the last break is not counted, so
    // Count is 3.
    EXPECT_EQ(memo->Text(), "first\r\nmiddle\r\nsecond\r\n");
    EXPECT_EQ(memo->Lines()->Count(), 3);
    EXPECT_EQ(memo->Lines()->Get(1), "middle");
    memo->Lines()->Put(0, "FIRST");
    memo->Lines()->Delete(2);
    EXPECT_EQ(memo->Text(), "FIRST\r\nmiddle\r\n");
    memo->Lines()->SetText("a\nb\rc");
    EXPECT_EQ(memo->Text(), "a\r\nb\r\nc") << "any line break becomes CR LF";
    EXPECT_EQ(memo->Lines()->Count(), 3);
    // A memo without a parent keeps its lines in its text.
    TMemo loose(nullptr);
    loose.Lines()->Add("x");
    loose.Lines()->Add("y");
    EXPECT_EQ(loose.Lines()->Count(), 2);
    EXPECT_EQ(loose.Lines()->Get(1), "y");
}

TEST_F(MemoTest, WordWrapChangesTheRowCount) {
    const std::string line = "the quick brown fox jumps over the lazy dog again and again";
    memo->SetText(line);
    const int wrapped = static_cast<int>(SendMessage(memo->Handle(), EM_GETLINECOUNT, 0, 0));
    EXPECT_GT(wrapped, 1);
    EXPECT_EQ(memo->Lines()->Count(), wrapped);
    std::string joined;
    // Get returns a wrapped row as a line of its own, with the blank it broke after, so joining
    // the rows restores the text.
    for (int i = 0; i < memo->Lines()->Count(); ++i)
        joined += memo->Lines()->Get(i);
    EXPECT_EQ(joined, line) << "rows break after blanks, losing nothing";
    // Every row fits the formatting rectangle.
    RECT f{};
    SendMessage(memo->Handle(), EM_GETRECT, 0, reinterpret_cast<LPARAM>(&f));
    for (int i = 0; i < wrapped; ++i) {
        const LRESULT start = SendMessage(memo->Handle(), EM_LINEINDEX, static_cast<WPARAM>(i), 0);
        // EM_LINELENGTH takes a character position, not a row number, so the row's start is looked
        // up first.
        const LRESULT len =
            SendMessage(memo->Handle(), EM_LINELENGTH, static_cast<WPARAM>(start), 0);
        std::string row = memo->Text().substr(static_cast<size_t>(start), static_cast<size_t>(len));
        // Blanks at the end of a row may hang past the edge unseen; the check is about the visible
        // part.
        while (!row.empty() && row.back() == ' ')
            row.pop_back();
        const LRESULT end =
            SendMessage(memo->Handle(), EM_POSFROMCHAR,
                        static_cast<WPARAM>(start + static_cast<LRESULT>(row.size())), 0);
        EXPECT_LE(GET_X_LPARAM(end), f.right) << "row " << i;
    }
    memo->SetWordWrap(false);
    Drain();
    EXPECT_EQ(SendMessage(memo->Handle(), EM_GETLINECOUNT, 0, 0), 1);
    EXPECT_EQ(memo->Text(), line);
    // A narrower memo wraps into more rows.
    memo->SetWordWrap(true);
    Drain();
    memo->SetWidth(100);
    EXPECT_GT(SendMessage(memo->Handle(), EM_GETLINECOUNT, 0, 0), wrapped);
}

TEST_F(MemoTest, ThumbPositionAndTheWheelScrollWithMatchingScrollInformation) {
    memo->SetScrollBars(ssVertical);
    memo->SetWordWrap(false);
    Drain();
    Fill(100);
    SCROLLINFO si = Bar(SB_VERT);
    EXPECT_EQ(si.nMin, 0);
    // The range is counted in rows and its end is inclusive, so 100 rows run from 0 to 99 and the
    // last top row is 100 - page.
    EXPECT_EQ(si.nMax, 99);
    const int page = static_cast<int>(si.nPage);
    EXPECT_GT(page, 2);
    EXPECT_EQ(si.nPos, 0);
    SendMessage(memo->Handle(), WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 40), 0);
    EXPECT_EQ(TopRow(), 40);
    EXPECT_EQ(Bar(SB_VERT).nPos, 40);
    SendMessage(memo->Handle(), WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 1000), 0);
    EXPECT_EQ(TopRow(), 100 - page) << "no further than the last page";
    EXPECT_EQ(Bar(SB_VERT).nPos, 100 - page);
    SendMessage(memo->Handle(), WM_VSCROLL, MAKEWPARAM(SB_LINEUP, 0), 0);
    SendMessage(memo->Handle(), WM_VSCROLL, MAKEWPARAM(SB_PAGEUP, 0), 0);
    // From 100 - page, one line up and one page up give 100 - page - 1 - page.
    EXPECT_EQ(TopRow(), 100 - 2 * page - 1);
    SendMessage(memo->Handle(), WM_VSCROLL, MAKEWPARAM(SB_TOP, 0), 0);
    EXPECT_EQ(TopRow(), 0);

    // The wheel scrolls the focused memo three rows a notch.
    memo->SetFocus();
    Drain();
    const POINT p = At(memo, 20, 20);
    screen_->Wheel(p.x, p.y, -WHEEL_DELTA);
    Drain();
    EXPECT_EQ(TopRow(), 3);
    EXPECT_EQ(Bar(SB_VERT).nPos, 3);
    screen_->Wheel(p.x, p.y, -WHEEL_DELTA / 2);
    Drain();
    EXPECT_EQ(TopRow(), 3) << "half a notch waits for the other half";
    // This second half completes the notch and takes the top row from 3 to 6; the two notches up
    // then bring it back to 0.
    screen_->Wheel(p.x, p.y, -WHEEL_DELTA / 2);
    screen_->Wheel(p.x, p.y, WHEEL_DELTA * 2);
    Drain();
    EXPECT_EQ(TopRow(), 0);
    EXPECT_EQ(Bar(SB_VERT).nPos, 0);
}

TEST_F(MemoTest, ThumbPositionsBeyondSixteenBitsReachTheirRow) {
    memo->SetScrollBars(ssVertical);
    memo->SetWordWrap(false);
    Drain();
    Fill(70000);
    const int page = static_cast<int>(Bar(SB_VERT).nPage);
    // A wide wParam carries the whole position above its low word.
    const WPARAM wide = (static_cast<WPARAM>(69000) << 16) | SB_THUMBPOSITION;
    SendMessage(memo->Handle(), WM_VSCROLL, wide, 0);
    EXPECT_EQ(TopRow(), 69000);
    EXPECT_EQ(Bar(SB_VERT).nPos, 69000);

    // Dragging the window's own thumb to the bottom: the tracking position is taken whole.
    SendMessage(memo->Handle(), WM_VSCROLL, MAKEWPARAM(SB_TOP, 0), 0);
    SCROLLBARINFO sbi;
    ASSERT_TRUE(GetScrollBarInfo(memo->Handle(), OBJID_VSCROLL, &sbi));
    const int x = (sbi.rcScrollBar.left + sbi.rcScrollBar.right) / 2;
    // The thumb's ends are measured from the top of the bar, while the bar's rectangle is in
    // screen coordinates like the mouse, so the two are added.
    const int y = sbi.rcScrollBar.top + (sbi.xyThumbTop + sbi.xyThumbBottom) / 2;
    screen_->Press(x, y);
    screen_->MoveTo(x, y + 20);
    // Goes 50 pixels past the bar's end, so the position is held at the last page whatever the
    // thumb's height.
    screen_->MoveTo(x, sbi.rcScrollBar.bottom + 50);
    screen_->Release(x, sbi.rcScrollBar.bottom + 50);
    Drain();
    EXPECT_EQ(TopRow(), 70000 - page);
    EXPECT_EQ(Bar(SB_VERT).nPos, 70000 - page);
}

TEST_F(MemoTest, AFittingTextLeavesTheBarsShownButDisabled) {
    memo->SetScrollBars(ssBoth);
    Drain();
    memo->SetText("short");
    SCROLLBARINFO sbi;
    ASSERT_TRUE(GetScrollBarInfo(memo->Handle(), OBJID_VSCROLL, &sbi));
    EXPECT_EQ(sbi.rgstate[0], STATE_SYSTEM_UNAVAILABLE);
    ASSERT_TRUE(GetScrollBarInfo(memo->Handle(), OBJID_HSCROLL, &sbi));
    EXPECT_EQ(sbi.rgstate[0], STATE_SYSTEM_UNAVAILABLE);
    // A long line turns the horizontal bar on, with a pixel range.
    memo->SetText(std::string(200, 'w'));
    ASSERT_TRUE(GetScrollBarInfo(memo->Handle(), OBJID_HSCROLL, &sbi));
    EXPECT_EQ(sbi.rgstate[0] & STATE_SYSTEM_UNAVAILABLE, 0u);
    SendMessage(memo->Handle(), WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 100), 0);
    EXPECT_EQ(Bar(SB_HORZ).nPos, 100);
    const LRESULT p0 = SendMessage(memo->Handle(), EM_POSFROMCHAR, 0, 0);
    // The scroll moves the text by 100 pixels; comparing with -90 leaves room for the margin at
    // the left.
    EXPECT_LT(GET_X_LPARAM(p0), -90) << "the text moved left by the scroll";
}

TEST_F(MemoTest, ReturnsTabsAndRowsByKeys) {
    // A default button takes Enter unless the focused control wants it, so its click count shows
    // where the key went.
    auto* ok = Make<TButton>(form, 300, 10);
    ok->SetDefault(true);
    int clicks = 0;
    ok->OnClick = [&](TObject*) { ++clicks; };
    memo->SetFocus();
    Drain();
    Type("ab");
    Key(VK_RETURN);
    Type("cd");
    EXPECT_EQ(memo->Text(), "ab\r\ncd");
    EXPECT_EQ(clicks, 0);
    // The caret is at 6, column 2 of "cd"; the same column in the row above is offset 2, the end
    // of "ab".
    Key(VK_UP);
    EXPECT_EQ(memo->SelStart(), 2) << "straight up to the row above";
    Key(VK_TAB);
    EXPECT_FALSE(memo->Focused()) << "Tab moves the focus on";
    memo->SetFocus();
    memo->SetWantTabs(true);
    memo->SetWantReturns(false);
    // Offset 4 is the start of "cd", after "ab" and the two-byte break, so the tab goes in front
    // of it.
    memo->SetSelStart(4);
    Drain();
    Key(VK_TAB);
    EXPECT_TRUE(memo->Focused());
    Key(VK_RETURN);
    EXPECT_EQ(clicks, 1) << "Enter goes to the default button";
    EXPECT_EQ(memo->Text(), "ab\r\n\tcd");
    // The row count of the platform: a last empty row after a break counts.
    EXPECT_EQ(SendMessage(memo->Handle(), EM_GETLINECOUNT, 0, 0), 2);
    EXPECT_EQ(SendMessage(memo->Handle(), EM_LINEINDEX, 1, 0), 4);
    // After the tab, offset 4 is the tab itself and 5 the c, both in row 1.
    EXPECT_EQ(SendMessage(memo->Handle(), EM_LINEFROMCHAR, 5, 0), 1);
}

TEST_F(MemoTest, ANarrowedFormattingRectangleHoldsTheTextUntilTheNextResize) {
    // As a spin edit does: a multi-line edit whose text stays out of a strip at its right.
    struct TNarrow : TEdit {
        using TEdit::TEdit;
        void CreateParams(TCreateParams& Params) override {
            TEdit::CreateParams(Params);
            // EM_SETRECTNP works on multi-line edits alone, so the style is added once the
            // inherited method has filled in the rest.
            Params.Style |= ES_MULTILINE;
        }
    };
    auto* e = Make<TNarrow>(form, 10, 200, 120);
    RECT client{};
    GetClientRect(e->Handle(), &client);
    const RECT narrow{0, 0, client.right - 40, client.bottom};
    SendMessage(e->Handle(), EM_SETRECTNP, 0, reinterpret_cast<LPARAM>(&narrow));
    RECT got{};
    SendMessage(e->Handle(), EM_GETRECT, 0, reinterpret_cast<LPARAM>(&got));
    EXPECT_EQ(got.right, narrow.right);
    e->SetFocus();
    Drain();
    // The text is wider than the narrowed rectangle, so it has to scroll sideways in its single
    // row to keep the caret out of the strip.
    Type("a long number 1234567890");
    const LRESULT caret =
        SendMessage(e->Handle(), EM_POSFROMCHAR, static_cast<WPARAM>(e->SelStart()), 0);
    EXPECT_LT(GET_X_LPARAM(caret), narrow.right);
    EXPECT_EQ(SendMessage(e->Handle(), EM_GETLINECOUNT, 0, 0), 1) << "no wrapping";
    // Resizing works out the rectangle afresh, so a control that needs the strip must send
    // EM_SETRECTNP again after each resize.
    e->SetWidth(150);
    SendMessage(e->Handle(), EM_GETRECT, 0, reinterpret_cast<LPARAM>(&got));
    EXPECT_GT(got.right, narrow.right) << "a resize gives back the default rectangle";
}

} // namespace
