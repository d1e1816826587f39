#pragma once
// The settings file "brenloft.ini" and the task-list file "list.ini", both in the work folder.
#include <cstdint>
#include <string>
#include <vector>

namespace tarnwick {

// The application-data folder + "/brenloft/" (with its trailing separator).
std::string DefaultWorkFolder();
// The documents folder + "/YoutubeVideos".
std::string DefaultSaveFolder();

inline constexpr const char* SettingsFileName = "brenloft.ini";
inline constexpr const char* TaskListFileName = "list.ini";
inline constexpr const char* SettingsSection = "Default";

// The keys the main window reads at start, with their defaults. A value outside its range reads
// as the default.
struct TSettings {
    std::string Path;        // "Path": the save folder; empty means DefaultSaveFolder()
    int Type = 2;            // "Type": 0..10
    int SType = 2;           // "SType": 0..10
    int Threads = 4;         // "Threads": 1..4
    int Resumes = 10;        // "Resumes": 0..10
    bool Rip = true;         // "Rip"
    bool Tips = false;       // "Tips"
    bool TipsMissing = true; // no "Tips" key yet (first run): the tips show as well
    bool Mini = false;       // "Mini"
    bool Silent = false;     // "Silent"
    int Top = 60;            // "Top"
    int Left = 0;            // "Left": the screen width - 200 when missing
    // Read by the drop window and the options dialog, not by the main window.
    bool SIcon = true; // "SIcon": the drop window is visible
    int SIint = 130;   // "SIint": 0..255, its opacity
};
// Reads WorkFolder + "brenloft.ini" through one opening; a missing or unreadable file gives the
// defaults.
TSettings ReadSettings(const std::string& WorkFolder, int ScreenWidth);

// One task as the list file stores it: the id (section name) and its fields by key "0".."15".
struct TTaskRow {
    std::string Id;
    std::vector<std::string> Fields;
};
struct TTaskList {
    std::vector<TTaskRow> Rows; // in file order
    int Completed = 0;          // rows whose status is "Completed"
};
// Loads the list file: sections in file order; a section whose name is not a positive integer is
// skipped; each field is read by its key name ("0".."15", a missing key reads empty); a status
// other than "Completed" and "Invalid URL" becomes "Uncompleted", speed and control code become
// empty and the retry count "0". A missing file gives an empty list.
TTaskList LoadTaskList(const std::string& FileName);
// Replaces the whole file with these rows, in this order, at once: a crash mid-write keeps the
// previous list. Key "14" is written empty. False when it could not be written.
bool SaveTaskList(const std::string& FileName, const std::vector<TTaskRow>& Rows);
// Erases the sections of these ids from the list file with one write; raises
// vcl::EIniFileException when the file cannot be written.
void EraseTasks(const std::string& FileName, const std::vector<std::string>& Ids);

} // namespace tarnwick
