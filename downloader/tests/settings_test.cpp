/*
 * Checks how settings and task lists travel between memory and disk, using small INI-style files
 * in a fresh temporary folder per fixture test. Settings files are written by hand and read with
 * ReadSettings, which puts defaults in place of missing or unusable values. Task lists go out
 * through SaveTaskList and come back through LoadTaskList, which resets some fields on the way, so
 * loaded rows are compared with adjusted copies of the saved ones. One test kills a forked child
 * in the middle of a save to show that the old list stays whole.
 */
#include "downloader/settings.h"

#include "downloader/tasks.h"
#include "platform/core/paths.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

using namespace tarnwick;

namespace {

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/tw-settings-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        // The closing slash is needed: file names are appended to work directly, here and in the
        // tests.
        work = std::string(tmpl) + "/";
        list = work + TaskListFileName;
    }
    void TearDown() override {
        // The hook is global to the process; clearing it keeps one test's hook out of the saves of
        // the next.
        sys::AtomicWriteBeforeRename = nullptr;
        std::string cmd = "rm -rf '" + work + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }
    void WriteSettings(const std::string& body) {
        // Puts the section header in front, so callers pass bare "Key=value" lines.
        ASSERT_TRUE(sys::WriteFileAtomic(work + SettingsFileName, "[Default]\n" + body));
    }
    void WriteList(const std::string& text) { ASSERT_TRUE(sys::WriteFileAtomic(list, text)); }
    std::string ReadList() {
        std::string s;
        // An EXPECT, because gtest's ASSERT macros return without a value and cannot be used in a
        // function that returns a string.
        EXPECT_TRUE(sys::ReadFileText(list, s));
        return s;
    }
    // Sixteen fields in key order, from a few given ones.
    static std::vector<std::string> Fields(std::initializer_list<std::pair<int, std::string>> f) {
        // Fields not given stay empty strings, which is also how a key missing from the file
        // loads.
        std::vector<std::string> v(TaskFieldCount);
        for (const auto& [k, value] : f)
            v[size_t(k)] = value;
        return v;
    }
    std::string work, list;
};

TEST(Folders, WorkFolderIsInTheApplicationDataFolder) {
    const char* old = getenv("XDG_DATA_HOME");
    // A copy is taken because the pointer from getenv may no longer hold the old value after
    // setenv.
    std::string saved = old ? old : "";
    setenv("XDG_DATA_HOME", "/tmp/tw-data-home", 1);
    EXPECT_EQ(DefaultWorkFolder(), "/tmp/tw-data-home/brenloft/");
    // A variable that was unset is removed again, not left behind as an empty one.
    if (old)
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(DefaultSaveFolder(), sys::GetDocumentsFolder() + "/YoutubeVideos");
}

TEST_F(FilesTest, MissingSettingsFileGivesTheDefaults) {
    TSettings s = ReadSettings(work, 1920);
    EXPECT_EQ(s.Path, "");
    EXPECT_EQ(s.Type, 2);
    EXPECT_EQ(s.SType, 2);
    EXPECT_EQ(s.Threads, 4);
    EXPECT_EQ(s.Resumes, 10);
    EXPECT_TRUE(s.Rip);
    EXPECT_FALSE(s.Tips);
    EXPECT_TRUE(s.TipsMissing); // first run: the tips show
    EXPECT_FALSE(s.Mini);
    EXPECT_FALSE(s.Silent);
    EXPECT_EQ(s.Top, 60);
    // The default for Left is the second argument less 200: 1920 gives 1720 here, and 1024 gives
    // 824 further down.
    EXPECT_EQ(s.Left, 1720);
}

TEST_F(FilesTest, ReadsEveryKey) {
    // Several values sit on the edge of what is accepted: 10 is the highest Type, 0 the lowest
    // SType and Resumes. Top and Left are not held to the screen: -20 and 3000 come back as they
    // are, although the width passed is 1920.
    WriteSettings("Path=/home/u/My Videos\nType=10\nSType=0\nThreads=1\nResumes=0\nRip=0\n"
                  "Tips=0\nMini=1\nSilent=7\nTop=-20\nLeft=3000\n");
    TSettings s = ReadSettings(work, 1920);
    EXPECT_EQ(s.Path, "/home/u/My Videos");
    EXPECT_EQ(s.Type, 10);
    EXPECT_EQ(s.SType, 0);
    EXPECT_EQ(s.Threads, 1);
    EXPECT_EQ(s.Resumes, 0);
    EXPECT_FALSE(s.Rip);
    EXPECT_FALSE(s.Tips);
    EXPECT_FALSE(s.TipsMissing); // the key is there, even with 0
    EXPECT_TRUE(s.Mini);
    EXPECT_TRUE(s.Silent); // any number but 0
    EXPECT_EQ(s.Top, -20);
    EXPECT_EQ(s.Left, 3000);
}

TEST_F(FilesTest, OutOfRangeAndNonNumbersReadAsDefaults) {
    struct Case {
        const char* line;
        // A pointer to member lets one table cover different fields. A value out of range falls
        // back to the default and is not clamped: Threads=5 gives 4, but SIint=256 gives 130, not
        // 255. Trailing text spoils a number too, so "SType=3x" is 2 and not 3.
        int TSettings::*field;
        int expected;
    } cases[] = {
        {"Threads=0", &TSettings::Threads, 4},   {"Threads=5", &TSettings::Threads, 4},
        {"Threads=4", &TSettings::Threads, 4},   {"Threads=2", &TSettings::Threads, 2},
        {"Threads=two", &TSettings::Threads, 4}, {"Threads=", &TSettings::Threads, 4},
        {"Type=-1", &TSettings::Type, 2},        {"Type=11", &TSettings::Type, 2},
        {"Type=9", &TSettings::Type, 9},         {"SType=11", &TSettings::SType, 2},
        {"SType=3x", &TSettings::SType, 2},      {"Resumes=11", &TSettings::Resumes, 10},
        {"Resumes=-1", &TSettings::Resumes, 10}, {"Resumes=3", &TSettings::Resumes, 3},
        {"Top=abc", &TSettings::Top, 60},        {"Left=abc", &TSettings::Left, 824},
        {"SIint=256", &TSettings::SIint, 130},   {"SIint=-1", &TSettings::SIint, 130},
        {"SIint=255", &TSettings::SIint, 255},
    };
    for (const Case& c : cases) {
        // The file is replaced on each pass and holds this one key, so no earlier case can affect
        // the result.
        WriteSettings(std::string(c.line) + "\n");
        EXPECT_EQ(ReadSettings(work, 1024).*c.field, c.expected) << c.line;
    }
    // Words are not read as yes or no. Each key falls back to its own default, which is on for Rip
    // and off for Mini, so "Rip=no" still leaves it on.
    WriteSettings("Rip=no\nMini=yes\n");
    TSettings s = ReadSettings(work, 1024);
    EXPECT_TRUE(s.Rip);
    EXPECT_FALSE(s.Mini);
}

TEST_F(FilesTest, SavedTasksLoadWithTheLoadRules) {
    // The ids run downwards, so loading in file order cannot be confused with sorting upwards. The
    // first row fills every field, to show which ones survive loading.
    const std::vector<TTaskRow> rows = {
        {"1003000000", Fields({{tfName, "b.mp4"},
                               {tfStatus, "Downloading"},
                               {tfSize, "12.3MB"},
                               {tfProgress, "45"},
                               {tfSpeed, "80.5KB"},
                               {tfElapsed, "27:03:09"},
                               {tfType, "MP4"},
                               {tfURL, "http://www.example.com/watch?v=b"},
                               {tfStartTime, "04/05/2013 07:08:09"},
                               {tfReaded, "6000000"},
                               {tfLastReaded, "5900000"},
                               {tfTarget, ".mp4"},
                               {tfDone, "0"},
                               {tfControl, "2"},
                               {tfReserved, "junk"},
                               {tfRetries, "3"}})},
        {"1002000000", Fields({{tfName, "a.flv"}, {tfStatus, "Completed"}, {tfRetries, "1"}})},
        {"1001000000", Fields({{tfName, "x.mp3"}, {tfStatus, "Invalid URL"}})},
        {"1000500000", Fields({{tfStatus, "Pause"}, {tfControl, "999"}})},
        {"1000400000", Fields({{tfStatus, "Failed"}})},
        {"1000300000", Fields({{tfStatus, "completed"}})}, // not the word: unfinished
    };
    ASSERT_TRUE(SaveTaskList(list, rows));
    TTaskList loaded = LoadTaskList(list);
    ASSERT_EQ(loaded.Rows.size(), rows.size());
    EXPECT_EQ(loaded.Completed, 1);
    // One entry per row above, in the same order. "Completed" and "Invalid URL" are kept when
    // spelled exactly so; the other statuses here, the lower-case "completed" among them, turn
    // into "Uncompleted".
    const char* statuses[] = {"Uncompleted", "Completed",   "Invalid URL",
                              "Uncompleted", "Uncompleted", "Uncompleted"};
    for (size_t i = 0; i < rows.size(); ++i) {
        const TTaskRow& r = loaded.Rows[i];
        EXPECT_EQ(r.Id, rows[i].Id); // file order
        ASSERT_EQ(r.Fields.size(), size_t(TaskFieldCount));
        // Starts from the saved row and overwrites the five fields that loading sets itself. What
        // is left must come back unchanged, such as the elapsed time "27:03:09" with its hours
        // above 24. Retries become "0" whether "3", "1" or nothing was saved.
        std::vector<std::string> expected = rows[i].Fields;
        expected[tfStatus] = statuses[i];
        expected[tfSpeed] = "";
        expected[tfControl] = "";
        expected[tfReserved] = "";
        expected[tfRetries] = "0";
        EXPECT_EQ(r.Fields, expected) << r.Id;
    }
}

TEST_F(FilesTest, SavedFileIsPlainSectionsAndKeys) {
    std::vector<std::string> f(TaskFieldCount, "v");
    // Outer blanks make the writer put the value in quotes; the quotes inside it are written as
    // they are, without escaping.
    f[tfName] = "  padded \"name\"  ";
    // Each line break character becomes one blank: "\r\n" gives two and "\n" one, hence "a  [1]
    // 2=x" below.
    f[tfURL] = "http://h/watch?v=a\r\n[1]\n2=x";
    f[tfReserved] = "not kept";
    // The second row has two fields only; the writer fills it up with empty values to key 15.
    ASSERT_TRUE(SaveTaskList(list, {{"7", f}, {"9", {"only", "Completed"}}}));
    EXPECT_EQ(ReadList(), "[7]\n"
                          "0=\"  padded \"name\"  \"\n"
                          "1=v\n2=v\n3=v\n4=v\n5=v\n6=v\n"
                          "7=http://h/watch?v=a  [1] 2=x\n"
                          "8=v\n9=v\n10=v\n11=v\n12=v\n13=v\n14=\n15=v\n"
                          "[9]\n"
                          "0=only\n1=Completed\n2=\n3=\n4=\n5=\n6=\n7=\n8=\n9=\n10=\n11=\n12=\n"
                          "13=\n14=\n15=\n");
    // The blanks around a value survive the round trip; the line breaks of the address did not
    // start a section or a key of their own.
    TTaskList loaded = LoadTaskList(list);
    ASSERT_EQ(loaded.Rows.size(), 2u);
    EXPECT_EQ(loaded.Rows[0].Fields[tfName], "  padded \"name\"  ");
    EXPECT_EQ(loaded.Rows[0].Fields[tfURL], "http://h/watch?v=a  [1] 2=x");
    EXPECT_EQ(loaded.Rows[1].Id, "9");
    // Row "7" has the status "v", which does not count as completed, so the 1 comes from row "9".
    EXPECT_EQ(loaded.Completed, 1);
}

TEST_F(FilesTest, OddListFileKeepsFieldsInTheirPlaces) {
    // Sections count as tasks when their name is a plain positive number: letters, zero, a minus
    // sign, leading zeros and "$10" are all passed over. Inside a task the keys may come in any
    // order, since the number before "=" decides the place, and key 16 lies past the last field
    // and is dropped.
    WriteList("; a note\n"
              "[Default]\n0=not a task\n"
              "[1005000000]\n"
              "15=4\n7=http://h/watch?v=e\n1=Completed\n0=e.flv\n16=extra\n"
              "[abc]\n0=skipped\n"
              "[0]\n0=skipped\n"
              "[-7]\n0=skipped\n"
              "[007]\n0=skipped\n"
              "[$10]\n0=skipped\n"
              "[1004000000]\n"
              "[1003000000]\n2=3MB\n1=Converting\n");
    TTaskList loaded = LoadTaskList(list);
    ASSERT_EQ(loaded.Rows.size(), 3u);
    EXPECT_EQ(loaded.Completed, 1);
    EXPECT_EQ(loaded.Rows[0].Id, "1005000000");
    // The file says 15=4, but retries start again from "0" on loading.
    EXPECT_EQ(loaded.Rows[0].Fields, Fields({{tfName, "e.flv"},
                                             {tfStatus, "Completed"},
                                             {tfURL, "http://h/watch?v=e"},
                                             {tfRetries, "0"}}));
    EXPECT_EQ(loaded.Rows[1].Id, "1004000000"); // no keys at all: sixteen fields still
    EXPECT_EQ(loaded.Rows[1].Fields, Fields({{tfStatus, "Uncompleted"}, {tfRetries, "0"}}));
    EXPECT_EQ(loaded.Rows[2].Id, "1003000000");
    EXPECT_EQ(loaded.Rows[2].Fields,
              Fields({{tfStatus, "Uncompleted"}, {tfSize, "3MB"}, {tfRetries, "0"}}));
}

TEST_F(FilesTest, MissingListIsEmptyAndUnwritableListFails) {
    TTaskList loaded = LoadTaskList(list);
    EXPECT_TRUE(loaded.Rows.empty());
    EXPECT_EQ(loaded.Completed, 0);
    // The parent folder does not exist, so the write cannot succeed and the caller learns of it
    // from the false result.
    EXPECT_FALSE(SaveTaskList(work + "no such folder/list.ini", {{"1", {}}}));
    // An empty list is an empty file.
    ASSERT_TRUE(SaveTaskList(list, {}));
    EXPECT_EQ(ReadList(), "");
}

TEST_F(FilesTest, CrashWhileSavingKeepsThePreviousList) {
    ASSERT_TRUE(SaveTaskList(list, {{"1001000000", Fields({{tfStatus, "Completed"}})}}));
    const std::string old = ReadList();
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Set in the child after the fork, so the parent's hook stays empty. SIGKILL cannot be
        // caught, so the child ends before the rename with no chance to clean up.
        sys::AtomicWriteBeforeRename = [](const std::string&) { raise(SIGKILL); };
        SaveTaskList(list, {{"1002000000", Fields({{tfStatus, "Waiting"}})}});
        // Were the hook not called, the child would leave here with code 0 and the WIFSIGNALED
        // check would fail. _exit also keeps the child from going on with the parent's remaining
        // tests.
        _exit(0); // not reached
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    // Compares the raw text, so even a partly written file would show.
    EXPECT_EQ(ReadList(), old);
    TTaskList loaded = LoadTaskList(list);
    ASSERT_EQ(loaded.Rows.size(), 1u);
    EXPECT_EQ(loaded.Rows[0].Id, "1001000000");
}

TEST_F(FilesTest, EraseTasksRemovesOnlyTheirSections) {
    ASSERT_TRUE(SaveTaskList(list, {{"3", Fields({{tfName, "c"}})},
                                    {"2", Fields({{tfName, "b"}})},
                                    {"1", Fields({{tfName, "a"}})}}));
    // Takes the first and last sections and leaves the one between them; "99" is not in the file
    // and is ignored.
    EraseTasks(list, {"3", "1", "99"});
    TTaskList loaded = LoadTaskList(list);
    ASSERT_EQ(loaded.Rows.size(), 1u);
    EXPECT_EQ(loaded.Rows[0].Id, "2");
    EXPECT_EQ(loaded.Rows[0].Fields[tfName], "b");
    // Nothing to erase in a missing file: no file appears.
    EraseTasks(work + "other.ini", {"1"});
    EXPECT_FALSE(sys::FileExists(work + "other.ini"));
}

} // namespace
