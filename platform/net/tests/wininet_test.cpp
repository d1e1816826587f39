/*
 * Runs the WinInet-style calls against servers on the local machine and checks both sides: what
 * the caller gets back, and what the server was sent. The fixture starts a FakeSite for each test,
 * and a Call opens the session, connection and request that the test then sends, queries and
 * reads. Plain sockets play the peers that refuse or never answer. The proxy variables and the
 * cookie file belong to the whole process, so tests that set them also put them back. GetLastError
 * is read straight after the call that failed, before another call can change it.
 */
#include "platform/core/tests/blocked_thread.h"
#include "platform/net/wininet.h"
#include "tools/fakesite/fakesite.h"

#include <gtest/gtest.h>

#include <httplib.h>
#include <sys/stat.h>

#include <arpa/inet.h>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace net;

namespace {

// One request's handles, closed in the usual order.
struct Call {
    HINTERNET session = nullptr, connection = nullptr, request = nullptr;

    Call(const std::string& host, uint16_t port, const char* path, uint32_t flags = 0,
         const char* verb = "GET", const char* referrer = nullptr, const char* user = nullptr,
         const char* password = nullptr) {
        // Each handle is opened from the one before, so the order is fixed. This access type lets
        // the proxy tests steer a request through the environment variables.
        session = InternetOpenA("TestAgent/1.0", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
        connection = InternetConnectA(session, host.c_str(), port, user, password,
                                      INTERNET_SERVICE_HTTP, 0, 0);
        // The list of accepted types ends with a null pointer.
        const char* accept[] = {"*/*", nullptr};
        request = HttpOpenRequestA(connection, verb, path, "HTTP/1.1", referrer, accept, flags, 0);
    }
    ~Call() {
        // A test may have closed one of these already; closing it again only fails with
        // ERROR_INVALID_HANDLE.
        InternetCloseHandle(request);
        InternetCloseHandle(connection);
        InternetCloseHandle(session);
    }
    bool Send(const std::string& headers = "", const std::string& body = "") {
        // Empty headers or an empty body go as a null pointer with length 0.
        return HttpSendRequestA(request, headers.empty() ? nullptr : headers.c_str(),
                                static_cast<uint32_t>(headers.size()),
                                body.empty() ? nullptr : body.data(),
                                static_cast<uint32_t>(body.size()));
    }
    // The header as text, or "(none)" when the query fails.
    std::string Query(uint32_t level, uint32_t bufferSize = 2048) {
        std::string buf(bufferSize, '\0');
        // Goes in as the size of the buffer and comes back as the length of the text without its
        // NUL.
        uint32_t len = bufferSize;
        if (!HttpQueryInfoA(request, level, buf.data(), &len, nullptr))
            return "(none)";
        return buf.substr(0, len);
    }
    uint32_t Status() {
        // Stays 0 when the query fails, so a comparison with a real status then fails too.
        uint32_t code = 0, len = sizeof code;
        HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &code, &len,
                       nullptr);
        return code;
    }
    // Reads the body in blocks until the end or a failure; ok tells which.
    std::string ReadAll(bool& ok, uint32_t block = 1025) {
        std::string out;
        std::vector<char> buf(block);
        for (;;) {
            uint32_t got = 0;
            // On failure the bytes read so far are still returned, so a test can check what
            // arrived before the break.
            if (!InternetReadFile(request, buf.data(), block, &got)) {
                ok = false;
                return out;
            }
            // A successful read of zero bytes marks the end of the body.
            if (got == 0)
                break;
            out.append(buf.data(), got);
        }
        ok = true;
        return out;
    }
};

class WinInet : public ::testing::Test {
protected:
    void SetUp() override {
        // Requests to 127.0.0.1 go straight to the site, whatever the machine's proxy.
        unsetenv("http_proxy");
        // A failure here keeps the test body from running, so no test goes on without a server.
        ASSERT_GT(site.Start(), 0);
        port = static_cast<uint16_t>(site.Port());
    }
    // The settings decide the bytes of the media, so a test can get the expected body from
    // MediaBytes instead of storing it.
    fakesite::Media Generated(int64_t size, uint64_t seed = 7) {
        fakesite::Media m;
        m.size = size;
        m.seed = seed;
        return m;
    }

    fakesite::FakeSite site;
    uint16_t port = 0;
};

TEST_F(WinInet, GetReadsHeadersAndTheWholeBodyInBlocks) {
    auto media = Generated(100000);
    site.SetMedia("/v.flv", media);
    // The query string and the referrer are given so that both can be looked for in the request
    // the site received.
    Call c("127.0.0.1", port, "/v.flv?x=1", INTERNET_FLAG_RELOAD, "GET", "http://ref.example/");
    ASSERT_TRUE(c.Send());
    EXPECT_EQ(c.Status(), 200u);
    EXPECT_EQ(c.Query(HTTP_QUERY_CONTENT_LENGTH), "100000");
    EXPECT_EQ(c.Query(HTTP_QUERY_LAST_MODIFIED), "Tue, 14 May 2013 09:30:00 GMT");
    std::string raw = c.Query(HTTP_QUERY_RAW_HEADERS_CRLF, 4096);
    // The status line with its line end is 15 + 2 = 17 characters.
    EXPECT_EQ(raw.substr(0, 17), "HTTP/1.1 200 OK\r\n");
    EXPECT_NE(raw.find("\r\nContent-Length: 100000\r\n"), std::string::npos);
    // The raw text includes the empty line that closes the block.
    EXPECT_EQ(raw.substr(raw.size() - 4), "\r\n\r\n");
    bool ok = false;
    std::string body = c.ReadAll(ok);
    EXPECT_TRUE(ok);
    // Comparing digests keeps the message of a failed check short; the bodies are 100000 bytes.
    EXPECT_EQ(fakesite::Sha256(body), fakesite::Sha256(fakesite::FakeSite::MediaBytes(media)));

    auto reqs = site.Requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].method, "GET");
    EXPECT_EQ(reqs[0].target, "/v.flv?x=1");
    EXPECT_EQ(reqs[0].Header("User-Agent"), "TestAgent/1.0");
    EXPECT_EQ(reqs[0].Header("Referer"), "http://ref.example/");
    EXPECT_EQ(reqs[0].Header("Accept"), "*/*");
    EXPECT_FALSE(reqs[0].HasHeader("Range"));
}

TEST_F(WinInet, HeaderQueriesFollowTheirBufferAndNumberRules) {
    auto media = Generated(5368709120LL); // over 4 GiB: only the headers are read
    site.SetMedia("/big.flv", media);
    Call c("127.0.0.1", port, "/big.flv");
    ASSERT_TRUE(c.Send());

    char small[4];
    uint32_t len = sizeof small;
    EXPECT_FALSE(HttpQueryInfoA(c.request, HTTP_QUERY_CONTENT_LENGTH, small, &len, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(len, 11u); // "5368709120" and its terminator
    // The failed query used nothing up: the same header is still there for a larger buffer.
    EXPECT_EQ(c.Query(HTTP_QUERY_CONTENT_LENGTH), "5368709120");

    uint64_t n64 = 0;
    len = sizeof n64;
    ASSERT_TRUE(HttpQueryInfoA(c.request, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER64,
                               &n64, &len, nullptr));
    EXPECT_EQ(n64, 5368709120ull);
    // Too large for 32 bits: no number, rather than another one.
    uint32_t n32 = 0;
    len = sizeof n32;
    EXPECT_FALSE(HttpQueryInfoA(c.request, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &n32,
                                &len, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_HTTP_HEADER_NOT_FOUND);

    EXPECT_EQ(c.Query(HTTP_QUERY_LOCATION), "(none)");
    // This is still the error of the query made inside c.Query.
    EXPECT_EQ(GetLastError(), ERROR_HTTP_HEADER_NOT_FOUND);
}

TEST_F(WinInet, ChunkedBodyArrivesDecodedAndHasNoContentLength) {
    auto media = Generated(300000);
    // The site then gives no length in its headers, and the body comes in chunks.
    media.noContentLength = true;
    site.SetMedia("/c.flv", media);
    Call c("127.0.0.1", port, "/c.flv");
    ASSERT_TRUE(c.Send());
    EXPECT_EQ(c.Query(HTTP_QUERY_CONTENT_LENGTH), "(none)");
    EXPECT_EQ(GetLastError(), ERROR_HTTP_HEADER_NOT_FOUND);
    bool ok = false;
    // Equal bytes show that no chunk sizes or chunk line ends got into the body.
    EXPECT_EQ(c.ReadAll(ok), fakesite::FakeSite::MediaBytes(media));
    EXPECT_TRUE(ok);
}

TEST_F(WinInet, RedirectsAreFollowedUnlessTheRequestSaysNot) {
    auto media = Generated(5000);
    site.SetMedia("/final.flv", media);
    fakesite::Media moved;
    moved.redirectTo = site.Url("/final.flv");
    site.SetMedia("/moved.flv", moved);

    {
        Call c("127.0.0.1", port, "/moved.flv");
        ASSERT_TRUE(c.Send());
        EXPECT_EQ(c.Status(), 200u);
        // The length is that of the final answer, not of the redirect before it.
        EXPECT_EQ(c.Query(HTTP_QUERY_CONTENT_LENGTH), "5000");
        bool ok = false;
        EXPECT_EQ(c.ReadAll(ok), fakesite::FakeSite::MediaBytes(media));
    }
    {
        Call c("127.0.0.1", port, "/moved.flv", INTERNET_FLAG_NO_AUTO_REDIRECT);
        ASSERT_TRUE(c.Send());
        // With the flag the redirect itself is the answer, and its Location can be read.
        EXPECT_EQ(c.Status(), 302u);
        std::string raw = c.Query(HTTP_QUERY_RAW_HEADERS_CRLF, 1024);
        EXPECT_NE(raw.find("\r\nLocation: " + site.Url("/final.flv") + "\r\n"), std::string::npos)
            << raw;
    }
    auto reqs = site.Requests();
    // Following the redirect took two requests, the refusal to follow took one: /moved.flv,
    // /final.flv, /moved.flv.
    ASSERT_EQ(reqs.size(), 3u);
    EXPECT_EQ(reqs[1].target, "/final.flv");
    EXPECT_EQ(reqs[2].target, "/moved.flv");
}

TEST_F(WinInet, PostSendsItsHeadersAndBodyAndRangeHeadersPassThrough) {
    auto media = Generated(3000);
    site.SetMedia("/m.flv", media);
    {
        Call c("127.0.0.1", port, "/m.flv", 0, "POST");
        ASSERT_TRUE(
            c.Send("Content-Type: application/x-www-form-urlencoded\r\nRANGE: bytes=100-3000\r\n",
                   "a=1&b=2"));
        EXPECT_EQ(c.Status(), 206u);
        // The media has bytes 0 to 2999, so the range ends there although it asks for 3000: 3000 -
        // 100 = 2900 bytes.
        EXPECT_EQ(c.Query(HTTP_QUERY_CONTENT_LENGTH), "2900");
        bool ok = false;
        EXPECT_EQ(c.ReadAll(ok), fakesite::FakeSite::MediaBytes(media, 100));
    }
    auto reqs = site.Requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].method, "POST");
    EXPECT_EQ(reqs[0].body, "a=1&b=2");
    EXPECT_EQ(reqs[0].Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(reqs[0].Header("Range"), "bytes=100-3000");
    // libcurl can add this header to a POST by itself; the request must not carry it.
    EXPECT_FALSE(reqs[0].HasHeader("Expect"));
}

TEST_F(WinInet, ALostConnectionFailsAfterTheBytesThatArrived) {
    auto media = Generated(200000);
    // The connection ends after 70000 of the 200000 bytes announced.
    media.dropAfter = 70000;
    site.SetMedia("/d.flv", media);
    Call c("127.0.0.1", port, "/d.flv");
    ASSERT_TRUE(c.Send());
    // Starts as true, so the false expected below must come from ReadAll.
    bool ok = true;
    std::string body = c.ReadAll(ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_CONNECTION_ABORTED);
    // The bytes before the break must all be delivered; only the read after them fails.
    EXPECT_EQ(body, fakesite::FakeSite::MediaBytes(media, 0, 70000));
}

// Closing the request, or the session it was opened from, on another thread ends a read that is
// waiting for a server that sends nothing.
TEST_F(WinInet, ClosingAHandleFromAnotherThreadEndsABlockedRead) {
    auto media = Generated(100000);
    // As many bytes as the first read takes, so the second finds nothing and has to wait.
    media.stallAfter = 1025;
    site.SetMedia("/s.flv", media);
    // The first round closes the request itself, the second the session above it.
    for (bool closeSession : {false, true}) {
        Call c("127.0.0.1", port, "/s.flv");
        ASSERT_TRUE(c.Send());
        std::vector<char> buf(1025);
        uint32_t got = 0;
        ASSERT_TRUE(InternetReadFile(c.request, buf.data(), 1025, &got));
        ASSERT_EQ(got, 1025u);

        bool result = true;
        uint32_t error = 0;
        // Zero until the reader has started. This and returned are atomic because the main thread
        // polls them while the reader runs; result, error and got are plain and are looked at only
        // after join.
        std::atomic<pid_t> readerId{0};
        std::atomic<bool> returned{false};
        std::thread reader([&] {
            readerId = gettid();
            result = InternetReadFile(c.request, buf.data(), 1025, &got);
            // Taken on the reading thread, directly after the read that failed there.
            error = GetLastError();
            // Set last. If the read comes back early, this ends the wait above the close, which
            // would otherwise look for a blocked thread forever.
            returned = true;
        });
        // Closed only once the read waits (the default receive timeout is a minute): a close
        // before the read began would show nothing about ending it.
        while (!returned && (readerId == 0 || !blocked::InPoll(readerId)))
            std::this_thread::yield();
        EXPECT_TRUE(InternetCloseHandle(closeSession ? c.session : c.request));
        // The reader uses variables of this round by reference, so it must have ended before they
        // are checked or go away.
        reader.join();
        EXPECT_FALSE(result);
        EXPECT_EQ(error, ERROR_INTERNET_OPERATION_CANCELLED) << "closeSession=" << closeSession;
        // The handle is gone; closing it again is only an error.
        EXPECT_FALSE(InternetCloseHandle(closeSession ? c.session : c.request));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    }
}

TEST_F(WinInet, AStalledConnectionTimesOut) {
    // Body: the server sends the headers and a little, then nothing.
    auto media = Generated(100000);
    media.stallAfter = 10;
    site.SetMedia("/s.flv", media);
    Call c("127.0.0.1", port, "/s.flv");
    ASSERT_TRUE(c.Send());
    // The ten bytes come in one piece: once five are read, the other five wait in the buffer.
    char head[5];
    uint32_t got = 0;
    ASSERT_TRUE(InternetReadFile(c.request, head, sizeof head, &got));
    EXPECT_EQ(got, 5u);
    // Short only from here, where nothing more comes: the answer itself may take longer than
    // this on a loaded machine. The session's value reaches the request opened from it.
    uint32_t ms = 200;
    ASSERT_TRUE(InternetSetOptionA(c.session, INTERNET_OPTION_RECEIVE_TIMEOUT, &ms, sizeof ms));
    bool ok = true;
    // Of the ten bytes five were read above, so five come out of the buffer before the wait for
    // more runs out.
    EXPECT_EQ(c.ReadAll(ok).size(), 5u);
    EXPECT_FALSE(ok);
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_TIMEOUT);

    // Headers: a peer that takes the connection and never answers.
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // The port stays 0, so the system picks a free one, and getsockname tells which.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // Listening is enough for the system to complete a connection. Nothing here accepts it, so the
    // client connects and then waits for an answer in vain.
    ASSERT_EQ(listen(s, 4), 0);
    socklen_t alen = sizeof addr;
    getsockname(s, reinterpret_cast<sockaddr*>(&addr), &alen);
    Call mute("127.0.0.1", ntohs(addr.sin_port), "/");
    // Here the timeout is set on the request itself, and before sending, because the headers are
    // what never comes.
    ASSERT_TRUE(InternetSetOptionA(mute.request, INTERNET_OPTION_RECEIVE_TIMEOUT, &ms, sizeof ms));
    EXPECT_FALSE(mute.Send());
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_TIMEOUT);
    close(s);
}

TEST_F(WinInet, NothingListeningFailsTheSend) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The socket stays bound until the end of the test, so no other program can start listening on
    // this port meanwhile.
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t alen = sizeof addr;
    getsockname(s, reinterpret_cast<sockaddr*>(&addr), &alen);
    Call c("127.0.0.1", ntohs(addr.sin_port), "/"); // bound, not listening: refused
    EXPECT_FALSE(c.Send());
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_CANNOT_CONNECT);
    // Without an answer there are no headers to query.
    EXPECT_EQ(c.Query(HTTP_QUERY_CONTENT_LENGTH), "(none)");
    // Not zero, so the 0 expected below shows that the failed read wrote it.
    uint32_t got = 7;
    char buf[16];
    EXPECT_FALSE(InternetReadFile(c.request, buf, sizeof buf, &got));
    EXPECT_EQ(got, 0u);
    close(s);
}

TEST_F(WinInet, BlanksAndControlCharactersNeverReachTheRequest) {
    HINTERNET session = InternetOpenA("a", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    HINTERNET conn =
        InternetConnectA(session, "127.0.0.1", port, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    ASSERT_NE(conn, nullptr);
    // A blank would end the address within the request line, and a line break would start a header
    // of the path's own. Tab and DEL are refused with them.
    for (const char* path : {"/a b", "/a\r\nX-Evil: 1", "/a\tb", "/a\x7f", "/\n"}) {
        EXPECT_EQ(HttpOpenRequestA(conn, "GET", path, "HTTP/1.1", nullptr, nullptr, 0, 0), nullptr)
            << path;
        EXPECT_EQ(GetLastError(), ERROR_INTERNET_INVALID_URL);
    }
    // The referrer becomes a header value, so a line break in it is refused as well.
    EXPECT_EQ(
        HttpOpenRequestA(conn, "GET", "/", "HTTP/1.1", "http://x/\r\nX-Evil: 1", nullptr, 0, 0),
        nullptr);
    // An empty name, a blank at the end, a line break and a slash: none may pass as a host.
    for (const char* host : {"", "127.0.0.1 ", "a\r\nb", "a/b"}) {
        EXPECT_EQ(
            InternetConnectA(session, host, port, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0),
            nullptr)
            << host;
    }
    HINTERNET req = HttpOpenRequestA(conn, "GET", "/", "HTTP/1.1", nullptr, nullptr, 0, 0);
    ASSERT_NE(req, nullptr);
    // The length 0xFFFFFFFF means that the headers run up to the NUL. The first line is well
    // formed but the second has no colon, and the call fails as a whole.
    EXPECT_FALSE(HttpSendRequestA(req, "X-A: 1\r\nX-Evil\r\n", 0xFFFFFFFF, nullptr, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // The refusals happen before anything is sent: the site has seen no request at all.
    EXPECT_TRUE(site.Requests().empty());
    InternetCloseHandle(req);
    InternetCloseHandle(conn);
    InternetCloseHandle(session);
}

TEST_F(WinInet, ARequestThroughTheProxyKeepsTheSitesHostName) {
    fakesite::Video v;
    v.id = "abcdefghijk";
    // The key 18 is the fmt value in the address requested below.
    v.streams[18] = Generated(20000);
    site.AddVideo(v);
    // The fake site plays the proxy, so the request for the public host name stays on this
    // machine.
    setenv("http_proxy", site.Url("").c_str(), 1);
    std::string page;
    {
        Call c("www.youtube.com", 80, "/watch?v=abcdefghijk&fmt=18");
        ASSERT_TRUE(c.Send());
        bool ok = false;
        page = c.ReadAll(ok);
    }
    // Cleared before the checks. SetUp also clears it, for the case that the test ends early.
    unsetenv("http_proxy");
    EXPECT_NE(page.find("<title>My clip - YouTube</title>"), std::string::npos);
    // The stream map points back at the same host name, so the media goes through the proxy too.
    EXPECT_NE(page.find("url=http%3A%2F%2Fwww.youtube.com%2Fvideoplayback"), std::string::npos);
    auto reqs = site.Requests();
    ASSERT_EQ(reqs.size(), 1u);
    // A proxy gets the full address in the request line, not just the path, and this is how the
    // test knows that the request went through it.
    EXPECT_EQ(reqs[0].target, "http://www.youtube.com/watch?v=abcdefghijk&fmt=18");
    EXPECT_EQ(reqs[0].host, "www.youtube.com");
}

TEST_F(WinInet, HostsUnderNoProxyBypassTheProxy) {
    site.SetMedia("/n.flv", Generated(100));
    // A proxy that refuses every connection: only a bypassed request can succeed.
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Bound but not listening, so a connection to this port is refused.
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t alen = sizeof addr;
    getsockname(s, reinterpret_cast<sockaddr*>(&addr), &alen);
    // A setting of the machine could exempt the local address, and then the first request would
    // not use the proxy.
    unsetenv("no_proxy");
    setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port))).c_str(), 1);
    // Both start with the opposite of what is expected, so neither check passes unless its request
    // was made.
    bool viaProxy = true, bypassed = false;
    {
        Call c("127.0.0.1", port, "/n.flv");
        viaProxy = c.Send();
    }
    setenv("no_proxy", "127.0.0.1", 1);
    {
        Call c("127.0.0.1", port, "/n.flv");
        // The status is asked for only after a successful send.
        bypassed = c.Send() && c.Status() == 200;
    }
    unsetenv("no_proxy");
    unsetenv("http_proxy");
    close(s);
    // The checks come after the environment is back as it was.
    EXPECT_FALSE(viaProxy);
    EXPECT_TRUE(bypassed);
    // Only the bypassed request got to the site; the other ended at the refusing proxy.
    EXPECT_EQ(site.Requests().size(), 1u);
}

TEST_F(WinInet, CookiesAreKeptInTheSharedCookieFile) {
    // The process id in the name keeps test runs side by side from sharing a file.
    std::string file =
        ::testing::TempDir() + "wininet_cookies_" + std::to_string(::getpid()) + ".txt";
    {
        // A cookie the browser left in the file.
        std::ofstream f(file);
        // One cookie a line with fields parted by tabs, the last two being its name and its value.
        f << "# Netscape HTTP Cookie File\n"
          << "127.0.0.1\tFALSE\t/\tFALSE\t4102444800\tPREF\tf1=50000000\n";
    }
    // The stream above has been closed by the end of its block, so the cookie is on disk before
    // the file is put to use.
    SetCookieFile(file);
    {
        Call c("127.0.0.1", port, "/signin?name=me&password=secret");
        ASSERT_TRUE(c.Send());
        bool ok = false;
        c.ReadAll(ok);
    }
    std::stringstream saved;
    // Read after the Call has closed its handles, when the cookie from the answer must be in the
    // file.
    saved << std::ifstream(file).rdbuf();
    EXPECT_NE(saved.str().find("LOGIN_INFO\tsigned-in"), std::string::npos) << saved.str();
    // A sign-in is the user's alone, also when the file was there before.
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // The mask leaves the permission bits: reading and writing for the owner, nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    {
        Call c("127.0.0.1", port, "/anything");
        ASSERT_TRUE(c.Send());
    }
    // The setting is not tied to a handle and would otherwise still hold for the tests that
    // follow.
    SetCookieFile("");
    auto reqs = site.Requests();
    ASSERT_EQ(reqs.size(), 2u);
    // The first request carries the cookie that was already in the file, the second the one that
    // the first answer set.
    EXPECT_NE(reqs[0].Header("Cookie").find("PREF=f1=50000000"), std::string::npos);
    EXPECT_NE(reqs[1].Header("Cookie").find("LOGIN_INFO=signed-in"), std::string::npos);
    std::remove(file.c_str());
}

TEST_F(WinInet, CredentialsAnswerTheServersChallenge) {
    httplib::Server server;
    server.Get("/private", [](const httplib::Request& req, httplib::Response& res) {
        // "user:secret" in Basic form.
        if (req.get_header_value("Authorization") == "Basic dXNlcjpzZWNyZXQ=") {
            res.set_content("welcome", "text/plain");
        } else {
            // The first try comes without credentials that match; this status and the header below
            // ask the client for them.
            res.status = 401;
            res.set_header("WWW-Authenticate", "Basic realm=\"x\"");
        }
    });
    // Binding before the thread starts gives the port number that the request needs.
    int p = server.bind_to_any_port("127.0.0.1");
    std::thread t([&] { server.listen_after_bind(); });
    {
        Call c("127.0.0.1", static_cast<uint16_t>(p), "/private", 0, "GET", nullptr, "user",
               "secret");
        ASSERT_TRUE(c.Send());
        // The caller sees only the final answer; the 401 before it does not show.
        EXPECT_EQ(c.Status(), 200u);
        bool ok = false;
        EXPECT_EQ(c.ReadAll(ok), "welcome");
    }
    // Ends the loop in the thread; without it the join would wait forever. The thread uses server
    // by reference, so it must be joined before server goes away.
    server.stop();
    t.join();
}

} // namespace
