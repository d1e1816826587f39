#pragma once
// Corvella's one window: the picture in a panel, the seek bar with the elapsed and total time,
// the buttons, volume and mute, and the picture's pop-up menu of window sizes. The player
// component's events are carried out on the main thread.
#include "platform/controls/extctrls.h"
#include "platform/controls/stdctrls.h"
#include "platform/controls/trackbar.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/timers.h"
#include "player/ffplay.h"
#include "skin/kvobutton.h"
#include "skin/kvoform.h"
#include "skin/kvomemo.h"
#include "skin/kvomgr.h"
#include "skin/kvotrackbar.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace corvella {

// The page the "Pellacor" button opens.
inline constexpr const char* MakerAddress = "http://www.pellacor.example/";

// Seconds as "hh:mm:ss", the seconds taken modulo one day first (hours run 0 to 23).
std::string FormatSeconds(int64_t Seconds);
// Whether the primary mouse button (the right one when the buttons are swapped) is held.
bool IsPrimaryButtonDown();
// The first windowed control among AParent's direct children named AName, or null.
vcl::TWinControl* FindWinControlByName(vcl::TWinControl* AParent, const std::string& AName);
// The open dialog's filter: all media, video, audio and all files.
std::string PlayerOpenFilter();
// The program's arguments after its name; the first names the file to play.
std::vector<std::string>& PlayerParams();
// The shared library folder: the application-data folder + "/MSDLL".
std::string PlayerLibraryFolder();

class TfrmPlayer : public vcl::TForm {
public:
    explicit TfrmPlayer(vcl::TComponent* AOwner);
    ~TfrmPlayer() override;

    skin::TkvoBuiltInFileTheme* kvoBuiltInFileTheme1;
    skin::TkvoForm* kvoForm1;
    vcl::TPanel* Panel1;
    vcl::TTrackBar* TrackBar1;
    vcl::TLabel* Label2;
    vcl::TLabel* Label3;
    vcl::TLabel* Label4;
    skin::TkvoTrackBar* TrackBar2;
    skin::TkvoCheckBox* chkMute;
    skin::TkvoButton* btnOpen;
    skin::TkvoButton* btnPause;
    skin::TkvoButton* btnStop;
    skin::TkvoButton* btnWebSite;
    // Never shown, never ticked: audio, video and display stay on.
    skin::TkvoCheckBox* chkDisableAudio;
    skin::TkvoCheckBox* chkDisableVideo;
    skin::TkvoCheckBox* chkDisableDisplay;
    vcl::TPopupMenu* PopupMenu1;
    vcl::TMenuItem* N501;
    vcl::TMenuItem* N1001;
    vcl::TMenuItem* N2001;
    vcl::TMenuItem* FullScreen1;
    vcl::TOpenDialog* OpenDialog1;
    vcl::TTimer* Timer1;
    skin::TkvoMemo* mmoLog;
    TFFPlayer* FFPlayer;

    void FormCreate(vcl::TObject* Sender);
    void FormResize(vcl::TObject* Sender);
    void kvotempbtnOpenClick(vcl::TObject* Sender);
    void kvotempbtnPauseClick(vcl::TObject* Sender);
    void kvotempbtnStopClick(vcl::TObject* Sender);
    void kvotempbtnWebSiteClick(vcl::TObject* Sender);
    void kvotempchkMuteClick(vcl::TObject* Sender);
    void kvotempTrackBar2Change(vcl::TObject* Sender);
    void TrackBar1Change(vcl::TObject* Sender);
    void N501Click(vcl::TObject* Sender);
    void N1001Click(vcl::TObject* Sender);
    void N2001Click(vcl::TObject* Sender);
    void FullScreen1Click(vcl::TObject* Sender);
    void Timer1Timer(vcl::TObject* Sender);
    void FFPlayerFileOpen(vcl::TObject* Sender, int64_t ADuration, int AFrameWidth,
                          int AFrameHeight, int& AScreenWidth, int& AScreenHeight);
    void FFPlayerPosition(vcl::TObject* Sender, int64_t APTS);
    void FFPlayerState(vcl::TObject* Sender, TPlayState AState);
    void FFPlayerLog(vcl::TObject* Sender, TLogType AType, const std::string& AMsg);

    // The file the window plays: the command line's, or the last one opened.
    const std::string& FileToPlay() const { return FFileToPlay; }
    int64_t Duration() const { return FDuration; }
    // Where the libraries load from (the shared library folder; empty: the system's search).
    std::string LibraryFolder;
    // Opens an address in the desktop's browser; tests replace it.
    std::function<void(const std::string& Address)> OpenAddress;

    // Playback ends before any control goes.
    void BeforeDestruction() override;

private:
    // Width and height := the frame size x Numerator / Denominator + the room around the panel.
    void SetVideoSize(int Numerator, int Denominator, vcl::TMenuItem* Checked);
    void PlayFile(bool AFromDialog);
    void AppendLog(const std::string& AText);

    std::string FFileToPlay;
    int FFrameWidth = 0;
    int FFrameHeight = 0;
    vcl::TWinControl* FRenderControl = nullptr;
    int64_t FDuration = 0;
    bool FUpdating = false;
    // Set once the window is going: no handed-over event touches it any more.
    std::shared_ptr<bool> FAlive;
};

} // namespace corvella
