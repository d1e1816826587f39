// The skinned form frame as a program: skinframegallery [look], the look a style's name or
// "skin" (the default, our own skin file), on the real screen when there is a display.
#include "platform/backend/gtk/initdefault.h"
#include "platform/core/sysutils.h"
#include "tools/skingallery/skinframegallery.h"
#include "tools/skingallery/skingallery.h"

#include <cstdio>

int main(int argc, char** argv) {
    using namespace skin;
    TkvoUIStyle style = FromThemeFile;
    if (argc > 1) {
        bool found = false;
        for (TkvoUIStyle s : {MacOS, WinXP, DeepBlue, Protein, BlueGlass, FromThemeFile}) {
            const std::string name = s == FromThemeFile ? "skin" : skingallery::LookName(s);
            if (sys::SameText(argv[1], name)) {
                style = s;
                found = true;
            }
        }
        if (!found) {
            std::fprintf(stderr, "usage: skinframegallery [MacOS|WinXP|DeepBlue|Protein|"
                                 "BlueGlass|skin]\n");
            return 2;
        }
    }
    auto screen = backend::InitDefault();
    vcl::TApplication application(nullptr);
    application.SetTitle("Tarnwick - skinned form");
    auto* form = vcl::NewForm<skingallery::TSkinFrameGalleryForm>(&application, style);
    form->Show();
    application.Run();
    return 0;
}
