// The main window on a real screen (the test's own X server, see xserver.sh), with the fake site
// as its proxy and a fresh home; what the screen tests of Tarnwick's windows start from.
#pragma once

#include "downloader/downloadfrm.h"
#include "downloader/newurllink.h"
#include "downloader/tests/tarnwick_testing.h"
#include "platform/backend/gtk/gtkscreen.h"
#include "platform/backend/gtk/tests/form_on_screen.h"
#include "platform/backend/gtk/tests/screen_testing.h"
#include "platform/core/threadqueue.h"
#include "tools/fakesite/fakesite.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace twtest {

class MainWindowScreen : public ::testing::Test {
protected:
    explicit MainWindowScreen(const std::string& Prefix)
        : home_(Prefix, false), root_(home_.Root()) {}

    // Shows the main window over a settings file that holds Settings (lines "Key=value\n").
    void ShowMainWindow(const std::string& Settings) {
        home_.WriteSettings(home_.SaveFolder(), Settings);
        ASSERT_TRUE(ServeAsProxy(site_));
        screentest::ShowMainForm(screen_, app_, form_);
    }

    void TearDown() override {
        if (tarnwick::NewDownLoadFrm)
            tarnwick::NewDownLoadFrm->Close();
        if (app_)
            CloseMainWindow(*app_, form_);
        sys::ProcessMessages();
        app_.reset();
        EXPECT_TRUE(tarnwick::WaitForHTTPWorkers(30000));
        screen_.reset();
        StopProxy(site_);
    }

    // The add dialog, once it is on the screen.
    tarnwick::TNewDownLoadFrm* OpenDialog() {
        using tarnwick::NewDownLoadFrm;
        form_->OpenAddDialog("", true);
        EXPECT_TRUE(screentest::WaitFor([] { return NewDownLoadFrm != nullptr; }));
        if (NewDownLoadFrm) {
            EXPECT_TRUE(
                screentest::WaitFor([&] { return screen_->IsShown(NewDownLoadFrm->Handle()); }));
        }
        return NewDownLoadFrm;
    }

    TempHome home_;
    const std::filesystem::path root_;
    fakesite::FakeSite site_;
    std::unique_ptr<gtkscreen::Screen> screen_;
    std::unique_ptr<vcl::TApplication> app_;
    tarnwick::TDownLoadFrm* form_ = nullptr;
};

} // namespace twtest
