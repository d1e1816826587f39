// The main window on the headless screen, carrying out one kind of command for the kill test,
// which kills this process (SIGKILL) while the command runs. Each command is reported on
// standard output as it begins and as it ends, one line written at once, so that what the test
// reads is what happened before the kill. The test clock makes the site's waits take no time.
//
//   killrun_driver add|remove|clear|progress SEED   the command (after what it needs), then wait
//   killrun_driver resume ID                        resume the task, report how it ended, exit
#include "downloader/downloadfrm.h"
#include "downloader/tasks.h"
#include "platform/backend/headless/headless.h"
#include "platform/core/clock.h"
#include "platform/core/datetime.h"
#include "platform/core/sysutils.h"
#include "platform/core/threadqueue.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace tarnwick;

namespace {

TDownLoadFrm* form = nullptr;

void Say(const std::string& line) {
    const std::string text = line + "\n";
    (void)!::write(1, text.data(), text.size());
}

// Runs the loop until done holds or the real time is up.
bool Pump(const std::function<bool()>& done, int seconds = 20) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        sys::ProcessMessages();
        if (!done())
            sys::MainQueue().WaitForWork(sys::TickCount64() + 10);
    }
    return true;
}

std::vector<vcl::TListItem*> Tasks() {
    std::vector<vcl::TListItem*> all;
    vcl::TListItems* items = form->L_OnDownFileList->Items();
    for (int i = 0; i < items->Count(); ++i)
        all.push_back(items->Item(i));
    return all;
}

std::string Ids(const std::vector<vcl::TListItem*>& items) {
    std::string ids;
    for (vcl::TListItem* item : items)
        ids += " " + item->Caption();
    return ids;
}

// A task for one of the site's twenty videos, named by its title in the save folder.
int64_t Add(unsigned video) {
    char id[16];
    std::snprintf(id, sizeof id, "killvid%04u", video);
    form->CurrentTypeName = "FLV";
    Say("begin add " + sys::IntToStr(form->LastTaskId + TaskIdStep));
    form->AddFromDialog(std::string("http://www.youtube.com/watch?v=") + id, ".flv");
    Say("added " + sys::IntToStr(form->LastTaskId));
    return form->LastTaskId;
}

int64_t Add(std::mt19937& rng) {
    return Add(static_cast<unsigned>(rng() % 20));
}

void Remove(std::mt19937& rng) {
    while (Tasks().size() < 2)
        Add(rng);
    std::vector<vcl::TListItem*> all = Tasks(), chosen;
    form->L_OnDownFileList->ClearSelection();
    for (size_t n = 1 + rng() % 2; n > 0; --n) {
        vcl::TListItem* item = all[rng() % all.size()];
        if (!item->Selected() && TDownLoadFrm::Field(item, tfStatus) != stConverting) {
            item->SetSelected(true);
            chosen.push_back(item);
        }
    }
    const std::string ids = Ids(chosen);
    Say("begin remove" + ids);
    form->ToolButton8Click(nullptr);
    Say("removed" + ids);
}

void Clear(std::mt19937& rng) {
    if (Tasks().empty())
        Add(rng);
    const std::string ids = Ids(Tasks());
    vcl::TDialogScript answers;
    answers.Press(1); // "OK" when it asks
    Say("begin clear" + ids);
    form->Clear1Click(nullptr);
    Say("cleared" + ids);
}

// A new task's download, reported once a good part of it is in its file: the task, its video's
// number and its file.
void Progress(std::mt19937& rng) {
    const unsigned video = static_cast<unsigned>(rng() % 20);
    const int64_t id = Add(video);
    auto field = [&](int index) {
        vcl::TListItem* item = form->FindTask(id);
        return item ? TDownLoadFrm::Field(item, index) : std::string();
    };
    if (!Pump([&] {
            return field(tfStatus) == stDownloading &&
                   sys::StrToInt64Def(field(tfReaded), 0) >= 300000;
        }))
        return;
    Say("begin progress " + sys::IntToStr(id) + " " + std::to_string(video) + " " +
        field(tfTarget));
    if (Pump([&] { return field(tfStatus) != stDownloading; }))
        Say("ended " + sys::IntToStr(id) + " " + field(tfStatus));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    const std::string command = argv[1];
    sys::TestClock clock(sys::EncodeDate(2013, 5, 14) + sys::EncodeTime(9, 30, 0, 0));
    sys::ScopedClock clockGuard(clock);
    headless::Screen screen(1024, 768);
    vcl::TApplication app(nullptr);
    app.CreateForm(form);
    Say("ready " + sys::IntToStr(static_cast<int64_t>(Tasks().size())));

    if (command == "resume") {
        const int64_t id = sys::StrToInt64Def(argv[2], 0);
        vcl::TListItem* item = form->FindTask(id);
        if (!item) {
            Say("result " + std::string(argv[2]) + " missing");
            return 1;
        }
        form->L_OnDownFileList->ClearSelection();
        item->SetSelected(true);
        form->Converter1Click(nullptr);
        Pump([&] {
            const std::string s = TDownLoadFrm::Field(item, tfStatus);
            return s == stCompleted || s == stFailed || s == stInvalidURL;
        });
        Say("result " + item->Caption() + " " + TDownLoadFrm::Field(item, tfStatus));
        std::_Exit(0);
    }

    std::mt19937 rng(static_cast<unsigned>(std::atoi(argv[2])));
    if (command == "add")
        Add(rng);
    else if (command == "remove")
        Remove(rng);
    else if (command == "clear")
        Clear(rng);
    else if (command == "progress")
        Progress(rng);
    else
        return 2;
    Say("idle");
    // The kill comes meanwhile.
    Pump([] { return false; }, 60);
    std::_Exit(1);
}
