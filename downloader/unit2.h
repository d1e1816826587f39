#pragma once
// The sign-in window: an embedded browser on the page that asked the user to sign in. What the
// browser signs in with lands in the cookie file the downloads share.
#include "platform/controls/stdctrls.h"
#include "platform/vcl/forms.h"
#include "platform/win/embed.h"
#include "skin/kvobutton.h"
#include "skin/kvoedit.h"
#include "skin/kvoform.h"

#include <memory>
#include <string>

namespace tarnwick {

class TDownLoadFrm;

// A windowed control with the screen's web browser over it (none on a screen in memory, where
// it only keeps the address it was sent to).
class TEmbeddedWB : public vcl::TCustomControl {
public:
    explicit TEmbeddedWB(vcl::TComponent* AOwner);
    ~TEmbeddedWB() override;

    void Navigate(const std::string& URL);
    // The address last navigated to (or where the browser is).
    std::string LocationURL() const;
    // Lets the browser go; a later Navigate makes a new one.
    void ReleaseBrowser();
    bool HasBrowser() const { return FBrowser != nullptr; }

protected:
    void Paint() override;
    void DestroyWnd() override;

private:
    std::unique_ptr<win::WebBrowser> FBrowser;
    std::string FURL;
};

class TForm2 : public vcl::TForm {
public:
    TForm2(vcl::TComponent* AOwner, TDownLoadFrm* Main);
    ~TForm2() override;

    skin::TkvoForm* kvoForm1 = nullptr;
    vcl::TLabel* Label1 = nullptr;
    vcl::TLabel* Label2 = nullptr;
    skin::TkvoEdit* Edit1 = nullptr;
    skin::TkvoButton* Button1 = nullptr; // Reload...
    TEmbeddedWB* EmbeddedWB1 = nullptr;

    void FormShow(vcl::TObject* Sender);
    void kvotempButton1Click(vcl::TObject* Sender);

private:
    TDownLoadFrm* FMain;
};

extern TForm2* Form2;

} // namespace tarnwick
