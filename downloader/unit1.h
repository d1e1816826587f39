#pragma once
// The drop window: a small borderless picture that stays on top of the desktop. Addresses
// dragged onto it open the add dialog (or, in silent mode, become tasks at once); its mark moves
// while downloads run; a double click brings the main window up; a drag with the left button
// moves it. White pixels of its pictures are see-through.
#include "platform/controls/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/timers.h"

#include <string>

namespace tarnwick {

class TDownLoadFrm;
class TMOleDragDrop;

inline constexpr const char* DropHint = "Drag a Youtube video URL onto here to download";

// What a dropped text asks for.
enum TDropKind { dkIgnored, dkListPage, dkSingleVideo };
// Not trimmed, upper-cased: the domain at character 1 to 12 without "V=" is a list page; at 2 to
// 12 with "V=" from character 2 on, a single video; anything else is ignored.
TDropKind DropKind(const std::string& Text);

class TForm1 : public vcl::TForm {
public:
    TForm1(vcl::TComponent* AOwner, TDownLoadFrm* Main);
    ~TForm1() override;

    vcl::TPanel* Panel1 = nullptr;
    vcl::TImage* Image1 = nullptr;
    vcl::TImage* Image2 = nullptr;
    TMOleDragDrop* MOleDragDrop1 = nullptr;
    vcl::TTimer* Timer1 = nullptr;

    void MOleDragDrop1URLDrop(vcl::TObject* Sender, const std::string& aText);
    void Image1MouseMove(vcl::TObject* Sender, vcl::TShiftState Shift, int X, int Y);
    void Image1DblClick(vcl::TObject* Sender);
    void Timer1Timer(vcl::TObject* Sender);
    // The mark rests at top 19 and the hints say what the window is for.
    void ResetActivity();
    // The opacity from "SIcon" and "SIint" of the settings file.
    void ApplyOpacity();
    // The colour key white and this alpha.
    void SetAlpha(int Alpha);

protected:
    void CreateParams(vcl::TCreateParams& Params) override;
    void CreateWnd() override;
    void DoClose(vcl::TCloseAction& Action) override;

private:
    TDownLoadFrm* FMain;
};

// The drop window while it exists, or null (it frees itself when closed).
extern TForm1* Form1;

} // namespace tarnwick
