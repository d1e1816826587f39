/*
 * Presents a native combo box as a string list and a control. While the window exists it holds the
 * items, and the list's methods turn into CB_ messages; without a window the same methods work on
 * FSaveItems, with the choice in FSaveIndex. DestroyWnd copies the window's items and choice into
 * that store before the window goes, and CreateWnd pours them into the new one. Notifications come
 * back as CN_COMMAND in Dispatch, which turns them into the virtual event methods, while messages
 * left to default handling reach the native procedure through DefaultHandler.
 */
#include "platform/controls/combobox.h"

#include "platform/win/win.h"

#include <algorithm>

namespace vcl {

using namespace win;

// ---------------------------------------------------------------------------------------------
// The items.

int TComboBoxStrings::Count() const {
    // HandleAllocated() picks the store that is valid now. It merely tests for a window, so
    // filling the list early does not force one into being.
    if (!FComboBox->HandleAllocated())
        return FComboBox->FSaveItems->Count();
    return static_cast<int>(SendMessage(FComboBox->WindowHandle(), CB_GETCOUNT, 0, 0));
}

std::string TComboBoxStrings::Get(int Index) const {
    if (!FComboBox->HandleAllocated())
        return FComboBox->FSaveItems->Get(Index);
    HWND h = FComboBox->WindowHandle();
    // The length is asked for first, both to size the buffer and to catch a bad index, which
    // answers CB_ERR.
    const LRESULT len = SendMessage(h, CB_GETLBTEXTLEN, static_cast<WPARAM>(Index), 0);
    if (len == CB_ERR)
        Error("List index out of bounds", Index);
    // One character more than the length, because CB_GETLBTEXT also writes the closing null. "Red"
    // has length 3, is read into 4 characters and is cut back to 3.
    std::string s(static_cast<size_t>(len) + 1, '\0');
    SendMessage(h, CB_GETLBTEXT, static_cast<WPARAM>(Index), reinterpret_cast<LPARAM>(s.data()));
    s.resize(static_cast<size_t>(len));
    return s;
}

TObject* TComboBoxStrings::GetObject(int Index) const {
    if (!FComboBox->HandleAllocated())
        return FComboBox->FSaveItems->GetObject(Index);
    const LRESULT data =
        SendMessage(FComboBox->WindowHandle(), CB_GETITEMDATA, static_cast<WPARAM>(Index), 0);
    // CB_ERR is -1, which is also a value an item's data may hold, so the answer counts as an
    // error only when the index is out of range too.
    if (data == CB_ERR && (Index < 0 || Index >= Count()))
        Error("List index out of bounds", Index);
    return reinterpret_cast<TObject*>(data);
}

void TComboBoxStrings::PutObject(int Index, TObject* AObject) {
    if (!FComboBox->HandleAllocated()) {
        FComboBox->FSaveItems->PutObject(Index, AObject);
        return;
    }
    SendMessage(FComboBox->WindowHandle(), CB_SETITEMDATA, static_cast<WPARAM>(Index),
                reinterpret_cast<LPARAM>(AObject));
}

void TComboBoxStrings::Clear() {
    if (!FComboBox->HandleAllocated()) {
        FComboBox->FSaveItems->Clear();
        // The saved choice would point into an emptied list, so it goes with the items. With a
        // window, CB_RESETCONTENT drops the choice itself.
        FComboBox->FSaveIndex = -1;
        return;
    }
    SendMessage(FComboBox->WindowHandle(), CB_RESETCONTENT, 0, 0);
}

void TComboBoxStrings::Delete(int Index) {
    if (!FComboBox->HandleAllocated()) {
        FComboBox->FSaveItems->Delete(Index);
        return;
    }
    if (SendMessage(FComboBox->WindowHandle(), CB_DELETESTRING, static_cast<WPARAM>(Index), 0) ==
        CB_ERR)
        Error("List index out of bounds", Index);
}

// Puts the item at the given place; unlike CB_ADDSTRING, CB_INSERTSTRING does not sort, even in a
// box with CBS_SORT.
void TComboBoxStrings::Insert(int Index, const std::string& S) {
    if (!FComboBox->HandleAllocated()) {
        FComboBox->FSaveItems->Insert(Index, S);
        return;
    }
    if (SendMessage(FComboBox->WindowHandle(), CB_INSERTSTRING, static_cast<WPARAM>(Index),
                    reinterpret_cast<LPARAM>(S.c_str())) < 0)
        Error("List index out of bounds", Index);
}

// Returns where the item landed, which in a sorted box need not be the end. ApplySorted relies on
// this to attach each object to its own string.
int TComboBoxStrings::Add(const std::string& S) {
    if (!FComboBox->HandleAllocated())
        return FComboBox->FSaveItems->Add(S);
    const LRESULT i = SendMessage(FComboBox->WindowHandle(), CB_ADDSTRING, 0,
                                  reinterpret_cast<LPARAM>(S.c_str()));
    if (i < 0)
        throw EOutOfResources("The combo box could not take the item");
    return static_cast<int>(i);
}

int TComboBoxStrings::IndexOf(const std::string& S) const {
    if (!FComboBox->HandleAllocated())
        return FComboBox->FSaveItems->IndexOf(S);
    // A start of -1 searches from the first item. The message answers CB_ERR, that is -1, when
    // nothing matches, so the answer can be returned as it is.
    return static_cast<int>(SendMessage(FComboBox->WindowHandle(), CB_FINDSTRINGEXACT,
                                        static_cast<WPARAM>(-1),
                                        reinterpret_cast<LPARAM>(S.c_str())));
}

void TComboBoxStrings::SetUpdateState(bool Updating) {
    if (FComboBox->HandleAllocated()) {
        // Redrawing is off between BeginUpdate and EndUpdate. What changed meanwhile was not
        // painted, hence the Invalidate() once it is on again.
        SendMessage(FComboBox->WindowHandle(), WM_SETREDRAW, Updating ? 0 : 1, 0);
        if (!Updating)
            FComboBox->Invalidate();
    }
}

// ---------------------------------------------------------------------------------------------
// The combo box.

TCustomComboBox::TCustomComboBox(TComponent* AOwner)
    : TWinControl(AOwner), FItems(std::make_unique<TComboBoxStrings>(this)),
      FSaveItems(std::make_unique<TStringList>()) {
    RegisterComboBoxClass();
    // The window accepts equal strings, so the store must as well; a sorted TStringList with
    // another setting would not keep them all.
    FSaveItems->SetDuplicates(dupAccept);
    // csClickEvents is taken out because Dispatch calls Click() itself when the choice changes.
    // Without csSetCaption, naming the component does not put its name in the field.
    SetControlStyle(ControlStyle() - TControlStyle{csCaptureMouse, csClickEvents, csSetCaption} +
                    TControlStyle{csFixedHeight, csReflector, csDoubleClicks});
    SetBounds(Left(), Top(), 145, 21);
    SetTabStop(true);
    SetColor(clWindow);
}

TCustomComboBox::~TCustomComboBox() = default;

void TCustomComboBox::CreateParams(TCreateParams& Params) {
    TWinControl::CreateParams(Params);
    switch (FStyle) {
    case csSimple:
        Params.Style |= CBS_SIMPLE;
        break;
    case csDropDown:
        Params.Style |= CBS_DROPDOWN;
        break;
    default:
        Params.Style |= CBS_DROPDOWNLIST;
        break;
    }
    // CBS_HASSTRINGS makes the window keep the text itself, which TComboBoxStrings::Get reads
    // back.
    Params.Style |= CBS_AUTOHSCROLL | CBS_HASSTRINGS;
    if (FSorted)
        Params.Style |= CBS_SORT;
}

void TCustomComboBox::CreateWnd() {
    TWinControl::CreateWnd();
    HWND h = WindowHandle();
    SendMessage(h, WM_SETFONT, reinterpret_cast<WPARAM>(Font()->Handle()), 0);
    SendMessage(h, CB_SETMINVISIBLE, static_cast<WPARAM>(FDropDownCount), 0);
    // A height of 0 means none was set, and the window keeps its own.
    if (FItemHeight > 0)
        SendMessage(h, CB_SETITEMHEIGHT, 0, FItemHeight);
    SendMessage(h, CB_LIMITTEXT, static_cast<WPARAM>(FMaxLength), 0);
    // What was kept while there was no window.
    const std::string text = FText;
    for (int i = 0; i < FSaveItems->Count(); ++i) {
        const LRESULT at =
            SendMessage(h, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(FSaveItems->Get(i).c_str()));
        // The object goes to the place the window reported, not to i: with CBS_SORT the string may
        // have landed elsewhere.
        SendMessage(h, CB_SETITEMDATA, static_cast<WPARAM>(at),
                    reinterpret_cast<LPARAM>(FSaveItems->GetObject(i)));
    }
    // From here on the window holds the items, and the store stays empty until DestroyWnd fills it
    // again.
    FSaveItems->Clear();
    // The chosen item brings its text; an editable field without one keeps its own.
    if (FSaveIndex >= 0)
        SendMessage(h, CB_SETCURSEL, static_cast<WPARAM>(FSaveIndex), 0);
    else if (FStyle == csDropDown || FStyle == csSimple)
        SendMessage(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    FSaveIndex = -1;
}

// The copying must come before the inherited call: FItems still reads from the window here, and
// after it there would be nothing to read. The items are stored in the window's order, so the
// index from CB_GETCURSEL fits them.
void TCustomComboBox::DestroyWnd() {
    if (HWND h = WindowHandle()) {
        FSaveItems->Clear();
        for (int i = 0; i < FItems->Count(); ++i)
            FSaveItems->AddObject(FItems->Get(i), FItems->GetObject(i));
        FSaveIndex = static_cast<int>(SendMessage(h, CB_GETCURSEL, 0, 0));
    }
    TWinControl::DestroyWnd();
}

// The kind of box is fixed when the window is made, so a new style needs a new window. RecreateWnd
// carries the items across by way of DestroyWnd and CreateWnd.
void TCustomComboBox::SetStyle(TComboBoxStyle Value) {
    if (FStyle == Value)
        return;
    FStyle = Value;
    RecreateWnd();
}

int TCustomComboBox::ItemIndex() const {
    if (!HandleAllocated())
        return FSaveIndex;
    return static_cast<int>(SendMessage(WindowHandle(), CB_GETCURSEL, 0, 0));
}

void TCustomComboBox::SetItemIndex(int Value) {
    if (!HandleAllocated()) {
        FSaveIndex = Value;
        return;
    }
    // Choosing the current item again is skipped, since CB_SETCURSEL would also rewrite the text
    // of the field. A value of -1 removes the choice.
    if (ItemIndex() != Value)
        SendMessage(WindowHandle(), CB_SETCURSEL, static_cast<WPARAM>(Value), 0);
}

bool TCustomComboBox::DroppedDown() const {
    return HandleAllocated() && SendMessage(WindowHandle(), CB_GETDROPPEDSTATE, 0, 0) != 0;
}

void TCustomComboBox::SetDroppedDown(bool Value) {
    // Handle() creates the window if there is none, since a list can open only in a window;
    // DroppedDown() merely tests for one and answers false.
    SendMessage(Handle(), CB_SHOWDROPDOWN, Value ? 1 : 0, 0);
}

void TCustomComboBox::SetDropDownCount(int Value) {
    // At least one row is shown: 0 or -3 becomes 1.
    FDropDownCount = std::max(1, Value);
    if (HandleAllocated())
        SendMessage(WindowHandle(), CB_SETMINVISIBLE, static_cast<WPARAM>(FDropDownCount), 0);
}

int TCustomComboBox::ItemHeight() const {
    if (HandleAllocated())
        return static_cast<int>(SendMessage(WindowHandle(), CB_GETITEMHEIGHT, 0, 0));
    return FItemHeight > 0 ? FItemHeight : 15;
}

void TCustomComboBox::SetItemHeight(int Value) {
    // Zero or less is remembered as not set and leaves an existing window's height alone.
    FItemHeight = Value;
    if (HandleAllocated() && Value > 0)
        SendMessage(WindowHandle(), CB_SETITEMHEIGHT, 0, Value);
}

void TCustomComboBox::SetSorted(bool Value) {
    if (FSorted == Value)
        return;
    FSorted = Value;
    ApplySorted();
}

// A new sorting applies to the items there are: they go in again.
void TCustomComboBox::ApplySorted() {
    if (!HandleAllocated()) {
        FSaveItems->SetSorted(FSorted);
        return;
    }
    HWND h = WindowHandle();
    const DWORD style = static_cast<DWORD>(GetWindowLong(h, GWL_STYLE));
    // The sort bit is changed on the live window, so no new window is needed.
    SetWindowLong(h, GWL_STYLE, static_cast<LONG>(FSorted ? style | CBS_SORT : style & ~CBS_SORT));
    // The items are copied out first because FItems reads from the window, which is about to be
    // emptied.
    TStringList items;
    items.SetDuplicates(dupAccept);
    for (int i = 0; i < FItems->Count(); ++i)
        items.AddObject(FItems->Get(i), FItems->GetObject(i));
    const int index = ItemIndex();
    FItems->BeginUpdate();
    SendMessage(h, CB_RESETCONTENT, 0, 0);
    int select = -1;
    for (int i = 0; i < items.Count(); ++i) {
        const int at = FItems->Add(items.Get(i));
        SendMessage(h, CB_SETITEMDATA, static_cast<WPARAM>(at),
                    reinterpret_cast<LPARAM>(items.GetObject(i)));
        // Follows the chosen item while later ones are sorted in around it. With b, a, c and b
        // chosen (index 0), b lands at 0 and select is 0; a lands at 0 and pushes it to 1; c lands
        // at 2 and leaves it. With no choice select stays -1 throughout.
        if (i == index)
            select = at;
        else if (select >= at)
            ++select;
    }
    if (select >= 0)
        SendMessage(h, CB_SETCURSEL, static_cast<WPARAM>(select), 0);
    FItems->EndUpdate();
}

void TCustomComboBox::SetMaxLength(int Value) {
    FMaxLength = std::max(0, Value);
    if (HandleAllocated())
        SendMessage(WindowHandle(), CB_LIMITTEXT, static_cast<WPARAM>(FMaxLength), 0);
}

int TCustomComboBox::SelStart() const {
    DWORD a = 0, b = 0;
    if (HandleAllocated())
        SendMessage(WindowHandle(), CB_GETEDITSEL, reinterpret_cast<WPARAM>(&a),
                    reinterpret_cast<LPARAM>(&b));
    return static_cast<int>(a);
}

void TCustomComboBox::SetSelStart(int Value) {
    SendMessage(Handle(), CB_SETEDITSEL, 0, MAKELPARAM(Value, Value));
}

int TCustomComboBox::SelLength() const {
    DWORD a = 0, b = 0;
    if (HandleAllocated())
        SendMessage(WindowHandle(), CB_GETEDITSEL, reinterpret_cast<WPARAM>(&a),
                    reinterpret_cast<LPARAM>(&b));
    // The end is the position after the last selected character, so 2 and 5 give a length of 3.
    // Without a window both are 0.
    return static_cast<int>(b - a);
}

void TCustomComboBox::SetSelLength(int Value) {
    const int start = SelStart();
    // The low word is the start and the high word the end: start 2 and length 3 select from 2 to
    // 5.
    SendMessage(Handle(), CB_SETEDITSEL, 0, MAKELPARAM(start, start + Value));
}

void TCustomComboBox::SelectAll() {
    // An end of -1 stands for the end of the text.
    SendMessage(Handle(), CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
}

void TCustomComboBox::Clear() {
    SetText("");
    FItems->Clear();
    FSaveIndex = -1;
}

void TCustomComboBox::Change() {
    if (OnChange)
        OnChange(this);
}

void TCustomComboBox::Select() {
    if (OnSelect)
        OnSelect(this);
    else
        Change();
}

void TCustomComboBox::DropDown() {
    if (OnDropDown)
        OnDropDown(this);
}

void TCustomComboBox::CloseUp() {
    if (OnCloseUp)
        OnCloseUp(this);
}

void TCustomComboBox::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case CN_COMMAND:
        switch (HIWORD(Message.WParam)) {
        case CBN_DBLCLK:
            DblClick();
            break;
        case CBN_EDITCHANGE:
            Change();
            break;
        case CBN_DROPDOWN:
            DropDown();
            break;
        case CBN_SELCHANGE:
            // Click() comes first, so OnClick handlers run before those of OnSelect or OnChange.
            Click();
            Select();
            break;
        case CBN_CLOSEUP:
            CloseUp();
            break;
        default:
            break;
        }
        Message.Result = 0;
        return;
    case WM_PAINT:
        // With no custom painting and no child controls the native procedure paints alone;
        // otherwise the inherited handling takes part.
        if (!ControlState().Contains(csCustomPaint) && ControlCount() == 0) {
            DefaultHandler(Message);
            return;
        }
        break;
    case WM_ERASEBKGND:
        DefaultHandler(Message);
        return;
    case CM_FONTCHANGED:
        // The inherited handling runs first, then the window is given the font's handle, with 1 to
        // redraw at once. Without a window, CreateWnd passes the font on later.
        TWinControl::Dispatch(Message);
        if (HandleAllocated())
            SendMessage(WindowHandle(), WM_SETFONT, reinterpret_cast<WPARAM>(Font()->Handle()), 1);
        return;
    default:
        break;
    }
    TWinControl::Dispatch(Message);
}

void TCustomComboBox::DefaultHandler(TMessage& Message) {
    // Messages from CM_BASE up belong to the class library and mean nothing to the native
    // procedure, so they go to the base class, as does everything while there is no window.
    if (WindowHandle() && Message.Msg < CM_BASE) {
        detail::CallNative(this, ComboBoxWndProc, Message);
        return;
    }
    TWinControl::DefaultHandler(Message);
}

} // namespace vcl
