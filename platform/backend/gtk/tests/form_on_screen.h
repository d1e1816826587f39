#pragma once
// For the tests on a real X server: a program's main form on the real screen.
#include "platform/backend/gtk/gtkscreen.h"
#include "platform/backend/gtk/tests/screen_testing.h"
#include "platform/vcl/forms.h"

#include <gtest/gtest.h>

#include <memory>

namespace screentest {

// Opens the real screen, makes an application with a form of class F as its main form, shows it
// and waits until X shows it. Fatal failures stop the caller only under ASSERT_NO_FATAL_FAILURE.
template <class F>
void ShowMainForm(std::unique_ptr<gtkscreen::Screen>& Screen,
                  std::unique_ptr<vcl::TApplication>& Application, F*& Form) {
    ASSERT_TRUE(gtkscreen::Open());
    Screen = std::make_unique<gtkscreen::Screen>();
    Application = std::make_unique<vcl::TApplication>(nullptr);
    Application->CreateForm(Form);
    Form->Show();
    ASSERT_TRUE(WaitFor([&] { return Screen->IsShown(Form->Handle()); }));
}

} // namespace screentest
