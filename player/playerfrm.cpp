/*
 * Builds the player's window and connects its controls to FFPlayer. A file is opened through
 * PlayFile, either from the Open button with a dialog or from Timer1 with the stored name. The
 * player answers through its file-open, position, state and log handlers, which size the window,
 * show progress and set the pause button's caption. That caption is also state: the pause click
 * reads it to choose between opening the file again and toggling the pause. FAlive is shared with
 * queued state calls, so that they are dropped once destruction has begun.
 */
#include "player/playerfrm.h"

#include "platform/core/paths.h"
#include "platform/core/process.h"
#include "platform/core/sysutils.h"
#include "platform/core/threadqueue.h"
#include "platform/vcl/resources.h"
#include "platform/win/input.h"
#include "platform/win/metrics.h"
#include "platform/win/window.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

using namespace vcl;
using namespace skin;

namespace corvella {

namespace {

// FFPlayerState indexes this list with a TPlayState, so its order and length must follow that
// enumeration.
const char* const StateNames[] = {"Play", "Pause", "Resume", "Step", "Stop", "End"};

const char* const VideoPatterns[] = {"*.AVI", "*.AVM", "*.ASF", "*.WMV", "*.AVS",  "*.FLV",
                                     "*.MKV", "*.MOV", "*.3GP", "*.MP4", "*.MPG",  "*.MPEG",
                                     "*.DAT", "*.OGM", "*.VOB", "*.RM",  "*.RMVB", "*.TS",
                                     "*.TP",  "*.IFO", "*.NSV"};
const char* const AudioPatterns[] = {"*.MP3", "*.AAC", "*.WAV", "*.WMA", "*.CDA", "*.FLAC", "*.M4A",
                                     "*.MID", "*.MKA", "*.MP2", "*.MPA", "*.MPC", "*.APE",  "*.OFR",
                                     "*.OGG", "*.RA",  "*.WV",  "*.TTA", "*.AC3", "*.DTS"};

// Each pattern keeps its trailing semicolon, as in "*.AVI;*.AVM;", so two lists can be joined end
// to end without a separator. PlayerOpenFilter does this for its first entry.
template <size_t N>
std::string Patterns(const char* const (&AList)[N]) {
    std::string text;
    for (const char* p : AList)
        text += std::string(p) + ";";
    return text;
}

std::string LowerCase(std::string AText) {
    // The cast matters: std::tolower is undefined for a negative char, which a byte above 127 can
    // be.
    for (char& c : AText)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return AText;
}

// Around the panel: the frame's borders and the room of the title bar, seek bar and buttons.
constexpr int ExtraWidth = 24;
// In the constructor's layout the panel leaves 358 - 342 = 16 pixels of client width and 324 - 217
// = 107 of client height. The remaining 8 and 27 are for what lies outside the client area, as
// SetBounds takes the outer size.
constexpr int ExtraHeight = 134;

} // namespace

// The time wraps at a day, so hours stay within 0 to 23 and the text fits its buffer: 90061 gives
// 01:01:01. The remainder of a negative number is negative in C++, so a day is added: -1 gives
// 23:59:59.
std::string FormatSeconds(int64_t Seconds) {
    int64_t s = Seconds % 86400;
    if (s < 0)
        s += 86400;
    char text[16];
    std::snprintf(text, sizeof text, "%.2d:%.2d:%.2d", int(s / 3600), int(s / 60 % 60),
                  int(s % 60));
    return text;
}

// The key state is asked for by physical button, so with swapped buttons the primary one is the
// right. The top bit of the result means "down now", hence the test for a negative value.
bool IsPrimaryButtonDown() {
    const int button =
        win::GetSystemMetrics(win::SM_SWAPBUTTON) ? win::VK_RBUTTON : win::VK_LBUTTON;
    return win::GetAsyncKeyState(button) < 0;
}

// Looks at direct children, not deeper, and returns the first match. A null parent ends the loop
// at once and gives null.
TWinControl* FindWinControlByName(TWinControl* AParent, const std::string& AName) {
    for (int i = 0; AParent && i < AParent->ControlCount(); ++i)
        if (auto* c = dynamic_cast<TWinControl*>(AParent->Controls(i)); c && c->Name() == AName)
            return c;
    return nullptr;
}

std::string PlayerOpenFilter() {
    const std::string video = Patterns(VideoPatterns), audio = Patterns(AudioPatterns);
    return "Video/Audio Files|" + video + audio + "|Video Files|" + video + "|Audio Files|" +
           audio + "|All Files|*.*";
}

std::string PlayerLibraryFolder() {
    return sys::GetAppDataFolder() + "/MSDLL";
}

// Every component gets this form as its owner, which frees it. The order counts: the theme is
// filled before controls refer to it, kvoForm1 exists before controls are placed in it, and
// FFPlayer comes late, so no handler that uses it may run before then.
TfrmPlayer::TfrmPlayer(TComponent* AOwner) : TForm(AOwner), FAlive(std::make_shared<bool>(true)) {
    SetName("frmPlayer");
    Font()->SetName("Tahoma");
    Font()->SetSize(8);
    SetCaption("Corvella");
    SetClientWidth(358);
    SetClientHeight(324);
    SetPosition(poDesktopCenter);
    Constraints()->SetMinWidth(121);
    Constraints()->SetMinHeight(55);
    OnCreate = [this](TObject* Sender) { FormCreate(Sender); };
    OnResize = [this](TObject* Sender) { FormResize(Sender); };

    PopupMenu1 = new TPopupMenu(this);
    auto item = [&](const char* ACaption, void (TfrmPlayer::*AHandler)(TObject*)) {
        auto* i = new TMenuItem(this);
        i->SetCaption(ACaption);
        // The member pointer is captured by value because the click comes long after the
        // constructor's locals are gone.
        i->OnClick = [this, AHandler](TObject* Sender) { (this->*AHandler)(Sender); };
        PopupMenu1->Items()->Add(i);
        return i;
    };
    N501 = item("50%", &TfrmPlayer::N501Click);
    N1001 = item("100%", &TfrmPlayer::N1001Click);
    N2001 = item("200%", &TfrmPlayer::N2001Click);
    FullScreen1 = item("Full Screen", &TfrmPlayer::FullScreen1Click);

    kvoBuiltInFileTheme1 = new TkvoBuiltInFileTheme(this);
    {
        TResourceStream data("SkinData", rkData);
        kvoBuiltInFileTheme1->ReadSkinData(&data);
    }

    kvoForm1 = new TkvoForm(this);
    kvoForm1->SetName("kvoForm1");
    kvoForm1->SetFileTheme(kvoBuiltInFileTheme1);
    kvoForm1->SetUIStyle(FromThemeFile);
    kvoForm1->SetBorderColor(clBlack);
    kvoForm1->SetBorderWidth(1);
    kvoForm1->SetTitleBarDrawAppIcon(true);
    kvoForm1->SetCaption("Corvella");
    // The parent is set before the bounds, since these are coordinates within kvoForm1.
    auto place = [&](TControl* AControl, int ALeft, int ATop, int AWidth, int AHeight,
                     TAnchors AAnchors) {
        AControl->SetParent(kvoForm1);
        AControl->SetBounds(ALeft, ATop, AWidth, AHeight);
        AControl->SetAnchors(AAnchors);
    };
    const TAnchors leftBottom{akLeft, akBottom};

    Panel1 = new TPanel(this);
    Panel1->SetName("Panel1");
    place(Panel1, 8, 35, 342, 217, TAnchors{akLeft, akTop, akRight, akBottom});
    Panel1->SetCaption("");
    Panel1->SetColor(clWindowFrame);
    Panel1->SetBevelOuter(bvNone);
    Panel1->SetCtl3D(false);
    Panel1->SetPopupMenu(PopupMenu1);
    Panel1->SetTabStop(true);

    TrackBar1 = new TTrackBar(this);
    TrackBar1->SetName("TrackBar1");
    place(TrackBar1, 0, 260, 255, 30, TAnchors{akLeft, akRight, akBottom});
    TrackBar1->SetTickStyle(tsNone);
    TrackBar1->OnChange = [this](TObject* Sender) { TrackBar1Change(Sender); };

    Label3 = new TLabel(this);
    Label3->SetName("Label3");
    // With automatic sizing off, the box stays 92 pixels wide while the times in it change, and
    // the text remains flush with its right edge.
    Label3->SetAutoSize(false);
    place(Label3, 258, 264, 92, 13, TAnchors{akRight, akBottom});
    Label3->SetAlignment(taRightJustify);
    Label3->SetTransparent(true);
    Label3->SetCaption("00:00:00/00:00:00");

    Label4 = new TLabel(this);
    Label4->SetName("Label4");
    Label4->SetTransparent(true);
    Label4->SetCaption("Volume");
    // The caption is set before this line because the label's own width and height, which follow
    // from its text, are passed on as the bounds.
    place(Label4, 258, 289, Label4->Width(), Label4->Height(), leftBottom);

    TrackBar2 = new TkvoTrackBar(this);
    TrackBar2->SetName("TrackBar2");
    place(TrackBar2, 256, 301, 89, 21, leftBottom);
    TrackBar2->SetFileTheme(kvoBuiltInFileTheme1);
    TrackBar2->SetUIStyle(FromThemeFile);
    // The maximum is raised before the position so that 128 is within range when it is set.
    // OnChange is attached after both, as its handler writes to FFPlayer, which does not exist
    // yet.
    TrackBar2->SetMax(128);
    TrackBar2->SetPosition(128);
    TrackBar2->SetPageSize(10);
    TrackBar2->SetLineSize(1);
    TrackBar2->SetFrequency(20);
    TrackBar2->SetShowTick(true);
    TrackBar2->OnChange = [this](TObject* Sender) { kvotempTrackBar2Change(Sender); };

    auto checkBox = [&](const char* AName, const char* ACaption) {
        auto* c = new TkvoCheckBox(this);
        c->SetName(AName);
        c->SetFileTheme(kvoBuiltInFileTheme1);
        c->SetUIStyle(FromThemeFile);
        c->SetCaption(ACaption);
        return c;
    };
    chkMute = checkBox("chkMute", "Mute");
    place(chkMute, 304, 285, 45, 19, leftBottom);
    chkMute->SetTransparent(true);
    chkMute->OnClick = [this](TObject* Sender) { kvotempchkMuteClick(Sender); };

    auto button = [&](const char* AName, const char* ACaption, int ALeft, int AWidth,
                      void (TfrmPlayer::*AHandler)(TObject*)) {
        auto* b = new TkvoButton(this);
        b->SetName(AName);
        place(b, ALeft, 293, AWidth, 25, leftBottom);
        b->SetFileTheme(kvoBuiltInFileTheme1);
        b->SetUIStyle(FromThemeFile);
        b->Font()->SetName("Tahoma");
        b->Font()->SetSize(8);
        b->Font()->SetColor(TColor(7214336));
        b->SetCaption(ACaption);
        b->OnClick = [this, AHandler](TObject* Sender) { (this->*AHandler)(Sender); };
        return b;
    };
    btnOpen = button("btnOpen", "Open", 7, 55, &TfrmPlayer::kvotempbtnOpenClick);
    btnPause = button("btnPause", "Pause", 61, 55, &TfrmPlayer::kvotempbtnPauseClick);
    btnStop = button("btnStop", "Stop", 115, 55, &TfrmPlayer::kvotempbtnStopClick);
    btnWebSite = button("btnWebSite", "Pellacor", 167, 82, &TfrmPlayer::kvotempbtnWebSiteClick);

    // What the handlers read and nobody sees.
    chkDisableAudio = checkBox("chkDisableAudio", "Disable Audio");
    chkDisableVideo = checkBox("chkDisableVideo", "Disable Video");
    chkDisableDisplay = checkBox("chkDisableDisplay", "Disable Display");
    Label2 = new TLabel(this);
    Label2->SetName("Label2");
    Label2->SetCaption("N/A");
    // Hidden before they get a parent, so that they do not show even briefly.
    for (TControl* c : std::initializer_list<TControl*>{chkDisableAudio, chkDisableVideo,
                                                        chkDisableDisplay, Label2}) {
        c->SetVisible(false);
        c->SetParent(kvoForm1);
    }

    OpenDialog1 = new TOpenDialog(this);
    Timer1 = new TTimer(this);
    // The timer starts idle. FormCreate and the pause button arm it, and its handler switches it
    // off again, so each arming gives one opening about 100 ms later.
    Timer1->SetEnabled(false);
    Timer1->SetInterval(100);
    Timer1->OnTimer = [this](TObject* Sender) { Timer1Timer(Sender); };

    mmoLog = new TkvoMemo(this);
    mmoLog->SetName("mmoLog");
    mmoLog->SetVisible(false);
    mmoLog->SetParent(kvoForm1);
    mmoLog->SetUIStyle(Protein);
    mmoLog->SetBorderColor(clBlack);
    mmoLog->SetScrollBars(ssBoth);

    FFPlayer = new TFFPlayer(this);
    FFPlayer->SetName("FFPlayer");
    FFPlayer->OnFileOpen = [this](TObject* Sender, int64_t ADuration, int AFrameWidth,
                                  int AFrameHeight, int& AScreenWidth, int& AScreenHeight) {
        FFPlayerFileOpen(Sender, ADuration, AFrameWidth, AFrameHeight, AScreenWidth, AScreenHeight);
    };
    FFPlayer->OnPosition = [this](TObject* Sender, int64_t APTS) {
        FFPlayerPosition(Sender, APTS);
    };
    FFPlayer->OnState = [this](TObject* Sender, TPlayState AState) {
        FFPlayerState(Sender, AState);
    };
    FFPlayer->OnLog = [this](TObject* Sender, TLogType AType, const std::string& AMsg) {
        FFPlayerLog(Sender, AType, AMsg);
    };

    OpenAddress = [](const std::string& AAddress) {
        sys::StartProcess("xdg-open", {AAddress}, {}, true);
    };
}

TfrmPlayer::~TfrmPlayer() {
    *FAlive = false;
}

void TfrmPlayer::BeforeDestruction() {
    // Playback ends, with its play thread, while the panel's window still stands: a picture
    // drawn into a destroyed window would end the process. What the ending hands over finds the
    // window going and does nothing.
    *FAlive = false;
    // The timer goes first: a late tick would run PlayFile, which uses FFPlayer without a null
    // test.
    Timer1->SetEnabled(false);
    FFPlayer->Stop(true);
    FFPlayer->Free();
    FFPlayer = nullptr;
    TForm::BeforeDestruction();
}

// The list is created at the first call, which lets main fill it before the form exists;
// FormCreate reads it afterwards.
std::vector<std::string>& PlayerParams() {
    static std::vector<std::string> params;
    return params;
}

void TfrmPlayer::FormCreate(TObject*) {
    // The window is never narrower than its controls as laid out (the client size given applies
    // from here): the volume and the mute box keep their place from the left edge, and a
    // narrower window would cut them.
    Constraints()->SetMinWidth(std::max(Constraints()->MinWidth(), Width()));
    LibraryFolder = PlayerLibraryFolder();
    sys::ForceDirectories(LibraryFolder);
    if (Application)
        Application->SetTitle("Corvella");
    SetCaption("Corvella");
    mmoLog->Lines()->SetText("\r\n\r\n");
    OpenDialog1->SetOptions(TOpenOptions{ofHideReadOnly, ofFileMustExist, ofEnableSizing});
    OpenDialog1->SetFilter(PlayerOpenFilter());
    // Arguments after the first are ignored, and a folder is turned down. The file is not opened
    // here but by the timer, once the message loop runs and the window has been set up.
    const std::vector<std::string>& params = PlayerParams();
    if (!params.empty() && sys::FileExists(params[0]) && !sys::DirectoryExists(params[0])) {
        FFileToPlay = params[0];
        Timer1->SetEnabled(true);
    }
}

void TfrmPlayer::AppendLog(const std::string& AText) {
    mmoLog->Lines()->Add(AText);
}

// Libraries are loaded at the first use, before the dialog, so a failed load is logged and no
// dialog appears. Cancelling the dialog returns before anything touches the player.
void TfrmPlayer::PlayFile(bool AFromDialog) {
    if (!FFPlayer->LibrariesLoaded() && !FFPlayer->LoadLibraries(LibraryFolder)) {
        AppendLog(FFPlayer->LastErrMsg());
        return;
    }
    if (AFromDialog && !OpenDialog1->Execute())
        return;
    // The switches are copied at each opening, before Open, so a change to a box takes effect with
    // the next file.
    FFPlayer->DisableAudio = chkDisableAudio->Checked();
    FFPlayer->DisableVideo = chkDisableVideo->Checked();
    FFPlayer->DisableDisplay = chkDisableDisplay->Checked();
    // FFPlayerFileOpen uses FRenderControl without a test, so it must be set before Open is
    // called.
    FRenderControl = FindWinControlByName(kvoForm1, "Panel1");
    if (!FRenderControl)
        return;
    const std::string file = AFromDialog ? OpenDialog1->FileName() : FFileToPlay;
    if (FFPlayer->Open(file, FRenderControl->Handle())) {
        // A chosen name is stored after Open succeeds. If it fails, the Play button still refers
        // to the file that opened before.
        if (AFromDialog)
            FFileToPlay = file;
    } else {
        AppendLog(FFPlayer->LastErrMsg());
    }
}

void TfrmPlayer::Timer1Timer(TObject*) {
    Timer1->SetEnabled(false);
    PlayFile(false);
}

void TfrmPlayer::kvotempbtnOpenClick(TObject*) {
    PlayFile(true);
}

// The two reference parameters hand the panel's size back to the player. They are read after
// N1001Click, because that call may resize the window and, through the anchors, the panel.
void TfrmPlayer::FFPlayerFileOpen(TObject*, int64_t ADuration, int AFrameWidth, int AFrameHeight,
                                  int& AScreenWidth, int& AScreenHeight) {
    if (TAVProbe* probe = FFPlayer->Probe()) {
        std::string info;
        probe->GetInfoText(info);
        AppendLog(info);
    }
    char text[128];
    std::snprintf(text, sizeof text, "duration: %f, frame size: %dx%d", double(ADuration) / 1000000,
                  AFrameWidth, AFrameHeight);
    AppendLog(text);
    FFrameWidth = AFrameWidth;
    FFrameHeight = AFrameHeight;
    // A picture 100 pixels wide or less, or a file without one, leaves the window as it is.
    if (AFrameWidth > 100)
        N1001Click(this);
    AScreenWidth = FRenderControl->Width();
    AScreenHeight = FRenderControl->Height();
    FDuration = ADuration;
    Label2->SetCaption(FormatSeconds(ADuration / 1000000));
    Label3->SetCaption("00:00:00/" + Label2->Caption());
    TrackBar1->SetFrequency(5);
    TrackBar1->SetTickStyle(tsAuto);
    // The range equals the bar's width at this moment, so one step is about one pixel. Progress is
    // shown by the selection; the slider's position is left for the user's seeking.
    TrackBar1->SetMax(TrackBar1->Width());
    TrackBar1->SetSelStart(0);
    TrackBar1->SetSelEnd(0);
    TrackBar1->SetSliderVisible(ADuration > 0);
    // Without the flag, putting the slider back to 0 would reach TrackBar1Change and could be
    // taken for a seek.
    FUpdating = true;
    TrackBar1->SetPosition(0);
    FUpdating = false;
}

// Sizes the window so that the panel shows the picture at Numerator/Denominator of its frame size,
// then centres it. With a frame under 10 pixels wide, as when there is no video, the window and
// the menu checks stay untouched.
void TfrmPlayer::SetVideoSize(int Numerator, int Denominator, TMenuItem* Checked) {
    if (FFrameWidth < 10)
        return;
    // SendMessage returns after the command is handled, so the window is back to normal before new
    // bounds are given to it.
    if (WindowState() == wsMaximized)
        win::SendMessage(Handle(), win::WM_SYSCOMMAND, win::SC_RESTORE, 0);
    int width = FFrameWidth * Numerator / Denominator;
    int height = FFrameHeight * Numerator / Denominator;
    // A picture too large for the work area is made smaller, at its own proportions, until the
    // window fits there.
    const TRect work = Screen->WorkAreaRect();
    const int roomWidth = work.Right - work.Left - ExtraWidth;
    const int roomHeight = work.Bottom - work.Top - ExtraHeight;
    if ((width > roomWidth || height > roomHeight) && roomWidth > 0 && roomHeight > 0) {
        // Compares the proportions by cross products, in 64 bits against overflow. With a 1024x768
        // work area the room is 1000x634; a 1920x1080 picture gives 1217280 > 1080000, so width is
        // the limit and the result is 1000x562. A 1000x1000 picture takes the other branch and
        // becomes 634x634. The lower bound of 1 keeps a very flat or narrow picture from
        // vanishing.
        if (int64_t(width) * roomHeight > int64_t(height) * roomWidth) {
            height = std::max(1, int(int64_t(height) * roomWidth / width));
            width = roomWidth;
        } else {
            width = std::max(1, int(int64_t(width) * roomHeight / height));
            height = roomHeight;
        }
    }
    // The size is applied at the old place first, as the constraints may alter it; the centring
    // below then reads back the real Width and Height.
    SetBounds(Left(), Top(), width + ExtraWidth, height + ExtraHeight);
    // Centred as the window's limits let it be sized, within the work area; one still larger
    // than the work area (its least size) keeps its title bar within reach.
    const int left = std::max(std::min((Screen->Width() - Width()) / 2, int(work.Right) - Width()),
                              int(work.Left));
    const int top = std::max(
        std::min((Screen->Height() - Height()) / 2, int(work.Bottom) - Height()), int(work.Top));
    SetBounds(left, top, Width(), Height());
    // Runs after the resizing, so it overrides whatever FormResize set on the way and leaves one
    // item checked.
    for (TMenuItem* i : {N501, N1001, N2001, FullScreen1})
        i->SetChecked(i == Checked);
}

void TfrmPlayer::N501Click(TObject*) {
    SetVideoSize(1, 2, N501);
}

void TfrmPlayer::N1001Click(TObject*) {
    SetVideoSize(1, 1, N1001);
}

void TfrmPlayer::N2001Click(TObject*) {
    SetVideoSize(2, 1, N2001);
}

void TfrmPlayer::FullScreen1Click(TObject*) {
    // The state is read before the command is sent, since it decides between restoring and
    // maximizing.
    const bool maximized = WindowState() == wsMaximized;
    win::SendMessage(Handle(), win::WM_SYSCOMMAND, maximized ? win::SC_RESTORE : win::SC_MAXIMIZE,
                     0);
    // The check follows the state the command left: the resize it caused has set it already.
    FullScreen1->SetChecked(WindowState() == wsMaximized);
    for (TMenuItem* i : {N501, N1001, N2001})
        i->SetChecked(false);
}

// Keeps the menu right when the window is maximized by other means than the menu. Other sizes
// return early, which leaves the checks set by SetVideoSize alone.
void TfrmPlayer::FormResize(TObject*) {
    if (WindowState() != wsMaximized)
        return;
    FullScreen1->SetChecked(true);
    for (TMenuItem* i : {N501, N1001, N2001})
        i->SetChecked(false);
}

// The selection's end is the played share of the range: at 30 s of 120 s with a maximum of 255 it
// is 255 * 30 / 120 = 63. The product is formed in 64 bits because microseconds soon exceed an
// int. A duration of 0 skips the division.
void TfrmPlayer::FFPlayerPosition(TObject*, int64_t APTS) {
    Label3->SetCaption(FormatSeconds(APTS / 1000000) + "/" + Label2->Caption());
    if (APTS > 0 && FDuration > 0)
        TrackBar1->SetSelEnd(int(int64_t(TrackBar1->Max()) * APTS / FDuration));
}

// Changes made while the primary button is held are ignored, so dragging does not seek at each
// step; a change that arrives with the button up does. Position 51 of 255 in a 100 s file seeks to
// 20 s, given in microseconds.
void TfrmPlayer::TrackBar1Change(TObject*) {
    if (FUpdating || IsPrimaryButtonDown())
        return;
    // A bar without a range or a file without a duration has nothing to seek to.
    if (TrackBar1->Max() <= 0 || FDuration <= 0)
        return;
    FFPlayer->Seek(FDuration * TrackBar1->Position() / TrackBar1->Max());
}

// May be called from a thread other than the main one, where controls must not be touched; it then
// queues itself for the main thread. The queued call holds its own reference to the flag, which
// therefore outlives the form and can be tested before any member is used.
void TfrmPlayer::FFPlayerState(TObject* Sender, TPlayState AState) {
    if (!sys::IsMainThread()) {
        std::shared_ptr<bool> alive = FAlive;
        sys::RunInMainThread([this, alive, Sender, AState] {
            if (*alive)
                FFPlayerState(Sender, AState);
        });
        return;
    }
    // Also stops a direct call on the main thread, such as one made while BeforeDestruction is
    // stopping playback.
    if (!*FAlive)
        return;
    AppendLog(StateNames[AState]);
    switch (AState) {
    case psPlay:
    case psResume:
        btnPause->SetCaption("Pause");
        break;
    case psPause:
    case psStep:
        btnPause->SetCaption("Continue");
        break;
    case psStop:
        // The panel paints itself over the last picture.
        if (FRenderControl && FRenderControl->HandleAllocated()) {
            win::PostMessage(FRenderControl->Handle(), CM_INVALIDATE, 0, 0);
            FRenderControl->Update();
        }
        btnPause->SetCaption("Play");
        break;
    // At the end the file is rewound and held there. The caption is set after Pause, so that a
    // pause state handled within that call does not leave "Continue" on the button.
    case psEnd:
        FFPlayer->Seek(0);
        FFPlayer->Pause();
        btnPause->SetCaption("Play");
        break;
    }
}

// "Play" is shown after a stop or at the end, and there the click opens FFileToPlay again through
// the timer. With "Pause" or "Continue" it toggles the running playback, so changing these
// captions changes what the button does.
void TfrmPlayer::kvotempbtnPauseClick(TObject*) {
    if (btnPause->Caption() == "Play")
        Timer1->SetEnabled(true);
    else
        FFPlayer->TogglePause();
}

void TfrmPlayer::kvotempbtnStopClick(TObject*) {
    FFPlayer->Stop(true);
}

void TfrmPlayer::kvotempbtnWebSiteClick(TObject*) {
    if (OpenAddress)
        OpenAddress(LowerCase(MakerAddress));
}

// The position is passed on unscaled, so the bar's range of up to 128 is also the range of the
// volume.
void TfrmPlayer::kvotempTrackBar2Change(TObject*) {
    FFPlayer->AudioVolume = TAudioVolume(TrackBar2->Position());
}

// Muting leaves AudioVolume and the volume bar alone, so the chosen level is still there
// afterwards.
void TfrmPlayer::kvotempchkMuteClick(TObject*) {
    FFPlayer->Mute = chkMute->Checked();
}

// The log type is dropped: messages of every kind go into the same hidden memo.
void TfrmPlayer::FFPlayerLog(TObject*, TLogType, const std::string& AMsg) {
    AppendLog(AMsg);
}

} // namespace corvella
