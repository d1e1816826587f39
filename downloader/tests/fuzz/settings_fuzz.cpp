// The settings file and the task-list file as a hand edit or a damaged disk may leave them. The
// input is both files: the settings read within their ranges, and every task the list gives
// survives being saved and loaded again, unchanged after the first round.
#include "downloader/settings.h"
#include "downloader/tasks.h"
#include "platform/core/tests/fuzz/scratch_file.h"

#include <cstdlib>
#include <string>

using namespace tarnwick;

namespace {

bool SameRows(const TTaskList& a, const TTaskList& b) {
    if (a.Rows.size() != b.Rows.size() || a.Completed != b.Completed)
        return false;
    for (size_t i = 0; i < a.Rows.size(); ++i)
        if (a.Rows[i].Id != b.Rows[i].Id || a.Rows[i].Fields != b.Rows[i].Fields)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string folder = fuzztest::ScratchFolder() + "/";
    fuzztest::PutFile(folder + SettingsFileName, data, size);
    const TSettings s = ReadSettings(folder, 1024);
    if (s.Type < 0 || s.Type > 10 || s.SType < 0 || s.SType > 10 || s.Threads < 1 ||
        s.Threads > 4 || s.Resumes < 0 || s.Resumes > 10 || s.SIint < 0 || s.SIint > 255)
        std::abort();

    const std::string list = folder + TaskListFileName;
    fuzztest::PutFile(list, data, size);
    const TTaskList first = LoadTaskList(list);
    for (const TTaskRow& row : first.Rows) {
        const std::string& status = row.Fields[tfStatus];
        if (row.Fields.size() != TaskFieldCount ||
            (status != stCompleted && status != stInvalidURL && status != stUncompleted))
            std::abort();
    }
    if (!SaveTaskList(list, first.Rows))
        std::abort();
    const TTaskList second = LoadTaskList(list);
    if (second.Rows.size() != first.Rows.size() || !SaveTaskList(list, second.Rows) ||
        !SameRows(LoadTaskList(list), second))
        std::abort();
    return 0;
}
