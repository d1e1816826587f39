#include "downloader/httpget.h"

#include "platform/core/paths.h"
#include "platform/core/sysutils.h"
#include "platform/core/threadqueue.h"
#include "platform/net/wininet.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tarnwick {

using namespace net;

// --- Progress calls. Each block of a download is reported through a call on the main thread, in
// order, Sender = the worker. A fast download makes hundreds of thousands of them, so a round
// trip per block (two thread wake-ups) would cost more than the transfer itself. The worker
// therefore hands its reports over in batches: it appends each block's report to a pending list
// and posts one call to the main queue when the list was empty; that call runs the handler for
// every report taken, one by one. The worker goes on reading meanwhile, sleeps when the list is
// long (the main thread is behind), and waits for the last report to be handled before the
// request ends, so that a handler's error still fails it and the completion comes after the
// last report. Nobody spins: a thread that waits sleeps on the channel's condition.
struct TProgressChannel {
    struct TReport {
        int64_t TotalSize;
        int64_t Readed;
    };

    std::mutex Mu;
    std::condition_variable Cv;
    std::vector<TReport> Pending;
    bool Posted = false; // a call that takes the pending reports is queued
    uint64_t Sent = 0, Handled = 0;
    bool WorkerWaits = false;
    // Set when no report may reach the handler any more: the request was aborted, or a handler
    // raised. Written under Mu, read without it by the main thread between reports.
    std::atomic<bool> Stopped{false};
    // Readed of the last report the handler was given when the request stopped (-1: none).
    int64_t StoppedAt = -1;

    // Main thread only.
    vcl::TObject* Sender = nullptr;
    TOnProgressEvent Handler;
    int64_t Tag = 0;
    int64_t LastHandled = -1;
    // The component is gone, its handler must not run.
    bool Detached = false;
    // A call is handling reports; another one came meanwhile.
    bool Busy = false, Again = false;

    // Main thread: no report is handled from now on.
    void Stop() {
        std::lock_guard lock(Mu);
        if (Stopped)
            return;
        Stopped = true;
        StoppedAt = LastHandled;
        Cv.notify_all();
    }
};

namespace {

constexpr uint32_t kBlockSize = 1025;
constexpr char kFormHeader[] = "Content-Type: application/x-www-form-urlencoded";
static_assert(sizeof kFormHeader - 1 == 47);
// Reports the worker may be ahead of the main thread (about 4 MB of data) before it sleeps.
constexpr size_t kMaxPending = 4096;

// Main thread: the call the worker posted runs the handler for each report pending now. A
// handler that runs a message loop may meet the next such call: that one leaves the reports to
// the call below it, which takes them after its own, in order.
void HandleReports(const std::shared_ptr<TProgressChannel>& channel) {
    TProgressChannel& ch = *channel;
    if (ch.Busy) {
        ch.Again = true;
        return;
    }
    ch.Busy = true;
    do {
        ch.Again = false;
        std::vector<TProgressChannel::TReport> batch;
        {
            std::lock_guard lock(ch.Mu);
            batch.swap(ch.Pending);
            ch.Posted = false;
            if (ch.WorkerWaits)
                ch.Cv.notify_all(); // room again
        }
        for (const auto& r : batch) {
            if (ch.Stopped.load(std::memory_order_relaxed))
                break;
            if (ch.Detached || !ch.Handler)
                continue;
            ch.LastHandled = r.Readed;
            try {
                ch.Handler(ch.Sender, r.TotalSize, r.Readed, ch.Tag);
            } catch (...) {
                ch.Stop(); // the worker fails the request
            }
        }
        std::lock_guard lock(ch.Mu);
        ch.Handled += batch.size();
        if (ch.WorkerWaits)
            ch.Cv.notify_all();
    } while (ch.Again);
    ch.Busy = false;
}

// --- The file being downloaded, written through a buffer so that small blocks cost no system
// call each. Whatever was appended reaches the file on Close, also after a failure: a later
// request resumes from it.
class TDownloadFile {
public:
    ~TDownloadFile() { Close(); }

    bool Open(const std::string& name, bool truncate, int64_t offset) {
        fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (truncate ? O_TRUNC : 0), 0666);
        if (fd_ < 0)
            return false;
        buffer_.resize(kBufferSize);
        return ::lseek(fd_, offset, SEEK_SET) == offset;
    }
    // Empties the file and writes from its start again.
    bool Rewrite() {
        used_ = 0;
        return ::ftruncate(fd_, 0) == 0 && ::lseek(fd_, 0, SEEK_SET) == 0;
    }
    // Room for n bytes at the end of what was appended; null when the file cannot be written.
    char* Reserve(size_t n) {
        if (used_ + n > buffer_.size() && (!Flush() || n > buffer_.size()))
            return nullptr;
        return buffer_.data() + used_;
    }
    // Appends the first n bytes of the room.
    void Commit(size_t n) { used_ += n; }
    // The file is still the one at its name and holds length bytes. One removed, moved or
    // replaced meanwhile (its folder deleted, say) went on taking the bytes, yet holds no
    // download that anyone will find.
    bool AtName(const std::string& name, int64_t length) {
        struct stat written, named;
        return fd_ >= 0 && Flush() && ::fstat(fd_, &written) == 0 && written.st_nlink > 0 &&
               ::stat(name.c_str(), &named) == 0 && written.st_dev == named.st_dev &&
               written.st_ino == named.st_ino && written.st_size == length;
    }
    // Closes the file cut to length bytes.
    bool CloseAt(int64_t length) {
        if (fd_ >= 0 && Flush() && ::ftruncate(fd_, length) != 0)
            ok_ = false;
        return Close();
    }
    bool Close() {
        if (fd_ < 0)
            return ok_;
        bool flushed = Flush();
        bool closed = ::close(fd_) == 0;
        fd_ = -1;
        ok_ = flushed && closed;
        return ok_;
    }

private:
    static constexpr size_t kBufferSize = 256 * 1024;

    bool Flush() {
        const char* p = buffer_.data();
        size_t left = used_;
        used_ = 0;
        while (left > 0) {
            ssize_t n = ::write(fd_, p, left);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return ok_ = false;
            p += n;
            left -= static_cast<size_t>(n);
        }
        return ok_;
    }

    int fd_ = -1;
    bool ok_ = true;
    std::vector<char> buffer_;
    size_t used_ = 0;
};

std::string ReadFirstLine(const std::string& name) {
    std::string text;
    if (!sys::ReadFileText(name, text))
        return {};
    text.resize(std::min(text.find('\n'), text.size()));
    if (!text.empty() && text.back() == '\r')
        text.pop_back();
    return text;
}

bool WriteOnlyLine(const std::string& name, const std::string& line) {
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    std::string text = line + "\n";
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return ::close(fd) == 0 && ok;
}

// Nothing below the blank, nor a blank, may reach the request line.
bool CleanAddress(const std::string& url) {
    for (unsigned char c : url) {
        if (c <= 32 || c == 127)
            return false;
    }
    return true;
}

// A text header of the response ("" when the response has none).
std::string QueryText(HINTERNET request, uint32_t level, uint32_t bufferSize) {
    std::string buf(bufferSize, '\0');
    uint32_t len = bufferSize;
    if (!HttpQueryInfoA(request, level, buf.data(), &len, nullptr)) {
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || len <= bufferSize)
            return {};
        // Longer than the usual buffer: take it whole rather than lose it.
        buf.assign(len, '\0');
        if (!HttpQueryInfoA(request, level, buf.data(), &len, nullptr))
            return {};
    }
    buf.resize(len);
    return buf;
}

int StatusCode(HINTERNET request) {
    uint32_t code = 0, len = sizeof code;
    if (!HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &code, &len,
                        nullptr))
        return 0;
    return static_cast<int>(code);
}

} // namespace

void ParseURL(const std::string& URL, std::string& Host, std::string& Path, uint16_t& Port) {
    std::string s = URL;
    if (s.size() >= 7 && sys::SameText(s.substr(0, 7), "http://"))
        s.erase(0, 7);
    size_t slash = s.find('/');
    if (slash == std::string::npos) {
        Host.clear();
        Path = s;
    } else {
        Host = s.substr(0, slash);
        Path = s.substr(slash);
    }
    Port = INTERNET_DEFAULT_HTTP_PORT;
    size_t colon = Host.find(':');
    if (colon != std::string::npos) {
        int32_t value = 0;
        if (sys::TryStrToInt(Host.substr(colon + 1), value) && value > 0 && value <= 65535)
            Port = static_cast<uint16_t>(value);
        Host.resize(colon);
    }
}

// --- THTTPGetThread

namespace {
// Workers that exist: a program waits for them before it ends, so that none is still inside the
// HTTP client while the process takes its libraries down.
std::mutex& LiveMu() {
    static auto* mu = new std::mutex;
    return *mu;
}
int liveWorkers = 0;
} // namespace

THTTPGetThread::THTTPGetThread(THTTPGet* Owner, TRequest Request)
    : TThread(true), FTag(Request.Tag), FAcceptTypes(std::move(Request.AcceptTypes)),
      FAgent(std::move(Request.Agent)), FURL(std::move(Request.URL)),
      FFileName(std::move(Request.FileName)), FUserName(std::move(Request.UserName)),
      FPassword(std::move(Request.Password)), FPostQuery(std::move(Request.PostQuery)),
      FReferer(std::move(Request.Referer)), FBinaryData(Request.BinaryData),
      FUseCache(Request.UseCache), FToFile(Request.ToFile), FHeadersOnly(Request.HeadersOnly),
      FProgress(std::move(Request.Progress)), FOwner(Owner),
      FChannel(std::make_shared<TProgressChannel>()) {
    {
        std::lock_guard lock(LiveMu());
        ++liveWorkers;
    }
    FChannel->Sender = this;
    FChannel->Handler = FProgress;
    FChannel->Tag = FTag;
}

THTTPGetThread::~THTTPGetThread() {
    std::lock_guard lock(LiveMu());
    --liveWorkers;
}

bool WaitForHTTPWorkers(uint32_t TimeoutMs) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
    for (;;) {
        {
            std::lock_guard lock(LiveMu());
            if (liveWorkers == 0)
                return true;
        }
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        // Their ends are reported to this thread.
        sys::ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void THTTPGetThread::Cancel() {
    int expected = wsRunning;
    if (!FState.compare_exchange_strong(expected, wsFailed))
        return; // its work is done: the result stands
    FChannel->Stop();
    Terminate();
    std::lock_guard lock(FSessionMu);
    FSessionClosed = true;
    if (FSession) {
        // Wakes whatever the worker waits for on the connection.
        InternetCloseHandle(FSession);
        FSession = nullptr;
    }
}

void THTTPGetThread::Detach() {
    FOwner = nullptr;
    FChannel->Detached = true;
}

bool THTTPGetThread::OpenSession() {
    HINTERNET session = InternetOpenA(FAgent.empty() ? nullptr : FAgent.c_str(),
                                      INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (!session)
        return false;
    std::lock_guard lock(FSessionMu);
    if (FSessionClosed) {
        InternetCloseHandle(session);
        return false;
    }
    FSession = session;
    return true;
}

void THTTPGetThread::CloseSession() {
    std::lock_guard lock(FSessionMu);
    FSessionClosed = true;
    if (FSession) {
        InternetCloseHandle(FSession);
        FSession = nullptr;
    }
}

void THTTPGetThread::Execute() {
    bool ok = false;
    try {
        ok = Run();
    } catch (...) {
        ok = false;
    }
    int expected = wsRunning;
    FState.compare_exchange_strong(expected, ok ? wsSucceeded : wsFailed);
}

bool THTTPGetThread::Run() {
    // The saved Last-Modified value and the size already on disk.
    FOffset = 0;
    std::string saved;
    const std::string partName = FFileName + ".ytb";
    if (FToFile && sys::FileExists(FFileName) && sys::FileExists(partName)) {
        saved = ReadFirstLine(partName);
        if (!saved.empty())
            FOffset = std::max<int64_t>(0, sys::FileSize64(FFileName));
    }

    std::string host, path;
    uint16_t port = INTERNET_DEFAULT_HTTP_PORT;
    ParseURL(FURL, host, path, port);
    if (!CleanAddress(FURL))
        return false;
    if (Terminated())
        return false;

    // Handles close in the reverse order of their opening, the session last, on every way out.
    HINTERNET connection = nullptr, request = nullptr;
    struct Closer {
        THTTPGetThread* self;
        HINTERNET& connection;
        HINTERNET& request;
        ~Closer() {
            if (request)
                InternetCloseHandle(request);
            if (connection)
                InternetCloseHandle(connection);
            self->CloseSession();
        }
    } closer{this, connection, request};

    if (!OpenSession())
        return false;
    {
        std::lock_guard lock(FSessionMu);
        if (FSession)
            connection = InternetConnectA(FSession, host.c_str(), port, FUserName.c_str(),
                                          FPassword.c_str(), INTERNET_SERVICE_HTTP, 0, 0);
    }
    if (!connection)
        return false;

    const bool post = !FPostQuery.empty();
    auto openRequest = [&] {
        const char* accept[] = {FAcceptTypes.c_str(), nullptr};
        uint32_t flags =
            FHeadersOnly ? INTERNET_FLAG_NO_AUTO_REDIRECT : (FUseCache ? 0u : INTERNET_FLAG_RELOAD);
        return HttpOpenRequestA(connection, post ? "POST" : "GET", path.c_str(), "HTTP/1.1",
                                FReferer.empty() ? nullptr : FReferer.c_str(), accept, flags, 0);
    };
    request = openRequest();
    if (!request)
        return false;
    if (post)
        HttpSendRequestA(request, kFormHeader, sizeof kFormHeader - 1, FPostQuery.data(),
                         static_cast<uint32_t>(FPostQuery.size()));
    else
        HttpSendRequestA(request, nullptr, 0, nullptr, 0);
    if (Terminated())
        return false;

    // An error page is neither the page nor the video asked for, and must not replace a partial
    // file. Only a headers-only request keeps whatever answer came (a redirection among them).
    if (!FHeadersOnly) {
        int status = StatusCode(request);
        if (status < 200 || status > 299)
            return false;
    }

    bool result = false;
    std::string length = QueryText(request, HTTP_QUERY_CONTENT_LENGTH, 2048);
    int64_t total = 0;
    if (!length.empty() && sys::TryStrToInt64(length, total) && total >= 0) {
        FTotalSize = total;
        result = true;
    }

    std::string lastModified = QueryText(request, HTTP_QUERY_LAST_MODIFIED, 256);
    if (FToFile && !lastModified.empty() && !WriteOnlyLine(partName, lastModified))
        return false;
    if (Terminated())
        return false;

    FReaded = 0;
    if (FHeadersOnly) {
        FHeaders = QueryText(request, HTTP_QUERY_RAW_HEADERS_CRLF, 1024);
        return result;
    }

    // Resume while the server's value is the saved one, unless the file on disk is longer than
    // the whole resource: then it is no part of it.
    const bool resume =
        !saved.empty() && saved == lastModified && !(result && FOffset > FTotalSize);
    TDownloadFile file;
    if (FToFile) {
        if (lastModified.empty())
            return false; // without it a later request could not resume safely
        if (!resume)
            FOffset = 0;
        if (!file.Open(FFileName, !resume, FOffset))
            return false;
    } else {
        FStringResult.clear();
    }

    if (resume) {
        // The file is already whole: nothing is left to ask for.
        if (result && FOffset == FTotalSize)
            return file.AtName(FFileName, FOffset) && file.Close();
        InternetCloseHandle(request);
        request = openRequest();
        if (!request)
            return false;
        std::string headers =
            "RANGE: bytes=" + std::to_string(FOffset) + "-" + std::to_string(FTotalSize) + "\r\n";
        if (post)
            headers = std::string(kFormHeader) + "\r\n" + headers;
        HttpSendRequestA(request, headers.c_str(), static_cast<uint32_t>(headers.size()),
                         post ? FPostQuery.data() : nullptr,
                         static_cast<uint32_t>(FPostQuery.size()));
        int status = StatusCode(request);
        if (status == 200) {
            // The server sent the whole body: it replaces the partial file.
            FOffset = 0;
            if (!file.Rewrite())
                return false;
        } else if (status != 206) {
            return false;
        }
    }

    // A block goes straight into the file's buffer (taken into the file only once appended), or
    // into textBlock; its report follows at once.
    char textBlock[kBlockSize];
    char* block = nullptr;
    for (;;) {
        if (Terminated())
            break;
        block = FToFile ? file.Reserve(kBlockSize) : textBlock;
        uint32_t got = 0;
        if (!block || !InternetReadFile(request, block, kBlockSize, &got) || got == 0)
            break;
        FBytesRead = got;
        if (FToFile)
            file.Commit(got);
        else
            FStringResult.append(block, got);
        FReaded += got;
        if (!Report())
            break;
    }
    int64_t handledUpTo = -1;
    if (!WaitReports(handledUpTo) || Terminated()) {
        // Aborted, or a handler raised: the file keeps what the reports handled said arrived,
        // as it would had the worker waited for each of them.
        if (FToFile && FProgress)
            file.CloseAt(std::max(FOffset, handledUpTo));
        return false;
    }
    if (FToFile && !block)
        return false; // the buffer could not be written out

    if (FToFile) {
        result = FReaded == FTotalSize - FOffset;
        if (result && !file.AtName(FFileName, FOffset + FReaded)) {
            // The saved value speaks of bytes that are no longer at the name: a later request
            // must not resume onto whatever is there now.
            sys::DeleteFile(partName);
            result = false;
        }
    } else {
        result = FReaded > 0;
    }
    if (!file.Close())
        return false;
    return result;
}

bool THTTPGetThread::Report() {
    if (!FProgress)
        return true;
    TProgressChannel& ch = *FChannel;
    std::unique_lock lock(ch.Mu);
    if (ch.Stopped)
        return false;
    ch.Pending.push_back({FTotalSize, FOffset + FReaded});
    ++ch.Sent;
    if (!ch.Posted) {
        ch.Posted = true;
        lock.unlock();
        Queue([channel = FChannel] { HandleReports(channel); });
        lock.lock();
    }
    if (ch.Pending.size() >= kMaxPending) {
        // The main thread is far behind: sleep until it takes the list.
        ch.WorkerWaits = true;
        ch.Cv.wait(lock, [&] { return ch.Stopped || ch.Pending.size() < kMaxPending; });
        ch.WorkerWaits = false;
    }
    return !ch.Stopped;
}

bool THTTPGetThread::WaitReports(int64_t& StoppedAt) {
    if (!FProgress)
        return true;
    TProgressChannel& ch = *FChannel;
    std::unique_lock lock(ch.Mu);
    ch.WorkerWaits = true;
    ch.Cv.wait(lock, [&] { return ch.Stopped || ch.Handled == ch.Sent; });
    ch.WorkerWaits = false;
    StoppedAt = ch.StoppedAt;
    return !ch.Stopped;
}

// --- THTTPGet

THTTPGet::THTTPGet(vcl::TComponent* AOwner) : TComponent(AOwner) {}

THTTPGet::~THTTPGet() {
    *FAlive = false;
    if (FThread) {
        FThread->Detach();
        FThread->Cancel();
        FThread = nullptr;
    }
}

void THTTPGet::GetFile() {
    Start(true, false);
}

void THTTPGet::GetString() {
    Start(false, false);
}

void THTTPGet::GetHeaders() {
    Start(false, true);
}

void THTTPGet::Abort() {
    if (FThread)
        FThread->Cancel();
}

void THTTPGet::Start(bool ToFile, bool HeadersOnly) {
    if (FThread)
        return;
    THTTPGetThread::TRequest r;
    r.Tag = mtag;
    r.AcceptTypes = AcceptTypes;
    r.Agent = Agent;
    r.URL = URL;
    r.FileName = FileName;
    r.UserName = UserName;
    r.Password = Password;
    r.PostQuery = PostQuery;
    r.Referer = Referer;
    r.BinaryData = BinaryData;
    r.UseCache = UseCache;
    r.ToFile = ToFile;
    r.HeadersOnly = HeadersOnly;
    r.Progress = OnProgress;
    auto* thread = new THTTPGetThread(this, std::move(r));
    thread->FreeOnTerminate = true;
    thread->OnTerminate = [](vcl::TObject* Sender) {
        auto* worker = static_cast<THTTPGetThread*>(Sender);
        if (worker->FOwner)
            worker->FOwner->ThreadDone(Sender);
    };
    FThread = thread;
    const uint64_t ended = FEnded;
    thread->Start();

    if (WaitThread) {
        // Keep the main thread's queue running until the completion has been delivered.
        std::shared_ptr<bool> alive = FAlive;
        sys::ThreadQueue& queue = sys::ThreadQueue::Current();
        for (;;) {
            sys::ProcessMessages();
            if (!*alive || FEnded != ended)
                return;
            queue.WaitForWork();
        }
    }
}

void THTTPGet::ThreadDone(vcl::TObject* Sender) {
    auto* worker = static_cast<THTTPGetThread*>(Sender);
    std::shared_ptr<bool> alive = FAlive;
    // The component is idle again once the events have run, also when one of them raises.
    struct Finish {
        THTTPGet* self;
        std::shared_ptr<bool>& alive;
        ~Finish() {
            if (*alive) {
                self->FThread = nullptr;
                ++self->FEnded;
            }
        }
    } finish{this, alive};

    FResult = worker->Succeeded();
    if (FResult) {
        if (worker->FHeadersOnly) {
            if (TOnDoneHeadersEvent handler = OnDoneHeaders)
                handler(this, worker->FHeaders, worker->FTag);
        } else if (worker->FToFile) {
            if (TOnDoneFileEvent handler = OnDoneFile)
                handler(this, worker->FFileName, worker->FTotalSize, worker->FTag);
        } else {
            if (TOnDoneStringEvent handler = OnDoneString)
                handler(this, worker->FStringResult, worker->FTag);
        }
    } else if (vcl::TNotifyEvent handler = OnError) {
        handler(this);
    }
}

} // namespace tarnwick
