/*
 * Checks the splitting of path text, the choice of the user's folders, and the file and folder
 * calls. Tests that touch the disk or the environment use a fixture that gives them an empty
 * scratch folder and clears the variables that decide the results, then puts both back. Within a
 * test, a changed variable or settings file must show in the very next call, so the folder
 * functions may not keep an earlier answer.
 */
#include "platform/core/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A scratch folder, removed afterwards, and environment variables restored on exit.
class PathsTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/tw-paths-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR",
                                 "XDG_RUNTIME_DIR", "TMPDIR"}) {
            const char* v = getenv(name);
            // The value is copied at once because the pointer from getenv may not survive later
            // changes to the environment. An empty optional records that the variable was unset,
            // which differs from being set to nothing.
            saved.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
            unsetenv(name);
        }
        // With the variables cleared, the home defaults apply. SetUp does not create this folder:
        // the paths built from it are compared as text.
        setenv("HOME", (root + "/home").c_str(), 1);
    }
    void TearDown() override {
        // Variables that were unset before are unset again, not left as empty strings.
        for (auto& [name, v] : saved)
            v ? setenv(name.c_str(), v->c_str(), 1) : unsetenv(name.c_str());
        std::string cmd = "rm -rf '" + root + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }
    void Write(const std::string& path, const std::string& text) {
        ASSERT_TRUE(sys::ForceDirectories(sys::ExtractFilePath(path)));
        std::ofstream(path) << text;
    }
    std::string root;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

TEST(PathText, SplitsAndJoinsByTheRulesOfTheSystem) {
    // The extension runs from the last dot of the file name: "c.tar.gz" loses only ".gz", and the
    // dot in the folder "b.d" does not count. The name ".hidden" is all extension, so changing it
    // leaves just ".ini".
    struct Case {
        const char *path, *dir, *name, *ext, *changed;
    } cases[] = {
        {"/a/b/c.txt", "/a/b/", "c.txt", ".txt", "/a/b/c.ini"},
        {"/a/b.d/c", "/a/b.d/", "c", "", "/a/b.d/c.ini"},
        {"c.tar.gz", "", "c.tar.gz", ".gz", "c.tar.ini"},
        {"/a/b/", "/a/b/", "", "", "/a/b/.ini"},
        {".hidden", "", ".hidden", ".hidden", ".ini"},
        {"", "", "", "", ".ini"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sys::ExtractFilePath(c.path), c.dir) << c.path;
        EXPECT_EQ(sys::ExtractFileName(c.path), c.name) << c.path;
        EXPECT_EQ(sys::ExtractFileExt(c.path), c.ext) << c.path;
        EXPECT_EQ(sys::ChangeFileExt(c.path, ".ini"), c.changed) << c.path;
    }
    EXPECT_EQ(sys::IncludeTrailingPathDelimiter("/a/b"), "/a/b/");
    EXPECT_EQ(sys::IncludeTrailingPathDelimiter("/a/b/"), "/a/b/");
    // Even an empty path gets the delimiter and so becomes the root folder.
    EXPECT_EQ(sys::IncludeTrailingPathDelimiter(""), "/");
}

TEST_F(PathsTest, FoldersFollowTheXdgVariablesElseTheHomeDefaults) {
    std::string home = root + "/home";
    EXPECT_EQ(sys::GetAppDataFolder(), home + "/.local/share");
    EXPECT_EQ(sys::GetConfigFolder(), home + "/.config");
    EXPECT_EQ(sys::GetDocumentsFolder(), home + "/Documents");
    setenv("XDG_DATA_HOME", (root + "/data/").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/conf").c_str(), 1);
    // The variable was set with a slash at its end, and the result has none.
    EXPECT_EQ(sys::GetAppDataFolder(), root + "/data");
    EXPECT_EQ(sys::GetConfigFolder(), root + "/conf");
    // A relative value is not valid and is ignored.
    setenv("XDG_DATA_HOME", "data", 1);
    EXPECT_EQ(sys::GetAppDataFolder(), home + "/.local/share");
    setenv("TMPDIR", (root + "/none").c_str(), 1);
    // A TMPDIR that names no existing folder falls back to /tmp. This function's result ends in a
    // slash, unlike those above.
    EXPECT_EQ(sys::GetTempFolder(), "/tmp/");
    setenv("TMPDIR", root.c_str(), 1);
    EXPECT_EQ(sys::GetTempFolder(), root + "/");
}

TEST_F(PathsTest, DocumentsFolderReadsUserDirs) {
    std::string home = root + "/home";
    setenv("XDG_CONFIG_HOME", (root + "/conf").c_str(), 1);
    // The file is read by shell-like rules: $HOME is expanded only as a whole name, so $HOMEX is
    // refused, \" stands for a quote, and the last of several assignments wins. A relative path is
    // refused too, which leaves the default folder.
    struct Case {
        const char* file;
        std::string expected;
    } cases[] = {
        {"XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", home + "/Dokumente"},
        {"# comment\nXDG_MUSIC_DIR=\"$HOME/M\"\n  XDG_DOCUMENTS_DIR = \"/srv/docs/\"\n",
         "/srv/docs"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/My\\\"Docs\"\n", home + "/My\"Docs"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/\"\n", home},
        {"XDG_DOCUMENTS_DIR=\"relative/docs\"\n", home + "/Documents"},
        {"XDG_DOCUMENTS_DIR=\"$HOMEX/docs\"\n", home + "/Documents"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/a\"\nXDG_DOCUMENTS_DIR=\"$HOME/b\"\n", home + "/b"},
    };
    for (const auto& c : cases) {
        Write(root + "/conf/user-dirs.dirs", c.file);
        EXPECT_EQ(sys::GetDocumentsFolder(), c.expected) << c.file;
    }
    // The emptied file gives no answer of its own, so the result below can come only from the
    // environment variable.
    Write(root + "/conf/user-dirs.dirs", "");
    setenv("XDG_DOCUMENTS_DIR", "/env/docs", 1);
    EXPECT_EQ(sys::GetDocumentsFolder(), "/env/docs");
}

TEST_F(PathsTest, ProgramFolderIsTheExecutablesFolder) {
    // This is the name of the test program itself, so renaming its build target means changing it
    // here and below.
    EXPECT_EQ(sys::ExtractFileName(sys::GetProgramFileName()), "core_tests");
    std::string folder = sys::GetProgramFolder();
    EXPECT_EQ(folder.back(), '/');
    EXPECT_TRUE(sys::FileExists(folder + "core_tests"));
}

TEST_F(PathsTest, FilesAndFolders) {
    std::string deep = root + "/x/y/z";
    EXPECT_FALSE(sys::DirectoryExists(deep));
    EXPECT_TRUE(sys::ForceDirectories(deep + "/"));
    EXPECT_TRUE(sys::DirectoryExists(deep));
    EXPECT_TRUE(sys::ForceDirectories(deep)); // already there
    EXPECT_FALSE(sys::ForceDirectories(""));
    // FileExists is true for files alone and DirectoryExists for folders alone, so a path never
    // passes as both.
    EXPECT_FALSE(sys::FileExists(deep));

    std::string file = deep + "/f.bin";
    EXPECT_EQ(sys::FileSize64(file), -1);
    Write(file, "12345");
    EXPECT_TRUE(sys::FileExists(file));
    EXPECT_FALSE(sys::DirectoryExists(file));
    EXPECT_EQ(sys::FileSize64(file), 5);
    // A folder has no size here and gives -1, the same answer as a missing file.
    EXPECT_EQ(sys::FileSize64(deep), -1);
    // A file where a folder is wanted.
    EXPECT_FALSE(sys::ForceDirectories(file + "/sub"));
    // Sizes beyond 32 bits.
    ASSERT_EQ(truncate(file.c_str(), 5'000'000'000LL), 0);
    // Cut to 32 bits, this size would come back as 705,032,704. The file is only extended, so the
    // space is not really filled.
    EXPECT_EQ(sys::FileSize64(file), 5'000'000'000LL);
    EXPECT_TRUE(sys::DeleteFile(file));
    EXPECT_FALSE(sys::DeleteFile(file));
    EXPECT_FALSE(sys::FileExists(file));
}

TEST_F(PathsTest, RuntimeFolderIsPrivate) {
    setenv("XDG_RUNTIME_DIR", root.c_str(), 1);
    ASSERT_EQ(mkdir((root + "/tarnwick").c_str(), 0755), 0);
    EXPECT_EQ(sys::GetRuntimeFolder(), root + "/tarnwick");
    struct stat st;
    ASSERT_EQ(stat((root + "/tarnwick").c_str(), &st), 0);
    // The folder existed before the call with wider rights, so an existing one must be narrowed to
    // its owner and not just accepted as found.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Something that is not a folder in its place is refused.
    setenv("XDG_RUNTIME_DIR", (root + "/rt").c_str(), 1);
    Write(root + "/rt/tarnwick", "");
    EXPECT_THROW(sys::GetRuntimeFolder(), std::runtime_error);
}

} // namespace
