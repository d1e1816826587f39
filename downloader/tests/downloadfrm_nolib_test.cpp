// In a process whose library folder holds a broken library (one function missing), a finished
// download of a converted type cannot be converted: it ends "Failed", as a failed conversion does,
// with its download kept.
#include "downloader/tests/conversion_testing.h"

#include "downloader/tasks.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace tarnwick;
using namespace twtest;

namespace {

namespace fs = std::filesystem;

TEST_F(ConversionTest, ABrokenLibraryEndsConvertedTasksFailed) {
    // The libraries load once per process: this one must not have them yet.
    ASSERT_FALSE(convert::FFLoader().IsLoaded(convert::liSwScale));
    fs::create_directories(TDownLoadFrm::LibraryFolder());
    fs::copy_file(TW_FAKE_MISSING_DIR "/libswscale.so.6",
                  TDownLoadFrm::LibraryFolder() + "/libswscale.so.6");
    site_.AddVideo(ClipVideo("aaaaaaaaaaa", "One"));
    site_.AddVideo(ClipVideo("bbbbbbbbbbb", "Two"));
    Open();
    Add("aaaaaaaaaaa", "MP3", ".mp3");
    Add("bbbbbbbbbbb", "3GP", ".3gp");
    ASSERT_TRUE(PumpLong([&] { return HandedOff({"1001000000", "1002000000"}); }));
    Drain();
    for (const char* id : {"1001000000", "1002000000"}) {
        EXPECT_EQ(Field(Task(id), tfStatus), stFailed) << id;
        EXPECT_EQ(Field(Task(id), tfControl), "") << id;
        EXPECT_TRUE(fs::exists(form_->TempDownloadFile(id))) << id;
    }
    EXPECT_EQ(form_->myKodrin->Tasks.GetCount(), 0);
    EXPECT_NE(form_->myKodrin->LastErrMsg, "");
}

} // namespace
