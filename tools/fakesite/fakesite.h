#pragma once
// A local stand-in for the video site, on 127.0.0.1: watch pages with their stream map, the
// sign-in page, the video information page, list pages, and media with Last-Modified and ranges,
// with faults on request. It answers any Host, and requests in absolute form too, so a program
// whose http_proxy points at it reaches it under the site's real host name. Tests run it
// in-process; every request it receives is recorded.
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace fakesite {

// A request as the site received it.
struct Request {
    std::string method;
    std::string target; // as sent: "/watch?v=x", or "http://host/watch?v=x" through a proxy
    std::string host;   // the host of an absolute target, else the Host header (no ":80")
    std::string path;   // the path of the target, without host and query
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The header's value ("" when absent); names compare without regard to case.
    std::string Header(std::string_view name) const;
    bool HasHeader(std::string_view name) const;
};

// A media body and the faults it is served with.
struct Media {
    int64_t size = 0;  // a generated body of this many bytes...
    uint64_t seed = 1; // ...made from this seed
    std::string file;  // or the bytes of this file (then size is the file's)
    std::string contentType = "video/x-flv";
    std::string lastModified = "Tue, 14 May 2013 09:30:00 GMT";

    bool noLastModified = false;       // no Last-Modified header
    bool noContentLength = false;      // the body goes out chunked, without Content-Length
    bool changingLastModified = false; // every response carries a later Last-Modified
    bool ignoreRange = false;          // a Range request gets 200 and the whole body
    int errorStatus = 0; // non-zero: answer this status with errorBody (and Last-Modified)
    int shortTimes = 0;  // the first this many responses are errorBody with status 200
    std::string errorBody = "<html><body>Error</body></html>";
    int trickleBytes = 0;      // non-zero: a slow trickle of this many bytes...
    int trickleIntervalMs = 0; // ...per interval
    int64_t stallAfter = -1;   // send this many body bytes, then nothing until the site stops
    int64_t holdAfter = -1;    // send this many body bytes, then wait until ReleaseHolds
    int64_t dropAfter = -1;    // close the connection after this many body bytes of a response...
    int dropTimes = 1;         // ...for this many responses; later ones are whole
    std::string redirectTo;    // non-empty: answer 302 with this Location
};

// A video: its watch page, information page and streams.
struct Video {
    std::string id; // 11 characters
    std::string title = "My clip";
    std::map<int, Media> streams; // by itag; the stream map lists them in descending order
    bool signIn = false;          // the watch page is the sign-in page until the sign-in cookie
    bool infoToken = true;        // the information page carries the token
    int infoDelayMs = 0;          // the information page answers after this long
    std::string token = "vjVQa1PpcFMgWlJyNaSJpzdMRlhxRhnZL0fJ3Q4c8dQ=";
};

class FakeSite {
public:
    FakeSite();
    ~FakeSite();
    FakeSite(const FakeSite&) = delete;
    FakeSite& operator=(const FakeSite&) = delete;

    // Listens on 127.0.0.1; port 0 takes a free one. Returns the port, or -1.
    int Start(int port = 0);
    void Stop();
    int Port() const { return port_; }
    // "http://127.0.0.1:<port>" + target.
    std::string Url(std::string_view target = "/") const;

    // Media at a path (no query).
    void SetMedia(const std::string& path, const Media& media);
    void AddVideo(const Video& video);
    // Answers held at their holdAfter go on, and later ones pass it, until the next Start.
    void ReleaseHolds();
    // A list page (search, playlist, channel) at a target ("/results?search_query=x", or a path
    // alone): links "/watch?v=<id>" for watchIds, then links holding "&v=<id>" for ampIds.
    void SetListPage(const std::string& target, const std::vector<std::string>& watchIds,
                     const std::vector<std::string>& ampIds = {});

    std::vector<Request> Requests() const;
    // The most requests for information and watch pages that were in progress at once.
    int MostVideoRequestsAtOnce() const;
    // The most media bodies that were being sent at once.
    int MostMediaResponsesAtOnce() const;
    void ClearRequests();

    // The address of a video's stream as its watch page gives it, for a host.
    static std::string StreamUrl(const std::string& host, const std::string& id, int itag);
    // The bytes a media body holds.
    static int64_t MediaSize(const Media& media);
    static std::string MediaBytes(const Media& media, int64_t offset = 0, int64_t length = -1);

private:
    struct MediaState {
        Media media;
        int dropsLeft = 0;
        int served = 0;
    };

    void Handle(const httplib::Request& req, httplib::Response& res);
    void ServeMedia(const httplib::Request& req, httplib::Response& res, MediaState& state);
    void ServeWatch(const Request& r, const std::string& id, httplib::Response& res);
    void ServeInfo(const std::string& id, httplib::Response& res);
    // Waits up to ms; false when the site is stopping.
    bool Pause(int ms);
    // Waits until the holds are released; false when the site is stopping.
    bool WaitForRelease();

    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = -1;

    mutable std::mutex mu_;
    std::condition_variable stopCv_;
    bool stopping_ = false;
    bool holdsReleased_ = false;
    std::vector<std::pair<uint64_t, Request>> requests_; // numbered in arrival order
    uint64_t recorded_ = 0;
    std::map<std::string, std::shared_ptr<MediaState>> media_;
    std::map<std::string, Video> videos_;
    std::map<std::string, std::string> pages_;
    int videoRequests_ = 0;
    int mostVideoRequests_ = 0;
    int mediaResponses_ = 0;
    int mostMediaResponses_ = 0;
};

// SHA-256 in lower-case hex, of bytes and of a file's contents ("" when it cannot be read).
std::string Sha256(std::string_view data);
std::string FileSha256(const std::string& path);

} // namespace fakesite
