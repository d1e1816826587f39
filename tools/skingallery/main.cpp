// The skinned-control gallery as a program: skingallery [look], the look one of "macos",
// "winxp", "deepblue", "protein", "blueglass" or "skin" (the default), on the real screen when
// there is a display.
#include "platform/backend/gtk/initdefault.h"
#include "platform/vcl/forms.h"
#include "tools/skingallery/listspage.h"
#include "tools/skingallery/skingallery.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    skin::TkvoUIStyle style = skin::FromThemeFile;
    if (argc > 1) {
        const std::string look = argv[1];
        const std::pair<const char*, skin::TkvoUIStyle> looks[] = {
            {"macos", skin::MacOS},         {"winxp", skin::WinXP},
            {"deepblue", skin::DeepBlue},   {"protein", skin::Protein},
            {"blueglass", skin::BlueGlass}, {"skin", skin::FromThemeFile}};
        bool found = false;
        for (auto [name, s] : looks)
            if (look == name) {
                style = s;
                found = true;
            }
        if (!found) {
            std::fprintf(stderr,
                         "usage: skingallery [macos|winxp|deepblue|protein|blueglass|skin]\n");
            return 2;
        }
    }
    auto screen = backend::InitDefault();
    vcl::TApplication application(nullptr);
    application.SetTitle("Tarnwick - skinned controls");
    auto* form = new skingallery::TSkinGalleryForm(&application, style);
    form->AfterConstruction();
    form->Show();
    // The lists and entries beside it.
    auto* lists = vcl::NewForm<skingallery::TSkinListsForm>(&application, style);
    lists->SetLeft(form->Left() + form->Width() + 20);
    lists->Show();
    application.Run();
    return 0;
}
