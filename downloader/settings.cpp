#include "downloader/settings.h"

#include "downloader/tasks.h"
#include "platform/core/inifiles.h"
#include "platform/core/paths.h"
#include "platform/core/sysutils.h"

namespace tarnwick {

std::string DefaultWorkFolder() {
    return sys::GetAppDataFolder() + "/brenloft/";
}

std::string DefaultSaveFolder() {
    return sys::GetDocumentsFolder() + "/YoutubeVideos";
}

namespace {

// A value outside the range its control allows (a hand-edited file) reads as the default.
int ReadRanged(vcl::TIniFile& Ini, const char* Key, int Min, int Max, int Default) {
    const int v = Ini.ReadInteger(SettingsSection, Key, Default);
    return v < Min || v > Max ? Default : v;
}

// A section name is a task id only in plain decimal form, so that it equals the caption the
// list compares with the id's decimal text.
bool IsTaskId(const std::string& Name) {
    int64_t id;
    return sys::TryStrToInt64(Name, id) && id > 0 && sys::IntToStr(id) == Name;
}

// The field a key of a task's section holds: the key is the field's number in decimal ("0" to
// "15"); -1 for any other key.
int FieldOfKey(std::string_view Key) {
    if (Key.empty() || Key.size() > 2 || (Key.size() == 2 && Key[0] == '0'))
        return -1;
    int k = 0;
    for (char c : Key) {
        if (c < '0' || c > '9')
            return -1;
        k = k * 10 + (c - '0');
    }
    return k < TaskFieldCount ? k : -1;
}

// The value as the INI reader gives it back: surrounding blanks or quotes would be dropped on
// reading, so such a value goes in quotes.
std::string IniValue(const std::string& Value) {
    const std::string v = BlankControlChars(Value);
    if (!v.empty() && (v.front() == ' ' || v.back() == ' ' ||
                       (v.size() >= 2 && v.front() == '"' && v.back() == '"')))
        return '"' + v + '"';
    return v;
}

} // namespace

TSettings ReadSettings(const std::string& WorkFolder, int ScreenWidth) {
    vcl::TIniFile ini(WorkFolder + SettingsFileName);
    TSettings s;
    s.Path = ini.ReadString(SettingsSection, "Path", "");
    s.Type = ReadRanged(ini, "Type", 0, 10, s.Type);
    s.SType = ReadRanged(ini, "SType", 0, 10, s.SType);
    s.Threads = ReadRanged(ini, "Threads", 1, 4, s.Threads);
    s.Resumes = ReadRanged(ini, "Resumes", 0, 10, s.Resumes);
    s.Rip = ini.ReadBool(SettingsSection, "Rip", s.Rip);
    s.TipsMissing = !ini.ValueExists(SettingsSection, "Tips");
    s.Tips = ini.ReadBool(SettingsSection, "Tips", s.Tips);
    s.Mini = ini.ReadBool(SettingsSection, "Mini", s.Mini);
    s.Silent = ini.ReadBool(SettingsSection, "Silent", s.Silent);
    s.Top = ini.ReadInteger(SettingsSection, "Top", s.Top);
    s.Left = ini.ReadInteger(SettingsSection, "Left", ScreenWidth - 200);
    s.SIcon = ini.ReadBool(SettingsSection, "SIcon", s.SIcon);
    s.SIint = ReadRanged(ini, "SIint", 0, 255, s.SIint);
    return s;
}

TTaskList LoadTaskList(const std::string& FileName) {
    vcl::TIniFile ini(FileName);
    TTaskList list;
    ini.ReadAllSections([&](std::string_view Section, const auto& Values) {
        const std::string id(Section);
        if (!IsTaskId(id))
            return;
        TTaskRow& row = list.Rows.emplace_back();
        row.Id = id;
        row.Fields.resize(TaskFieldCount);
        // By key name, not by position: a section whose keys are out of order or missing keeps
        // every field in its place; of repeated keys the first counts.
        for (const auto& [key, value] : Values)
            if (const int k = FieldOfKey(key); k >= 0)
                row.Fields[size_t(k)] = value;
        std::string& status = row.Fields[tfStatus];
        if (status == stCompleted)
            ++list.Completed;
        else if (status != stInvalidURL)
            status = stUncompleted;
        row.Fields[tfSpeed].clear();
        row.Fields[tfControl].clear();
        row.Fields[tfRetries] = "0";
    });
    return list;
}

bool SaveTaskList(const std::string& FileName, const std::vector<TTaskRow>& Rows) {
    std::string text;
    for (const TTaskRow& row : Rows) {
        text += "[" + BlankControlChars(row.Id) + "]\n";
        for (int k = 0; k < TaskFieldCount; ++k) {
            text += sys::IntToStr(k) + "=";
            if (k != tfReserved && size_t(k) < row.Fields.size())
                text += IniValue(row.Fields[size_t(k)]);
            text += "\n";
        }
    }
    return sys::WriteFileAtomic(FileName, text);
}

void EraseTasks(const std::string& FileName, const std::vector<std::string>& Ids) {
    vcl::TIniFile ini(FileName);
    ini.EraseSections(Ids);
}

} // namespace tarnwick
