#pragma once
// What the main window's tests share: a home of the test's own, the fake site as the HTTP
// client's proxy, the loop run until a condition holds, the close at the end of a test, and a
// fixture with all of these on the headless screen with the test clock.
#include "downloader/downloadfrm.h"
#include "downloader/httpget.h"
#include "platform/backend/headless/headless.h"
#include "platform/core/clock.h"
#include "platform/core/datetime.h"
#include "platform/core/threadqueue.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"
#include "skin/kvothemes.h"
#include "tools/fakesite/fakesite.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <system_error>

namespace twtest {

// The six looks of the skinned windows, by the names their pictures carry.
struct TLook {
    const char* name;
    skin::TkvoUIStyle style;
};
inline constexpr TLook Looks[] = {{"skin", skin::FromThemeFile}, {"macos", skin::MacOS},
                                  {"winxp", skin::WinXP},        {"deepblue", skin::DeepBlue},
                                  {"protein", skin::Protein},    {"blueglass", skin::BlueGlass}};

namespace fs = std::filesystem;

// 14 May 2013, 09:30:00: where the test clock starts.
inline double TestStart() {
    return sys::EncodeDate(2013, 5, 14) + sys::EncodeTime(9, 30, 0, 0);
}

// A folder named after the running test under the temporary folder, holding the home and the
// desktop's data (and settings) folders; it goes again with the object.
class TempHome {
public:
    explicit TempHome(const std::string& prefix, bool configHome = true)
        : cwd_(fs::current_path()),
          root_(fs::temp_directory_path() /
                (prefix + "-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
        fs::remove_all(root_);
        fs::create_directories(root_ / "home");
        setenv("HOME", (root_ / "home").c_str(), 1);
        setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
        if (configHome)
            setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    }
    ~TempHome() {
        // The folder chooser's "new folder" makes the folder it creates the current one; the
        // next test writes its pictures beside the test program, not into a removed folder.
        std::error_code ec;
        fs::current_path(cwd_, ec);
        fs::remove_all(root_, ec);
        if (ec)
            ADD_FAILURE() << "cannot remove " << root_ << ": " << ec.message();
    }
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const fs::path& Root() const { return root_; }
    // The program's own folder, where its settings and list files are.
    std::string WorkFolder() const { return (root_ / "data" / "brenloft").string() + "/"; }
    std::string SaveFolder() const { return (root_ / "save").string(); }

    void WriteFile(const std::string& name, const std::string& text) const {
        fs::create_directories(WorkFolder());
        std::ofstream(WorkFolder() + name) << text;
    }
    // The settings file as a user left it, with this save folder.
    void WriteSettings(const std::string& save, const std::string& extra = "") const {
        WriteFile("brenloft.ini", "[Default]\nPath=" + save + "\nTips=0\n" + extra);
    }

private:
    fs::path cwd_;
    fs::path root_;
};

// Starts the fake site and makes it the proxy of every request; false when it cannot start.
inline bool ServeAsProxy(fakesite::FakeSite& site) {
    if (site.Start() <= 0)
        return false;
    setenv("http_proxy", site.Url("").c_str(), 1);
    unsetenv("no_proxy");
    return true;
}

inline void StopProxy(fakesite::FakeSite& site) {
    site.Stop();
    unsetenv("http_proxy");
}

// Runs the main thread as the program's loop would (timers jump the test clock) until cond holds,
// or the real seconds have gone by.
inline bool PumpUntil(const std::function<bool()>& cond, int seconds = 30) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        sys::ProcessMessages();
        if (!cond())
            sys::MainQueue().WaitForWork(sys::TickCount64() + 10);
    }
    return true;
}

// Closes the main window at the end of a test, unless the test closed it. Tasks still queued or
// running make the close ask; the answer is to close. The application then takes the quit
// message the close posted, so that it does not end the next test's modal loop.
inline void CloseMainWindow(vcl::TApplication& app, vcl::TForm* form) {
    if (form && !app.Terminated()) {
        vcl::TDialogScript answers;
        answers.Press(2); // "NO"
        form->Close();
    }
    app.ProcessMessages();
}

// The main window's tests on the headless screen with the test clock, in a home of the test's
// own; with the fake site as the proxy unless the tests ask no network. The test opens the
// window into form_.
template <class Form = tarnwick::TDownLoadFrm>
class MainWindowTest : public ::testing::Test {
protected:
    explicit MainWindowTest(const std::string& prefix, bool useSite = true)
        : home_(prefix), root_(home_.Root()), clock_(TestStart()), clockGuard_(clock_),
          useSite_(useSite) {}

    void SetUp() override {
        if (useSite_) {
            ASSERT_TRUE(ServeAsProxy(site_));
        }
        screen_ = std::make_unique<headless::Screen>(1024, 768);
        app_ = std::make_unique<vcl::TApplication>(nullptr);
    }

    void TearDown() override {
        if (app_)
            CloseMainWindow(*app_, form_);
        Drain();
        Closed();
        app_.reset();
        sys::ProcessMessages();
        if (useSite_) {
            EXPECT_TRUE(tarnwick::WaitForHTTPWorkers(30000));
        }
        screen_.reset();
        if (useSite_)
            StopProxy(site_);
    }

    // What a test checks once the main window has closed, before the application goes.
    virtual void Closed() {}

    std::string WorkFolder() const { return home_.WorkFolder(); }
    std::string SaveFolder() const { return home_.SaveFolder(); }
    void WriteFile(const std::string& name, const std::string& text) {
        home_.WriteFile(name, text);
    }
    void WriteSettings(const std::string& extra = "") { home_.WriteSettings(SaveFolder(), extra); }

    void Drain() {
        for (int i = 0; i < 3; ++i)
            sys::ProcessMessages();
    }

    TempHome home_;
    const fs::path root_;
    sys::TestClock clock_;
    sys::ScopedClock clockGuard_;
    fakesite::FakeSite site_;
    std::unique_ptr<headless::Screen> screen_;
    std::unique_ptr<vcl::TApplication> app_;
    Form* form_ = nullptr;

private:
    bool useSite_;
};

} // namespace twtest
