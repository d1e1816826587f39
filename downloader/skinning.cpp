/*
 * Passes one skin and style to the components a form owns, and shifts a frame's controls clear of
 * its title bar; components added later are not reached.
 */
#include "downloader/skinning.h"

#include "downloader/downloadfrm.h"
#include "platform/vcl/classes.h"

#include "platform/vcl/forms.h"
#include "skin/kvoform.h"
#include <algorithm>

namespace tarnwick {

void ApplyLook(vcl::TComponent* Form, skin::TkvoUIStyle Style, skin::TkvoFileTheme* Theme) {
    for (int i = 0; i < Form->ComponentCount(); ++i) {
        vcl::TComponent* c = Form->Components(i);
        // Each interface is tested separately, so a component with just one still gets that part.
        auto* skinned = dynamic_cast<skin::IkvoFileThemeProperty*>(c);
        auto* styled = dynamic_cast<skin::IkvoUIStyleProperty*>(c);
        if (skinned)
            skinned->SetFileTheme(Theme);
        if (styled)
            styled->SetUIStyle(Style);
    }
}

void PlaceBelowTitle(skin::TkvoForm* Frame, int ClientWidth, int ClientHeight) {
    const int shift = std::max(0, Frame->GetTitleBarBottom());
    for (int i = 0; i < Frame->ControlCount(); ++i) {
        vcl::TControl* c = Frame->Controls(i);
        if (c == Frame->TitleBar() || c == static_cast<vcl::TControl*>(Frame->MenuBar()) ||
            c->Align() != vcl::alNone)
            continue;
        // The shift adds to the current Top, so this runs once per frame: with a bottom of 30, Top
        // 10 becomes 40, and a second call would make it 70.
        c->SetTop(c->Top() + shift);
    }
    if (vcl::TCustomForm* host = Frame->Host())
        host->SetClientSize(ClientWidth, ClientHeight + shift);
}

skin::TkvoFileTheme* MainSkin(TDownLoadFrm* Main) {
    return Main ? Main->kvoBuiltInFileTheme1 : nullptr;
}

} // namespace tarnwick
