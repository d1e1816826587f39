#pragma once
// A window that shows every standard control once, in a state a person can judge at a glance:
// the demo that `make run` opens until the programs exist, and the picture the screen tests
// compare between the headless and the real screen.
#include "platform/vcl/forms.h"

namespace gallery {

class TGalleryForm : public vcl::TForm {
public:
    // Make it with NewForm or Application->CreateForm. The folder tree lists the home folder.
    explicit TGalleryForm(vcl::TComponent* AOwner);
};

} // namespace gallery
