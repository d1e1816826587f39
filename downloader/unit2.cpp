/*
 * Lets the user sign in on a web page shown below an address box. TEmbeddedWB owns the browser:
 * Navigate makes one when there is none, and it is dropped when the form closes or the control's
 * window goes. TForm2 lays out the controls and feeds the browser addresses. Each showing reads
 * SignInURL from FMain afresh, so that address has to be set before the form is shown, and FMain
 * must not be null by then.
 */
#include "downloader/unit2.h"

#include "downloader/downloadfrm.h"
#include "downloader/skinning.h"

namespace tarnwick {

using namespace vcl;
using namespace skin;

TForm2* Form2 = nullptr;

TEmbeddedWB::TEmbeddedWB(TComponent* AOwner) : TCustomControl(AOwner) {
    SetColor(clWindow);
}

TEmbeddedWB::~TEmbeddedWB() {
    ReleaseBrowser();
}

void TEmbeddedWB::Navigate(const std::string& URL) {
    FURL = URL;
    // The browser is made inside this control's window, so HandleNeeded has to come first. If no
    // browser can be made, the address kept in FURL is all that LocationURL can report.
    if (!FBrowser) {
        HandleNeeded();
        FBrowser = win::CreateWebBrowser(WindowHandle());
    }
    if (FBrowser)
        FBrowser->Navigate(URL);
}

std::string TEmbeddedWB::LocationURL() const {
    return FBrowser ? FBrowser->LocationURL() : FURL;
}

void TEmbeddedWB::ReleaseBrowser() {
    FBrowser.reset();
}

void TEmbeddedWB::Paint() {
    Canvas()->Brush()->SetColor(Color());
    Canvas()->FillRect(ClientRect());
}

void TEmbeddedWB::DestroyWnd() {
    // The browser lives in this window, so it has to go before the window is destroyed.
    ReleaseBrowser();
    TCustomControl::DestroyWnd();
}

TForm2::TForm2(TComponent* AOwner, TDownLoadFrm* Main) : TForm(AOwner), FMain(Main) {
    SetCaption("Broadcast Yourself");
    SetBorderStyle(bsSizeable);
    // Shown modally: a close box alone.
    SetBorderIcons({biSystemMenu});
    SetPosition(poMainFormCenter);
    SetClientSize(592, 574);
    Font()->SetName("Tahoma");
    Font()->SetSize(8);

    kvoForm1 = new TkvoForm(this);
    kvoForm1->SetCaption("Broadcast Yourself");

    Label1 = new TLabel(this);
    Label1->SetParent(kvoForm1);
    Label1->SetBounds(10, 8, 570, 16);
    Label1->SetTransparent(true);
    Label1->SetCaption("To download this video please verify you are 18 or older by signing in "
                       "and then close this window.");
    Label2 = new TLabel(this);
    Label2->SetParent(kvoForm1);
    Label2->SetBounds(10, 36, 30, 16);
    Label2->SetTransparent(true);
    Label2->SetCaption("URL:");
    Edit1 = new TkvoEdit(this);
    Edit1->SetParent(kvoForm1);
    Edit1->SetBounds(42, 32, 446, 21);
    Edit1->SetAnchors({akLeft, akTop, akRight});
    Button1 = new TkvoButton(this);
    Button1->SetParent(kvoForm1);
    Button1->SetBounds(494, 30, 88, 25);
    Button1->SetCaption("Reload...");
    Button1->SetAnchors({akTop, akRight});
    Button1->OnClick = [this](TObject* S) { kvotempButton1Click(S); };
    EmbeddedWB1 = new TEmbeddedWB(this);
    EmbeddedWB1->SetParent(kvoForm1);
    EmbeddedWB1->SetBounds(10, 62, 572, 500);
    EmbeddedWB1->SetAnchors({akLeft, akTop, akRight, akBottom});

    ApplyLook(this, FromThemeFile, MainSkin(FMain));
    PlaceBelowTitle(kvoForm1, 592, 574);
    OnShow = [this](TObject* S) { FormShow(S); };
    // Closed, the window keeps nothing of the browser: its page and its process go.
    OnClose = [this](TObject*, TCloseAction&) { EmbeddedWB1->ReleaseBrowser(); };
}

TForm2::~TForm2() {
    if (Form2 == this)
        Form2 = nullptr;
}

void TForm2::FormShow(TObject*) {
    Edit1->SetText(FMain->SignInURL);
    EmbeddedWB1->Navigate(Edit1->Text());
}

// Loads whatever the box holds now, which may be an address typed over the sign-in page, not the
// page the browser has moved on to.
void TForm2::kvotempButton1Click(TObject*) {
    EmbeddedWB1->Navigate(Edit1->Text());
}

} // namespace tarnwick
