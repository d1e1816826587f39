// The loader against the installed libraries, copies of them in a library folder, and stand-ins
// built by the tests. Loaded modules stay in the process, so each test expects a process of its
// own (ctest runs every test alone).
#include "convert/avcodec_stubs.h"
#include "convert/avfilter_stubs.h"
#include "convert/avformat_stubs.h"
#include "convert/avutil_stubs.h"
#include "convert/ffmpeg_loader.h"
#include "convert/hesperix_stubs.h"
#include "convert/libsdl.h"
#include "convert/swresample_stubs.h"
#include "convert/swscale_stubs.h"
#include "convert/tests/convert_testing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <link.h>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// Libraries that a test loads and lets go of again leave behind the blocks they allocated while
// starting, where the leak checker can no longer tell whose they are: it ignores what the loads
// of such a test allocate.
class UnloadedLibraries {
public:
    // Leak tracking is off for this thread from the constructor to the destructor, so the object
    // has to be declared ahead of the first load and outlive whatever the test unloads.
    UnloadedLibraries() { CheckLeaks(false); }
    ~UnloadedLibraries() { CheckLeaks(true); }
    // A copy would switch tracking back on twice for one switch-off, and the leak checker stops
    // the program on an unmatched call.
    UnloadedLibraries(const UnloadedLibraries&) = delete;
    UnloadedLibraries& operator=(const UnloadedLibraries&) = delete;

private:
    static void CheckLeaks(bool on) {
#if defined(__SANITIZE_ADDRESS__)
        on ? __lsan_enable() : __lsan_disable();
#else
        (void)on;
#endif
    }
};

namespace fs = std::filesystem;
using namespace convert;
using convert_testing::LineRecorder;
using convert_testing::TempFolder;

// Every loaded object whose file name starts with one of the prefixes.
std::vector<std::string> LoadedObjects(const std::vector<std::string>& prefixes) {
    // dl_iterate_phdr takes a plain function and one untyped pointer, so the callback cannot
    // capture anything; prefixes and results travel to it together in this struct.
    struct Search {
        const std::vector<std::string>* prefixes;
        std::vector<std::string> found;
    } search{&prefixes, {}};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* s = static_cast<Search*>(data);
            const std::string path = info->dlpi_name ? info->dlpi_name : "";
            const std::string name = fs::path(path).filename().string();
            // Only a match at position 0 counts. The callers end their prefixes with a dot, so
            // that "libavutil." finds libavutil.so.57 but no library whose name merely begins with
            // the same letters.
            for (const std::string& p : *s->prefixes)
                if (name.rfind(p, 0) == 0)
                    s->found.push_back(path);
            return 0;
        },
        &search);
    return search.found;
}

// Brings a path to one spelling, with links resolved as far as the path exists, so that two routes
// to the same folder compare equal.
std::string Canonical(const std::string& path) {
    return fs::weakly_canonical(path).string();
}

TEST(FFmpegLoader, FileNamesComeFromTheMajorVersions) {
    const std::pair<TLibraryID, const char*> names[] = {
        {liAVCodec, "libavcodec.so.59"},     {liAVDevice, "libavdevice.so.59"},
        {liAVFilter, "libavfilter.so.8"},    {liAVFormat, "libavformat.so.59"},
        {liAVUtil, "libavutil.so.57"},       {liSwScale, "libswscale.so.6"},
        {liHesperix, "libc.so.6"},           {liSDL, "libSDL-1.2.so.0"},
        {liSwResample, "libswresample.so.4"}};
    for (const auto& [id, name] : names)
        EXPECT_EQ(FFLoader().GetLibraryFileName(id), name);
}

TEST(FFmpegLoader, CopiesInTheLibraryFolderAreLoadedAndTheirDependenciesResolveToThem) {
    TempFolder folder;
    // copy_file follows links, so the folder gets real files under these names even where the
    // installed name is a link. The path checks below depend on the copies being distinct from the
    // installed libraries.
    for (const char* file : {"libavutil.so.57", "libswresample.so.4", "libswscale.so.6",
                             "libavcodec.so.59", "libavformat.so.59", "libavfilter.so.8"})
        fs::copy_file(std::string(TW_MEDIA_LIBDIR) + "/" + file, folder / file);
    // The working directory and PATH are noted first, because a loader could make dependencies
    // resolve by changing either, and that would affect the whole process.
    const std::string cwd = fs::current_path();
    const char* pathBefore = std::getenv("PATH");

    FFLoader().SetLibraryPath(folder.path);
    ASSERT_TRUE(FFLoader().LoadLibraries(RequiredLibraries)) << FFLoader().GetLastErrMsg();

    // A bound address is traced back to the file it was mapped from. That shows which copy is in
    // use, where a non-null pointer would be just as true of the installed one.
    EXPECT_EQ(sys::ModuleFileNameOf(reinterpret_cast<void*>(ff::av_malloc)),
              folder / "libavutil.so.57");
    EXPECT_EQ(sys::ModuleFileNameOf(reinterpret_cast<void*>(ff::swr_init)),
              folder / "libswresample.so.4");
    EXPECT_EQ(sys::ModuleFileNameOf(reinterpret_cast<void*>(ff::sws_scale)),
              folder / "libswscale.so.6");
    EXPECT_EQ(sys::ModuleFileNameOf(reinterpret_cast<void*>(ff::avcodec_open2)),
              folder / "libavcodec.so.59");
    EXPECT_EQ(sys::ModuleFileNameOf(reinterpret_cast<void*>(ff::avformat_open_input)),
              folder / "libavformat.so.59");
    EXPECT_EQ(sys::ModuleFileNameOf(reinterpret_cast<void*>(ff::avfilter_graph_alloc)),
              folder / "libavfilter.so.8");
    // No second copy of any of them came in as a dependency of another.
    for (const std::string& path : LoadedObjects({"libavutil.", "libswresample.", "libswscale.",
                                                  "libavcodec.", "libavformat.", "libavfilter."}))
        EXPECT_EQ(Canonical(fs::path(path).parent_path()), Canonical(folder.path)) << path;

    EXPECT_EQ(fs::current_path(), cwd);
    EXPECT_EQ(std::getenv("PATH"), pathBefore);
    EXPECT_FALSE(FFLoader().IsLoaded(liSDL));
    EXPECT_FALSE(FFLoader().IsLoaded(liAVDevice));
}

TEST(FFmpegLoader, AMissingFolderLeavesTheChoiceToTheSystemSearch) {
    FFLoader().SetLibraryPath("/nonexistent/tw-convert/MSDLL");
    ASSERT_TRUE(FFLoader().LoadLibraries(RequiredLibraries)) << FFLoader().GetLastErrMsg();
    EXPECT_TRUE(FFLoader().AllLoaded(RequiredLibraries));
    const std::string codec =
        sys::ModuleFileNameOf(reinterpret_cast<void*>(ff::avcodec_send_packet));
    EXPECT_EQ(Canonical(fs::path(codec).parent_path()), Canonical(TW_MEDIA_LIBDIR)) << codec;
    // The helper row is the C library, never a file of the folder.
    ASSERT_NE(ff::my_strtol, nullptr);
    EXPECT_EQ(ff::my_strtol("42", nullptr, 10), 42);
}

TEST(FFmpegLoader, AFunctionMissingFromALibraryIsNamedAndNothingOfItStaysBound) {
    FFLoader().SetLibraryPath(TW_FAKE_MISSING_DIR);
    EXPECT_FALSE(FFLoader().LoadLibrary(liSwScale));
    const std::string error = FFLoader().GetLastErrMsg();
    EXPECT_EQ(error.rfind("Load function sws_scale@libswscale.so.6 error: ", 0), 0u) << error;
    EXPECT_FALSE(FFLoader().IsLoaded(liSwScale));
    // These two are not the function reported missing, yet they must be null too: a library is
    // bound as a whole or not at all.
    EXPECT_EQ(ff::sws_freeContext, nullptr);
    EXPECT_EQ(ff::sws_getCachedContext, nullptr);
    EXPECT_TRUE(LoadedObjects({"libswscale."}).empty());
}

TEST(FFmpegLoader, ALibraryOfAnotherMajorVersionIsRefused) {
    FFLoader().SetLibraryPath(TW_FAKE_OLD_DIR);
    // The file carries the expected name, libswscale.so.6, but reports major version 5, so a
    // matching name is not enough to be accepted.
    EXPECT_FALSE(FFLoader().LoadLibrary(liSwScale));
    EXPECT_EQ(FFLoader().GetLastErrMsg(),
              "Library libswscale.so.6 has major version 5, but version 6 is required");
    EXPECT_FALSE(FFLoader().IsLoaded(liSwScale));
    EXPECT_EQ(ff::sws_scale, nullptr);
}

TEST(FFmpegLoader, LoadingAgainLoadsAndBindsNothingButInstallsTheLogCallbackAgain) {
    ASSERT_TRUE(FFLoader().LoadLibraries(RequiredLibraries)) << FFLoader().GetLastErrMsg();
    auto* open = ff::avformat_open_input;
    const std::string file = sys::ModuleFileNameOf(reinterpret_cast<void*>(open));
    // The libraries' own callback, silenced: the line below must not reach the dispatcher.
    ff::av_log_set_callback(ff::av_log_default_callback);
    ff::av_log_set_level(AV_LOG_QUIET);
    LineRecorder recorder;
    ff::av_log(nullptr, AV_LOG_ERROR, "before\n");

    ASSERT_TRUE(FFLoader().LoadLibraries(RequiredLibraries));
    EXPECT_EQ(ff::avformat_open_input, open);
    EXPECT_EQ(sys::ModuleFileNameOf(reinterpret_cast<void*>(ff::avformat_open_input)), file);
    ff::av_log(nullptr, AV_LOG_ERROR, "after\n");
    // "before" went to the library's own callback and is absent; "after" arrives although the
    // level was set to quiet above, and without its line break.
    EXPECT_EQ(recorder.Texts(), std::vector<std::string>{"after"});
}

TEST(FFmpegLoader, AFailedSetLoadLetsGoOnlyOfWhatItLoaded) {
    UnloadedLibraries unloaded;
    ASSERT_TRUE(FFLoader().LoadLibrary(liAVUtil)) << FFLoader().GetLastErrMsg();
    // A library folder whose filter library is no library at all.
    TempFolder folder;
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before the load. As it is the folder's only file, the other libraries have to come from
    // elsewhere and the filter library is the one that fails.
    std::ofstream(folder / "libavfilter.so.8") << "not a library";
    FFLoader().SetLibraryPath(folder.path);

    EXPECT_FALSE(FFLoader().LoadLibraries(RequiredLibraries));
    const std::string error = FFLoader().GetLastErrMsg();
    EXPECT_EQ(error.rfind("Load library " + folder.path + "/libavfilter.so.8 error: ", 0), 0u)
        << error;
    // avutil was in use before the call and stays; what the call loaded is gone again.
    EXPECT_TRUE(FFLoader().IsLoaded(liAVUtil));
    EXPECT_NE(ff::av_malloc, nullptr);
    // Whichever of these were loaded before the failure, none may remain.
    for (TLibraryID id : {liAVCodec, liAVFormat, liSwScale, liSwResample, liHesperix})
        EXPECT_FALSE(FFLoader().IsLoaded(id)) << int(id);
    EXPECT_EQ(ff::avcodec_open2, nullptr);
    EXPECT_EQ(ff::my_fopen, nullptr);
    // The error text stays until the next failure.
    FFLoader().SetLibraryPath("");
    ASSERT_TRUE(FFLoader().LoadLibraries(RequiredLibraries));
    // A successful load does not clear the text, so callers must judge by the return value and not
    // by whether a message is present.
    EXPECT_EQ(FFLoader().GetLastErrMsg(), error);
}

TEST(FFmpegLoader, SDLBindsItsLockAndUnlockUnderBothNames) {
    ASSERT_TRUE(FFLoader().LoadLibraries({liSDL})) << FFLoader().GetLastErrMsg();
    EXPECT_NE(sdl::SDL_mutexP, nullptr);
    // SDL 1.2 exports these functions as SDL_mutexP and SDL_mutexV, so the Lock and Unlock
    // pointers have to take the same addresses.
    EXPECT_EQ(sdl::SDL_LockMutex, sdl::SDL_mutexP);
    EXPECT_EQ(sdl::SDL_UnlockMutex, sdl::SDL_mutexV);
    FFLoader().UnloadLibraries({liSDL});
    EXPECT_FALSE(FFLoader().IsLoaded(liSDL));
    // The second name must be cleared along with the first, or it would point into an unloaded
    // library.
    EXPECT_EQ(sdl::SDL_LockMutex, nullptr);
}

TEST(FFmpegLoader, AnEmptySetIsAProgrammingError) {
    // An empty set throws instead of counting as success, which AllLoaded could otherwise report
    // because no library in it is unloaded.
    EXPECT_THROW(FFLoader().LoadLibraries({}), std::logic_error);
    EXPECT_THROW(FFLoader().AllLoaded({}), std::logic_error);
    EXPECT_THROW(FFLoader().UnloadLibraries({}), std::logic_error);
}

TEST(FFmpegLoader, WorkersAskWhileTheMainThreadLoads) {
    std::atomic<bool> done{false};
    std::atomic<int> sawLoaded{0};
    std::vector<std::thread> workers;
    for (int i = 0; i < 2; ++i)
        workers.emplace_back([&] {
            // Asks without pause so that the questions overlap the loads in the main and second
            // threads.
            while (!done.load())
                if (FFLoader().AllLoaded(RequiredLibraries) && FFLoader().IsLoaded(liAVCodec))
                    sawLoaded.fetch_add(1);
        });
    // The result is only checked after the joins. A fatal assertion here would leave the test with
    // running threads, and destroying a joinable std::thread ends the program.
    const bool loaded = FFLoader().LoadLibraries(RequiredLibraries);
    // A second caller on another thread finds everything in place.
    std::thread second([] { EXPECT_TRUE(FFLoader().LoadLibraries(RequiredLibraries)); });
    second.join();
    done.store(true);
    for (std::thread& t : workers)
        t.join();
    EXPECT_TRUE(loaded) << FFLoader().GetLastErrMsg();
    EXPECT_TRUE(FFLoader().AllLoaded(RequiredLibraries));
}

} // namespace
