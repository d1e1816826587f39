/*
 * Shows the modal message, input and file dialogs of the platform. Each call is first described as
 * a TDialogRequest. If a TDialogScript is current, its next queued step answers the request and no
 * window appears; otherwise a form is built from the small controls below and run with ShowModal,
 * or a file chooser is called. RunMessage is the common path of the message boxes, so layout and
 * closing rules are the same for them. Scripts nest through CurrentScript, and the newest one
 * alive answers.
 */
#include "platform/vcl/dialogs.h"

#include "platform/core/paths.h"
#include "platform/gdi/gdi.h"
#include "platform/win/desktop.h"
#include "platform/win/win.h"

#include <algorithm>

namespace vcl {

using namespace win;

namespace {

// Head of a chain of nested scripts linked through FPrevious; null when dialogs are to be shown
// for real.
TDialogScript* CurrentScript = nullptr;

// Holds the handler in a function-local static, built on first use, so that SetFileDialogHandler
// also works when called during static initialization elsewhere.
TFileDialogHandler& FileDialogHandler() {
    static TFileDialogHandler handler;
    return handler;
}

// UTF-8 of a code point.
std::string Utf8(char32_t c) {
    // The length of the sequence follows from the range of the code point, and each byte after the
    // first carries six bits. For example 0xE9 gives 0xC0 | 3 and 0x80 | 0x29, the bytes C3 A9,
    // while 0x20AC takes three bytes, E2 82 AC.
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

// True for the second and later bytes of a UTF-8 character, which have the form 10xxxxxx. TDlgEdit
// uses it to move over whole characters: of C3 A9 just A9 matches.
bool IsContinuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The size a text takes in a font, wrapped at MaxWidth (0: one line per line break).
TSize MeasureText(TFont* Font, const std::string& Text, int MaxWidth, UINT Format) {
    // The bitmap only supplies a canvas to measure with. Its size doesn't matter, because
    // DT_CALCRECT makes DrawText compute the rectangle without drawing.
    TBitmap bmp(1, 1);
    bmp.Canvas()->SetFont(Font);
    // DrawText takes the wrapping width from this rectangle and then adjusts it to the text.
    // Without wrapping the starting width has no effect, so 1 will do.
    RECT r{0, 0, MaxWidth > 0 ? MaxWidth : 1, 0};
    DrawText(bmp.Canvas()->Handle(), Text.c_str(), -1, &r,
             Format | DT_CALCRECT | (MaxWidth > 0 ? DT_WORDBREAK : 0));
    return TSize{r.right - r.left, r.bottom - r.top};
}

// A push button of the dialogs: Default answers Enter, Cancel answers Escape, and a click sets
// the form's modal result.
class TDlgButton : public TCustomControl {
public:
    explicit TDlgButton(TComponent* AOwner) : TCustomControl(AOwner) {
        // Without csDoubleClicks a quick second press counts as an ordinary click, and without
        // csSetCaption the control's name doesn't become its caption.
        SetControlStyle(ControlStyle() - TControlStyle{csDoubleClicks, csSetCaption});
        SetTabStop(true);
    }
    // Sets the lasting role and the present state together. FActive may later move away with the
    // focus, and FDefault remembers where it returns to.
    void SetDefault(bool Value) {
        FDefault = Value;
        FActive = Value;
        Invalidate();
    }
    bool Cancel = false;
    int ModalResult = mrNone;

    void Click() override {
        // The modal result is set before the base class handles the click, so code run from there
        // already finds it on the form.
        if (TCustomForm* form = GetParentForm(this))
            form->SetModalResult(ModalResult);
        TCustomControl::Click();
    }

protected:
    void Dispatch(TMessage& Message) override {
        switch (Message.Msg) {
        // Dialog keys reach a button even when it lacks the focus. Enter goes to the active button
        // and Escape to the cancel button, both without Shift, Ctrl or Alt. CanFocus keeps a
        // disabled or hidden button from answering, and the result 1 marks the key as handled.
        case CM_DIALOGKEY:
            if (((Message.WParam == VK_RETURN && FActive) ||
                 (Message.WParam == VK_ESCAPE && Cancel)) &&
                KeyDataToShiftState(Message.LParam).Empty() && CanFocus()) {
                Click();
                Message.Result = 1;
                return;
            }
            break;
        case CM_DIALOGCHAR:
            // Matches the letter after the & in the caption, so "&Yes" is clicked by its
            // accelerator Y.
            if (IsAccel(static_cast<unsigned>(Message.WParam), Caption()) && CanFocus()) {
                Click();
                Message.Result = 1;
                return;
            }
            break;
        case CM_FOCUSCHANGED: {
            auto* sender = reinterpret_cast<TControl*>(Message.LParam);
            // While the focus is on one of these buttons, that button alone is active; on any
            // other control the default button is active again. With OK as default, tabbing to
            // Cancel makes Enter press Cancel, and moving back to the edit field gives Enter back
            // to OK.
            FActive = dynamic_cast<TDlgButton*>(sender) ? sender == this : FDefault;
            Invalidate();
            break;
        }
        case WM_GETDLGCODE:
            Message.Result = DLGC_BUTTON | (FActive ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
            return;
        // The mouse cases only change the pressed look and then go on to the base class. Unlike
        // the Space key below, they don't call Click themselves.
        case WM_LBUTTONDOWN:
            if (CanFocus())
                SetFocus();
            FPressed = true;
            Invalidate();
            break;
        case WM_LBUTTONUP:
            FPressed = false;
            Invalidate();
            break;
        case WM_KEYDOWN:
            if (Message.WParam == VK_SPACE) {
                FPressed = true;
                Invalidate();
            }
            break;
        case WM_KEYUP:
            // FPressed must have been set by a key press here, so letting go of a Space that was
            // pressed in another control doesn't click this button.
            if (Message.WParam == VK_SPACE && FPressed) {
                FPressed = false;
                Invalidate();
                Click();
                return;
            }
            break;
        case CM_MOUSEENTER:
            // In the VCL a nonzero LParam means that the message is about a child control, so only
            // a zero one changes the hot look.
            if (!Message.LParam) {
                FHot = true;
                Invalidate();
            }
            break;
        case CM_MOUSELEAVE:
            if (!Message.LParam) {
                FHot = false;
                Invalidate();
            }
            break;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
        case CM_TEXTCHANGED:
        case CM_ENABLEDCHANGED:
            Invalidate();
            break;
        default:
            break;
        }
        // Cases that break still need the base class, for focus, mouse and text handling. Those
        // that return have dealt with the message fully.
        TCustomControl::Dispatch(Message);
    }

    void Paint() override {
        TCanvas* c = Canvas();
        const TRect r = ClientRect();
        // TColor keeps blue in the high byte and red in the low one, so 0x8A5A2B is a blue and not
        // a brown.
        c->Pen()->SetColor(FActive ? TColor(0x8A5A2B) : TColor(0xA0A0A0));
        c->Brush()->SetColor(FPressed ? TColor(0xE0D0C0)
                             : FHot   ? TColor(0xFBF1E5)
                                      : TColor(0xF0F0F0));
        c->Rectangle(r);
        if (FActive) {
            // The clear brush lets the second, inner frame thicken the border of the active button
            // without painting over the fill.
            c->Brush()->SetStyle(bsClear);
            c->Rectangle(r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1);
        }
        c->SetFont(Font());
        c->Font()->SetColor(Enabled() ? clBtnText : clGrayText);
        c->Brush()->SetStyle(bsClear);
        RECT tr{r.Left, r.Top, r.Right, r.Bottom};
        if (FPressed)
            OffsetRect(&tr, 1, 1);
        const std::string text = Caption();
        DrawText(c->Handle(), text.c_str(), -1, &tr, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        if (Focused()) {
            const TRect f{r.Left + 3, r.Top + 3, r.Right - 3, r.Bottom - 3};
            c->DrawFocusRect(f);
        }
    }

private:
    bool FDefault = false;
    bool FActive = false;
    bool FPressed = false;
    bool FHot = false;
};

// Word-wrapped text.
class TDlgText : public TGraphicControl {
public:
    using TGraphicControl::TGraphicControl;

protected:
    void Paint() override {
        TCanvas* c = Canvas();
        c->SetFont(Font());
        c->Brush()->SetStyle(bsClear);
        RECT r{0, 0, Width(), Height()};
        const std::string text = Caption();
        // The wrapping and prefix flags must match those given to MeasureText, or the text could
        // break differently from the size the label was given. DT_NOPREFIX shows an & in a message
        // as it is.
        DrawText(c->Handle(), text.c_str(), -1, &r, DT_WORDBREAK | DT_NOPREFIX);
    }
};

// The icon of a message type, drawn.
class TDlgIcon : public TGraphicControl {
public:
    TDlgIcon(TComponent* AOwner, TMsgDlgType AKind) : TGraphicControl(AOwner), FKind(AKind) {}

protected:
    void Paint() override {
        TCanvas* c = Canvas();
        const char* sign = "i";
        TColor fill = TColor(0xC06020);
        c->Pen()->SetColor(clWhite);
        switch (FKind) {
        case mtWarning: {
            c->Brush()->SetColor(TColor(0x00C8F0));
            c->Pen()->SetColor(TColor(0x005080));
            // The coordinates fill the 32 by 32 box that RunMessage gives the icon as kIcon, so
            // the two sizes must change together.
            const TPoint tri[] = {{15, 1}, {31, 30}, {0, 30}};
            c->Polygon(tri);
            sign = "!";
            // clNone skips the round background below, which would cover the triangle.
            fill = clNone;
            break;
        }
        case mtError:
            fill = TColor(0x2020D0);
            sign = "X";
            break;
        case mtConfirmation:
            sign = "?";
            break;
        default:
            break;
        }
        if (fill != clNone) {
            c->Brush()->SetColor(fill);
            c->Ellipse(0, 0, 32, 32);
        }
        c->Font()->SetName("DejaVu Sans");
        c->Font()->SetHeight(-18);
        c->Font()->SetStyle({fsBold});
        c->Font()->SetColor(FKind == mtWarning ? clBlack : clWhite);
        c->Brush()->SetStyle(bsClear);
        // A triangle is wider towards its base, so its sign is centred lower: between 6 and 32 the
        // middle is 19 instead of 16.
        RECT r{0, FKind == mtWarning ? 6 : 0, 32, 32};
        DrawText(c->Handle(), sign, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }

private:
    TMsgDlgType FKind;
};

// A one-line text field. The whole text is selected when it takes the focus, so that typing
// replaces it.
class TDlgEdit : public TCustomControl {
public:
    explicit TDlgEdit(TComponent* AOwner) : TCustomControl(AOwner) {
        SetControlStyle(ControlStyle() - TControlStyle{csSetCaption});
        SetTabStop(true);
        SetCursor(crIBeam);
        SetColor(clWindow);
    }

protected:
    void Dispatch(TMessage& Message) override {
        switch (Message.Msg) {
        case WM_GETDLGCODE:
            // Asks for characters and arrow keys but not for Enter, Escape or Tab, which stay with
            // the dialog and so reach the buttons.
            Message.Result = DLGC_WANTCHARS | DLGC_WANTARROWS;
            return;
        case WM_SETFOCUS:
            FSelectAll = true;
            FCaret = Text().size();
            Invalidate();
            break;
        case WM_KILLFOCUS:
            FSelectAll = false;
            Invalidate();
            break;
        case WM_LBUTTONDOWN:
            if (CanFocus() && !Focused())
                SetFocus();
            break;
        case CM_TEXTCHANGED:
            // The text can also be replaced from outside by a shorter one. The caret must not stay
            // beyond its end, since KeyPress inserts at that offset and std::string::insert throws
            // if it lies past the end.
            FCaret = std::min(FCaret, Text().size());
            Invalidate();
            break;
        default:
            break;
        }
        TCustomControl::Dispatch(Message);
    }

    // Inserts one typed character at the caret. The base class goes first, so that a key it sets
    // to 0 is dropped here as a control character. Backspace is dropped too, because KeyDown does
    // the deleting.
    void KeyPress(char32_t& Key) override {
        TCustomControl::KeyPress(Key);
        if (Key < 0x20 || Key == 0x7F)
            return;
        std::string t = Text();
        // Typing over the full selection starts from an empty text. The flag is cleared so that
        // the next character is added instead of replacing this one.
        if (FSelectAll) {
            t.clear();
            FCaret = 0;
            FSelectAll = false;
        }
        const std::string s = Utf8(Key);
        t.insert(FCaret, s);
        // The caret counts bytes, so it moves by the length of the sequence: after a two-byte
        // character at offset 2 it stands at 4.
        FCaret += s.size();
        SetText(t);
    }

    // Handles deletion and caret movement. A selection is either the whole text or nothing, so the
    // first such key acts on all of it and ends it.
    void KeyDown(win::WORD& Key, TShiftState Shift) override {
        TCustomControl::KeyDown(Key, Shift);
        std::string t = Text();
        // Steps back to the first byte of the character before i. In the bytes 61 C3 A9, starting
        // from 3 passes A9 at 2 and stops at C3, giving 1. At 0 it stays at 0.
        auto prev = [&](size_t i) {
            while (i > 0 && IsContinuation(t[--i])) {
            }
            return i;
        };
        // Steps past the character at i: in 61 C3 A9, starting from 1 goes over C3 and A9 and
        // gives 3. At the end of the text it stays there.
        auto next = [&](size_t i) {
            if (i < t.size())
                ++i;
            while (i < t.size() && IsContinuation(t[i]))
                ++i;
            return i;
        };
        const bool wasSelected = FSelectAll;
        switch (Key) {
        case VK_BACK:
        case VK_DELETE:
            if (wasSelected) {
                FCaret = 0;
                t.clear();
            } else if (Key == VK_BACK && FCaret > 0) {
                const size_t p = prev(FCaret);
                t.erase(p, FCaret - p);
                FCaret = p;
            } else if (Key == VK_DELETE && FCaret < t.size()) {
                t.erase(FCaret, next(FCaret) - FCaret);
            }
            FSelectAll = false;
            SetText(t);
            Invalidate();
            return;
        case VK_LEFT:
            // As the whole text was selected, Left goes to its start and Right to its end instead
            // of moving one character.
            FCaret = wasSelected ? 0 : prev(FCaret);
            break;
        case VK_RIGHT:
            FCaret = wasSelected ? t.size() : next(FCaret);
            break;
        case VK_HOME:
            FCaret = 0;
            break;
        case VK_END:
            FCaret = t.size();
            break;
        default:
            // Other keys leave the selection alone, so pressing Shift before a capital letter
            // still lets KeyPress replace the whole text.
            return;
        }
        FSelectAll = false;
        Invalidate();
    }

    void Paint() override {
        TCanvas* c = Canvas();
        const TRect r = ClientRect();
        c->Pen()->SetColor(Focused() ? TColor(0xD77800) : TColor(0x7A7A7A));
        c->Brush()->SetColor(Color());
        c->Rectangle(r);
        c->SetFont(Font());
        const std::string t = Text();
        const int th = c->TextHeight("Wg");
        const int y = (r.Height() - th) / 2;
        // A selected text is drawn on the highlight colour and without a caret. An empty one falls
        // through, so that the focused field still shows its caret.
        if (FSelectAll && Focused() && !t.empty()) {
            c->Brush()->SetColor(clHighlight);
            c->Font()->SetColor(clHighlightText);
            c->TextOut(4, y, t);
            return;
        }
        c->Brush()->SetStyle(bsClear);
        c->TextOut(4, y, t);
        if (Focused()) {
            // The caret stands after the width of the first FCaret bytes, with 4 being the same
            // left margin at which the text is drawn.
            const int x = 4 + c->TextWidth(std::string_view(t).substr(0, FCaret));
            c->Pen()->SetColor(clBlack);
            c->MoveTo(x, y);
            c->LineTo(x, y + th);
        }
    }

private:
    // Byte offset into the UTF-8 text, from 0 to its size, and not a count of characters.
    size_t FCaret = 0;
    bool FSelectAll = false;
};

// One button as AddButtons builds it: the caption and the modal result that a click sets.
struct TButtonSpec {
    std::string Caption;
    int Result;
};

// A new dialog form, its font set, freed by the caller.
TForm* NewDialogForm(const std::string& Caption) {
    // Only reached when no script answers, because the callers ask the script first. Scripted
    // dialogs therefore work without an application.
    if (!Application)
        throw EInvalidOperation("Cannot show a dialog without an application");
    TForm* form = NewForm<TForm>(Application);
    form->Font()->SetName("Tahoma");
    form->Font()->SetSize(8);
    form->SetBorderStyle(bsDialog);
    form->SetBorderIcons({biSystemMenu});
    form->SetPosition(poScreenCenter);
    form->SetCaption(Caption);
    return form;
}

// Lays the buttons out centred in a row at Top of a form ClientWidth wide.
std::vector<TDlgButton*> AddButtons(TForm* Form, const std::vector<TButtonSpec>& Specs,
                                    int DefaultResult, int CancelResult, int ClientWidth, int Top) {
    constexpr int kWidth = 75, kHeight = 25, kGap = 6;
    // The last button has no gap after it. Two buttons take 2 * 81 - 6 = 156, so in a width of 300
    // they start at 72 and 153 and end at 228, with 72 left on both sides.
    const int total = static_cast<int>(Specs.size()) * (kWidth + kGap) - kGap;
    int x = (ClientWidth - total) / 2;
    std::vector<TDlgButton*> buttons;
    for (const TButtonSpec& spec : Specs) {
        auto* b = new TDlgButton(Form);
        b->SetParent(Form);
        b->SetBounds(x, Top, kWidth, kHeight);
        b->SetCaption(spec.Caption);
        b->ModalResult = spec.Result;
        // A result of 0 means that there is no such button. Without the second test, a button
        // whose own result is 0, such as Help in MessageDlg, would become the default.
        b->SetDefault(spec.Result == DefaultResult && DefaultResult != 0);
        b->Cancel = spec.Result == CancelResult && CancelResult != 0;
        buttons.push_back(b);
        x += kWidth + kGap;
    }
    return buttons;
}

// Shows a message request, or has the current script answer it, and returns the result of the
// chosen button. The form is sized from the measured text, so measuring must come before the
// controls are placed.
int RunMessage(TDialogRequest& Request) {
    if (TDialogScript* script = TDialogScript::Current())
        return script->Answer(Request).Result;
    TForm* form = NewDialogForm(Request.Caption);
    // Frees the form on every way out, exceptions included. The controls go with it, as the form
    // is their owner.
    struct Free {
        TForm* f;
        ~Free() { f->Free(); }
    } freeLater{form};
    constexpr int kMargin = 12, kIcon = 32, kMaxText = 380;
    const bool icon = Request.DlgType != mtCustom;
    const TSize text = MeasureText(form->Font(), Request.Text, kMaxText, DT_NOPREFIX);
    const int textLeft = kMargin + (icon ? kIcon + kMargin : 0);
    // 81 and 6 are the button width plus gap and the gap in AddButtons, and must change with them.
    const int buttonsWidth = static_cast<int>(Request.Buttons.size()) * 81 - 6;
    // The widest of three needs wins. With an icon the text starts at 56, so a text 100 wide needs
    // 56 + 100 + 12 = 168, one button needs 75 + 24 = 99, and the minimum of 200 decides.
    const int clientWidth =
        std::max({textLeft + text.cx + kMargin, buttonsWidth + 2 * kMargin, 200});
    if (icon) {
        auto* i = new TDlgIcon(form, Request.DlgType);
        i->SetParent(form);
        i->SetBounds(kMargin, kMargin, kIcon, kIcon);
    }
    auto* label = new TDlgText(form);
    label->SetParent(form);
    // A text lower than the icon is centred beside it: at a height of 13 it starts at 12 + 19 / 2
    // = 21, and the buttons then start 16 below the icon's bottom edge, at 44 + 16 = 60.
    const int textTop = kMargin + (icon && text.cy < kIcon ? (kIcon - text.cy) / 2 : 0);
    // The extra pixel of width leaves some slack, so that a line which just fitted when measured
    // isn't wrapped when painted.
    label->SetBounds(textLeft, textTop, text.cx + 1, text.cy);
    label->SetCaption(Request.Text);
    const int top = std::max(textTop + text.cy, icon ? kMargin + kIcon : 0) + 16;
    std::vector<TButtonSpec> specs;
    for (auto& [caption, result] : Request.Buttons)
        specs.push_back({caption, result});
    auto buttons =
        AddButtons(form, specs, Request.DefaultResult, Request.CancelResult, clientWidth, top);
    form->SetClientSize(clientWidth, top + 25 + kMargin);
    for (TDlgButton* b : buttons)
        if (b->ModalResult == Request.DefaultResult)
            form->SetActiveControl(b);
    const int result = form->ShowModal();
    // Closing by the frame gives the cancel answer, or the last button's when there is none.
    for (auto& [caption, r] : Request.Buttons)
        if (r == result)
            return result;
    if (Request.CancelResult)
        return Request.CancelResult;
    // With no buttons there is no last one to take, so the form's own result is returned.
    return Request.Buttons.empty() ? result : Request.Buttons.back().second;
}

} // namespace

// ---------------------------------------------------------------------------------------------

int MessageDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int) {
    // The three tables are indexed by enum value: captions and results by TMsgDlgBtn from mbYes to
    // mbHelp, titles by TMsgDlgType. The entries must keep the order of the enums.
    static const char* const captions[] = {"&Yes",       "&No",         "OK",      "Cancel",
                                           "&Abort",     "&Retry",      "&Ignore", "&All",
                                           "N&o to All", "Yes to &All", "&Help"};
    static const int results[] = {mrYes,    mrNo,  mrOk,      mrCancel,   mrAbort, mrRetry,
                                  mrIgnore, mrAll, mrNoToAll, mrYesToAll, mrNone};
    static const char* const titles[] = {"Warning", "Error", "Information", "Confirm"};
    TDialogRequest req;
    req.Kind = dkMessage;
    // mtCustom has no entry in titles and must not be used as an index, so it takes the
    // application's title, or an empty one without an application.
    req.Caption = DlgType == mtCustom ? (Application ? Application->Title() : std::string())
                                      : titles[DlgType];
    req.Text = Msg;
    req.DlgType = DlgType;
    // Buttons is a set, so the buttons appear in enum order whatever order the caller wrote them
    // in.
    for (int b = mbYes; b <= mbHelp; ++b)
        if (Buttons.Contains(static_cast<TMsgDlgBtn>(b)))
            req.Buttons.emplace_back(captions[b], results[b]);
    // The first match decides, so Yes and No give mrYes for Enter and, below, mrNo for Escape.
    // With 0 no button is marked, and Enter works only on the button that has the focus.
    req.DefaultResult = Buttons.Contains(mbOK)      ? mrOk
                        : Buttons.Contains(mbYes)   ? mrYes
                        : Buttons.Contains(mbRetry) ? mrRetry
                                                    : 0;
    req.CancelResult = Buttons.Contains(mbCancel) ? mrCancel
                       : Buttons.Contains(mbNo)   ? mrNo
                       : Buttons.Contains(mbOK)   ? mrOk
                                                  : 0;
    return RunMessage(req);
}

// Lets the caller decide on captions, buttons and results itself. It works on a copy, because
// RunMessage takes a modifiable request and the kind is forced to a message.
int ShowMessageRequest(const TDialogRequest& Request) {
    TDialogRequest req = Request;
    req.Kind = dkMessage;
    return RunMessage(req);
}

void ShowMessage(const std::string& Msg) {
    // mtCustom gives a box with the application's title and no icon. OK is the only button, so
    // there is no result worth returning.
    MessageDlg(Msg, mtCustom, {mbOK});
}

// Translates the Windows flag word into a TDialogRequest. Its lowest hex digit selects the
// buttons, the second the icon and the third the default button. The results are the ID values
// that Windows callers expect.
int MessageBox(win::HWND, const char* Text, const char* Caption, UINT Type) {
    TDialogRequest req;
    req.Kind = dkMessage;
    req.Caption = Caption ? Caption : "Error";
    req.Text = Text ? Text : "";
    switch (Type & 0xF0) {
    case MB_ICONHAND:
        req.DlgType = mtError;
        break;
    case MB_ICONQUESTION:
        req.DlgType = mtConfirmation;
        break;
    case MB_ICONEXCLAMATION:
        req.DlgType = mtWarning;
        break;
    case MB_ICONASTERISK:
        req.DlgType = mtInformation;
        break;
    default:
        req.DlgType = mtCustom;
        break;
    }
    using B = std::pair<std::string, int>;
    const B ok{"OK", IDOK}, cancel{"Cancel", IDCANCEL}, abort{"&Abort", IDABORT},
        retry{"&Retry", IDRETRY}, ignore{"&Ignore", IDIGNORE}, yes{"&Yes", IDYES}, no{"&No", IDNO};
    switch (Type & 0x0F) {
    case MB_OKCANCEL:
        req.Buttons = {ok, cancel};
        break;
    case MB_ABORTRETRYIGNORE:
        req.Buttons = {abort, retry, ignore};
        break;
    case MB_YESNOCANCEL:
        req.Buttons = {yes, no, cancel};
        break;
    case MB_YESNO:
        req.Buttons = {yes, no};
        break;
    case MB_RETRYCANCEL:
        req.Buttons = {retry, cancel};
        break;
    default:
        req.Buttons = {ok};
        break;
    }
    // The third digit is a zero-based index: MB_YESNO with MB_DEFBUTTON2 gives 1 and so No. An
    // index beyond the buttons falls back to the first one.
    const size_t def = (Type & 0xF00) >> 8;
    req.DefaultResult = req.Buttons[def < req.Buttons.size() ? def : 0].second;
    for (auto& [caption, result] : req.Buttons)
        if (result == IDCANCEL)
            req.CancelResult = IDCANCEL;
    // A lone OK also answers Escape and the closing of the frame. Yes/No and Abort/Retry/Ignore
    // keep 0, so Escape matches no button there and RunMessage returns the last one when the frame
    // is closed.
    if (!req.CancelResult && req.Buttons.size() == 1)
        req.CancelResult = IDOK;
    return RunMessage(req);
}

// Asks for one line of text. Value is both the initial text and the output, and it is written only
// on acceptance, so after a cancel the caller still has its old value.
bool InputQuery(const std::string& ACaption, const std::string& APrompt, std::string& Value) {
    TDialogRequest req;
    req.Kind = dkInputQuery;
    req.Caption = ACaption;
    req.Text = APrompt;
    req.Value = Value;
    req.Buttons = {{"OK", mrOk}, {"Cancel", mrCancel}};
    req.DefaultResult = mrOk;
    req.CancelResult = mrCancel;
    if (TDialogScript* script = TDialogScript::Current()) {
        const TDialogAnswer a = script->Answer(req);
        if (a.Accepted)
            Value = a.Value;
        return a.Accepted;
    }
    TForm* form = NewDialogForm(ACaption);
    struct Free {
        TForm* f;
        ~Free() { f->Free(); }
    } freeLater{form};
    constexpr int kMargin = 12, kWidth = 300;
    const TSize prompt = MeasureText(form->Font(), APrompt, kWidth - 2 * kMargin, DT_NOPREFIX);
    auto* label = new TDlgText(form);
    label->SetParent(form);
    label->SetBounds(kMargin, kMargin, prompt.cx + 1, prompt.cy);
    label->SetCaption(APrompt);
    auto* edit = new TDlgEdit(form);
    edit->SetParent(form);
    // The rows are stacked from the measured prompt: at a height of 13 the field starts at 12 + 13
    // + 6 = 31, the buttons at 31 + 22 + 14 = 67, and the form is 67 + 25 + 12 = 104 high.
    const int editTop = kMargin + prompt.cy + 6;
    edit->SetBounds(kMargin, editTop, kWidth - 2 * kMargin, 22);
    edit->SetText(Value);
    const int top = editTop + 22 + 14;
    AddButtons(form, {{"OK", mrOk}, {"Cancel", mrCancel}}, mrOk, mrCancel, kWidth, top);
    form->SetClientSize(kWidth, top + 25 + kMargin);
    // Starting in the field selects its text, so typing replaces the initial value, while OK stays
    // the active button for Enter.
    form->SetActiveControl(edit);
    if (form->ShowModal() != mrOk)
        return false;
    Value = edit->Text();
    return true;
}

// ---------------------------------------------------------------------------------------------
// TOpenDialog

TOpenDialog::TOpenDialog(TComponent* AOwner)
    : TCommonDialog(AOwner), FFiles(std::make_unique<TStringList>()) {}

TOpenDialog::~TOpenDialog() = default;

// Takes the answer from the first source there is: the current script, then the installed handler,
// then the screen's own chooser. The dialog's fields change only after an accepted answer, so a
// cancelled call leaves the earlier file name, list and filter index in place.
bool TOpenDialog::Execute() {
    TDialogRequest req;
    req.Kind = IsSave() ? dkSaveFile : dkOpenFile;
    req.Caption = FTitle.empty() ? (IsSave() ? "Save As" : "Open") : FTitle;
    req.Filter = FFilter;
    req.FilterIndex = FFilterIndex;
    req.InitialDir = FInitialDir;
    req.FileName = FFileName;
    req.DefaultExt = FDefaultExt;
    req.Options = FOptions;
    TDialogAnswer answer;
    if (OnShow)
        OnShow(this);
    bool shown = false;
    if (TDialogScript* script = TDialogScript::Current()) {
        answer = script->Answer(req);
        shown = true;
    } else if (FileDialogHandler()) {
        // A handler that returns false has shown nothing, which counts as a cancel whatever is in
        // the answer.
        shown = FileDialogHandler()(req, answer);
    } else {
        // The screen's own file chooser, modal to the active window.
        win::FileChoice choice;
        choice.save = IsSave();
        choice.owner = win::GetActiveWindow();
        choice.title = FTitle;
        choice.filter = FFilter;
        choice.filterIndex = FFilterIndex;
        choice.initialDir = FInitialDir;
        choice.fileName = FFileName;
        shown = true;
        answer.Accepted = win::ChooseFile(choice);
        if (answer.Accepted) {
            answer.Value = choice.fileName;
            answer.FilterIndex = choice.filterIndex;
        }
    }
    // Runs for a cancelled dialog as well, and before the results are stored, so the file name and
    // list are still the previous ones at this point.
    if (OnClose)
        OnClose(this);
    if (!shown || !answer.Accepted)
        return false;
    // A source that names a single file may fill in just Value. Taking it as a list of one means
    // that files.front() below has something to return.
    std::vector<std::string> files = answer.Files;
    if (files.empty())
        files.push_back(answer.Value);
    FFiles->Clear();
    for (const std::string& f : files)
        FFiles->Add(f);
    FFileName = files.front();
    // Filter indexes start at 1, so 0 means that the source reported none and the previous index
    // is kept.
    if (answer.FilterIndex > 0)
        FFilterIndex = answer.FilterIndex;
    return true;
}

// Splits a filter into pairs of description and pattern: "Text|*.txt|All|*.*" gives four parts and
// so two pairs. An empty filter gives one empty part and no pair.
std::vector<std::pair<std::string, std::string>> ParseFilter(const std::string& Filter) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t bar = Filter.find('|', start);
        parts.push_back(Filter.substr(start, bar == std::string::npos ? bar : bar - start));
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    std::vector<std::pair<std::string, std::string>> result;
    // Testing i + 1 drops a description without a pattern: "Text|*.txt|All" gives only the first
    // pair.
    for (size_t i = 0; i + 1 < parts.size(); i += 2)
        result.emplace_back(parts[i], parts[i + 1]);
    return result;
}

// Replaces the handler that Execute asks when no script is current. An empty one brings back the
// screen's own chooser.
void SetFileDialogHandler(TFileDialogHandler Handler) {
    FileDialogHandler() = std::move(Handler);
}

// ---------------------------------------------------------------------------------------------
// TDialogScript

TDialogScript::TDialogScript() : FPrevious(CurrentScript) {
    // The new script hides the previous one until it is destroyed. Dialogs don't fall back to the
    // outer script when the inner one has run out of answers.
    CurrentScript = this;
}

TDialogScript::~TDialogScript() {
    // Restores the script that was current at construction, so scripts must be destroyed in
    // reverse order of creation, as local variables are.
    CurrentScript = FPrevious;
}

TDialogScript* TDialogScript::Current() {
    return CurrentScript;
}

// Queues a button by its result. Like the other queueing methods it returns the script, so calls
// can be chained; the steps are used in the order they were added.
TDialogScript& TDialogScript::Press(int Result) {
    FAnswers.push_back({TStep::Button, Result, {}, 0});
    return *this;
}

TDialogScript& TDialogScript::PressDefault() {
    // No result is stored, because the default button is known only once Answer has the request.
    FAnswers.push_back({TStep::Default, 0, {}, 0});
    return *this;
}

// Stands for the cancel button of a message box or input query. For a file dialog use Cancel, as
// this step doesn't fit there.
TDialogScript& TDialogScript::PressCancel() {
    FAnswers.push_back({TStep::CancelButton, 0, {}, 0});
    return *this;
}

TDialogScript& TDialogScript::Enter(const std::string& Value) {
    FAnswers.push_back({TStep::Text, 0, Value, 0});
    return *this;
}

// Dismisses an input query or a file dialog. A message box needs a button result and rejects this
// step.
TDialogScript& TDialogScript::Cancel() {
    FAnswers.push_back({TStep::Cancelled, 0, {}, 0});
    return *this;
}

TDialogScript& TDialogScript::Choose(const std::string& FileName, int FilterIndex) {
    FAnswers.push_back({TStep::File, 0, FileName, FilterIndex});
    return *this;
}

TDialogAnswer TDialogScript::Answer(const TDialogRequest& Request) {
    // Recorded before any check, so the list also holds a request that then fails for want of a
    // fitting answer.
    FRequests.push_back(Request);
    const std::string what = "\"" + Request.Caption + "\": \"" + Request.Text + "\"";
    if (FAnswers.empty())
        throw EInvalidOperation("No scripted answer for the dialog " + what);
    // Copied, because the pop on the next line destroys the queued element. The step is used up
    // even if it turns out not to fit.
    const TStep step = FAnswers.front();
    FAnswers.pop_front();
    TDialogAnswer a;
    // Never returns normally. The declared return type is there so that the branches below can
    // write "return misfit()".
    auto misfit = [&]() -> TDialogAnswer {
        throw EInvalidOperation("The scripted answer does not fit the dialog " + what);
    };
    switch (Request.Kind) {
    case dkMessage: {
        if (step.What == TStep::Button)
            a.Result = step.Result;
        else if (step.What == TStep::Default)
            a.Result = Request.DefaultResult;
        else if (step.What == TStep::CancelButton)
            a.Result = Request.CancelResult;
        else
            return misfit();
        const bool offered = std::any_of(Request.Buttons.begin(), Request.Buttons.end(),
                                         [&](auto& b) { return b.second == a.Result; });
        // The button must really be in the box: mrNo for a box with only OK is a misfit. The test
        // for 0 also rejects PressDefault or PressCancel on a request without such a button, even
        // when a button with result 0 is offered.
        if (!offered || a.Result == 0)
            return misfit();
        // Set for a cancel button too, since for messages the answer lies in Result.
        a.Accepted = true;
        return a;
    }
    case dkInputQuery:
        if (step.What == TStep::Text) {
            a.Accepted = true;
            a.Value = step.Value;
            a.Result = mrOk;
        } else if (step.What == TStep::Cancelled || step.What == TStep::CancelButton) {
            // Accepted isn't set here, and InputQuery goes by that flag and not by Result.
            a.Result = mrCancel;
        } else {
            return misfit();
        }
        return a;
    case dkOpenFile:
    case dkSaveFile:
        if (step.What == TStep::File) {
            a.Accepted = true;
            a.Value = step.Value;
            // Value and Files name the same file, so a reader of either one gets the scripted
            // choice.
            a.Files = {step.Value};
            a.FilterIndex = step.FilterIndex;
        } else if (step.What != TStep::Cancelled) {
            return misfit();
        }
        return a;
    }
    return misfit();
}

} // namespace vcl
