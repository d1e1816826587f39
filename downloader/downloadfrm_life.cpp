// The main window's life: the start picture, the tool bar and the menus that open the other
// windows, the tray icon, the clipboard monitor, the start-up timers and closing.
#include "downloader/downloadfrm.h"
#include "downloader/newurllink.h"

#include "platform/core/paths.h"
#include "platform/core/sysutils.h"
#include "platform/gdi/bitmap.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/imglist.h"
#include "platform/vcl/resources.h"
#include "platform/win/clipboard.h"
#include "platform/win/input.h"
#include "platform/win/message.h"
#include "platform/win/window.h"
#include "platform/win/windowpos.h"

#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Builds the main window's start picture, tool bar, menus, tray icon and start-up timers, and
// handles what they trigger. CreateLifeParts makes the parts and ties their events to small
// handlers, several of them shared: the tool button, the File menu and the tray menu reach the add
// dialog through the same method. Pages, the help file and the save folder go through ShellOpen to
// xdg-open. Messages of the clipboard viewer chain come in through WndProc, and a copied text that
// looks like an address of the site opens the add dialog. FormClose takes the window out of that
// chain, for which NextClipboardViewer must still name its successor.
extern char** environ;

namespace tarnwick {

using namespace vcl;

namespace {

// The maker's pages.
constexpr const char* HomePageAddress = "http://www.tarnwick.example/";
constexpr const char* SupportPageAddress = "http://www.tarnwick.example/support";

// The item goes to the end of Parent, so the order of the calls is the order on screen. Parent
// must exist already: a submenu is made by passing the item returned here as the next Parent.
TMenuItem* NewItem(TComponent* Owner, TMenuItem* Parent, const std::string& Caption,
                   TNotifyEvent OnClick = nullptr, bool Visible = true) {
    auto* item = new TMenuItem(Owner);
    item->SetCaption(Caption);
    item->OnClick = std::move(OnClick);
    item->SetVisible(Visible);
    Parent->Add(item);
    return item;
}

// A separator is an ordinary item whose caption is cLineCaption; it gets no handler and nobody
// keeps its pointer.
void NewLine(TComponent* Owner, TMenuItem* Parent) {
    NewItem(Owner, Parent, cLineCaption);
}

} // namespace

void TDownLoadFrm::CreateLifeParts() {
    Constraints()->SetMinWidth(116);
    Constraints()->SetMinHeight(35);
    kvoForm1->SetColor(clBlack);

    Image1 = new TImage(this);
    Image1->SetParent(kvoForm1);
    Image1->SetAutoSize(true);
    Image1->SetLeft(0);
    Image1->SetTop(80);
    {
        // The block ends the stream's life as soon as the picture has been read from it.
        TResourceStream picture("STARTPICTURE", rkData);
        Image1->Picture()->LoadFromStream(&picture);
    }
    Image1->OnClick = [this](TObject* Sender) { Image1Click(Sender); };

    // Must come before SetImages, which takes the ToolImages made here, and before the tray icon,
    // which takes FTrayPicture.
    CreateToolImages();
    kvoToolBar1 = new skin::TkvoToolBar(this);
    kvoToolBar1->SetParent(kvoForm1);
    kvoToolBar1->SetButtonWidth(86);
    kvoToolBar1->SetButtonHeight(38);
    kvoToolBar1->SetFlat(true);
    kvoToolBar1->SetList(true);
    kvoToolBar1->SetShowCaptions(true);
    kvoToolBar1->SetImages(ToolImages);
    kvoToolBar1->SetAutoSize(true);
    kvoToolBar1->SetVisible(false);
    // Image is an index into ToolImages, that is, the place of the picture in the order
    // CreateToolImages draws them: 0 is the plus, 1 the triangle, up to 5 for the arrow. A picture
    // inserted there shifts the numbers given below.
    auto button = [this](const char* Caption, int Image, TNotifyEvent OnClick) {
        auto* b = new TToolButton(this);
        b->SetParent(kvoToolBar1);
        b->SetCaption(Caption);
        b->SetImageIndex(Image);
        b->OnClick = std::move(OnClick);
        return b;
    };
    ToolButton2 = button("Add      ", 0, [this](TObject* S) { ToolButton2Click(S); });
    ToolButton3 = button("Play", 1, [this](TObject* S) { Open1Click(S); });
    ToolButton9 = button("Open", 2, [this](TObject* S) { ToolButton9Click(S); });
    ToolButton10 = button("Options", 3, [this](TObject* S) { ToolButton10Click(S); });
    ToolButton11 = button("About", 4, [this](TObject* S) { About2Click(S); });
    ToolButton12 = button("Update", 5, [this](TObject* S) { OurHomepage1Click(S); });
    // Hidden but wired: shown, it would open the home page, as the menu's "Our Homepage" does.
    ToolButton12->SetVisible(false);

    kvoMainMenu1 = new skin::TkvoMainMenu(this);
    TMenuItem* root = kvoMainMenu1->Items();
    TMenuItem* file = NewItem(this, root, "File");
    MainGetNewVideo =
        NewItem(this, file, "Get New Video", [this](TObject* S) { ToolButton2Click(S); });
    // This item and Clear start out hidden; the visible "Clear List" under Tools runs the same
    // handler as Clear.
    MainRemoveSelected = NewItem(
        this, file, "Remove selected", [this](TObject* S) { ToolButton8Click(S); }, false);
    MainClear = NewItem(
        this, file, "Clear", [this](TObject* S) { Clear1Click(S); }, false);
    NewLine(this, file);
    MainExit = NewItem(this, file, "Exit", [this](TObject* S) { N_CloseSystemClick(S); });
    TMenuItem* tools = NewItem(this, root, "Tools");
    MainOpenYoutube = NewItem(this, tools, "Open Youtube", [this](TObject* S) { help1Click(S); });
    MainOpenDefaultFolder =
        NewItem(this, tools, "Open Default Folder", [this](TObject* S) { ToolButton9Click(S); });
    MainTips = NewItem(this, tools, "Tips", [this](TObject* S) { ips1Click(S); });
    NewLine(this, tools);
    MainPauseSelected =
        NewItem(this, tools, "Pause Selected", [this](TObject* S) { Pause1Click(S); });
    MainPauseAll =
        NewItem(this, tools, "Pause All Tasks", [this](TObject* S) { PauseAll2Click(S); });
    MainResumeSelected =
        NewItem(this, tools, "Resume Selected", [this](TObject* S) { Converter1Click(S); });
    MainResumeAll =
        NewItem(this, tools, "Resume All Tasks", [this](TObject* S) { ResumeAll2Click(S); });
    MainClearList = NewItem(this, tools, "Clear List", [this](TObject* S) { Clear1Click(S); });
    NewLine(this, tools);
    MainOptions = NewItem(this, tools, "Options", [this](TObject* S) { ToolButton10Click(S); });
    TMenuItem* help = NewItem(this, root, "Help");
    MainUserManual = NewItem(this, help, "User Manual", [this](TObject* S) { jjj1Click(S); });
    TMenuItem* support = NewItem(this, help, "Online Support");
    MainOurHomepage =
        NewItem(this, support, "Our Homepage", [this](TObject* S) { OurHomepage1Click(S); });
    MainFeedback = NewItem(this, support, "Feedback/Bug Report",
                           [this](TObject* S) { OnlineFeedback1Click(S); });
    MainErrorURLReport =
        NewItem(this, help, "Error URL Report", [this](TObject* S) { OnlineFeedback1Click(S); });
    NewLine(this, help);
    MainAbout = NewItem(this, help, "About", [this](TObject* S) { About2Click(S); });
    kvoForm1->SetMenu(kvoMainMenu1);

    StatePopupMenu = new TPopupMenu(this);
    TMenuItem* tray = StatePopupMenu->Items();
    TrayOpenHide =
        NewItem(this, tray, "Open/Hide Main Window", [this](TObject* S) { N_ShowMainFrmClick(S); });
    TrayGetNewVideo =
        NewItem(this, tray, "Get New Video", [this](TObject* S) { ToolButton2Click(S); });
    TraySettings = NewItem(this, tray, "Settings", [this](TObject* S) { ToolButton10Click(S); });
    NewLine(this, tray);
    TrayHelp = NewItem(this, tray, "Help", [this](TObject* S) { jjj1Click(S); });
    TrayAbout = NewItem(this, tray, "About", [this](TObject* S) { About2Click(S); });
    NewLine(this, tray);
    TrayExit = NewItem(this, tray, "Exit", [this](TObject* S) { N_CloseSystemClick(S); });

    CTIcon1 = win::CreateStatusIcon();
    CTIcon1->SetHint("Tarnwick");
    // Without a picture the icon is still created and keeps its hint, menu and double click.
    if (FTrayPicture)
        CTIcon1->SetIcon(FTrayPicture->Handle()->ReadSurface());
    CTIcon1->OnDblClick = [this] { N_ShowMainFrmClick(this); };
    CTIcon1->OnMenu = [this](win::POINT P) {
        // The handle is asked for at each opening, not once here, since the window may not have
        // one yet while its parts are being built.
        if (HandleAllocated())
            StatePopupMenu->SetWindowHandle(WindowHandle());
        StatePopupMenu->Popup(P.x, P.y);
    };
    // Minimised, the program lives in the notification area.
    FAppEvents = new TApplicationEvents(this);
    FAppEvents->OnMinimize = [this](TObject*) { HideMainForm(); };

    // Timers are made switched off, so creating the parts starts nothing. Each handler switches
    // its own timer off again, which makes every start good for a single tick.
    auto timer = [this](int Interval, TNotifyEvent OnTimer) {
        auto* t = new TTimer(this);
        t->SetEnabled(false);
        t->SetInterval(Interval);
        t->OnTimer = std::move(OnTimer);
        return t;
    };
    Timer2 = timer(100, [this](TObject* S) { Timer2Timer(S); });
    Timer3 = timer(100, [this](TObject* S) { Timer3Timer(S); });
    Timer4 = timer(3000, [this](TObject* S) { Timer4Timer(S); });

    OnClose = [this](TObject* Sender, TCloseAction& Action) { FormClose(Sender, Action); };
}

// Pictures of our own for the tool buttons, drawn once; the tray icon takes the first one's
// look.
void TDownLoadFrm::CreateToolImages() {
    ToolImages = new TImageList(this);
    ToolImages->SetWidth(32);
    ToolImages->SetHeight(32);
    // TColor holds blue, green, red from the high byte down, so 0x2E9A3C below is blue 2E, green
    // 9A, red 3C. The key colour marks what is to be transparent and must not be used in a disc or
    // a mark.
    const TColor key = clFuchsia, white = 0xFFFFFF;
    // Paints the key colour over the whole square, then the disc, then leaves brush and pen white
    // for Mark. Mark therefore sets a colour only where it wants something other than white.
    auto draw = [&](TColor Disc, const std::function<void(TCanvas*)>& Mark) {
        TBitmap picture;
        picture.SetSize(32, 32);
        TCanvas* c = picture.Canvas();
        c->Brush()->SetColor(key);
        c->FillRect(TRect{0, 0, 32, 32});
        c->Brush()->SetColor(Disc);
        c->Pen()->SetColor(Disc);
        c->Ellipse(2, 2, 30, 30);
        c->Brush()->SetColor(white);
        c->Pen()->SetColor(white);
        Mark(c);
        // Appends the picture, with the key-coloured corners around the disc masked out; the
        // list's index grows by one with each call.
        ToolImages->AddMasked(&picture, key);
    };
    const TColor green = 0x2E9A3C, blue = 0xC0762A, amber = 0x1FA5E8, grey = 0x707070;
    // Add: a plus.
    draw(green, [](TCanvas* c) {
        c->FillRect(TRect{14, 8, 18, 24});
        c->FillRect(TRect{8, 14, 24, 18});
    });
    // Play: a triangle.
    draw(blue, [](TCanvas* c) {
        const TPoint p[] = {{12, 8}, {12, 23}, {24, 16}};
        c->Polygon(p);
    });
    // Open: a folder.
    draw(amber, [](TCanvas* c) {
        c->FillRect(TRect{8, 10, 15, 13});
        c->FillRect(TRect{8, 12, 24, 22});
    });
    // Options: a ring.
    draw(grey, [](TCanvas* c) {
        // A white disc 16 wide, then one 8 wide in the colour of the big disc, leaves a white ring
        // 4 thick. The literal 0x707070 repeats grey, so the two must change together.
        c->Ellipse(8, 8, 24, 24);
        c->Brush()->SetColor(0x707070);
        c->Pen()->SetColor(0x707070);
        c->Ellipse(12, 12, 20, 20);
    });
    // About: an "i".
    draw(blue, [](TCanvas* c) {
        c->FillRect(TRect{14, 8, 18, 12});
        c->FillRect(TRect{14, 14, 18, 24});
    });
    // Update: an arrow up.
    draw(green, [](TCanvas* c) {
        const TPoint p[] = {{16, 7}, {24, 16}, {19, 16}, {19, 24}, {13, 24}, {13, 16}, {8, 16}};
        c->Polygon(p);
    });

    // Not part of ToolImages: a red square (0x1A28CC is blue 1A, green 28, red CC) with a white
    // triangle, filled to its edges and without a key colour.
    FTrayPicture = std::make_unique<TBitmap>();
    FTrayPicture->SetSize(32, 32);
    TCanvas* c = FTrayPicture->Canvas();
    c->Brush()->SetColor(0x1A28CC);
    c->Pen()->SetColor(0x1A28CC);
    c->FillRect(TRect{0, 0, 32, 32});
    c->Brush()->SetColor(white);
    c->Pen()->SetColor(white);
    const TPoint p[] = {{11, 7}, {11, 24}, {25, 16}};
    c->Polygon(p);
}

// ---------------------------------------------------------------------------------------------
// The start picture, the tray and the windows the menus open

void TDownLoadFrm::Image1Click(TObject*) {
    SwitchToList();
}

// Hiding leaves the tray icon in place, and its menu or a double click brings the window back.
void TDownLoadFrm::HideMainForm() {
    Hide();
}

// Showing does not undo a minimised state, so that is checked afterwards and restored separately;
// only then is the program brought to the front.
void TDownLoadFrm::ShowMainForm() {
    Show();
    if (HandleAllocated() && win::IsIconic(WindowHandle()))
        Application->Restore();
    Application->BringToFront();
}

// A minimised window counts as hidden even if Visible() is true: the click then restores it
// instead of hiding it. Only a window that is visible and not minimised is hidden.
void TDownLoadFrm::N_ShowMainFrmClick(TObject*) {
    if (Visible() && !(HandleAllocated() && win::IsIconic(WindowHandle())))
        HideMainForm();
    else
        ShowMainForm();
}

void TDownLoadFrm::ToolButton2Click(TObject*) {
    OpenAddDialog("", false);
}

// A modal call is finished when OpenNewDownLoadFrm returns, so nothing touches the dialog after
// that. A modeless call goes on with NewDownLoadFrm, which may be null. The zeros for position and
// size are ignored because of the flags, and SWP_NOACTIVATE leaves the keyboard focus where the
// user is working.
void TDownLoadFrm::OpenAddDialog(const std::string& Text, bool Modeless) {
    OpenNewDownLoadFrm(this, !Modeless, Text);
    if (!Modeless || !NewDownLoadFrm)
        return;
    // The clipboard's text reaches an open dialog too, which comes to the top where it stands.
    win::SetWindowPos(NewDownLoadFrm->Handle(), win::HWND_TOPMOST, 0, 0, 0, 0,
                      win::SWP_NOMOVE | win::SWP_NOSIZE | win::SWP_NOACTIVATE);
    NewDownLoadFrm->E_FileUrlLink->SetText(Text);
}

void TDownLoadFrm::ToolButton9Click(TObject*) {
    ShellOpen(SaveFolder);
}

// No separator is added here, so the name is right only if GetProgramFolder ends in one.
void TDownLoadFrm::jjj1Click(TObject*) {
    ShellOpen(sys::GetProgramFolder() + "help.chm");
}

void TDownLoadFrm::help1Click(TObject*) {
    OpenURL(SiteAddress);
}

void TDownLoadFrm::OurHomepage1Click(TObject*) {
    ShellOpen(HomePageAddress);
}

void TDownLoadFrm::OnlineFeedback1Click(TObject*) {
    ShellOpen(SupportPageAddress);
}

// Goes through Close, not straight to ending the program, so that OnClose runs FormClose first.
void TDownLoadFrm::N_CloseSystemClick(TObject*) {
    Close();
}

void TDownLoadFrm::OpenURL(const std::string& Address) {
    ShellOpen(Address);
}

// True means that the opener was started, not that it could open the target; the callers here
// ignore the result.
bool TDownLoadFrm::ShellOpen(const std::string& Target) {
    // An argument vector, never a shell: the target is taken as one word whatever it holds.
    std::string program = "xdg-open", target = Target;
    // The argument vector needs writable, null-terminated strings, hence the local copies, which
    // must live until the spawn call returns. The closing nullptr marks the end of the vector.
    char* argv[] = {program.data(), target.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0)
        return false;
    // Nobody waits for the opener in the program; its end is collected aside.
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Activity and the timers

void TDownLoadFrm::ActivityOn() {
    DropWindowActivity(true);
}

// The hint goes back to the text CreateLifeParts gave it; the literal stands in both places and
// should change in both.
void TDownLoadFrm::ActivityOff() {
    DropWindowActivity(false);
    if (CTIcon1)
        CTIcon1->SetHint("Tarnwick");
}

void TDownLoadFrm::Timer2Timer(TObject*) {
    // Switched off before the work, so that no second tick can come in if the work itself handles
    // messages. The other two timers do the same.
    Timer2->SetEnabled(false);
    ShowMainForm();
}

void TDownLoadFrm::Timer3Timer(TObject*) {
    Timer3->SetEnabled(false);
    // Minimising raises OnMinimize, which hides the window, so a start with Mini set ends in the
    // notification area.
    if (Settings.Mini)
        Application->Minimize();
}

void TDownLoadFrm::Timer4Timer(TObject* Sender) {
    Timer4->SetEnabled(false);
    if (Settings.Tips || Settings.TipsMissing)
        ips1Click(Sender);
}

// ---------------------------------------------------------------------------------------------
// The clipboard monitor

void TDownLoadFrm::WndProc(TMessage& Message) {
    // The two chain messages end here and do not reach the base class. Everything else must go on
    // to TForm::WndProc, or the form loses its normal message handling.
    switch (Message.Msg) {
    case win::WM_DRAWCLIPBOARD:
        WMDrawClipboard(Message);
        return;
    case win::WM_CHANGECBCHAIN:
        WMChangeCBChain(Message);
        return;
    default:
        TForm::WndProc(Message);
    }
}

// The next viewer is told first, before the early returns: a viewer that keeps the message cuts
// off those behind it, even when this window has no interest in the text.
void TDownLoadFrm::WMDrawClipboard(TMessage& Message) {
    // A null successor means the end of the chain. The comparison with the own handle keeps the
    // window from sending the message to itself without end.
    if (NextClipboardViewer && NextClipboardViewer != WindowHandle())
        win::SendMessage(NextClipboardViewer, win::WM_DRAWCLIPBOARD, Message.WParam,
                         Message.LParam);
    if (ClipboardPaused || !Settings.Rip)
        return;
    if (!win::IsClipboardFormatAvailable(win::CF_TEXT) &&
        !win::IsClipboardFormatAvailable(win::CF_OEMTEXT))
        return;
    std::string text;
    if (!win::GetClipboardText(&text))
        return;
    // Only an address, where the domain comes early; not a text that mentions the site.
    const int p = sys::Pos(SiteDomain, sys::UpperCase(text));
    if (p < 2 || p > 12)
        return;
    // Modeless, because the message is still being handled: a modal dialog would keep the sender
    // waiting until the user closed it.
    OpenAddDialog(text, true);
}

// WParam is the window that leaves, LParam the one after it. If the chain runs from this window to
// B to C and B leaves, NextClipboardViewer is B and becomes C, and the message stops here. If
// another window leaves, the message is passed on until it reaches the one before it.
void TDownLoadFrm::WMChangeCBChain(TMessage& Message) {
    const auto leaving = reinterpret_cast<win::HWND>(Message.WParam);
    if (leaving == NextClipboardViewer)
        NextClipboardViewer = reinterpret_cast<win::HWND>(Message.LParam);
    else if (NextClipboardViewer && NextClipboardViewer != WindowHandle())
        win::SendMessage(NextClipboardViewer, win::WM_CHANGECBCHAIN, Message.WParam,
                         Message.LParam);
}

// ---------------------------------------------------------------------------------------------
// Closing

void TDownLoadFrm::FormClose(TObject*, TCloseAction&) {
    // Whatever fails in leaving the chain is swallowed, so that it cannot stop the window from
    // closing. Action is left as it came.
    try {
        // Without a handle there is no window that could stand in the chain.
        if (!HandleAllocated())
            return;
        win::ChangeClipboardChain(WindowHandle(), NextClipboardViewer);
        // The successor is told directly as well, with this window as the one leaving and the
        // successor itself as the one that follows.
        if (NextClipboardViewer)
            win::SendMessage(NextClipboardViewer, win::WM_CHANGECBCHAIN,
                             reinterpret_cast<win::WPARAM>(WindowHandle()),
                             reinterpret_cast<win::LPARAM>(NextClipboardViewer));
    } catch (...) {
    }
}

} // namespace tarnwick
