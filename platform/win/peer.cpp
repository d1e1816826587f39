/*
 * Lets the processes of one user see and reach each other's top-level windows through Unix sockets
 * in the runtime folder. After EnsurePeerListener, a process listens on a socket named after its
 * pid; each connection carries one length-prefixed request and one reply. The listener thread
 * answers a window list itself and posts other requests to the thread that owns the window, which
 * replies from there. On the asking side, EnumWindows scans the folder, asks each peer for its
 * list and turns the entries into local proxies. SendToPeer and ForegroundPeer then work on such a
 * proxy.
 */
#include "platform/win/peer.h"

#include "platform/core/paths.h"
#include "platform/win/input.h"
#include "platform/win/message.h"
#include "platform/win/window.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace win {

using namespace detail;

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds; atomic because it is read and set without a lock.
std::atomic<UINT> peerTimeout{3000};

// How long one side waits for the other to send a request or take a reply.
constexpr int kIoMs = 2000;
// The largest request or reply taken from a peer.
constexpr uint32_t kMaxFrame = 16u << 20;
// Titles are cut to this length when sent. A longer string of any kind in a window list makes the
// reader refuse the list.
constexpr uint32_t kMaxText = 64u << 10;

// Packs fields one after another without padding, in the machine's own byte order, as both ends
// run on the same machine. A string is its 32-bit length and then its bytes, so "abc" takes 7. The
// reading side has to take the fields in exactly this order.
struct Writer {
    std::string buf;
    void U8(uint8_t v) { buf.push_back(static_cast<char>(v)); }
    void U32(uint32_t v) { buf.append(reinterpret_cast<const char*>(&v), sizeof v); }
    void U64(uint64_t v) { buf.append(reinterpret_cast<const char*>(&v), sizeof v); }
    void I64(int64_t v) { buf.append(reinterpret_cast<const char*>(&v), sizeof v); }
    void Str(std::string_view s) {
        U32(static_cast<uint32_t>(s.size()));
        buf.append(s);
    }
};

// Reads what a peer sent; any fault leaves ok false and yields zeros.
struct Reader {
    std::string_view buf;
    size_t at = 0;
    bool ok = true;
    explicit Reader(std::string_view b) : buf(b) {}
    bool Take(void* out, size_t n) {
        // at never passes the end, so the subtraction cannot wrap. Once ok is false it stays so,
        // which lets callers read a whole message and check only at its end.
        if (!ok || buf.size() - at < n) {
            ok = false;
            std::memset(out, 0, n);
            return false;
        }
        std::memcpy(out, buf.data() + at, n);
        at += n;
        return true;
    }
    uint8_t U8() {
        uint8_t v;
        Take(&v, sizeof v);
        return v;
    }
    uint32_t U32() {
        uint32_t v;
        Take(&v, sizeof v);
        return v;
    }
    uint64_t U64() {
        uint64_t v;
        Take(&v, sizeof v);
        return v;
    }
    int64_t I64() {
        int64_t v;
        Take(&v, sizeof v);
        return v;
    }
    std::string Str(uint32_t max) {
        const uint32_t n = U32();
        // The length is checked against the limit and against what is left before anything is
        // copied, so a false length cannot cause a large allocation.
        if (!ok || n > max || buf.size() - at < n) {
            ok = false;
            return {};
        }
        std::string s(buf.substr(at, n));
        at += n;
        return s;
    }
    // Bytes left over count as damage too, not only missing ones.
    bool AtEnd() const { return ok && at == buf.size(); }
};

// Never negative, because poll takes a negative timeout as waiting forever. Past the deadline it
// is 0, and poll only looks.
int MsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// True on any event, an error or hang-up included; the send or recv that follows finds out which.
// After a signal the remaining time is worked out anew, so interruptions do not stretch the
// deadline.
bool WaitFd(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int r = poll(&p, 1, MsLeft(deadline));
        if (r > 0)
            return true;
        if (r == 0 || errno != EINTR)
            return false;
    }
}

// One deadline covers all the data, however many pieces it goes out in. MSG_DONTWAIT keeps to it
// even on a blocking socket, and MSG_NOSIGNAL turns a closed connection into an error instead of a
// SIGPIPE that would end the process.
bool WriteAll(int fd, const char* data, size_t n, Clock::time_point deadline) {
    while (n > 0) {
        const ssize_t w = send(fd, data, n, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (w > 0) {
            data += w;
            n -= static_cast<size_t>(w);
            continue;
        }
        if (w < 0 && errno == EINTR)
            continue;
        if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitFd(fd, POLLOUT, deadline))
            continue;
        return false;
    }
    return true;
}

bool ReadExact(int fd, char* data, size_t n, Clock::time_point deadline) {
    while (n > 0) {
        const ssize_t r = recv(fd, data, n, MSG_DONTWAIT);
        if (r > 0) {
            data += r;
            n -= static_cast<size_t>(r);
            continue;
        }
        // The other end closed before all n bytes came; a partial read counts as failure.
        if (r == 0)
            return false;
        if (errno == EINTR)
            continue;
        if ((errno == EAGAIN || errno == EWOULDBLOCK) && WaitFd(fd, POLLIN, deadline))
            continue;
        return false;
    }
    return true;
}

// A frame is a 4-byte length and the payload: 300 bytes of payload travel as 304.
bool SendFrame(int fd, const std::string& payload, Clock::time_point deadline) {
    const uint32_t n = static_cast<uint32_t>(payload.size());
    return WriteAll(fd, reinterpret_cast<const char*>(&n), sizeof n, deadline) &&
           WriteAll(fd, payload.data(), payload.size(), deadline);
}

bool RecvFrame(int fd, std::string& payload, Clock::time_point deadline) {
    uint32_t n = 0;
    // The limit is checked before the buffer grows to the size the sender named.
    if (!ReadExact(fd, reinterpret_cast<char*>(&n), sizeof n, deadline) || n > kMaxFrame)
        return false;
    payload.resize(n);
    return ReadExact(fd, payload.data(), n, deadline);
}

// Closes a connection when the last holder lets go.
struct Fd {
    int fd;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0)
            close(fd);
    }
    // Not copyable, so that the descriptor is closed exactly once. Serve and the closure it posts
    // share one through a shared_ptr.
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

// The kernel supplies the user id of the other end; the peer does not state it itself. Both the
// asking and the serving side check it.
bool SameUser(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == getuid();
}

// The asker went away (gave up waiting).
bool HungUp(int fd) {
    // Looks without waiting. POLLRDHUP also comes when the asker shuts down only its writing half,
    // so Ask must keep its connection fully open until the reply is in.
    pollfd p{fd, POLLRDHUP, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
}

std::string SocketName(int pid) {
    return "win-" + std::to_string(pid) + ".sock";
}

bool FillAddress(const std::string& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    // The path needs room for its ending zero, so one that fills sun_path exactly is refused as
    // well.
    if (path.size() >= sizeof addr.sun_path)
        return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Copies the rows under the lock and encodes them after it. Proxies are left out, or peers would
// report each other's windows back and forth. The field order is the one DecodeWindowList reads.
std::string ListReply() {
    Writer w;
    std::vector<std::tuple<uint64_t, std::string, std::string, bool, std::string>> rows;
    {
        Lock lk(Mutex());
        for (Wnd* t : Desktop()->children) {
            if (!t->created || t->destroying || t->remote)
                continue;
            rows.emplace_back(reinterpret_cast<uintptr_t>(t->handle), t->cls->name, t->text,
                              (t->style & WS_VISIBLE) != 0, PathOfInstance(t->instance));
        }
    }
    w.U32(static_cast<uint32_t>(rows.size()));
    for (auto& [h, cls, title, visible, path] : rows) {
        w.U64(h);
        w.Str(cls);
        w.Str(title.substr(0, kMaxText));
        w.U8(visible ? 1 : 0);
        w.Str(path);
    }
    return w.buf;
}

// A failed send is not reported; the asker then sees a broken or late reply.
void Reply(const std::shared_ptr<Fd>& conn, const std::string& payload) {
    SendFrame(conn->fd, payload, Clock::now() + std::chrono::milliseconds(kIoMs));
}

// Nine bytes, read by DecodePeerResult: one for whether the request was carried out, eight for its
// result.
std::string Result(bool ok, LRESULT r) {
    Writer w;
    w.U8(ok ? 1 : 0);
    w.I64(r);
    return w.buf;
}

// Runs fn on the thread of a top-level window of this process and replies from there; the
// listener does not wait. Any other window, or one of no thread, gets a refusal at once.
void OnOwnerThread(HWND hwnd, std::shared_ptr<Fd> conn, std::function<LRESULT()> fn) {
    sys::ThreadId owner = 0;
    {
        Lock lk(Mutex());
        Wnd* w = Find(hwnd);
        if (w && w->parent == Desktop() && w->created && !w->destroying && !w->remote)
            owner = w->thread;
    }
    // The thread may have ended since the lock was released; without its queue, the request is
    // refused like one for an unknown window.
    auto q = owner ? sys::ThreadQueue::Of(owner) : nullptr;
    if (!q) {
        Reply(conn, Result(false, 0));
        return;
    }
    // The closure holds the connection, which therefore stays open after Serve has returned and
    // closes once the reply is out.
    q->PostClosure([conn, fn] {
        // An asker that gave up gets nothing done on its behalf.
        if (HungUp(conn->fd))
            return;
        const LRESULT r = fn();
        Reply(conn, Result(true, r));
    });
}

int PeerPid(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 ? cred.pid : 0;
}

// Takes over fd. It runs on the listener thread, so reading the request is bounded by kIoMs. A
// connection from another user is closed without a reply.
void Serve(int fd) {
    auto conn = std::make_shared<Fd>(fd);
    if (!SameUser(fd))
        return;
    std::string payload;
    if (!RecvFrame(fd, payload, Clock::now() + std::chrono::milliseconds(kIoMs)))
        return;
    // Every fault found while decoding ends up in refusal, so below this check the request is
    // complete and of a known kind.
    PeerRequest req = DecodePeerRequest(payload);
    if (!req.refusal.empty()) {
        std::fprintf(stderr, "Refused a request of process %d: %s.\n", PeerPid(fd),
                     req.refusal.c_str());
        Reply(conn, Result(false, 0));
        return;
    }
    if (req.kind == PeerRequest::List) {
        Reply(conn, ListReply());
        return;
    }
    const HWND hwnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(req.handle));
    if (req.kind == PeerRequest::Front) {
        OnOwnerThread(hwnd, conn, [hwnd] { return SetForegroundWindow(hwnd); });
        return;
    }
    OnOwnerThread(hwnd, conn, [hwnd, req = std::move(req)]() mutable {
        // The data lives in this process for as long as the message is handled.
        COPYDATASTRUCT cds;
        cds.dwData = req.dwData;
        cds.cbData = static_cast<DWORD>(req.data.size());
        cds.lpData = req.data.empty() ? nullptr : req.data.data();
        return SendMessage(hwnd, WM_COPYDATA, req.wParam, reinterpret_cast<LPARAM>(&cds));
    });
}

// Owns the listening socket, its file and the thread. The mutex orders starting and stopping; Run
// gets copies of its descriptors and touches no member, so it needs no lock.
class Listener {
public:
    ~Listener() { Stop(); }

    // Can be called repeatedly: a running listener in the same folder is left alone, and one in
    // another folder is stopped and started anew. After a failed start there is no thread, so the
    // next call tries again.
    void Ensure() {
        std::string folder;
        try {
            folder = sys::GetRuntimeFolder();
        } catch (...) {
            return;
        }
        std::lock_guard lk(mu_);
        if (thread_.joinable() && folder == folder_)
            return;
        StopLocked();
        Start(folder);
    }

    void Stop() {
        std::lock_guard lk(mu_);
        StopLocked();
    }

private:
    void Start(const std::string& folder) {
        const std::string path = folder + "/" + SocketName(getpid());
        sockaddr_un addr;
        if (!FillAddress(path, addr))
            return;
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return;
        // A file left by an earlier process with the same pid would make bind fail.
        unlink(path.c_str());
        if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 16) != 0) {
            close(fd);
            return;
        }
        chmod(path.c_str(), 0600);
        if (pipe2(wake_, O_CLOEXEC) != 0) {
            close(fd);
            unlink(path.c_str());
            return;
        }
        // Members are set only once everything has succeeded, so a joinable thread means that all
        // of them are valid. StopLocked relies on this.
        fd_ = fd;
        path_ = path;
        folder_ = folder;
        thread_ = std::thread([this, fd, w = wake_[0]] { Run(fd, w); });
    }

    void StopLocked() {
        if (!thread_.joinable())
            return;
        // The byte ends the poll in Run. The descriptors are closed only after the join; otherwise
        // the thread could still be polling a number that has been given to something else.
        const char c = 0;
        (void)!write(wake_[1], &c, 1);
        thread_.join();
        close(fd_);
        close(wake_[0]);
        close(wake_[1]);
        unlink(path_.c_str());
        fd_ = -1;
        folder_.clear();
    }

    static void Run(int fd, int wake) {
        for (;;) {
            pollfd p[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
            if (poll(p, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            // Checked before new connections, so a stop is not put off by askers waiting in line.
            if (p[1].revents)
                return;
            if (p[0].revents & POLLIN) {
                const int c = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
                if (c >= 0)
                    Serve(c);
            }
        }
    }

    std::mutex mu_;
    std::thread thread_;
    int fd_ = -1;
    int wake_[2]{-1, -1};
    std::string path_;
    std::string folder_;
};

// Destroyed at normal exit, which ends the thread and removes the socket file.
Listener& TheListener() {
    static Listener listener;
    return listener;
}

// Returns a descriptor, or -1 with errno telling why. ListPeer uses errno to recognise the socket
// of a dead process, so it is kept across close, which may change it.
int Connect(const std::string& path, Clock::time_point deadline) {
    sockaddr_un addr;
    if (!FillAddress(path, addr))
        return -1;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0)
        return fd;
    if (errno == EINPROGRESS || errno == EAGAIN) {
        int err = 0;
        socklen_t len = sizeof err;
        if (WaitFd(fd, POLLOUT, deadline) &&
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0)
            return fd;
        errno = err ? err : ETIMEDOUT;
    }
    const int saved = errno;
    close(fd);
    errno = saved;
    return -1;
}

// One request to a peer; false when it did not answer in time.
bool Ask(const std::string& path, const std::string& request, std::string& reply, UINT timeoutMs) {
    // One deadline for connecting, sending and waiting for the reply together.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const int fd = Connect(path, deadline);
    if (fd < 0)
        return false;
    Fd conn(fd);
    if (!SameUser(fd))
        return false;
    return SendFrame(fd, request, deadline) && RecvFrame(fd, reply, deadline);
}

struct Peer {
    int pid;
    std::string path;
};

// The other processes' sockets in the runtime folder, sorted by pid because readdir gives no fixed
// order. This process is left out, as its windows are listed directly.
std::vector<Peer> Peers() {
    std::vector<Peer> out;
    std::string folder;
    try {
        folder = sys::GetRuntimeFolder();
    } catch (...) {
        return out;
    }
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return out;
    while (dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        // The prefix and suffix take 9 characters, so a longer name has something between them.
        // For win-123.sock, 12 characters, substr(4, 3) gives 123.
        if (name.rfind("win-", 0) != 0 || name.size() <= 9 ||
            name.compare(name.size() - 5, 5, ".sock") != 0)
            continue;
        const std::string digits = name.substr(4, name.size() - 9);
        // At most nine digits, so the number fits an int and stoi cannot throw.
        if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9)
            continue;
        const int pid = std::stoi(digits);
        if (pid == getpid())
            continue;
        out.push_back(Peer{pid, folder + "/" + name});
    }
    closedir(dir);
    std::sort(out.begin(), out.end(), [](const Peer& a, const Peer& b) { return a.pid < b.pid; });
    return out;
}

// The windows a peer reports; false when it did not answer (a socket left by a process that
// is gone is removed).
bool ListPeer(const Peer& peer, std::vector<RemoteWindow>& out) {
    std::string reply;
    PeerRequest ask;
    ask.kind = PeerRequest::List;
    if (!Ask(peer.path, EncodePeerRequest(ask), reply, GetPeerTimeout())) {
        // Signal 0 sends nothing and only tests whether the process exists. The file is removed
        // only when the connection failed and the process is gone; a slow but living peer keeps
        // its socket. errno from Ask has to be read before kill changes it.
        if ((errno == ECONNREFUSED || errno == ENOENT) && kill(peer.pid, 0) != 0 && errno == ESRCH)
            unlink(peer.path.c_str());
        return false;
    }
    // Decoded into a list of its own, so a damaged reply adds nothing to out.
    std::vector<RemoteWindow> windows;
    if (!DecodeWindowList(reply, windows))
        return false;
    for (RemoteWindow& rw : windows) {
        rw.pid = peer.pid;
        rw.socketPath = peer.path;
        out.push_back(std::move(rw));
    }
    return true;
}

// Copies the data out under the lock, so callers can talk to the peer without holding it. False
// for a local window or an unknown handle.
bool RemoteOf(HWND proxy, RemoteWindow& rw) {
    Lock lk(Mutex());
    Wnd* w = Find(proxy);
    if (!w || !w->remote)
        return false;
    rw = *w->remote;
    return true;
}

} // namespace

void SetPeerTimeout(UINT ms) {
    // Zero is raised to one millisecond.
    peerTimeout = ms ? ms : 1;
}

UINT GetPeerTimeout() {
    return peerTimeout.load();
}

// Local windows come first, then each peer's in pid order. The callback runs without the lock and
// may destroy windows, hence the IsWindow test. When it returns 0 the enumeration stops, and the
// remaining peers are not asked.
BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam) {
    if (!proc)
        return 0;
    std::vector<HWND> local;
    {
        Lock lk(Mutex());
        for (Wnd* t : Desktop()->children)
            if (t->created && !t->destroying)
                local.push_back(t->handle);
    }
    for (HWND h : local)
        if (IsWindow(h) && !proc(h, lParam))
            return 0;
    for (const Peer& peer : Peers()) {
        std::vector<RemoteWindow> list;
        std::vector<HWND> proxies;
        const bool answered = ListPeer(peer, list);
        {
            Lock lk(Mutex());
            std::vector<uint64_t> alive;
            for (const RemoteWindow& rw : list) {
                alive.push_back(rw.handle);
                proxies.push_back(RemoteProxy(rw));
            }
            // Tells which of the peer's windows still exist; a peer that did not answer is passed
            // with none.
            ForgetRemote(peer.pid, answered ? alive : std::vector<uint64_t>{});
        }
        for (HWND h : proxies)
            if (!proc(h, lParam))
                return 0;
    }
    return 1;
}

namespace {

struct FindArgs {
    LPCSTR cls;
    LPCSTR title;
    HWND found = nullptr;
};

// Returns 1 to go on and 0 to stop at the first match. A null class or title matches any window;
// otherwise the comparison is exact, case included.
BOOL FindProc(HWND hwnd, LPARAM lParam) {
    auto* a = reinterpret_cast<FindArgs*>(lParam);
    char buf[512];
    if (a->cls) {
        GetClassName(hwnd, buf, sizeof buf);
        if (std::strcmp(buf, a->cls) != 0)
            return 1;
    }
    if (a->title) {
        GetWindowText(hwnd, buf, sizeof buf);
        if (std::strcmp(buf, a->title) != 0)
            return 1;
    }
    a->found = hwnd;
    return 0;
}

} // namespace

HWND FindWindow(LPCSTR className, LPCSTR windowName) {
    // The arguments stay on this stack while EnumWindows runs. Its result is not needed, as found
    // stays null without a match.
    FindArgs args{className, windowName};
    EnumWindows(FindProc, reinterpret_cast<LPARAM>(&args));
    return args.found;
}

namespace detail {

void EnsurePeerListener() {
    TheListener().Ensure();
}

// Each kind ends where its fields end: a list request is 1 byte, a Front request 9 with the
// handle, and a Send 30 without data. Data adds 12 bytes and its own length. DecodePeerRequest has
// to follow the same steps.
std::string EncodePeerRequest(const PeerRequest& request) {
    Writer w;
    w.U8(request.kind);
    if (request.kind == PeerRequest::List)
        return w.buf;
    w.U64(request.handle);
    if (request.kind == PeerRequest::Front)
        return w.buf;
    w.U32(request.msg);
    w.U64(request.wParam);
    w.I64(request.lParam);
    w.U8(request.hasData ? 1 : 0);
    if (request.hasData) {
        w.U64(request.dwData);
        w.Str(request.data);
    }
    return w.buf;
}

// A request with a non-empty refusal must not be acted on; the text is meant for the log. The
// fields are read first and checked once with AtEnd, so both a short and an overlong request count
// as damaged.
PeerRequest DecodePeerRequest(std::string_view payload) {
    PeerRequest req;
    Reader r(payload);
    const uint8_t kind = r.U8();
    if (kind == PeerRequest::List || kind == PeerRequest::Front || kind == PeerRequest::Send) {
        req.kind = static_cast<PeerRequest::Kind>(kind);
    } else {
        req.refusal = r.ok ? "unknown request " + std::to_string(kind) : "empty request";
        return req;
    }
    if (kind != PeerRequest::List)
        req.handle = r.U64();
    if (kind == PeerRequest::Send) {
        req.msg = r.U32();
        req.wParam = static_cast<WPARAM>(r.U64());
        req.lParam = static_cast<LPARAM>(r.I64());
        req.hasData = r.U8() != 0;
        if (req.hasData) {
            req.dwData = static_cast<ULONG_PTR>(r.U64());
            req.data = r.Str(kMaxFrame);
        }
    }
    if (!r.AtEnd()) {
        req.refusal = "damaged request";
        return req;
    }
    if (kind != PeerRequest::Send)
        return req;
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%04X", req.msg);
    if (req.msg != WM_COPYDATA)
        req.refusal = std::string("message ") + hex + " is not taken from another process";
    else if (!req.hasData)
        req.refusal = "WM_COPYDATA without its data";
    // The only parameter that may be an address is the one this process makes itself.
    req.lParam = 0;
    return req;
}

// The 21 bytes are the handle (8), three string lengths (4 each) and the visible byte. A 46-byte
// reply has 42 left after the count, so a count above 2 is refused. On failure, windows may
// already hold the entries read before the fault, and the caller has to discard them.
bool DecodeWindowList(std::string_view payload, std::vector<RemoteWindow>& windows) {
    Reader r(payload);
    const uint32_t count = r.U32();
    // Each window takes at least 21 bytes: no count can ask for more than the reply holds.
    if (!r.ok || count > 100000 || count > (payload.size() - r.at) / 21)
        return false;
    for (uint32_t i = 0; i < count && r.ok; ++i) {
        RemoteWindow rw;
        rw.handle = r.U64();
        rw.className = r.Str(kMaxText);
        rw.title = r.Str(kMaxText);
        rw.visible = r.U8() != 0;
        rw.modulePath = r.Str(kMaxText);
        if (r.ok)
            windows.push_back(std::move(rw));
    }
    return r.AtEnd();
}

// False for a damaged reply as well as for a refusal; result is then left unchanged.
bool DecodePeerResult(std::string_view payload, LRESULT& result) {
    Reader r(payload);
    const bool ok = r.U8() != 0;
    const LRESULT value = static_cast<LRESULT>(r.I64());
    if (!r.AtEnd() || !ok)
        return false;
    result = value;
    return true;
}

// Carries WM_COPYDATA to the window behind a proxy and waits for the result. False may mean a
// refusal or a timeout. After a timeout the message may still be handled over there, because the
// peer looks for a gone asker only before it starts.
bool SendToPeer(HWND proxy, UINT msg, WPARAM wParam, LPARAM lParam, UINT timeoutMs,
                LRESULT* result) {
    // A peer takes no other message: it could carry an address.
    if (msg != WM_COPYDATA)
        return false;
    RemoteWindow rw;
    if (!RemoteOf(proxy, rw))
        return false;
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    // A request with data has 42 bytes besides the data, so keeping 64 free makes the frame fit
    // kMaxFrame, beyond which the peer would drop it.
    if (!cds || (cds->cbData && !cds->lpData) || cds->cbData > kMaxFrame - 64)
        return false;
    PeerRequest req;
    req.kind = PeerRequest::Send;
    req.handle = rw.handle;
    req.msg = msg;
    req.wParam = wParam;
    req.hasData = true;
    req.dwData = cds->dwData;
    // The bytes themselves are copied, since a pointer means nothing in the other process. For the
    // same reason lParam is not filled in; the peer builds its own COPYDATASTRUCT around the data.
    req.data.assign(static_cast<const char*>(cds->lpData), cds->cbData);
    std::string reply;
    LRESULT value = 0;
    if (!Ask(rw.socketPath, EncodePeerRequest(req), reply, timeoutMs) ||
        !DecodePeerResult(reply, value))
        return false;
    if (result)
        *result = value;
    return true;
}

// True only when the peer answered in time, accepted the request and its SetForegroundWindow
// returned nonzero.
bool ForegroundPeer(HWND proxy) {
    RemoteWindow rw;
    if (!RemoteOf(proxy, rw))
        return false;
    PeerRequest req;
    req.kind = PeerRequest::Front;
    req.handle = rw.handle;
    std::string reply;
    LRESULT value = 0;
    return Ask(rw.socketPath, EncodePeerRequest(req), reply, GetPeerTimeout()) &&
           DecodePeerResult(reply, value) && value != 0;
}

} // namespace detail

} // namespace win
