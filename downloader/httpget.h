#pragma once
// The HTTP getter: a non-visual component that fetches a page as text, a media file into a file
// on disk, or only the headers of an address. Each request runs on its own worker thread, which
// drives the platform's HTTP client step by step, reports each block on the main thread, in order
// (the reports are handed over in batches), and its end through its termination notification,
// after the last report. A file download
// resumes: "<file>.ytb" keeps the server's Last-Modified value, and while it is unchanged a later
// request asks only for the missing bytes. It succeeds only with the whole body in the file at its
// name.
#include "platform/core/thread.h"
#include "platform/vcl/classes.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace tarnwick {

// Sender is the worker thread; Readed = the resume offset + the bytes received in this request.
using TOnProgressEvent =
    std::function<void(vcl::TObject* Sender, int64_t TotalSize, int64_t Readed, int64_t mtag)>;
// Sender is the component; FileSize is the Content-Length of the request's first response.
using TOnDoneFileEvent =
    std::function<void(vcl::TObject* Sender, std::string FileName, int64_t FileSize, int64_t mtag)>;
using TOnDoneStringEvent =
    std::function<void(vcl::TObject* Sender, std::string Result, int64_t mtag)>;
// Result: the raw response headers, each line ended by CR LF.
using TOnDoneHeadersEvent =
    std::function<void(vcl::TObject* Sender, std::string Result, int64_t mtag)>;

// "http://" (any case) is dropped; the host ends at the first "/", and a ":" in it starts the
// port. An empty, bad or out-of-range port, or none, is 80. Without any "/" the host is empty
// and the whole text is the path.
void ParseURL(const std::string& URL, std::string& Host, std::string& Path, uint16_t& Port);

class THTTPGet;
struct TProgressChannel;

// Main thread. Serves the workers' reports until no worker is left (aborted ones end at once), or
// the time is up; false then.
bool WaitForHTTPWorkers(uint32_t TimeoutMs);

class THTTPGetThread : public vcl::TThread {
public:
    // The copies a request works on; the component's own properties may change meanwhile.
    struct TRequest {
        int64_t Tag = 0;
        std::string AcceptTypes, Agent, URL, FileName;
        std::string UserName, Password, PostQuery, Referer;
        bool BinaryData = false;
        bool UseCache = false;
        bool ToFile = false;
        bool HeadersOnly = false;
        TOnProgressEvent Progress;
    };

    // Created suspended, freed when it ends; the component binds OnTerminate and starts it.
    THTTPGetThread(THTTPGet* Owner, TRequest Request);
    ~THTTPGetThread() override;

    // Main thread only. Asks a live worker to stop and marks it failed; a worker whose work has
    // ended keeps its result. A read or send that waits on the network returns at once.
    void Cancel();
    // Main thread only. The worker outlives its component: no progress call or completion reaches
    // the component (or its handlers) from here on.
    void Detach();

protected:
    void Execute() override;

private:
    friend class THTTPGet;
    enum TState : int { wsRunning, wsSucceeded, wsFailed };

    bool Run();
    // Hands the block's report to the main thread; false once no more may go (aborted, or a
    // handler raised).
    bool Report();
    // Waits until every report has been handled; false when the reports stopped first, with
    // StoppedAt = Readed of the last report handled (-1: none).
    bool WaitReports(int64_t& StoppedAt);
    bool Succeeded() const { return FState.load() == wsSucceeded; }
    // The session handle is shared with Cancel, which closes it to wake a blocked call.
    bool OpenSession();
    void CloseSession();

    // The request and its progress, as the worker keeps them.
    int64_t FTag;
    std::string FAcceptTypes, FAgent, FURL, FFileName;
    std::string FStringResult, FHeaders;
    std::string FUserName, FPassword, FPostQuery, FReferer;
    bool FBinaryData, FUseCache;
    std::atomic<int> FState{wsRunning};
    int64_t FTotalSize = 0;
    bool FToFile, FHeadersOnly;
    int64_t FOffset = 0;
    uint32_t FBytesRead = 0;
    int64_t FReaded = 0;
    TOnProgressEvent FProgress;

    THTTPGet* FOwner; // main thread only; null once detached
    std::shared_ptr<TProgressChannel> FChannel;
    std::mutex FSessionMu;
    void* FSession = nullptr;
    bool FSessionClosed = false;
};

class THTTPGet : public vcl::TComponent {
public:
    explicit THTTPGet(vcl::TComponent* AOwner);
    // Cancels a running request; its worker ends on its own and reports nothing.
    ~THTTPGet() override;

    void GetFile();
    void GetString();
    void GetHeaders();
    void Abort();

    std::string AcceptTypes = "*/*";
    std::string Agent = "Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; Trident/5.0)";
    bool BinaryData = false;
    std::string URL;
    bool UseCache = false;
    std::string FileName;
    int64_t mtag = 0;
    std::string UserName;
    std::string Password;
    std::string PostQuery;
    std::string Referer;
    bool WaitThread = false;
    TOnProgressEvent OnProgress;
    TOnDoneFileEvent OnDoneFile;
    TOnDoneStringEvent OnDoneString;
    TOnDoneHeadersEvent OnDoneHeaders;
    vcl::TNotifyEvent OnError;

private:
    void Start(bool ToFile, bool HeadersOnly);
    void ThreadDone(vcl::TObject* Sender);

    THTTPGetThread* FThread = nullptr;
    bool FResult = false;
    // Requests whose completion has run; a waiting GetFile watches it move.
    uint64_t FEnded = 0;
    // Lets a wait or a completion notice that a handler freed the component.
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

} // namespace tarnwick
