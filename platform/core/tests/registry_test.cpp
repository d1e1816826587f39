#include "platform/core/namedmutex.h"
#include "platform/core/paths.h"
#include "platform/core/registry.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// XDG_CONFIG_HOME and XDG_RUNTIME_DIR in a scratch folder.
class UserFolders : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/tw-reg-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", root.c_str(), 1);
    }
    void TearDown() override {
        std::string cmd = "rm -rf '" + root + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }
    std::string ReadText(const std::string& path) {
        std::string s;
        sys::ReadFileText(path, s);
        return s;
    }
    std::string root;
};

const char kRun[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

TEST_F(UserFolders, RunKeyValuesAreAutostartEntries) {
    vcl::TRegistry reg;
    EXPECT_EQ(reg.RootKey(), vcl::HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey(kRun, true));
    // The value's name becomes the file's name, which is why a name holding a path is refused
    // further down.
    std::string entry = root + "/config/autostart/Brenloft.desktop";
    EXPECT_FALSE(reg.ValueExists("Brenloft"));
    EXPECT_EQ(reg.ReadString("Brenloft"), "");
    reg.WriteString("Brenloft", "/opt/my apps/tarnwick");
    EXPECT_TRUE(reg.ValueExists("Brenloft"));
    std::string text = ReadText(entry);
    EXPECT_NE(text.find("[Desktop Entry]\n"), std::string::npos);
    EXPECT_NE(text.find("\nType=Application\n"), std::string::npos);
    EXPECT_NE(text.find("\nExec=\"/opt/my apps/tarnwick\"\n"), std::string::npos);
    // Reading undoes the quoting, so the caller gets back the bare path it wrote.
    EXPECT_EQ(reg.ReadString("Brenloft"), "/opt/my apps/tarnwick");
    reg.CloseKey();

    // The key's name in another letter case is the same key.
    vcl::TRegistry other;
    // A leading backslash makes the path start at the root key instead of at the key now open.
    ASSERT_TRUE(other.OpenKey("\\software\\microsoft\\windows\\currentversion\\RUN", false));
    EXPECT_EQ(other.ReadString("Brenloft"), "/opt/my apps/tarnwick");
    EXPECT_TRUE(other.DeleteValue("Brenloft"));
    EXPECT_FALSE(other.DeleteValue("Brenloft"));
    EXPECT_FALSE(sys::FileExists(entry));
    EXPECT_FALSE(other.ValueExists("Brenloft"));
    // A value name may not reach outside the autostart folder.
    EXPECT_THROW(other.WriteString("../evil", "/x"), vcl::ERegistryException);
}

TEST(DesktopExec, QuotesThePathByTheDesktopEntryRules) {
    // Two layers of escaping apply. Inside the quotes a special character gets a backslash, and
    // then each backslash is doubled for the file: a quote ends up behind two backslashes, and a
    // single backslash becomes four. A percent sign is doubled because it would otherwise start a
    // field code.
    struct Case {
        const char *path, *exec;
    } cases[] = {
        {"/usr/bin/tarnwick", "\"/usr/bin/tarnwick\""},
        {"/a b/x\"y", "\"/a b/x\\\\\"y\""},
        {"/a/$HOME/`c`", "\"/a/\\\\$HOME/\\\\`c\\\\`\""},
        {"/a\\b", "\"/a\\\\\\\\b\""},
        {"/100%/p", "\"/100%%/p\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vcl::DesktopExecForProgram(c.path), c.exec) << c.path;
        EXPECT_EQ(vcl::ProgramFromDesktopExec(c.exec), c.path) << c.exec;
    }
    // An entry written by someone else, with arguments: the command line as it stands.
    EXPECT_EQ(vcl::ProgramFromDesktopExec("tarnwick --min"), "tarnwick --min");
}

TEST_F(UserFolders, OtherKeysLiveInTheStore) {
    {
        vcl::TRegistry reg;
        EXPECT_FALSE(reg.OpenKey("Software\\Tarnwick\\Options", false));
        // A failed open leaves no key open, so the path stays empty.
        EXPECT_EQ(reg.CurrentPath(), "");
        ASSERT_TRUE(reg.OpenKey("Software\\Tarnwick", true));
        ASSERT_TRUE(reg.OpenKey("Options", true)); // relative to the open key
        EXPECT_EQ(reg.CurrentPath(), "Software\\Tarnwick\\Options");
        reg.WriteString("Folder", "/home/u/Videos");
        reg.WriteString("a=b", " odd ");
        reg.WriteString("", "default value");
    }
    // The object that wrote the values is gone by now, so what follows can be read only from the
    // file.
    EXPECT_TRUE(sys::FileExists(root + "/config/tarnwick/registry.ini"));
    vcl::TRegistry reg;
    EXPECT_TRUE(reg.OpenKey("\\SOFTWARE\\tarnwick", false)); // exists: it has a subkey
    ASSERT_TRUE(reg.OpenKey("\\Software\\Tarnwick\\Options", false));
    EXPECT_EQ(reg.ReadString("folder"), "/home/u/Videos");
    EXPECT_EQ(reg.ReadString("a=b"), " odd ");
    EXPECT_EQ(reg.ReadString(""), "default value");
    // The name "a=b" must not be stored as it stands: an ini line ends its key at the first equals
    // sign, so it would turn into a key "a".
    EXPECT_FALSE(reg.ValueExists("a"));
    EXPECT_TRUE(reg.DeleteValue("Folder"));
    EXPECT_FALSE(reg.ValueExists("Folder"));
    EXPECT_FALSE(reg.DeleteValue("Folder"));
    // Another root is another tree.
    reg.SetRootKey(vcl::HKEY_LOCAL_MACHINE);
    EXPECT_FALSE(reg.OpenKey("Software\\Tarnwick\\Options", false));
}

TEST_F(UserFolders, MutexOfAKilledHolderIsFreeForTheNext) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child creates its own mutex after the fork, so the two processes share no lock
        // object, only the name.
        sys::NamedMutex m("Tarnwick");
        char ok = m.TryLock() ? 1 : 0;
        if (write(ready[1], &ok, 1) != 1)
            _exit(2);
        pause();
        _exit(0);
    }
    char ok = 0;
    // This blocks until the child has tried the lock, so the parent's attempt below cannot come
    // first.
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 1);
    sys::NamedMutex m("Tarnwick");
    EXPECT_FALSE(m.TryLock()); // held by the other process
    EXPECT_FALSE(m.Owned());
    // No destructor runs in a killed process, so the lock has to be given up by the system itself.
    kill(child, SIGKILL);
    int status;
    // Waiting makes sure the child is really gone, and its open files with it, before the lock is
    // tried again.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(m.TryLock()); // abandoned: this one is the first instance now
    EXPECT_TRUE(m.TryLock()); // owning it already
    close(ready[0]);
    close(ready[1]);
}

TEST_F(UserFolders, ProgramsStartedByTheHolderDoNotKeepTheMutex) {
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        sys::NamedMutex m("Tarnwick");
        if (!m.TryLock())
            _exit(2);
        // The pipe's write end closes when the started program reaches exec.
        int execd[2];
        if (pipe2(execd, O_CLOEXEC) != 0)
            _exit(2);
        pid_t started = fork();
        if (started == 0) {
            execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
            _exit(127);
        }
        // The holder must drop its own copy of the write end, or the read below would never see
        // the end of the pipe.
        close(execd[1]);
        char c;
        // A result of 0 means the last write end has closed, so close-on-exec has taken effect in
        // the started program. Only then is its process id reported to the test.
        if (read(execd[0], &c, 1) != 0 || write(report[1], &started, sizeof started) <= 0)
            _exit(2);
        pause();
        _exit(0);
    }
    pid_t started = 0;
    ASSERT_EQ(read(report[0], &started, sizeof started), ssize_t(sizeof started));
    sys::NamedMutex m("Tarnwick");
    EXPECT_FALSE(m.TryLock());
    // The holder dies; the program it started goes on running.
    kill(holder, SIGKILL);
    ASSERT_EQ(waitpid(holder, nullptr, 0), holder);
    // If the started program had inherited the lock, it would still be holding it here and this
    // attempt would fail.
    EXPECT_TRUE(m.TryLock());
    // The program would otherwise sleep on for up to 30 seconds. It is the holder's child and not
    // this process's, so the test cannot wait for it.
    kill(started, SIGKILL);
    close(report[0]);
    close(report[1]);
}

TEST_F(UserFolders, MutexNamesStayInsideTheRuntimeFolder) {
    // The second name is what percent-encoding the slashes of the first would give. Unless the
    // percent sign is encoded as well, both names would share one lock file.
    sys::NamedMutex a("a/../b"), b("a%2F..%2Fb");
    EXPECT_EQ(sys::ExtractFilePath(a.FileName()), root + "/tarnwick/");
    EXPECT_NE(a.FileName(), b.FileName());
    EXPECT_TRUE(a.TryLock());
    // Two different names must not block each other, even within one process.
    EXPECT_TRUE(b.TryLock());
}

} // namespace
