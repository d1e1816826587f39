/*
 * Offers a WinINet-style HTTP client interface on top of libcurl, which is loaded when the first
 * session is opened. Callers get ids into one locked table; the objects behind them form a chain
 * from request to connection to session, each child keeping its parent alive. A caller opens the
 * three from the session down, sends the request, then queries its headers and reads its body. The
 * thread inside a send or read drives the transfer itself through Pump, and the callbacks fill the
 * request's buffers on that thread. Closing a handle marks it and wakes the transfers below it,
 * which then give up.
 */
#include "platform/net/wininet.h"

#include "platform/core/dynlib.h"
#include "platform/net/httpheaders.h"

// Bound through pointers: the checking macros would stand in for the calls.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace net {
namespace {

using Clock = std::chrono::steady_clock;

// Kept per thread, so a failure elsewhere does not overwrite it. A successful call leaves it as it
// was, so its value means something only right after a call has failed.
thread_local uint32_t lastError = 0;

bool Fail(uint32_t error) {
    lastError = error;
    return false;
}

HINTERNET FailNull(uint32_t error) {
    lastError = error;
    return nullptr;
}

// Defaults of the timeouts (ms); a handle's own value wins.
std::atomic<uint32_t> defaultConnectTimeout{30000};
// Limits the silence between two arrivals of data, not the length of the whole transfer.
std::atomic<uint32_t> defaultReceiveTimeout{60000};

// The body bytes kept ahead of the reader before the transfer is paused.
constexpr size_t kMaxBuffered = size_t(1) << 20;

// --- libcurl, loaded with the first session. It and what it needs (TLS, Kerberos, LDAP...)
// weigh more at a program's start than the rest of its libraries, and only requests need them;
// its functions are bound by name, typed from its header.

#define TW_CURL_FUNCTIONS(X)                                                                       \
    X(curl_easy_cleanup)                                                                           \
    X(curl_easy_init)                                                                              \
    X(curl_easy_pause)                                                                             \
    X(curl_easy_setopt)                                                                            \
    X(curl_global_init)                                                                            \
    X(curl_multi_add_handle)                                                                       \
    X(curl_multi_cleanup)                                                                          \
    X(curl_multi_info_read)                                                                        \
    X(curl_multi_init)                                                                             \
    X(curl_multi_perform)                                                                          \
    X(curl_multi_poll)                                                                             \
    X(curl_multi_remove_handle)                                                                    \
    X(curl_multi_wakeup)                                                                           \
    X(curl_share_init)                                                                             \
    X(curl_share_setopt)                                                                           \
    X(curl_slist_append)                                                                           \
    X(curl_slist_free_all)

struct CurlApi {
// The leading :: names the function from the header and not the member being declared. decltype
// only takes its type, so no link-time reference to the library arises.
#define TW_CURL_POINTER(name) decltype(&::name) name = nullptr;
    TW_CURL_FUNCTIONS(TW_CURL_POINTER)
#undef TW_CURL_POINTER
};

// The bound functions, or null when the library cannot be loaded. Never unloaded.
const CurlApi* LoadCurl() {
    // Runs once even when several threads open their first session together. A failed load is
    // remembered too, so later calls return null without trying again.
    static const CurlApi* api = []() -> const CurlApi* {
        sys::LibHandle lib = sys::LoadLibraryFromFolder("", "libcurl.so.4");
        if (!lib)
            return nullptr;
        auto* a = new CurlApi;
        // One missing function rejects the whole table, so a caller that gets a table need not
        // test single pointers.
        bool complete = true;
#define TW_CURL_BIND(name)                                                                         \
    a->name = reinterpret_cast<decltype(a->name)>(sys::GetProcAddress(lib, #name));                \
    complete = complete && a->name;
        TW_CURL_FUNCTIONS(TW_CURL_BIND)
#undef TW_CURL_BIND
        if (!complete) {
            delete a;
            return nullptr;
        }
        return a;
    }();
    return api;
}

// Only code that runs for a session (which loaded the library) calls it.
const CurlApi& Curl() {
    // The static result in LoadCurl does not change, and InternetOpenA refuses to make a session
    // when it is null, so the pointer holds for everything below a session.
    return *LoadCurl();
}

// --- libcurl's process-wide state: global init and the cookie jar shared by every request.

// Never destroyed, like the handle table below: workers may still run while the process exits.
std::mutex* const shareLocks = new std::mutex[CURL_LOCK_DATA_LAST];
std::mutex& cookieFileMu = *new std::mutex;
std::string& cookieFile = *new std::string;

// libcurl calls this around its use of shared data. There is one mutex per kind of data, and the
// requested access is ignored: readers exclude each other as writers do.
void LockShare(CURL*, curl_lock_data data, curl_lock_access, void*) {
    shareLocks[data].lock();
}
void UnlockShare(CURL*, curl_lock_data data, void*) {
    shareLocks[data].unlock();
}

CURLSH* Share() {
    // Never cleaned up: requests may still run while the process ends.
    static CURLSH* share = [] {
        // Must come before the other libcurl calls. InternetOpenA calls Share before it publishes
        // a session, and easy and multi handles are made only for requests below one.
        Curl().curl_global_init(CURL_GLOBAL_DEFAULT);
        CURLSH* s = Curl().curl_share_init();
        Curl().curl_share_setopt(s, CURLSHOPT_LOCKFUNC, LockShare);
        Curl().curl_share_setopt(s, CURLSHOPT_UNLOCKFUNC, UnlockShare);
        // Only cookies are shared. Each request has its own multi handle, so open connections are
        // not passed from one request to another.
        Curl().curl_share_setopt(s, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        return s;
    }();
    return share;
}

// --- Handles: ids into a table, so that a handle closed (and freed) while another thread still
// holds its id is recognised as invalid instead of being used after it is gone.

enum class Kind { Session, Connection, Request };

// Base of the three kinds of handle. References run from child to parent only, so there is no
// cycle, and a connection whose id is closed lives on while a request still uses it.
struct Handle {
    explicit Handle(Kind k, std::shared_ptr<Handle> p) : kind(k), parent(std::move(p)) {}
    virtual ~Handle() = default;
    // Does nothing for sessions and connections, which have no transfer of their own to interrupt.
    virtual void Wake() {}

    // Looks at the handle and its ancestors, so closing a session cancels the requests below it
    // without a change to them. The flag is not reset once set.
    bool Cancelled() const {
        for (const Handle* h = this; h; h = h->parent.get()) {
            if (h->closed.load(std::memory_order_acquire))
                return true;
        }
        return false;
    }
    // A handle counts as its own descendant here.
    bool Descends(const Handle* ancestor) const {
        for (const Handle* h = this; h; h = h->parent.get()) {
            if (h == ancestor)
                return true;
        }
        return false;
    }
    // The nearest value set wins: request, connection, session, then the process default. With
    // 5000 on the session and -1 on the two below, a request gets 5000. Zero counts as set.
    uint32_t Timeout(uint32_t option) const {
        for (const Handle* h = this; h; h = h->parent.get()) {
            int64_t v = option == INTERNET_OPTION_CONNECT_TIMEOUT ? h->connectTimeout.load()
                                                                  : h->receiveTimeout.load();
            if (v >= 0)
                return static_cast<uint32_t>(v);
        }
        return option == INTERNET_OPTION_CONNECT_TIMEOUT ? defaultConnectTimeout.load()
                                                         : defaultReceiveTimeout.load();
    }

    const Kind kind;
    const std::shared_ptr<Handle> parent;
    std::atomic<bool> closed{false};
    // -1 means not set; the 64-bit type leaves room for it beside the full range of a uint32_t.
    std::atomic<int64_t> connectTimeout{-1};
    std::atomic<int64_t> receiveTimeout{-1};
};

struct Session : Handle {
    Session() : Handle(Kind::Session, nullptr) {}
    std::string agent;
    bool direct = false;
};

// Only remembers where to connect and as whom; the network is first used when a request is sent.
struct Connection : Handle {
    explicit Connection(std::shared_ptr<Handle> p) : Handle(Kind::Connection, std::move(p)) {}
    std::string host;
    uint16_t port = INTERNET_DEFAULT_HTTP_PORT;
    std::string user, password;
};

// One request with its transfer and response. It can be sent several times: each send replaces the
// easy handle and the response, while the multi handle stays.
struct Request : Handle {
    explicit Request(std::shared_ptr<Handle> p)
        : Handle(Kind::Request, std::move(p)), multi(Curl().curl_multi_init()) {}
    ~Request() override {
        // The easy handle has to leave the multi handle before that is destroyed.
        EndTransfer();
        Curl().curl_multi_cleanup(multi);
    }
    // Safe from any thread: the multi handle lives as long as the request.
    void Wake() override { Curl().curl_multi_wakeup(multi); }

    // Gives up the transfer; later reads report the error.
    void Abandon(CURLcode why) {
        EndTransfer();
        // With easy now null, done is what tells InternetReadFile that a transfer existed, so it
        // reports the stored result instead of a wrong state.
        done = true;
        result = why;
        body.clear();
        bodyPos = 0;
    }

    // May be called repeatedly, also when nothing was sent. The header list is freed after the
    // easy handle because libcurl uses the caller's list and makes no copy of it.
    void EndTransfer() {
        if (easy) {
            Curl().curl_multi_remove_handle(multi, easy);
            Curl().curl_easy_cleanup(easy); // writes the cookie jar
            easy = nullptr;
        }
        Curl().curl_slist_free_all(headerList);
        headerList = nullptr;
    }

    // The casts hold because InternetConnectA gives a connection a session as parent, and
    // HttpOpenRequestA gives a request a connection.
    Connection& Conn() const { return static_cast<Connection&>(*parent); }
    const Session& Sess() const { return static_cast<const Session&>(*parent->parent); }

    // One call at a time on a request; a close from another thread does not take it.
    std::mutex opMu;

    std::string verb, path, version, referrer, accept;
    uint32_t flags = 0;

    CURLM* const multi;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    // Has to stay unchanged while the transfer runs: libcurl reads the posted bytes straight from
    // here.
    std::string postBody;

    // The response: the headers of the last header block seen, and the body not yet read.
    ResponseHead head;
    bool hasCredentials = false;
    // Counts the login challenges met while credentials were set; OnHeader holds back the first
    // one only.
    int challenges = 0;
    // Set when the headers a caller may see are complete; HttpQueryInfoA refuses to answer before
    // that.
    bool headersDone = false;
    bool done = false;
    CURLcode result = CURLE_OK;
    std::vector<char> body;
    // Index of the first unread byte, at most body.size(). The bytes before it were already handed
    // out and go when the buffer is cleared.
    size_t bodyPos = 0;
    bool paused = false;
    Clock::time_point lastActivity;
};

// Guards the table and nextId. It is not held while a transfer runs, so a handle can be closed
// during a long read.
std::mutex& tableMu = *new std::mutex;
std::unordered_map<uintptr_t, std::shared_ptr<Handle>>& table =
    *new std::unordered_map<uintptr_t, std::shared_ptr<Handle>>;
// Ids go 0x1000, 0x1004, 0x1008 and so on. A closed id is not given out again unless the counter
// wraps, so a stale one misses in the table.
uintptr_t nextId = 0x1000;

HINTERNET Publish(std::shared_ptr<Handle> h) {
    std::lock_guard<std::mutex> lock(tableMu);
    uintptr_t id = nextId;
    nextId += 4;
    table.emplace(id, std::move(h));
    return reinterpret_cast<HINTERNET>(id);
}

// Turns an id into its object, or sets the error and returns null; a null handle is simply not
// found. The returned pointer keeps the object alive after the lock is dropped, even if another
// thread closes the handle meanwhile.
template <class T>
std::shared_ptr<T> Find(HINTERNET h, Kind kind) {
    std::shared_ptr<Handle> found;
    {
        std::lock_guard<std::mutex> lock(tableMu);
        auto it = table.find(reinterpret_cast<uintptr_t>(h));
        if (it != table.end())
            found = it->second;
    }
    if (!found) {
        lastError = ERROR_INVALID_HANDLE;
        return nullptr;
    }
    // This test is what makes the static cast below valid; T has to be the type that belongs to
    // kind.
    if (found->kind != kind) {
        lastError = ERROR_INTERNET_INCORRECT_HANDLE_TYPE;
        return nullptr;
    }
    return std::static_pointer_cast<T>(found);
}

// --- Text checks: nothing from the caller may end a line of the request early.

bool IsCtl(unsigned char c) {
    // The parameter is unsigned so that bytes from 128 up, as in UTF-8 text, are not taken for
    // negative numbers and so for controls.
    return c < 32 || c == 127;
}

// Null passes as an absent value and tabs are allowed. Carriage return and line feed are refused,
// since either could start a header line of its own.
bool CleanText(const char* s) {
    if (!s)
        return true;
    for (; *s; ++s) {
        if (IsCtl(static_cast<unsigned char>(*s)) && *s != '\t')
            return false;
    }
    return true;
}

// Stricter than CleanText: empty text, spaces and tabs fail as well, and so does each character in
// alsoBanned.
bool CleanToken(std::string_view s, std::string_view alsoBanned) {
    if (s.empty())
        return false;
    for (unsigned char c : s) {
        if (IsCtl(c) || c == ' ' || alsoBanned.find(static_cast<char>(c)) != std::string_view::npos)
            return false;
    }
    return true;
}

// Codes not listed count as an aborted connection. CURLE_OK would too, so callers rule it out
// first.
uint32_t ErrorOf(CURLcode code) {
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return ERROR_INTERNET_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT:
        return ERROR_INTERNET_CANNOT_CONNECT;
    case CURLE_OPERATION_TIMEDOUT:
        return ERROR_INTERNET_TIMEOUT;
    case CURLE_ABORTED_BY_CALLBACK:
        return ERROR_INTERNET_OPERATION_CANCELLED;
    case CURLE_URL_MALFORMAT:
        return ERROR_INTERNET_INVALID_URL;
    case CURLE_TOO_MANY_REDIRECTS:
        return ERROR_HTTP_REDIRECT_FAILED;
    case CURLE_GOT_NOTHING:
    case CURLE_WEIRD_SERVER_REPLY:
        return ERROR_HTTP_INVALID_SERVER_RESPONSE;
    default:
        return ERROR_INTERNET_CONNECTION_ABORTED;
    }
}

// --- libcurl callbacks (run inside curl_multi_perform on the thread driving the request).

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* r = static_cast<Request*>(user);
    std::string_view line(data, size * count);
    r->lastActivity = Clock::now();
    switch (r->head.Add(line)) {
    case ResponseHead::Line::Status:
        // A new response (after an interim one or a redirection).
        r->headersDone = false;
        break;
    case ResponseHead::Line::End: {
        // The block is final unless it is interim or a redirection that libcurl follows.
        const int c = r->head.StatusCode();
        // A 302 with Location is passed over while redirections are followed, and the next status
        // line starts afresh. A 302 without Location has nowhere to go and is final.
        bool interim = c >= 100 && c < 200;
        bool followed = !(r->flags & INTERNET_FLAG_NO_AUTO_REDIRECT) && r->head.Find("Location") &&
                        (c == 300 || c == 301 || c == 302 || c == 303 || c == 307 || c == 308);
        // libcurl answers the first challenge itself when it has credentials.
        bool challenge = r->head.Find("WWW-Authenticate") || r->head.Find("Proxy-Authenticate");
        // The increment is reached only when the other conditions hold. With credentials the first
        // 401 is held back while libcurl answers it; a second 401 means they were refused and goes
        // to the caller.
        bool challenged =
            (c == 401 || c == 407) && challenge && r->hasCredentials && r->challenges++ == 0;
        if (!interim && !followed && !challenged)
            r->headersDone = true;
        break;
    }
    case ResponseHead::Line::Header:
        break;
    }
    return line.size();
}

size_t OnWrite(char* data, size_t size, size_t count, void* user) {
    auto* r = static_cast<Request*>(user);
    size_t n = size * count;
    // Tested before appending, so the buffer can pass the limit by one chunk: with 1,048,575 bytes
    // unread a chunk still goes in, with 1,048,576 it does not. libcurl keeps a refused chunk and
    // delivers it again after the pause.
    if (r->body.size() - r->bodyPos >= kMaxBuffered) {
        r->paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    // Body bytes prove that the headers are over, even if OnHeader held their block back.
    r->headersDone = true;
    r->body.insert(r->body.end(), data, data + n);
    r->lastActivity = Clock::now();
    return n;
}

enum class Pumped { Ready, Done, Cancelled, TimedOut };

// Drives the transfer until ready() holds, the transfer ends, the request (or a handle it was
// opened from) is closed, or nothing arrives for the receive timeout (as it stands at each look:
// a change made meanwhile counts within a second).
template <class Ready>
Pumped Pump(Request& r, Ready ready) {
    for (;;) {
        // The order of the tests below matters: a close wins over everything, and data already
        // buffered is reported before the end of the transfer.
        const auto timeout = std::chrono::milliseconds(r.Timeout(INTERNET_OPTION_RECEIVE_TIMEOUT));
        if (r.Cancelled())
            return Pumped::Cancelled;
        if (ready())
            return Pumped::Ready;
        if (r.done)
            return Pumped::Done;
        // Resumes only when the reader has taken everything. The flag is cleared first because
        // curl_easy_pause can call OnWrite before it returns; clearing it afterwards would wipe
        // out a new pause.
        if (r.paused && r.bodyPos == r.body.size()) {
            r.paused = false;
            Curl().curl_easy_pause(r.easy, CURLPAUSE_CONT);
        }
        int running = 0;
        Curl().curl_multi_perform(r.multi, &running);
        int left = 0;
        // The multi handle holds a single transfer, so a finished message can only be about this
        // request.
        while (CURLMsg* msg = Curl().curl_multi_info_read(r.multi, &left)) {
            if (msg->msg == CURLMSG_DONE) {
                r.done = true;
                r.result = msg->data.result;
            }
        }
        // Covers a block that OnHeader held back for a follow-up that did not come, such as a
        // first 401 libcurl could not answer.
        if (r.done && !r.headersDone && r.head.Started())
            r.headersDone = true; // the last block seen is all there is
        // Goes back to the top, where the result is chosen, instead of waiting for traffic that
        // may not come.
        if (r.Cancelled() || ready() || r.done)
            continue;
        auto idle = Clock::now() - r.lastActivity;
        if (idle >= timeout)
            return Pumped::TimedOut;
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(timeout - idle);
        // The added millisecond makes up for the truncation above: 0.4 ms left would give 0 and a
        // busy loop. With a timeout of 60000 and 59500 idle the wait is 501; with 10000 idle it is
        // cut to 1000.
        int waitMs = static_cast<int>(std::min<int64_t>(wait.count() + 1, 1000));
        // Returns early on socket activity or on curl_multi_wakeup. A wakeup sent just before this
        // call still ends it, so a close after the check above is not slept through.
        Curl().curl_multi_poll(r.multi, nullptr, 0, waitMs, nullptr);
    }
}

// Splits the caller's header text at line feeds, accepts CRLF as well and skips blank lines: "A:
// 1\r\n\r\nB: 2" gives "A: 1" and "B: 2". On false, lines may hold the part already split.
bool SplitHeaderLines(std::string_view text, std::vector<std::string>& lines) {
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty())
            continue;
        // Catches a carriage return inside a line and a zero byte, which would cut the line short
        // once it is passed on as a C string.
        for (unsigned char c : line) {
            if (IsCtl(c) && c != '\t')
                return false;
        }
        if (line.find(':') == std::string_view::npos)
            return false;
        lines.emplace_back(line);
    }
    return true;
}

} // namespace

// Checks the agent and makes libcurl ready. The proxy names and flags are not used.
HINTERNET InternetOpenA(const char* agent, uint32_t accessType, const char*, const char*,
                        uint32_t) {
    if (!CleanText(agent))
        return FailNull(ERROR_INVALID_PARAMETER);
    if (!LoadCurl())
        return FailNull(ERROR_INTERNET_INTERNAL_ERROR);
    Share();
    auto s = std::make_shared<Session>();
    s->agent = agent ? agent : "";
    // With other access types libcurl chooses the proxy itself, for example from the environment.
    s->direct = accessType == INTERNET_OPEN_TYPE_DIRECT;
    return Publish(std::move(s));
}

HINTERNET InternetConnectA(HINTERNET session, const char* serverName, uint16_t serverPort,
                           const char* userName, const char* password, uint32_t service, uint32_t,
                           uintptr_t) {
    auto s = Find<Session>(session, Kind::Session);
    if (!s)
        return nullptr;
    if (service != INTERNET_SERVICE_HTTP)
        return FailNull(ERROR_INVALID_PARAMETER);
    // The name goes into a URL as it is, where these characters would end the host or, with @,
    // turn the text before it into a user name.
    if (!serverName || !CleanToken(serverName, "/?#@\\"))
        return FailNull(ERROR_INTERNET_INVALID_URL);
    if (!CleanText(userName) || !CleanText(password))
        return FailNull(ERROR_INVALID_PARAMETER);
    auto c = std::make_shared<Connection>(s);
    c->host = serverName;
    // Port 0 selects the default HTTP port.
    c->port = serverPort ? serverPort : INTERNET_DEFAULT_HTTP_PORT;
    c->user = userName ? userName : "";
    c->password = password ? password : "";
    return Publish(std::move(c));
}

// Checks and stores the parts of the request; nothing is sent yet. A null or empty verb, path or
// version takes its default.
HINTERNET HttpOpenRequestA(HINTERNET connection, const char* verb, const char* objectName,
                           const char* version, const char* referrer, const char** acceptTypes,
                           uint32_t flags, uintptr_t) {
    auto c = Find<Connection>(connection, Kind::Connection);
    if (!c)
        return nullptr;
    std::string v = verb && *verb ? verb : "GET";
    std::string path = objectName && *objectName ? objectName : "/";
    if (!CleanToken(v, "()<>@,;:\\\"/[]?={}") || !CleanToken(path, ""))
        return FailNull(ERROR_INTERNET_INVALID_URL);
    // The path follows the port directly in the URL, so "a.html" has to become "/a.html".
    if (path[0] != '/')
        path.insert(path.begin(), '/');
    std::string ver = version && *version ? version : "HTTP/1.1";
    if (ver != "HTTP/1.1" && ver != "HTTP/1.0")
        return FailNull(ERROR_INVALID_PARAMETER);
    std::string accept;
    // The list ends with a null pointer; "text/html" and "image/png" are joined to "text/html,
    // image/png".
    for (const char** a = acceptTypes; a && *a; ++a) {
        if (!CleanText(*a))
            return FailNull(ERROR_INVALID_PARAMETER);
        if (!accept.empty())
            accept += ", ";
        accept += *a;
    }
    if (!CleanText(referrer))
        return FailNull(ERROR_INVALID_PARAMETER);
    auto r = std::make_shared<Request>(c);
    r->verb = v;
    r->path = path;
    r->version = ver;
    r->referrer = referrer ? referrer : "";
    r->accept = accept;
    r->flags = flags;
    return Publish(std::move(r));
}

// Sends the request and returns when the final headers are there; the body is fetched by
// InternetReadFile. An HTTP error status such as 404 still counts as success.
bool HttpSendRequestA(HINTERNET request, const char* headers, uint32_t headersLength,
                      const void* optional, uint32_t optionalLength) {
    auto r = Find<Request>(request, Kind::Request);
    if (!r)
        return false;
    std::lock_guard<std::mutex> op(r->opMu);
    // The handle may have been closed while this call waited for the lock.
    if (r->Cancelled())
        return Fail(ERROR_INTERNET_OPERATION_CANCELLED);

    // Parsed before the old state is dropped, so a call refused for bad headers leaves the
    // previous response readable.
    std::vector<std::string> lines;
    if (headers) {
        // 0xFFFFFFFF means the text is null-terminated; with any other length, no terminator is
        // needed.
        size_t len = headersLength == 0xFFFFFFFFu ? std::strlen(headers) : headersLength;
        if (!SplitHeaderLines(std::string_view(headers, len), lines))
            return Fail(ERROR_INVALID_PARAMETER);
    }

    // A new request on this handle: forget the previous one.
    r->EndTransfer();
    r->head = ResponseHead();
    r->headersDone = r->done = r->paused = false;
    r->challenges = 0;
    r->result = CURLE_OK;
    r->body.clear();
    r->bodyPos = 0;

    const Connection& conn = r->Conn();
    const Session& sess = r->Sess();
    CURL* e = Curl().curl_easy_init();
    if (!e)
        return Fail(ERROR_INTERNET_CANNOT_CONNECT);
    // Stored at once, so that EndTransfer releases it whichever way this call ends.
    r->easy = e;
    std::string url = "http://" + conn.host + ":" + std::to_string(conn.port) + r->path;
    // libcurl copies string options, so the local url may go out of scope while the transfer runs.
    Curl().curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    // Without this libcurl would resolve "/../" and "/./" in the path before sending it.
    Curl().curl_easy_setopt(e, CURLOPT_PATH_AS_IS, 1L);
    Curl().curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http");
    // A redirection to another protocol, HTTPS included, ends the transfer with an error.
    Curl().curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http");
    // Keeps libcurl from using signals for its timeouts, which does not work well in a program
    // with several threads.
    Curl().curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    Curl().curl_easy_setopt(e, CURLOPT_HTTP_VERSION,
                            r->version == "HTTP/1.0" ? CURL_HTTP_VERSION_1_0
                                                     : CURL_HTTP_VERSION_1_1);
    Curl().curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 128L * 1024);
    Curl().curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                            static_cast<long>(r->Timeout(INTERNET_OPTION_CONNECT_TIMEOUT)));
    // An empty proxy name also overrides a proxy set in the environment.
    if (sess.direct)
        Curl().curl_easy_setopt(e, CURLOPT_PROXY, "");
    if (!sess.agent.empty())
        Curl().curl_easy_setopt(e, CURLOPT_USERAGENT, sess.agent.c_str());
    if (!r->referrer.empty())
        Curl().curl_easy_setopt(e, CURLOPT_REFERER, r->referrer.c_str());
    if (!conn.user.empty() || !conn.password.empty()) {
        Curl().curl_easy_setopt(e, CURLOPT_USERNAME, conn.user.c_str());
        Curl().curl_easy_setopt(e, CURLOPT_PASSWORD, conn.password.c_str());
        // With several methods allowed, libcurl first asks without credentials to learn what the
        // server accepts. This is the 401 that OnHeader holds back.
        Curl().curl_easy_setopt(e, CURLOPT_HTTPAUTH, CURLAUTH_ANY);
    }
    r->hasCredentials = !conn.user.empty() || !conn.password.empty();
    const bool follow = !(r->flags & INTERNET_FLAG_NO_AUTO_REDIRECT);
    Curl().curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, follow ? 1L : 0L);
    Curl().curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);

    r->postBody.clear();
    if (optional && optionalLength)
        r->postBody.assign(static_cast<const char*>(optional), optionalLength);
    // A GET with a body falls through to the last branch and is sent with its own verb. HEAD
    // ignores any body.
    if (r->verb == "GET" && r->postBody.empty()) {
        Curl().curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else if (r->verb == "HEAD") {
        Curl().curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else {
        // The explicit size lets the body contain zero bytes, and an empty body is sent with
        // length 0.
        Curl().curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE,
                                static_cast<curl_off_t>(r->postBody.size()));
        Curl().curl_easy_setopt(e, CURLOPT_POSTFIELDS, r->postBody.c_str());
        if (r->verb != "POST")
            Curl().curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r->verb.c_str());
        // A name with nothing after the colon tells libcurl to leave that header out.
        lines.emplace_back("Expect:"); // the body goes out at once, as the caller expects
    }
    if (!r->accept.empty())
        lines.push_back("Accept: " + r->accept);
    for (const auto& l : lines)
        r->headerList = Curl().curl_slist_append(r->headerList, l.c_str());
    // The list copies each line, but the list itself is used until the transfer ends, hence
    // headerList.
    Curl().curl_easy_setopt(e, CURLOPT_HTTPHEADER, r->headerList);

    Curl().curl_easy_setopt(e, CURLOPT_SHARE, Share());
    {
        // SetCookieFile may run on another thread; libcurl has its own copy of the name once the
        // lock is released.
        std::lock_guard<std::mutex> lock(cookieFileMu);
        // An empty name switches the cookie engine on without a file.
        Curl().curl_easy_setopt(e, CURLOPT_COOKIEFILE, cookieFile.c_str());
        if (!cookieFile.empty())
            Curl().curl_easy_setopt(e, CURLOPT_COOKIEJAR, cookieFile.c_str());
    }
    Curl().curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeader);
    // A plain pointer is enough: the request ends its transfer before it is destroyed.
    Curl().curl_easy_setopt(e, CURLOPT_HEADERDATA, r.get());
    Curl().curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnWrite);
    Curl().curl_easy_setopt(e, CURLOPT_WRITEDATA, r.get());

    // Starts the silence clock, or the first look would measure from an earlier send. Connecting
    // counts as silence too, so the receive timeout can end a slow connect as well.
    r->lastActivity = Clock::now();
    Curl().curl_multi_add_handle(r->multi, e);
    switch (Pump(*r, [&] { return r->headersDone; })) {
    case Pumped::Ready:
        return true;
    case Pumped::Cancelled:
        // Ends the transfer but keeps the reason, so that a later read reports it.
        r->Abandon(CURLE_ABORTED_BY_CALLBACK);
        return Fail(ERROR_INTERNET_OPERATION_CANCELLED);
    case Pumped::TimedOut:
        r->Abandon(CURLE_OPERATION_TIMEDOUT);
        return Fail(ERROR_INTERNET_TIMEOUT);
    case Pumped::Done:
        break;
    }
    if (r->headersDone)
        return true;
    // A transfer that ended well without a single header is reported as an invalid server
    // response.
    return Fail(ErrorOf(r->result == CURLE_OK ? CURLE_GOT_NOTHING : r->result));
}

// Answers from the stored headers without touching the network. It waits for a send or read in
// progress on the same request.
bool HttpQueryInfoA(HINTERNET request, uint32_t infoLevel, void* buffer, uint32_t* bufferLength,
                    uint32_t* index) {
    auto r = Find<Request>(request, Kind::Request);
    if (!r)
        return false;
    std::lock_guard<std::mutex> op(r->opMu);
    if (!bufferLength)
        return Fail(ERROR_INVALID_PARAMETER);
    if (!r->headersDone)
        return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    uint32_t error = 0;
    if (!r->head.Query(infoLevel, buffer, bufferLength, index, error))
        return Fail(error);
    return true;
}

// Fills the whole buffer unless the transfer ends or falls silent first. Success with zero bytes
// for a nonzero request means the end of the body.
bool InternetReadFile(HINTERNET request, void* buffer, uint32_t numberOfBytesToRead,
                      uint32_t* numberOfBytesRead) {
    // Cleared before the checks, so the count is 0 after every failure.
    if (numberOfBytesRead)
        *numberOfBytesRead = 0;
    auto r = Find<Request>(request, Kind::Request);
    if (!r)
        return false;
    if (!numberOfBytesRead || (!buffer && numberOfBytesToRead))
        return Fail(ERROR_INVALID_PARAMETER);
    std::lock_guard<std::mutex> op(r->opMu);
    if (r->Cancelled())
        return Fail(ERROR_INTERNET_OPERATION_CANCELLED);
    // Nothing was sent yet. An abandoned transfer passes, because done is set, and its error is
    // reported below.
    if (!r->easy && !r->done)
        return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    auto* out = static_cast<char*>(buffer);
    uint32_t got = 0;
    // Asked for 4096 bytes with 1000 buffered, the loop copies 1000, runs the transfer, and goes
    // on with at most 3096 more.
    while (got < numberOfBytesToRead) {
        size_t avail = r->body.size() - r->bodyPos;
        if (avail) {
            size_t n = std::min<size_t>(avail, numberOfBytesToRead - got);
            std::memcpy(out + got, r->body.data() + r->bodyPos, n);
            r->bodyPos += n;
            got += static_cast<uint32_t>(n);
            continue;
        }
        // All bytes were handed out. Emptying the buffer keeps it from growing with the body, and
        // lets Pump resume a paused transfer.
        r->body.clear();
        r->bodyPos = 0;
        Pumped p = Pump(*r, [&] { return r->body.size() > r->bodyPos; });
        if (p == Pumped::Ready)
            continue;
        if (p == Pumped::Cancelled) {
            r->Abandon(CURLE_ABORTED_BY_CALLBACK);
            return Fail(ERROR_INTERNET_OPERATION_CANCELLED);
        }
        if (p == Pumped::TimedOut) {
            // Bytes already copied are returned as a success. The next call finds the transfer
            // done and reports the timeout.
            r->Abandon(CURLE_OPERATION_TIMEDOUT);
            if (got == 0)
                return Fail(ERROR_INTERNET_TIMEOUT);
            break;
        }
        // The transfer ended: the bytes read so far go out first, the error on the next call.
        if (got == 0 && r->result != CURLE_OK)
            return Fail(ErrorOf(r->result));
        break;
    }
    *numberOfBytesRead = got;
    return true;
}

// Handles opened from this one keep their ids and still have to be closed, but sends and reads on
// them now fail as cancelled.
bool InternetCloseHandle(HINTERNET handle) {
    std::shared_ptr<Handle> h;
    std::vector<std::shared_ptr<Handle>> woken;
    {
        std::lock_guard<std::mutex> lock(tableMu);
        auto it = table.find(reinterpret_cast<uintptr_t>(handle));
        if (it == table.end())
            return Fail(ERROR_INVALID_HANDLE);
        h = std::move(it->second);
        table.erase(it);
        // Set before the wakeups, so that a woken Pump finds it.
        h->closed.store(true, std::memory_order_release);
        woken.push_back(h);
        // The handle itself has already left the table, so it is not woken twice.
        for (const auto& [id, other] : table) {
            if (other->Descends(h.get()))
                woken.push_back(other);
        }
    }
    // Done after the table lock is released. The pointers in woken keep each request, and so its
    // multi handle, alive until it has been woken.
    for (const auto& w : woken)
        w->Wake();
    // The handle is freed here, or by the call still working on it when that call returns.
    return true;
}

// A new receive timeout also reaches a transfer in progress, while the connect timeout is read
// only when a request is sent.
bool InternetSetOptionA(HINTERNET handle, uint32_t option, const void* buffer,
                        uint32_t bufferLength) {
    if (option != INTERNET_OPTION_CONNECT_TIMEOUT && option != INTERNET_OPTION_RECEIVE_TIMEOUT)
        return Fail(ERROR_INVALID_PARAMETER);
    if (!buffer || bufferLength != sizeof(uint32_t))
        return Fail(ERROR_INVALID_PARAMETER);
    uint32_t ms;
    // Copied bytewise because the caller's buffer need not be aligned for a uint32_t.
    std::memcpy(&ms, buffer, sizeof ms);
    // No handle means the process-wide default, which applies wherever no handle in the chain has
    // its own value.
    if (!handle) {
        (option == INTERNET_OPTION_CONNECT_TIMEOUT ? defaultConnectTimeout : defaultReceiveTimeout)
            .store(ms);
        return true;
    }
    // Find is not used here because it accepts one kind only, and a timeout can be set on all
    // three.
    std::shared_ptr<Handle> h;
    {
        std::lock_guard<std::mutex> lock(tableMu);
        auto it = table.find(reinterpret_cast<uintptr_t>(handle));
        if (it != table.end())
            h = it->second;
    }
    if (!h)
        return Fail(ERROR_INVALID_HANDLE);
    (option == INTERNET_OPTION_CONNECT_TIMEOUT ? h->connectTimeout : h->receiveTimeout).store(ms);
    return true;
}

uint32_t GetLastError() {
    return lastError;
}

// Takes effect for requests sent later; one already sent keeps the name it was given. An empty
// path means that cookies are kept in memory only.
void SetCookieFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(cookieFileMu);
    cookieFile = path;
    // Cookies hold sign-ins: the file is the user's alone. libcurl keeps an existing jar's mode
    // when it writes the jar again.
    if (!path.empty()) {
        // The mode is given at creation, so a new file is not open to others even for a moment.
        // Without O_TRUNC the cookies of an existing file stay, and chmod then narrows its mode.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0)
            ::close(fd);
        ::chmod(path.c_str(), 0600);
    }
}

std::string GetCookieFile() {
    // The copy is made under the lock, so a change on another thread cannot be seen half done.
    std::lock_guard<std::mutex> lock(cookieFileMu);
    return cookieFile;
}

} // namespace net
