/*
 * Runs a small always-on-top window that takes dropped text and shows download activity. A drop
 * reaches MOleDragDrop1URLDrop, where DropKind sorts it and FMain does the rest. Creating the
 * window handle applies the stored opacity and registers the drop target, so the constructor has
 * to set MOleDragDrop1 before any handle exists. While Timer1 runs, it moves the mark and copies
 * hints, then switches itself off once no transfer is active.
 */
#include "downloader/unit1.h"

#include "downloader/downloadfrm.h"
#include "downloader/moledragdrop.h"
#include "downloader/newurllink.h"
#include "downloader/settings.h"
#include "platform/core/inifiles.h"
#include "platform/core/sysutils.h"
#include "platform/win/input.h"
#include "platform/win/message.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"

namespace tarnwick {

using namespace vcl;

TForm1* Form1 = nullptr;

namespace {
constexpr const char* DropPictureHint = "Drag a Youtube video URL into here to download";
constexpr int MarkRest = 19;
} // namespace

// Pos counts from 1 and gives 0 for no match, so eleven characters before the domain put it at 12,
// the last accepted position. A text with the domain at 1 and a "V=" fits neither test and is
// ignored.
TDropKind DropKind(const std::string& Text) {
    const std::string upper = sys::UpperCase(Text);
    const int p = sys::Pos(SiteDomain, upper);
    const int v = sys::Pos("V=", upper);
    if (p >= 1 && p <= SiteDomainLastPos && v == 0)
        return dkListPage;
    if (p >= 2 && p <= SiteDomainLastPos && v >= 2)
        return dkSingleVideo;
    return dkIgnored;
}

TForm1::TForm1(TComponent* AOwner, TDownLoadFrm* Main) : TForm(AOwner), FMain(Main) {
    SetCaption("Tarnwick");
    SetBorderStyle(bsNone);
    SetFormStyle(fsStayOnTop);
    SetAutoSize(true);

    Panel1 = new TPanel(this);
    Panel1->SetParent(this);
    Panel1->SetBounds(0, 0, 64, 42);
    Panel1->SetBevelOuter(bvNone);
    Panel1->SetAutoSize(true);

    Image1 = new TImage(this);
    Image1->SetParent(Panel1);
    Image1->SetBounds(0, 0, 64, 42);
    Image1->SetAutoSize(true);
    Image1->Picture()->Bitmap()->LoadFromResourceName("DROPPICTURE");
    Image1->SetHint(DropPictureHint);
    Image1->SetShowHint(true);

    Image2 = new TImage(this);
    Image2->SetParent(Panel1);
    Image2->SetBounds(25, MarkRest, 12, 13);
    Image2->SetAutoSize(true);
    Image2->Picture()->Bitmap()->LoadFromResourceName("DROPMARK");
    Image2->SetHint(DropHint);
    Image2->SetShowHint(true);

    // The mark lies on top of the picture, so both need the same menu and handlers for the window
    // to react alike wherever it is clicked.
    for (TImage* image : {Image1, Image2}) {
        image->SetPopupMenu(FMain->StatePopupMenu);
        image->OnDblClick = [this](TObject* S) { Image1DblClick(S); };
        image->OnMouseMove = [this](TObject* S, TShiftState Shift, int X, int Y) {
            Image1MouseMove(S, Shift, X, Y);
        };
    }

    MOleDragDrop1 = new TMOleDragDrop(this);
    MOleDragDrop1->OnURLDrop = [this](TObject* S, const std::string& T) {
        MOleDragDrop1URLDrop(S, T);
    };

    Timer1 = new TTimer(this);
    Timer1->SetInterval(1000);
    Timer1->SetEnabled(false);
    Timer1->OnTimer = [this](TObject* S) { Timer1Timer(S); };
}

TForm1::~TForm1() {
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::CreateParams(TCreateParams& Params) {
    TForm::CreateParams(Params);
    Params.Style = win::WS_POPUP | win::WS_CLIPSIBLINGS;
    Params.ExStyle = win::WS_EX_TOPMOST | win::WS_EX_TOOLWINDOW;
}

// These steps need a window handle, and they run again if the handle is recreated, since the new
// window has neither the opacity nor the drop registration.
void TForm1::CreateWnd() {
    TForm::CreateWnd();
    SetVisible(true);
    ApplyOpacity();
    MOleDragDrop1->SetDropControl(Panel1);
}

void TForm1::DoClose(TCloseAction& Action) {
    TForm::DoClose(Action);
    // Set after the inherited call, so it overrides an action chosen there. Form1 is cleared here
    // already, before the object is destroyed.
    Action = caFree;
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::ApplyOpacity() {
    TIniFile ini(FMain->WorkFolder + SettingsFileName);
    const bool visible = ini.ReadBool(SettingsSection, "SIcon", true);
    const int alpha = ini.ReadInteger(SettingsSection, "SIint", 130);
    SetAlpha(visible ? alpha : 0);
}

// Without a handle the value is dropped, not stored; CreateWnd later reads the settings file
// instead. The clamp matters because 300 would otherwise wrap to 44 in the BYTE cast.
void TForm1::SetAlpha(int Alpha) {
    if (!HandleAllocated())
        return;
    const win::HWND h = WindowHandle();
    win::SetWindowLong(h, win::GWL_EXSTYLE,
                       win::GetWindowLong(h, win::GWL_EXSTYLE) | win::WS_EX_LAYERED);
    win::SetLayeredWindowAttributes(h, win::RGB(255, 255, 255),
                                    static_cast<win::BYTE>(std::clamp(Alpha, 0, 255)),
                                    win::LWA_COLORKEY | win::LWA_ALPHA);
}

void TForm1::MOleDragDrop1URLDrop(TObject*, const std::string& aText) {
    switch (DropKind(aText)) {
    case dkListPage:
        FMain->OpenAddDialog(aText, true);
        break;
    case dkSingleVideo:
        if (FMain->Settings.Silent) {
            // The address has to be stored before the click handler is called, as that call passes
            // only the sender. List pages open the dialog even in silent mode.
            FMain->PendingSilentURL = aText;
            FMain->kvotempButton2Click(this);
        } else {
            FMain->OpenAddDialog(aText, true);
        }
        break;
    case dkIgnored:
        break;
    }
}

void TForm1::Image1MouseMove(TObject*, TShiftState Shift, int, int) {
    // Only a drag moves the window: a window manager would take the pointer over even for a
    // plain hover.
    if (!Shift.Contains(ssLeft))
        return;
    // The pressed button has captured the mouse, and the system's move loop needs it released. The
    // command then drags the window as if by a title bar, which this one lacks.
    win::ReleaseCapture();
    win::POINT at{};
    win::GetCursorPos(&at);
    win::SendMessage(WindowHandle(), win::WM_SYSCOMMAND, win::SC_MOVE + win::HTCAPTION,
                     win::MAKELPARAM(at.x, at.y));
}

void TForm1::Image1DblClick(TObject*) {
    FMain->Timer2->SetEnabled(true);
}

void TForm1::Timer1Timer(TObject*) {
    if (FMain->ActiveTransfers() >= 1) {
        // From rest at 19 the mark goes to 20, then 18, then 20 again, one step per tick.
        Image2->SetTop(Image2->Top() <= MarkRest ? 20 : 18);
        Image2->SetHint(Image1->Hint());
        if (FMain->CTIcon1)
            FMain->CTIcon1->SetHint(Image1->Hint());
        return;
    }
    Timer1->SetEnabled(false);
    ResetActivity();
    FMain->SetHint("Tarnwick");
}

void TForm1::ResetActivity() {
    Image2->SetTop(MarkRest);
    Image1->SetHint(DropHint);
    Image2->SetHint(DropHint);
}

} // namespace tarnwick
