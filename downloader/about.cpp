/*
 * Builds the about box in code: a skinned form with a picture, the version line, a web address
 * drawn as a link and an OK button. The constructor makes the controls and ties their events to
 * the handlers below; the version text comes from FormCreate, so Label2 has no caption until the
 * creation event. A click on the address is passed to the main window's ShellOpen.
 */
#include "downloader/about.h"

#include "downloader/downloadfrm.h"
#include "downloader/skinning.h"

namespace tarnwick {

using namespace vcl;
using namespace skin;

Taboutform* aboutform = nullptr;

Taboutform::Taboutform(TComponent* AOwner, TDownLoadFrm* Main) : TForm(AOwner), FMain(Main) {
    SetCaption("About...");
    SetBorderStyle(bsDialog);
    SetBorderIcons({biSystemMenu});
    SetPosition(poMainFormCenter);
    SetClientSize(335, 247);
    Font()->SetName("Tahoma");
    Font()->SetSize(8);

    kvoForm1 = new TkvoForm(this);
    kvoForm1->SetCaption("About...");

    Image1 = new TImage(this);
    Image1->SetParent(kvoForm1);
    Image1->SetBounds(137, 24, 60, 39);
    Image1->SetTransparent(true);
    Image1->Picture()->Bitmap()->LoadFromResourceName("ABOUTPICTURE");

    // Only the height differs between the two text lines. A left edge of 8 and a width of 319
    // leave 8 on the right of the 335 wide client area, so the centred text stands in the middle.
    auto centred = [this](int Y) {
        auto* l = new TLabel(this);
        l->SetParent(kvoForm1);
        l->SetAutoSize(false);
        l->SetAlignment(taCenter);
        l->SetBounds(8, Y, 319, 16);
        l->SetTransparent(true);
        return l;
    };
    Label2 = centred(90);
    Label2->Font()->SetStyle({fsBold});
    Label4 = centred(124);
    Label4->SetCaption(MakerAddress);
    Label4->Font()->SetColor(clBlue);
    Label4->Font()->SetStyle({fsUnderline});
    Label4->SetCursor(crHandPoint);
    Label4->OnClick = [this](TObject* S) { Label4Click(S); };

    Button1 = new TkvoButton(this);
    Button1->SetParent(kvoForm1);
    Button1->SetBounds(127, 190, 80, 28);
    Button1->SetCaption("OK");
    Button1->SetDefault(true);
    Button1->OnClick = [this](TObject* S) { kvotempButton1Click(S); };

    ApplyLook(this, FromThemeFile, MainSkin(FMain));
    PlaceBelowTitle(kvoForm1, 335, 247);
    OnCreate = [this](TObject* S) { FormCreate(S); };
}

Taboutform::~Taboutform() {
    // A box that is not the registered one leaves the pointer alone.
    if (aboutform == this)
        aboutform = nullptr;
}

void Taboutform::FormCreate(TObject*) {
    Label2->SetCaption("Tarnwick version 2.90");
}

void Taboutform::kvotempButton1Click(TObject*) {
    Close();
}

void Taboutform::Label4Click(TObject*) {
    FMain->ShellOpen(MakerAddress);
}

} // namespace tarnwick
