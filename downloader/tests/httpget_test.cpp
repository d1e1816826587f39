#include "downloader/httpget.h"

#include "platform/core/clock.h"
#include "platform/core/paths.h"
#include "platform/core/threadqueue.h"
#include "platform/net/wininet.h"
#include "tools/fakesite/fakesite.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

using tarnwick::THTTPGet;
using tarnwick::THTTPGetThread;

namespace {

const std::string kLastModified = "Tue, 14 May 2013 09:30:00 GMT";

// Runs the main thread's queue until cond holds, as the program's message loop would.
void PumpUntil(const std::function<bool()>& cond) {
    while (!cond()) {
        sys::ProcessMessages();
        if (!cond())
            sys::MainQueue().WaitForWork(sys::TickCount64() + 10);
    }
}

std::string ReadAll(const std::string& path) {
    std::string s;
    if (!sys::ReadFileText(path, s))
        return "(missing)";
    return s;
}

void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The receive timeout of every request while it lives; the usual minute again after.
class ReceiveTimeout {
public:
    explicit ReceiveTimeout(uint32_t ms) { Set(ms); }
    ~ReceiveTimeout() { Set(60000); }
    ReceiveTimeout(const ReceiveTimeout&) = delete;
    ReceiveTimeout& operator=(const ReceiveTimeout&) = delete;

private:
    static void Set(uint32_t ms) {
        net::InternetSetOptionA(nullptr, net::INTERNET_OPTION_RECEIVE_TIMEOUT, &ms, sizeof ms);
    }
};

// Everything a component reports, bound to all of its events.
struct Recorder {
    std::vector<int64_t> readed;
    int64_t total = -1;
    bool senderIsWorker = true;
    bool offMainThread = false;
    int doneFile = 0, doneString = 0, doneHeaders = 0, errors = 0;
    std::string fileName, text, headers;
    int64_t fileSize = -1;
    int64_t tag = -1;
    vcl::TObject* doneSender = nullptr;
    vcl::TObject* worker = nullptr;
    // Runs inside each progress call, after it was recorded.
    std::function<void(int64_t readed)> onBlock;

    int Ended() const { return doneFile + doneString + doneHeaders + errors; }

    void Bind(THTTPGet& get) {
        get.OnProgress = [this](vcl::TObject* sender, int64_t totalSize, int64_t readedNow,
                                int64_t mtag) {
            if (!sys::IsMainThread())
                offMainThread = true;
            worker = sender;
            if (!dynamic_cast<THTTPGetThread*>(sender))
                senderIsWorker = false;
            total = totalSize;
            tag = mtag;
            readed.push_back(readedNow);
            if (onBlock)
                onBlock(readedNow);
        };
        get.OnDoneFile = [this](vcl::TObject* sender, std::string name, int64_t size,
                                int64_t mtag) {
            Done(sender, mtag);
            ++doneFile;
            fileName = name;
            fileSize = size;
        };
        get.OnDoneString = [this](vcl::TObject* sender, std::string result, int64_t mtag) {
            Done(sender, mtag);
            ++doneString;
            text = result;
        };
        get.OnDoneHeaders = [this](vcl::TObject* sender, std::string result, int64_t mtag) {
            Done(sender, mtag);
            ++doneHeaders;
            headers = result;
        };
        get.OnError = [this](vcl::TObject* sender) {
            Done(sender, tag);
            ++errors;
        };
    }
    void Done(vcl::TObject* sender, int64_t mtag) {
        if (!sys::IsMainThread())
            offMainThread = true;
        doneSender = sender;
        tag = mtag;
    }
    void Wait() {
        PumpUntil([this] { return Ended() > 0; });
    }
};

class HTTPGet : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("http_proxy");
        ASSERT_GT(site.Start(), 0);
        // The process id keeps a run beside this one (another build's, say) out of the folder.
        dir = ::testing::TempDir() + "httpget_" + std::to_string(::getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
        // What an earlier run left would be resumed.
        std::filesystem::remove_all(dir);
        ASSERT_TRUE(sys::ForceDirectories(dir));
        file = dir + "video.flv";
        part = file + ".ytb";
    }
    void TearDown() override {
        site.Stop();
        std::filesystem::remove_all(dir);
    }

    static fakesite::Media Generated(int64_t size, uint64_t seed = 5) {
        fakesite::Media m;
        m.size = size;
        m.seed = seed;
        return m;
    }
    // A component for a path of the site, its events recorded.
    std::unique_ptr<THTTPGet> Getter(Recorder& rec, const std::string& target = "/v.flv") {
        auto get = std::make_unique<THTTPGet>(nullptr);
        get->URL = site.Url(target);
        get->FileName = file;
        get->mtag = 42;
        rec.Bind(*get);
        return get;
    }
    // The component's next file download, its events recorded anew.
    static void GetFileAgain(THTTPGet& get, Recorder& rec) {
        get.OnProgress = nullptr;
        rec.Bind(get);
        get.GetFile();
        rec.Wait();
    }
    // What the site holds at path, as bytes.
    std::string Served(const fakesite::Media& m, int64_t from = 0, int64_t length = -1) {
        return fakesite::FakeSite::MediaBytes(m, from, length);
    }
    std::vector<fakesite::Request> Requests() { return site.Requests(); }

    fakesite::FakeSite site;
    std::string dir, file, part;
};

TEST_F(HTTPGet, AFirstDownloadWritesTheWholeBodyAndAPartFile) {
    auto media = Generated(100000);
    site.SetMedia("/v.flv", media);
    Recorder rec;
    auto get = Getter(rec);
    get->GetFile();
    rec.Wait();

    ASSERT_EQ(rec.doneFile, 1);
    EXPECT_EQ(rec.errors, 0);
    EXPECT_EQ(rec.doneSender, get.get());
    EXPECT_EQ(rec.fileName, file);
    EXPECT_EQ(rec.fileSize, 100000);
    EXPECT_EQ(rec.tag, 42);
    EXPECT_FALSE(rec.offMainThread);
    EXPECT_EQ(fakesite::FileSha256(file), fakesite::Sha256(Served(media)));
    EXPECT_EQ(ReadAll(part), kLastModified + "\n");

    // Blocks of 1025 bytes, each reported with the worker as Sender.
    ASSERT_EQ(rec.readed.size(), 98u);
    for (size_t i = 0; i + 1 < rec.readed.size(); ++i)
        EXPECT_EQ(rec.readed[i], int64_t(1025 * (i + 1)));
    EXPECT_EQ(rec.readed.back(), 100000);
    EXPECT_EQ(rec.total, 100000);
    EXPECT_TRUE(rec.senderIsWorker);
    EXPECT_NE(rec.worker, get.get());

    auto reqs = Requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].method, "GET");
    EXPECT_EQ(reqs[0].Header("User-Agent"),
              "Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; Trident/5.0)");
    EXPECT_EQ(reqs[0].Header("Accept"), "*/*");
    EXPECT_FALSE(reqs[0].HasHeader("Range"));
}

// However the first attempt ends early, the second asks for the rest, appends it, and reports
// progress from the partial size.
TEST_F(HTTPGet, AnInterruptedDownloadResumesWithARange) {
    const int64_t size = 300000;
    struct Case {
        const char* name;
        std::function<void(fakesite::Media&)> fault;
        int64_t abortAt; // abort from the progress handler once this much has arrived
        // A short receive timeout from the first progress call on (0: the usual one). Only the
        // stall is meant to reach it: the wait for the first answer may take longer than this on
        // a loaded machine.
        uint32_t receiveTimeout;
    } cases[] = {
        {"aborted", [](fakesite::Media&) {}, 100000, 0},
        {"dropped", [](fakesite::Media& m) { m.dropAfter = 70000; }, -1, 0},
        {"stalled", [](fakesite::Media& m) { m.stallAfter = 50000; }, -1, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sys::DeleteFile(file);
        sys::DeleteFile(part);
        site.ClearRequests();
        auto media = Generated(size);
        auto faulty = media;
        c.fault(faulty);
        site.SetMedia("/v.flv", faulty);

        Recorder first;
        auto get = Getter(first);
        int64_t abortedAt = -1;
        std::optional<ReceiveTimeout> shortTimeout;
        first.onBlock = [&](int64_t readed) {
            if (c.receiveTimeout && !shortTimeout)
                shortTimeout.emplace(c.receiveTimeout);
            if (c.abortAt >= 0 && readed >= c.abortAt && abortedAt < 0) {
                abortedAt = readed;
                get->Abort();
            }
        };
        get->GetFile();
        first.Wait();
        shortTimeout.reset();
        ASSERT_EQ(first.errors, 1);
        const int64_t partial = sys::FileSize64(file);
        ASSERT_GT(partial, 0);
        ASSERT_LT(partial, size);
        if (abortedAt >= 0) {
            EXPECT_EQ(partial, abortedAt);
        }
        EXPECT_EQ(ReadAll(file), Served(media, 0, partial));
        EXPECT_EQ(ReadAll(part), kLastModified + "\n");

        site.SetMedia("/v.flv", media);
        site.ClearRequests();
        Recorder second;
        GetFileAgain(*get, second);
        ASSERT_EQ(second.doneFile, 1);
        EXPECT_EQ(second.fileSize, size);
        EXPECT_EQ(fakesite::FileSha256(file), fakesite::Sha256(Served(media)));
        ASSERT_FALSE(second.readed.empty());
        EXPECT_EQ(second.readed.front(), partial + 1025);
        EXPECT_EQ(second.readed.back(), size);
        auto reqs = Requests();
        ASSERT_EQ(reqs.size(), 2u);
        EXPECT_FALSE(reqs[0].HasHeader("Range"));
        EXPECT_EQ(reqs[1].Header("Range"), "bytes=" + std::to_string(partial) + "-300000");
    }
}

// The saved Last-Modified value decides whether the file on disk is kept: a changed value, a
// server that ignores the range, or a file longer than the resource rewrites it from the start;
// an unchanged one with the file already whole needs no body at all.
TEST_F(HTTPGet, TheFileOnDiskIsKeptOnlyWhereItStillFits) {
    const int64_t size = 50000;
    struct Case {
        const char* name;
        std::function<void(fakesite::Media&)> setup;
        std::string savedValue;
        int64_t onDisk;        // the bytes of the body already in the file, or -1 for others
        size_t requests;       // requests the download makes
        int64_t firstProgress; // -1: no progress at all
        const char* newPart;   // the part file afterwards
    } cases[] = {
        {"changed", [](fakesite::Media& m) { m.changingLastModified = true; },
         "Mon, 13 May 2013 08:00:00 GMT", -1, 1, 1025, "Tue, 14 May 2013 09:30:00 GMT\n"},
        {"range ignored", [](fakesite::Media& m) { m.ignoreRange = true; }, kLastModified, 30000, 2,
         1025, "Tue, 14 May 2013 09:30:00 GMT\n"},
        {"already whole", [](fakesite::Media&) {}, kLastModified, size, 1, -1,
         "Tue, 14 May 2013 09:30:00 GMT\n"},
        {"longer than the resource", [](fakesite::Media&) {}, kLastModified, -1, 1, 1025,
         "Tue, 14 May 2013 09:30:00 GMT\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        site.ClearRequests();
        auto media = Generated(size);
        c.setup(media);
        site.SetMedia("/v.flv", media);
        // Other bytes, longer than the body: whatever is kept of them shows.
        WriteAll(file, c.onDisk < 0 ? std::string(80000, 'x') : Served(media, 0, c.onDisk));
        WriteAll(part, c.savedValue + "\n");

        Recorder rec;
        auto get = Getter(rec);
        get->GetFile();
        rec.Wait();
        ASSERT_EQ(rec.doneFile, 1);
        EXPECT_EQ(rec.fileSize, size);
        EXPECT_EQ(fakesite::FileSha256(file), fakesite::Sha256(Served(media)));
        EXPECT_EQ(ReadAll(part), c.newPart);
        if (c.firstProgress < 0) {
            EXPECT_TRUE(rec.readed.empty());
        } else {
            ASSERT_FALSE(rec.readed.empty());
            EXPECT_EQ(rec.readed.front(), c.firstProgress);
            EXPECT_EQ(rec.readed.back(), size);
        }
        auto reqs = Requests();
        ASSERT_EQ(reqs.size(), c.requests);
        EXPECT_FALSE(reqs[0].HasHeader("Range"));
        if (c.requests == 2) {
            EXPECT_EQ(reqs[1].Header("Range"), "bytes=30000-50000");
        }
    }
}

// What each kind of response gives a file download and a text download.
TEST_F(HTTPGet, ResponsesAndTheirOutcomes) {
    const int64_t size = 30000;
    struct Case {
        const char* name;
        std::function<void(fakesite::Media&)> fault;
        bool fileSucceeds;
        bool textSucceeds; // with the media itself as its text
    } cases[] = {
        {"plain", [](fakesite::Media&) {}, true, true},
        {"redirected", [this](fakesite::Media& m) { m.redirectTo = site.Url("/final.flv"); }, true,
         true},
        {"chunked", [](fakesite::Media& m) { m.noContentLength = true; }, false, true},
        {"no Last-Modified", [](fakesite::Media& m) { m.noLastModified = true; }, false, true},
        // An error page is neither the video nor the page asked for.
        {"error status",
         [](fakesite::Media& m) {
             m.errorStatus = 503;
             m.errorBody = std::string(20000, 'e');
         },
         false, false},
    };
    site.SetMedia("/final.flv", Generated(size));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sys::DeleteFile(file);
        sys::DeleteFile(part);
        auto media = Generated(size);
        c.fault(media);
        site.SetMedia("/v.flv", media);
        const std::string body = Served(Generated(size));

        Recorder asFile;
        auto get = Getter(asFile);
        get->GetFile();
        asFile.Wait();
        EXPECT_EQ(asFile.doneFile, c.fileSucceeds ? 1 : 0);
        EXPECT_EQ(asFile.errors, c.fileSucceeds ? 0 : 1);
        if (c.fileSucceeds) {
            EXPECT_EQ(fakesite::FileSha256(file), fakesite::Sha256(body));
        }
        if (!c.textSucceeds) {
            EXPECT_FALSE(sys::FileExists(file)); // an error page is never saved as the video
        }

        Recorder asText;
        auto text = Getter(asText);
        text->FileName.clear();
        text->GetString();
        asText.Wait();
        EXPECT_EQ(asText.errors, c.textSucceeds ? 0 : 1);
        ASSERT_EQ(asText.doneString, c.textSucceeds ? 1 : 0);
        if (c.textSucceeds) {
            EXPECT_EQ(fakesite::Sha256(asText.text), fakesite::Sha256(body));
        }
    }
}

// A file that leaves its name while it is written (removed with its folder, moved away, or with
// another file put in its place) goes on taking the bytes, yet holds no download anyone will
// find: the request fails, and leaves what is found under a name as it is. The next request, the
// folder made again, writes the whole file anew rather than resume onto what is there.
TEST_F(HTTPGet, AFileThatLeftItsNameMidwayFailsTheDownload) {
    const std::string moved =
        ::testing::TempDir() + "httpget_moved_" + std::to_string(::getpid()) + ".flv";
    struct Case {
        const char* name;
        std::function<void()> midway;
        const char* atName; // what the name holds after the failure ("(missing)": nothing)
        bool movedWhole;    // the moved file holds every byte of the body
    } cases[] = {
        {"folder removed", [&] { std::filesystem::remove_all(dir); }, "(missing)", false},
        {"moved away", [&] { std::filesystem::rename(file, moved); }, "(missing)", true},
        {"replaced",
         [&] {
             std::filesystem::rename(file, moved);
             WriteAll(file, "mine");
         },
         "mine", true},
    };
    auto media = Generated(200000);
    site.SetMedia("/v.flv", media);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(sys::ForceDirectories(dir));
        sys::DeleteFile(file);
        sys::DeleteFile(part);
        sys::DeleteFile(moved);
        site.ClearRequests();

        Recorder first;
        auto get = Getter(first);
        bool done = false;
        first.onBlock = [&](int64_t) {
            if (!std::exchange(done, true))
                c.midway();
        };
        get->GetFile();
        first.Wait();
        EXPECT_EQ(first.errors, 1);
        EXPECT_EQ(first.doneFile, 0);
        EXPECT_EQ(ReadAll(file), c.atName);
        if (c.movedWhole) {
            EXPECT_EQ(fakesite::FileSha256(moved), fakesite::Sha256(Served(media)));
        }

        ASSERT_TRUE(sys::ForceDirectories(dir));
        Recorder second;
        GetFileAgain(*get, second);
        ASSERT_EQ(second.doneFile, 1);
        EXPECT_EQ(fakesite::FileSha256(file), fakesite::Sha256(Served(media)));
        auto reqs = Requests();
        ASSERT_EQ(reqs.size(), 2u);
        EXPECT_FALSE(reqs[1].HasHeader("Range"));
    }
    sys::DeleteFile(moved);
}

// A partial file and its part file survive an error answer untouched, so that a later request
// can still resume.
TEST_F(HTTPGet, AnErrorAnswerLeavesThePartialFileAlone) {
    auto media = Generated(40000);
    const std::string partial = Served(media, 0, 12345);
    WriteAll(file, partial);
    WriteAll(part, kLastModified + "\n");
    media.errorStatus = 500;
    media.errorBody = std::string(15000, 'e');
    site.SetMedia("/v.flv", media);
    Recorder rec;
    auto get = Getter(rec);
    get->GetFile();
    rec.Wait();
    EXPECT_EQ(rec.errors, 1);
    EXPECT_EQ(ReadAll(file), partial);
    EXPECT_EQ(ReadAll(part), kLastModified + "\n");
    EXPECT_EQ(Requests().size(), 1u);
}

TEST_F(HTTPGet, TextDownloadsNeverTouchThePartFile) {
    auto media = Generated(20000);
    site.SetMedia("/v.flv", media);
    const std::string partial = Served(media, 0, 5000);
    WriteAll(file, partial);
    WriteAll(part, kLastModified + "\n");
    Recorder rec;
    auto get = Getter(rec);
    get->GetString();
    rec.Wait();
    ASSERT_EQ(rec.doneString, 1);
    EXPECT_EQ(rec.text, Served(media));
    EXPECT_EQ(ReadAll(file), partial);
    EXPECT_EQ(ReadAll(part), kLastModified + "\n");
    auto reqs = Requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_FALSE(reqs[0].HasHeader("Range"));
}

TEST_F(HTTPGet, TheRequestCarriesTheComponentsProperties) {
    site.SetMedia("/v.flv", Generated(3000));
    Recorder rec;
    auto get = Getter(rec, "/v.flv?x=1");
    get->Agent = "Mozilla/4.0 (compatible; MSIE 5.01; Windows NT 5.0)";
    get->AcceptTypes = "text/html";
    get->Referer = "http://www.youtube.com/";
    get->PostQuery = "a=1&b=2";
    get->GetString();
    rec.Wait();
    ASSERT_EQ(rec.doneString, 1);
    auto reqs = Requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].method, "POST");
    EXPECT_EQ(reqs[0].target, "/v.flv?x=1");
    EXPECT_EQ(reqs[0].body, "a=1&b=2");
    EXPECT_EQ(reqs[0].Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(reqs[0].Header("User-Agent"), "Mozilla/4.0 (compatible; MSIE 5.01; Windows NT 5.0)");
    EXPECT_EQ(reqs[0].Header("Accept"), "text/html");
    EXPECT_EQ(reqs[0].Header("Referer"), "http://www.youtube.com/");
}

TEST(ParseURL, SplitsHostPortAndPath) {
    struct Case {
        const char* url;
        const char* host;
        const char* path;
        uint16_t port;
    } cases[] = {
        {"http://www.youtube.com/watch?v=x", "www.youtube.com", "/watch?v=x", 80},
        {"HTTP://host:8080/a", "host", "/a", 8080},
        {"host:8080/a", "host", "/a", 8080},
        {"http://host/watch?v=x:8080", "host", "/watch?v=x:8080", 80},
        {"http://host:/a", "host", "/a", 80},
        {"http://host:abc/a", "host", "/a", 80},
        {"http://host:70000/a", "host", "/a", 80},
        {"http://host:-1/a", "host", "/a", 80},
        {"http://host", "", "host", 80},
        {"", "", "", 80},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        std::string host = "?", path = "?";
        uint16_t port = 1;
        tarnwick::ParseURL(c.url, host, path, port);
        EXPECT_EQ(host, c.host);
        EXPECT_EQ(path, c.path);
        EXPECT_EQ(port, c.port);
    }
}

// Through the site as a proxy, the request shows which host and port it was made for.
TEST_F(HTTPGet, ThePortAfterTheHostIsTheOneConnectedTo) {
    setenv("http_proxy", site.Url("").c_str(), 1);
    site.SetMedia("/a", Generated(100));
    for (const char* url : {"http://www.youtube.com:8080/a", "http://www.youtube.com/a?t=1:8080"}) {
        Recorder rec;
        auto get = Getter(rec);
        get->URL = url;
        get->GetString();
        rec.Wait();
        EXPECT_EQ(rec.doneString, 1);
    }
    unsetenv("http_proxy");
    auto reqs = Requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].target, "http://www.youtube.com:8080/a");
    EXPECT_EQ(reqs[1].target, "http://www.youtube.com/a?t=1:8080");
}

TEST_F(HTTPGet, AHeadersOnlyRequestShowsTheRedirection) {
    fakesite::Media moved;
    moved.redirectTo = site.Url("/final.flv");
    site.SetMedia("/moved.flv", moved);
    site.SetMedia("/final.flv", Generated(5000));
    Recorder rec;
    auto get = Getter(rec, "/moved.flv");
    get->GetHeaders();
    rec.Wait();
    ASSERT_EQ(rec.doneHeaders, 1);
    EXPECT_EQ(rec.headers.rfind("HTTP/1.1 302", 0), 0u) << rec.headers;
    EXPECT_NE(rec.headers.find("\r\nLocation: " + site.Url("/final.flv") + "\r\n"),
              std::string::npos)
        << rec.headers;
    EXPECT_EQ(rec.headers.substr(rec.headers.size() - 4), "\r\n\r\n");
    EXPECT_FALSE(sys::FileExists(file));
    EXPECT_EQ(Requests().size(), 1u);
}

// One request at a time: a second start while busy, or from inside the completion, does nothing;
// once the completion has run the component takes a new one. The abort ends a read that waits on
// a server that sends nothing, long before any timeout.
TEST_F(HTTPGet, ABusyComponentIgnoresAnotherRequest) {
    ReceiveTimeout longTimeout(600000);
    auto stalled = Generated(100000);
    stalled.stallAfter = 3000;
    site.SetMedia("/v.flv", stalled);
    site.SetMedia("/other.flv", Generated(2000));
    Recorder rec;
    auto get = Getter(rec);
    rec.onBlock = [&](int64_t) {
        get->URL = site.Url("/other.flv");
        get->GetFile();
        get->GetString();
        get->GetHeaders();
    };
    get->OnError = [&](vcl::TObject*) {
        ++rec.errors;
        get->GetFile();
    };
    get->GetFile();
    PumpUntil([&] { return rec.readed.size() >= 2; });
    rec.onBlock = nullptr;
    get->Abort();
    rec.Wait();
    EXPECT_EQ(rec.errors, 1);
    EXPECT_EQ(Requests().size(), 1u);

    rec.Bind(*get);
    get->FileName = dir + "other.flv";
    get->GetFile();
    PumpUntil([&] { return rec.Ended() > 1; });
    EXPECT_EQ(rec.doneFile, 1);
    auto reqs = Requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[1].target, "/other.flv");
}

// The worker's work is over and its completion waits in the main queue: an abort now must not
// turn the finished download into a failure.
TEST_F(HTTPGet, AbortAfterTheWorkHasEndedKeepsTheSuccess) {
    auto media = Generated(20000);
    site.SetMedia("/v.flv", media);
    Recorder rec;
    auto get = Getter(rec);
    get->OnProgress = nullptr; // the completion is then the only call the worker posts
    sys::ProcessMessages();
    sys::MainQueue().WaitForWork(sys::TickCount64()); // forget an earlier wake-up
    get->GetFile();
    sys::MainQueue().WaitForWork(); // the worker has posted its completion
    get->Abort();
    rec.Wait();
    EXPECT_EQ(rec.doneFile, 1);
    EXPECT_EQ(rec.errors, 0);
    EXPECT_EQ(fakesite::FileSha256(file), fakesite::Sha256(Served(media)));
}

TEST_F(HTTPGet, FreeingABusyComponentDetachesItsWorker) {
    ReceiveTimeout longTimeout(600000);
    auto stalled = Generated(100000);
    stalled.stallAfter = 3000;
    site.SetMedia("/v.flv", stalled);
    Recorder rec;
    auto get = Getter(rec);
    get->GetFile();
    PumpUntil([&] { return rec.readed.size() >= 2; });
    const auto tid = static_cast<THTTPGetThread*>(rec.worker)->ThreadID();
    const std::string task = "/proc/self/task/" + std::to_string(tid);
    ASSERT_EQ(access(task.c_str(), F_OK), 0);
    const size_t blocks = rec.readed.size();
    get.reset();
    // The worker ends on its own; nothing of the freed component is called meanwhile.
    PumpUntil([&] { return access(task.c_str(), F_OK) != 0; });
    sys::ProcessMessages();
    EXPECT_EQ(rec.Ended(), 0);
    EXPECT_EQ(rec.readed.size(), blocks);
}

// Offsets and sizes beyond 2 GiB: a partial file (sparse, so no disk is used) is resumed.
TEST_F(HTTPGet, SizesBeyondTwoGibibytes) {
    const int64_t size = (int64_t(1) << 31) + (int64_t(1) << 20) + 777;
    const int64_t partial = size - 100000;
    auto media = Generated(size);
    site.SetMedia("/v.flv", media);
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, partial), 0);
    ::close(fd);
    WriteAll(part, kLastModified + "\n");

    Recorder rec;
    auto get = Getter(rec);
    get->GetFile();
    rec.Wait();
    ASSERT_EQ(rec.doneFile, 1);
    EXPECT_EQ(rec.fileSize, size);
    EXPECT_EQ(rec.total, size);
    ASSERT_FALSE(rec.readed.empty());
    EXPECT_EQ(rec.readed.front(), partial + 1025);
    EXPECT_EQ(rec.readed.back(), size);
    EXPECT_EQ(sys::FileSize64(file), size);
    std::ifstream in(file, std::ios::binary);
    in.seekg(partial);
    std::string tail(100000, '\0');
    in.read(tail.data(), 100000);
    EXPECT_EQ(tail, Served(media, partial));
    auto reqs = Requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[1].Header("Range"),
              "bytes=" + std::to_string(partial) + "-" + std::to_string(size));
}

TEST_F(HTTPGet, ControlCharactersOrBlanksInTheAddressFailTheRequest) {
    site.SetMedia("/v.flv", Generated(3000));
    const std::string base = site.Url("/v.flv");
    for (const std::string& url :
         {base + "?a=1\r\nX-Evil: 1", base + " HTTP/1.0", base + "?a=\tb",
          "http://127.0.0.1 :" + std::to_string(site.Port()) + "/v.flv", base + "\n"}) {
        SCOPED_TRACE(url);
        for (int mode = 0; mode < 3; ++mode) {
            Recorder rec;
            auto get = Getter(rec);
            get->URL = url;
            mode == 0 ? get->GetFile() : mode == 1 ? get->GetString() : get->GetHeaders();
            rec.Wait();
            EXPECT_EQ(rec.errors, 1);
        }
    }
    EXPECT_TRUE(Requests().empty());
    EXPECT_FALSE(sys::FileExists(file));
}

// The handler of a progress call may raise (the download list does when there is no length); the
// worker receives the error and the request fails.
TEST_F(HTTPGet, AnErrorRaisedByTheProgressHandlerFailsTheRequest) {
    site.SetMedia("/v.flv", Generated(50000));
    Recorder rec;
    auto get = Getter(rec);
    rec.onBlock = [](int64_t readed) {
        if (readed > 10000)
            throw std::runtime_error("no length");
    };
    get->GetFile();
    rec.Wait();
    EXPECT_EQ(rec.errors, 1);
    EXPECT_EQ(rec.readed.size(), 10u);
    EXPECT_EQ(sys::FileSize64(file), 10250);
}

// A handler may run the message loop (a dialog would): the reports still come one per block, in
// order, each once. The first report holds the main thread until the worker has flushed its buffer
// (256 KB) once, so the next call takes a long batch; the second report runs the loop until the
// buffer is flushed again, so a call for later reports comes meanwhile.
TEST_F(HTTPGet, AHandlerThatRunsTheLoopKeepsTheReportsInOrder) {
    constexpr int64_t kSize = 600000, kBuffer = 256 * 1024;
    auto media = Generated(kSize);
    media.trickleBytes = 8 * 1025;
    media.trickleIntervalMs = 1;
    site.SetMedia("/v.flv", media);
    Recorder rec;
    auto get = Getter(rec);
    rec.onBlock = [&](int64_t readed) {
        if (readed == 1025)
            while (sys::FileSize64(file) <= 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        else if (readed == 2050)
            PumpUntil([&] { return sys::FileSize64(file) > kBuffer; });
        sys::ProcessMessages();
    };
    get->GetFile();
    rec.Wait();
    ASSERT_EQ(rec.doneFile, 1);
    ASSERT_EQ(rec.readed.size(), size_t((kSize + 1024) / 1025));
    for (size_t i = 0; i < rec.readed.size(); ++i)
        ASSERT_EQ(rec.readed[i], std::min<int64_t>(int64_t(i + 1) * 1025, kSize)) << i;
}

TEST_F(HTTPGet, WaitThreadReturnsAfterTheCompletion) {
    auto media = Generated(60000);
    site.SetMedia("/v.flv", media);
    Recorder rec;
    auto get = Getter(rec);
    get->WaitThread = true;
    get->GetFile();
    EXPECT_EQ(rec.doneFile, 1);
    EXPECT_EQ(rec.readed.back(), 60000);
    get->GetString();
    EXPECT_EQ(rec.doneString, 1);
    EXPECT_EQ(rec.text, Served(media));
}

// Several components at once share nothing: each file is whole, each progress its own.
TEST_F(HTTPGet, SeveralDownloadsRunSideBySide) {
    const int n = 4;
    std::vector<fakesite::Media> media;
    std::vector<Recorder> recs(n);
    std::vector<std::unique_ptr<THTTPGet>> gets;
    for (int i = 0; i < n; ++i) {
        media.push_back(Generated(200000 + 1000 * i, 100 + i));
        site.SetMedia("/v" + std::to_string(i) + ".flv", media.back());
        gets.push_back(Getter(recs[i], "/v" + std::to_string(i) + ".flv"));
        gets.back()->FileName = dir + "v" + std::to_string(i) + ".flv";
        gets.back()->mtag = i;
    }
    for (auto& g : gets)
        g->GetFile();
    PumpUntil([&] {
        for (auto& r : recs)
            if (r.Ended() == 0)
                return false;
        return true;
    });
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(recs[i].doneFile, 1);
        EXPECT_EQ(recs[i].tag, i);
        ASSERT_FALSE(recs[i].readed.empty());
        EXPECT_EQ(recs[i].readed.back(), 200000 + 1000 * i);
        EXPECT_EQ(fakesite::FileSha256(gets[i]->FileName), fakesite::Sha256(Served(media[i])));
    }
}

} // namespace
