#pragma once
// Tarnwick's program block: one instance per user. A second start hands its arguments to the
// first instance's main window and ends; the first instance makes the forms and runs the loop.
#include "platform/vcl/forms.h"

#include <functional>

namespace tarnwick {

// The window screen (backend) must exist already. CreateForms makes the application's forms,
// the main form first; it runs only in the first instance. Returns the process's exit code.
int ProgramMain(int argc, char** argv, const std::function<void(vcl::TApplication&)>& CreateForms);

} // namespace tarnwick
