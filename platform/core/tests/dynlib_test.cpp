/*
 * Loads a small sample library from a scratch folder and the system's math library through the
 * normal search, then looks up functions in both. Each test gets a fresh folder, removed
 * afterwards. ModuleFileNameOf turns a function's address back into the file it came from, which
 * tells the tests whose copy was really loaded.
 */
#include "platform/core/dynlib.h"
#include "platform/core/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

class DynLibTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/tw-dynlib-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        folder = tmpl;
    }
    void TearDown() override { fs::remove_all(folder); }
    std::string folder;
};

TEST_F(DynLibTest, ALibraryInTheFolderIsLoadedFromThereAndBoundByName) {
    // The copy has a name of its own, so finding it depends on the folder passed in.
    const std::string copy = folder + "/copy_of_sample.so";
    fs::copy_file(TW_DYNLIB_SAMPLE, copy);
    const std::string cwd = fs::current_path();

    std::string error;
    sys::LibHandle lib = sys::LoadLibraryFromFolder(folder, "copy_of_sample.so", &error);
    ASSERT_NE(lib, nullptr) << error;
    auto answer = reinterpret_cast<int (*)()>(sys::GetProcAddress(lib, "sample_answer", &error));
    ASSERT_NE(answer, nullptr) << error;
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(sys::ModuleFileNameOf(reinterpret_cast<void*>(answer)), copy);
    // Loading from a folder must not be done by leaving the process in another working folder.
    EXPECT_EQ(fs::current_path(), cwd);

    EXPECT_EQ(sys::GetProcAddress(lib, "no_such_function", &error), nullptr);
    EXPECT_NE(error.find("no_such_function"), std::string::npos) << error;
    EXPECT_TRUE(sys::FreeLibrary(lib));
}

TEST_F(DynLibTest, WithoutTheFileInTheFolderTheSystemSearchDecides) {
    std::string error;
    // Not in the folder (nor an empty folder name): the system finds the installed copy.
    for (const std::string& dir : {folder, std::string()}) {
        sys::LibHandle lib = sys::LoadLibraryFromFolder(dir, "libm.so.6", &error);
        ASSERT_NE(lib, nullptr) << error;
        void* cosine = sys::GetProcAddress(lib, "cos", &error);
        ASSERT_NE(cosine, nullptr) << error;
        // rfind with position 0 matches only at the start, so npos means the library's path does
        // not begin with the scratch folder.
        EXPECT_EQ(sys::ModuleFileNameOf(cosine).rfind(folder, 0), std::string::npos);
        sys::FreeLibrary(lib);
    }
    EXPECT_EQ(sys::LoadLibraryFromFolder(folder, "libnot-there.so.1", &error), nullptr);
    EXPECT_NE(error.find("libnot-there.so.1"), std::string::npos) << error;
}

} // namespace
