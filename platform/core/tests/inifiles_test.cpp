/*
 * Runs vcl::TIniFile on real files in a scratch folder. A test typically puts raw text in place,
 * reads or changes it through one or more TIniFile objects, and compares the raw text afterwards,
 * so that a line altered by mistake shows up as well as a wrong value. The cases cover parsing,
 * edits, several writers at once, oversized files, links and a process killed in mid-write. Some
 * of them set the global hook sys::AtomicWriteBeforeRename, which must be cleared before the next
 * test.
 */
#include "platform/core/inifiles.h"
#include "platform/core/paths.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class IniTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/tw-ini-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        file = root + "/brenloft.ini";
    }
    void TearDown() override {
        // The hook outlives the test that sets it. One test's hook captures a local counter by
        // reference, so a later write would otherwise touch a variable that no longer exists.
        sys::AtomicWriteBeforeRename = nullptr;
        std::string cmd = "rm -rf '" + root + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }
    void Write(const std::string& text) { ASSERT_TRUE(sys::WriteFileAtomic(file, text)); }
    std::string Read() {
        std::string s;
        EXPECT_TRUE(sys::ReadFileText(file, s));
        return s;
    }
    // SetUp only builds the path in file and creates nothing there: a test that does not call
    // Write first starts with a missing file.
    std::string root, file;
};

// Each line stands for one parsing rule, and the tables in the test below say how it must read:
// blanks around names and values are dropped, one enclosing pair of quotes is removed, and a
// header without its closing bracket opens no section.
const char kOddFile[] = "; settings\r\n"
                        "stray=before any section\r\n"
                        "[Default]\r\n"
                        "  Path =  /home/u/My Videos  \r\n"
                        "Threads=3\r\n"
                        "threads=1\r\n"
                        "Quoted = \"  spaced  \"\r\n"
                        "Half=\"open\r\n"
                        "Inner=a \"b\" c\r\n"
                        "Empty=\r\n"
                        "Hex=$1F\r\n"
                        "HexC=0x10\r\n"
                        "Bad=12abc\r\n"
                        "Neg=-4\r\n"
                        "just a line\r\n"
                        ";Commented=1\r\n"
                        "  [ Other ]  trailing\r\n"
                        "Key=v=w\r\n"
                        "[DEFAULT]\r\n"
                        "Extra=second copy\r\n"
                        "[Broken\r\n";

TEST_F(IniTest, ReadsOddFilesByTheRules) {
    Write(kOddFile);
    vcl::TIniFile ini(file);
    struct Case {
        const char *section, *key, *expected;
    } strings[] = {
        {"default", "PATH", "/home/u/My Videos"},
        {"Default", "Threads", "3"}, // the first of repeated keys
        {"Default", "Quoted", "  spaced  "},
        {"Default", "Half", "\"open"},
        {"Default", "Inner", "a \"b\" c"},
        {"Default", "Empty", ""}, // present but empty: not the default
        {"Default", "stray", "(default)"},
        {"Default", "just a line", "(default)"},
        {"Default", "Commented", "(default)"},
        {"Default", "Extra", "(default)"}, // the first copy of a section counts
        {" other ", "key", "v=w"},
        {"Broken", "x", "(default)"},
        {"Missing", "Path", "(default)"},
    };
    for (const auto& c : strings)
        EXPECT_EQ(ini.ReadString(c.section, c.key, "(default)"), c.expected)
            << c.section << "/" << c.key;
    // The default 77 must come back unless the whole text is a number, so "12abc" gives 77 and not
    // 12. Both hexadecimal forms count: $1F is 1*16 + 15 = 31 and 0x10 is 16.
    struct IntCase {
        const char* key;
        int expected;
    } ints[] = {{"Threads", 3}, {"Hex", 31}, {"HexC", 16}, {"Bad", 77},
                {"Empty", 77},  {"Neg", -4}, {"Path", 77}, {"Missing", 77}};
    for (const auto& c : ints)
        EXPECT_EQ(ini.ReadInteger("Default", c.key, 77), c.expected) << c.key;
    // The value -4 reads as true, so true is not limited to 1. Text that is no number gives the
    // caller's default, as with integers.
    EXPECT_TRUE(ini.ReadBool("Default", "Neg", false));
    EXPECT_FALSE(ini.ReadBool("Default", "Bad", false));
    EXPECT_TRUE(ini.ReadBool("Default", "Missing", true));
    EXPECT_TRUE(ini.ValueExists("DEFAULT", "empty"));
    EXPECT_FALSE(ini.ValueExists("Default", "stray"));
    EXPECT_TRUE(ini.SectionExists("OTHER"));
    EXPECT_FALSE(ini.SectionExists("Broken"));

    // The leftover entry shows that the list is replaced, not appended to.
    std::vector<std::string> names{"left over"};
    ini.ReadSections(names);
    EXPECT_EQ(names, (std::vector<std::string>{"Default", "Other"}));
    ini.ReadSection("default", names);
    // Names keep the file's order and spelling. Missing from the list are the repeated "threads",
    // the line without an equals sign, the commented key, and Extra, which stands in the second
    // copy of the section.
    EXPECT_EQ(names, (std::vector<std::string>{"Path", "Threads", "Quoted", "Half", "Inner",
                                               "Empty", "Hex", "HexC", "Bad", "Neg"}));
}

TEST_F(IniTest, WritesChangeOnlyTheirLinesAndKeepTheRest) {
    Write("; keep me\n[A]\nx=1\nX=2\n\n[B]\n# odd line\ny=1\n");
    vcl::TIniFile ini(file);
    ini.WriteInteger("a", "x", 5);    // the first of the repeated keys, in its own spelling
    ini.WriteString("A", "new", "n"); // after the section's last key
    ini.WriteBool("C", "flag", true); // a new section at the end
    ini.WriteBool("C", "off", false);
    EXPECT_EQ(Read(),
              "; keep me\n[A]\nx=5\nX=2\nnew=n\n\n[B]\n# odd line\ny=1\n[C]\nflag=1\noff=0\n");
    ini.DeleteKey("a", "X"); // every copy of the key
    EXPECT_FALSE(ini.ValueExists("A", "x"));
    ini.EraseSection("b");
    // Both x=5 and X=2 are gone. The blank line stays because it stood before [B] and so belonged
    // to [A], while the odd comment line goes with the section that held it.
    EXPECT_EQ(Read(), "; keep me\n[A]\nnew=n\n\n[C]\nflag=1\noff=0\n");
    ini.DeleteKey("A", "missing"); // nothing to do
    ini.EraseSection("missing");
    EXPECT_EQ(Read(), "; keep me\n[A]\nnew=n\n\n[C]\nflag=1\noff=0\n");
}

TEST_F(IniTest, EraseSectionRemovesEveryCopy) {
    Write("[1]\n0=a\n[2]\n0=b\n[1]\n0=c\n");
    vcl::TIniFile ini(file);
    // Removing just the first copy would uncover the second, and the section would come back with
    // the value c.
    ini.EraseSection("1");
    EXPECT_FALSE(ini.SectionExists("1"));
    EXPECT_EQ(Read(), "[2]\n0=b\n");
}

// Many sections go with one write; a section's values come at once, each key once (the first).
TEST_F(IniTest, ManySectionsGoWithOneWriteAndASectionReadsAtOnce) {
    Write("; list\n[1]\n0=a\n[2]\n0=b\n1=c\n 0 = d\nodd\n[1]\n0=e\n[3]\n[4]\n0=f\n");
    vcl::TIniFile ini(file);
    std::vector<std::pair<std::string, std::string>> values;
    // The line " 0 = d" names key 0 again once its blanks are dropped, so b stays the value and d
    // is left out.
    ini.ReadSectionValues("2", values);
    EXPECT_EQ(values, (std::vector<std::pair<std::string, std::string>>{{"0", "b"}, {"1", "c"}}));
    int writes = 0;
    // The hook runs once for each atomic write, just before the new file takes the old one's
    // place, so counting its calls counts the writes.
    sys::AtomicWriteBeforeRename = [&](const std::string&) { ++writes; };
    ini.EraseSections({"1", "3", "missing"});
    EXPECT_EQ(writes, 1);
    // Both copies of [1] and the empty [3] are gone, while the lines of [2] keep even their odd
    // spacing.
    EXPECT_EQ(Read(), "; list\n[2]\n0=b\n1=c\n 0 = d\nodd\n[4]\n0=f\n");
    ini.EraseSections({"missing"});
    // With no section to remove, the file is not rewritten at all.
    EXPECT_EQ(writes, 1);
    // The vector still holds the two pairs of section 2 here, so a missing section has to empty
    // it.
    ini.ReadSectionValues("1", values);
    EXPECT_TRUE(values.empty());
    // A carriage return inside a name reads as a blank; the line itself is kept as it was.
    Write("[A\rB]\nk\rx = \"v\"\n");
    ini.ReadSectionValues("A B", values);
    EXPECT_EQ(values, (std::vector<std::pair<std::string, std::string>>{{"k x", "v"}}));
    ini.WriteString("A B", "other", "w");
    EXPECT_EQ(Read(), "[A\rB]\nk\rx = \"v\"\nother=w\n");
}

TEST_F(IniTest, ValuesReadBackAsWritten) {
    vcl::TIniFile ini(file);
    for (std::string v :
         {"plain", "", "  leading", "trailing\t", "\"quoted\"", "\"", "a=b;c", "[not a section]"}) {
        // Plain key=value text would lose some of these, because the reader drops outer blanks and
        // one pair of quotes. They come back whole only if the writer protects them.
        ini.WriteString("S", "k", v);
        EXPECT_EQ(ini.ReadString("S", "k", "default"), v) << v;
    }
    // A value is one line: a line break cannot add keys of its own.
    ini.WriteString("S", "k", "one\nInjected=1\r\ntwo");
    // Each line break character becomes one blank: the lone \n gives one, the \r\n before "two"
    // gives two.
    EXPECT_EQ(ini.ReadString("S", "k", ""), "one Injected=1  two");
    EXPECT_FALSE(ini.ValueExists("S", "Injected"));
    // Section and key names need the same treatment, or the break in this name would start a [T]
    // header on a line of its own.
    ini.WriteString("S\n[T]", "k\n", "v");
    EXPECT_FALSE(ini.SectionExists("T"));
}

TEST_F(IniTest, MissingFileGivesDefaultsAndEveryWriteIsOnDiskAtOnce) {
    vcl::TIniFile ini(file);
    EXPECT_EQ(ini.ReadString("Default", "Path", "d"), "d");
    std::vector<std::string> names{"x"};
    ini.ReadSections(names);
    EXPECT_TRUE(names.empty());
    // Both objects are made before the file exists. Each must then see what the other writes, so
    // neither may rely on what it found when it was created.
    vcl::TIniFile other(file);
    ini.WriteString("Default", "Path", "/p");
    EXPECT_EQ(other.ReadString("Default", "Path", ""), "/p");
    other.WriteInteger("Default", "Threads", 2);
    EXPECT_EQ(ini.ReadInteger("Default", "Threads", 4), 2);
    Write("[Default]\nThreads=1\n"); // changed behind its back
    EXPECT_EQ(ini.ReadInteger("Default", "Threads", 4), 1);
    // Write replaced the whole file, so the Path stored earlier must vanish too and not survive
    // from an older parse.
    EXPECT_FALSE(ini.ValueExists("Default", "Path"));

    vcl::TIniFile nowhere(root + "/no/such/folder/x.ini");
    // The folder is missing, so the value cannot be stored and the caller must hear of it. Reading
    // in the same state quietly gives the default.
    EXPECT_THROW(nowhere.WriteString("a", "b", "c"), vcl::EIniFileException);
    EXPECT_EQ(nowhere.ReadString("a", "b", "d"), "d");
}

// Readers keep the file parsed, yet see every change another writer made, however soon it came
// and even when it kept the file's size: our own writers (which replace the file, and may get a
// freed inode number again) and a program that rewrites the file in place.
TEST_F(IniTest, AReaderSeesEveryChangeOfAnotherWriter) {
    vcl::TIniFile a(file), b(file), reader(file);
    for (int i = 0; i < 60; ++i) {
        // One digit keeps the length the same, so the size cannot reveal a change. Neighbouring
        // rounds always differ in value, so a stale read cannot pass by luck.
        const std::string v = std::to_string(i % 10);
        if (i % 3 == 2) {
            // In place, as an editor may: same size, same inode.
            const std::string text = "[S]\nk=" + v + "\n";
            const int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::write(fd, text.data(), text.size()), ssize_t(text.size()));
            ::close(fd);
        } else {
            (i % 3 == 0 ? a : b).WriteString("S", "k", v);
        }
        // All three objects read in every round, so each one holds the previous round's contents
        // when the next change comes, including a change made by another object.
        ASSERT_EQ(reader.ReadString("S", "k", ""), v) << i;
        ASSERT_EQ(a.ReadString("S", "k", ""), v) << i;
        ASSERT_EQ(b.ReadString("S", "k", ""), v) << i;
    }
}

TEST_F(IniTest, AFileTooLargeToTakeInIsNeverWrittenOver) {
    const std::string small = "[Default]\nPath=/p\n";
    Write(small);
    // Grown past the limit (without taking the disk space): it reads as empty and keeps its bytes.
    ASSERT_EQ(truncate(file.c_str(), vcl::TIniFile::MaxFileSize + 1), 0);
    vcl::TIniFile ini(file);
    EXPECT_EQ(ini.ReadString("Default", "Path", "d"), "d");
    // The oversized file reads as empty, so a write that went ahead would leave only the new key
    // and destroy everything else.
    EXPECT_THROW(ini.WriteString("Default", "Threads", "2"), vcl::EIniFileException);
    EXPECT_EQ(sys::FileSize64(file), int64_t(vcl::TIniFile::MaxFileSize) + 1);
    // Back to its size, it is read and written again.
    ASSERT_EQ(truncate(file.c_str(), static_cast<off_t>(small.size())), 0);
    // Growing the file only added zero bytes after the text, so cutting it back to the old length
    // restores the original contents exactly.
    EXPECT_EQ(ini.ReadString("Default", "Path", "d"), "/p");
    ini.WriteString("Default", "Threads", "2");
    EXPECT_EQ(Read(), small + "Threads=2\n");
}

TEST_F(IniTest, WritesKeepTheFilesModeAndFollowALink) {
    Write("[A]\nx=1\n");
    // Replacing a file by renaming a new one over it gives it the new file's mode, so the writer
    // has to carry 0640 across.
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    std::string link = root + "/link.ini";
    ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
    vcl::TIniFile ini(link);
    ini.WriteString("A", "x", "2");
    struct stat st;
    // lstat looks at the link itself, where stat would follow it. A rename onto the link's own
    // path would have left a plain file here and the real file unchanged.
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(Read(), "[A]\nx=2\n");
}

TEST_F(IniTest, ACrashBeforeTheRenameLeavesTheOldFileWhole) {
    std::string old = "[Default]\nPath=/old\n";
    // This makes 3,820 bytes: 20 for the first section and 19 for each of the 200 others. The
    // comparison at the end would show any part of them missing.
    for (int i = 0; i < 200; ++i)
        old += "[" + std::to_string(1000 + i) + "]\n1=Completed\n";
    Write(old);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The hook is set after the fork, so it exists only in the child and the parent can still
        // write below. SIGKILL cannot be caught, so no destructor or other cleanup gets to run, as
        // in a real crash.
        sys::AtomicWriteBeforeRename = [](const std::string&) { raise(SIGKILL); };
        vcl::TIniFile ini(file);
        ini.WriteString("Default", "Path", "/new");
        _exit(0); // not reached
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // An ordinary exit here would mean that the write finished without reaching the hook, and the
    // test would prove nothing.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    EXPECT_EQ(Read(), old);
    vcl::TIniFile ini(file);
    EXPECT_EQ(ini.ReadString("Default", "Path", ""), "/old");
    // The next start writes normally.
    ini.WriteString("Default", "Path", "/new");
    EXPECT_EQ(vcl::TIniFile(file).ReadString("Default", "Path", ""), "/new");
}

} // namespace
