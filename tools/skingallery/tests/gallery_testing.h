#pragma once
// The gallery windows' tests: whether a window holds a control of a class, and the file name of
// a look's picture.
#include "platform/vcl/controls.h"
#include "tools/skingallery/skingallery.h"

#include <cctype>
#include <string>

namespace gallerytest {

// Whether a control of class T is among Parent's, at any depth.
template <class T>
bool Holds(vcl::TWinControl* Parent) {
    for (int i = 0; i < Parent->ControlCount(); ++i) {
        vcl::TControl* c = Parent->Controls(i);
        if (dynamic_cast<T*>(c))
            return true;
        if (auto* w = dynamic_cast<vcl::TWinControl*>(c); w && Holds<T>(w))
            return true;
    }
    return false;
}

// Prefix, the look's name in lower case with "_" for blanks, ".png".
inline std::string PictureName(const std::string& Prefix, skin::TkvoUIStyle Style) {
    std::string name = skingallery::LookName(Style);
    for (char& ch : name)
        ch = ch == ' ' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return Prefix + name + ".png";
}

} // namespace gallerytest
