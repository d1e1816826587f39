// The settings and list files that a sequence of commands leaves at close, compared byte for byte
// with recorded ones (downloader/tests/data/closed_*.ini, where "@HOME@" stands for the test's
// home folder). Requests go to a proxy that never answers, so that no request ends while the
// test runs: what the files hold depends on the commands alone.
#include "downloader/downloadfrm.h"
#include "downloader/newurllink.h"
#include "downloader/tasks.h"
#include "downloader/tests/tarnwick_testing.h"
#include "platform/vcl/dialogs.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

using namespace tarnwick;
using namespace twtest;

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

// A listening socket on 127.0.0.1 that accepts nobody: requests through it wait until aborted.
class SilentProxy {
public:
    SilentProxy() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(fd_, 64) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len))
            return;
        port_ = ntohs(a.sin_port);
    }
    ~SilentProxy() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int Port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

class CloseFilesTest : public twtest::MainWindowTest<> {
protected:
    CloseFilesTest() : MainWindowTest("tw-closefiles", false) {}
    void SetUp() override {
        ASSERT_GT(proxy_.Port(), 0);
        setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(proxy_.Port())).c_str(), 1);
        unsetenv("no_proxy");
        ASSERT_NO_FATAL_FAILURE(MainWindowTest::SetUp());
        app_->SetTitle("Tarnwick");
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        EXPECT_TRUE(WaitForHTTPWorkers(30000));
        unsetenv("http_proxy");
    }
    void Select(int64_t id) {
        form_->L_OnDownFileList->ClearSelection();
        form_->FindTask(id)->SetSelected(true);
    }
    std::string Home() const { return root_.string(); }

    SilentProxy proxy_;
};

TEST_F(CloseFilesTest, TheFilesAtCloseAreTheRecordedOnes) {
    const std::string data = std::string(TW_TEST_DATA) + "/";
    const std::string save = SaveFolder();
    WriteFile("brenloft.ini", Replace(ReadFile(data + "opened_brenloft.ini"), "@HOME@", Home()));
    WriteFile("list.ini", Replace(ReadFile(data + "opened_list.ini"), "@HOME@", Home()));
    std::filesystem::create_directories(save);
    app_->CreateForm(form_);
    ASSERT_EQ(form_->L_OnDownFileList->Items()->Count(), 4);

    // Remove the task that failed for good.
    Select(1003000000);
    form_->ToolButton8Click(nullptr);

    // Add one through the add dialog and its save dialog (which writes "Type" and "Path2"), and
    // two more as the dialog hands them over; two start, one waits.
    OpenNewDownLoadFrm(form_, false, "http://www.youtube.com/watch?v=abcdefghijk");
    {
        vcl::TDialogScript script;
        script.Choose(save + "/clip", 6);
        NewDownLoadFrm->SpeedButton1->Click();
        EXPECT_EQ(script.Pending(), 0);
    }
    form_->CurrentTypeName = "FLV";
    form_->AddFromDialog("http://www.youtube.com/watch?v=bcdefghijkl", save + "/second.flv");
    form_->CurrentTypeName = "MP3";
    form_->AddFromDialog("http://www.youtube.com/watch?v=cdefghijklm", ".mp3");
    ASSERT_EQ(form_->L_OnDownFileList->Items()->Count(), 6);

    // Pause the waiting one, then resume everything that can be.
    Select(1007000000);
    form_->Pause1Click(nullptr);
    form_->ResumeAll2Click(nullptr);

    {
        vcl::TDialogScript answers;
        answers.Press(2); // "NO": close without waiting
        form_->Close();
    }
    form_ = nullptr;

    EXPECT_EQ(ReadFile(WorkFolder() + "list.ini"),
              Replace(ReadFile(data + "closed_list.ini"), "@HOME@", Home()));
    EXPECT_EQ(ReadFile(WorkFolder() + "brenloft.ini"),
              Replace(ReadFile(data + "closed_brenloft.ini"), "@HOME@", Home()));
}

} // namespace
