/*
 * Runs an HTTP server on a background thread and answers from content that callers register under
 * paths, video ids and page targets. The pre-routing hook logs each request before Handle picks
 * the answer by path: watch page, information page, sign-in, media or list page. Media bodies are
 * sent piece by piece after ServeMedia has returned, through a callback that also plays out the
 * drops, stalls, holds and trickles. The content, log, counters and flags are shared by the server
 * threads and the callers under mu_. Waiting answers sleep on stopCv_, so Stop and ReleaseHolds
 * must set their flag under that mutex and then notify.
 */
#include "tools/fakesite/fakesite.h"

#include <httplib.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fakesite {
namespace {

// Upper bound of one piece of a media body. The fault limits in ServeMedia can only make a piece
// smaller.
constexpr size_t kChunk = 256 * 1024;
constexpr const char* kSignInCookie = "LOGIN_INFO";

// The number of the request this server thread is handling.
thread_local uint64_t recording = 0;

// The length test comes first because std::equal reads as many characters of b as a has. The casts
// are needed because std::tolower is undefined for negative char values.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

bool StartsNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && EqualsNoCase(s.substr(0, prefix.size()), prefix);
}

// A 64-bit mixer in which every step can be undone, so different inputs give different outputs. It
// relies on unsigned arithmetic wrapping around.
uint64_t Mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Byte i of a generated body is byte (i mod 8) of the mixed word i / 8: any range can be made
// without the bytes before it.
void Generate(uint64_t seed, int64_t offset, char* out, size_t len) {
    // The seed is mixed before it meets the word index. Used raw, two small seeds would yield the
    // same words in another order.
    const uint64_t base = Mix(seed);
    uint64_t i = static_cast<uint64_t>(offset);
    size_t k = 0;
    while (k < len) {
        uint64_t w = Mix(base ^ (i >> 3));
        unsigned char bytes[8];
        std::memcpy(bytes, &w, 8);
        // Only the first word can start in its middle. For offset 13 and len 10, i / 8 is 1 and
        // from is 5, so 3 bytes are copied; then i is 16, from is 0 and the remaining 7 bytes come
        // from word 2.
        size_t from = i & 7;
        size_t n = std::min<size_t>(8 - from, len - k);
        std::memcpy(out + k, bytes + from, n);
        k += n;
        i += n;
    }
}

// Percent-encodes everything but the unreserved characters.
std::string Encode(std::string_view s, bool form = false) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else if (form && c == ' ') {
            out += '+';
        } else {
            out += '%';
            // c is unsigned, so the shift gives 0 to 15 even for bytes above 127: 0xE9 becomes
            // "%E9". With a signed char the index could be negative.
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string HttpDate(time_t t) {
    struct tm tm {};
    // The reentrant form is used because several server threads may format dates at once.
    gmtime_r(&t, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
    return buf;
}

// The type of a stream as the stream map gives it. Each holds one comma (between its two codecs),
// so an entry of the map is two comma-separated pieces, as the map's readers expect.
std::string StreamType(int itag) {
    // This affects only what the stream map says. The Content-Type of the body itself comes from
    // Media::contentType, and the two need not agree.
    switch (itag) {
    case 5:
        return "video/x-flv; codecs=\"flv1, mp3\"";
    case 17:
        return "video/3gpp; codecs=\"mp4v.20.3, mp4a.40.2\"";
    case 18:
        return "video/mp4; codecs=\"avc1.42001E, mp4a.40.2\"";
    case 22:
        return "video/mp4; codecs=\"avc1.64001F, mp4a.40.2\"";
    case 43:
    case 44:
    case 45:
        return "video/webm; codecs=\"vp8.0, vorbis\"";
    default:
        return "video/x-flv; codecs=\"avc1.4D401E, mp4a.40.2\"";
    }
}

// Nothing is stored: StreamUrl, ServeWatch and Handle each compute the signature again and agree
// because they share this function. std::hash promises equal results only within one run of a
// program, so a signature must not be kept for a later run.
std::string Signature(const std::string& id, int itag) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%016llX.%d",
                  static_cast<unsigned long long>(Mix(std::hash<std::string>{}(id) + itag)), itag);
    return buf;
}

// Serves both as the key in media_ and as the start of a stream's address. Handle rebuilds it from
// the decoded id and itag, so the order of a request's parameters and any extra ones do not
// matter.
std::string MediaKey(const std::string& id, int itag) {
    return "/videoplayback?id=" + id + "&itag=" + std::to_string(itag);
}

// A request range "bytes=a-b", "bytes=a-" or "bytes=-n" against a body of size bytes.
enum class RangeKind { None, Ok, Unsatisfiable };
// first and last are meaningful only when Ok is returned. For a size of 1000, "bytes=200-" gives
// 200 to 999, "bytes=-100" gives 900 to 999, "bytes=900-5000" is cut to 900 to 999, and
// "bytes=1000-" is Unsatisfiable. Malformed values give None, which the caller answers with the
// whole body.
RangeKind ParseRange(const std::string& value, int64_t size, int64_t& first, int64_t& last) {
    if (!StartsNoCase(value, "bytes="))
        return RangeKind::None;
    std::string spec = value.substr(6);
    if (spec.find(',') != std::string::npos)
        return RangeKind::None; // several ranges: answered whole
    size_t dash = spec.find('-');
    if (dash == std::string::npos)
        return RangeKind::None;
    auto num = [](const std::string& s, int64_t& out) {
        // Eighteen digits always fit in int64_t, so std::stoll cannot throw. The digit test also
        // turns away signs and spaces, which std::stoll would accept.
        if (s.empty() || s.size() > 18 || !std::all_of(s.begin(), s.end(), ::isdigit))
            return false;
        out = std::stoll(s);
        return true;
    };
    std::string a = spec.substr(0, dash), b = spec.substr(dash + 1);
    int64_t x = 0, y = 0;
    if (a.empty()) {
        if (!num(b, y) || y == 0)
            return RangeKind::None;
        // A suffix longer than the body means all of it: n = 100 against 50 bytes gives 0 to 49.
        first = std::max<int64_t>(0, size - y);
        last = size - 1;
        return size > 0 ? RangeKind::Ok : RangeKind::Unsatisfiable;
    }
    if (!num(a, x))
        return RangeKind::None;
    if (b.empty()) {
        y = size - 1;
    } else if (!num(b, y) || y < x) {
        return RangeKind::None;
    }
    // Tested after y is set, because an open range leaves y below x when it starts past the end.
    // An empty body ends here for every start.
    if (x >= size)
        return RangeKind::Unsatisfiable;
    first = x;
    last = std::min(y, size - 1);
    return RangeKind::Ok;
}

// The target without the scheme and host of an absolute form.
std::string OriginOf(const std::string& target) {
    if (!StartsNoCase(target, "http://"))
        return target;
    size_t slash = target.find('/', 7);
    return slash == std::string::npos ? "/" : target.substr(slash);
}

// Runs twice for a request: in the pre-routing hook for the log, and in Handle for a copy that can
// be read without the lock.
Request Record(const httplib::Request& req) {
    Request r;
    r.method = req.method;
    r.target = req.target;
    for (const auto& [k, v] : req.headers)
        r.headers.emplace_back(k, v);
    r.body = req.body;
    r.host = r.Header("Host");
    if (StartsNoCase(r.target, "http://"))
        r.host = r.target.substr(7, r.target.find('/', 7) - 7);
    if (r.host.size() > 3 && r.host.compare(r.host.size() - 3, 3, ":80") == 0)
        r.host.resize(r.host.size() - 3); // the default port names the same site
    std::string origin = OriginOf(r.target);
    r.path = origin.substr(0, origin.find('?'));
    return r;
}

std::string Hex(const unsigned char* md, unsigned int len) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < len; ++i) {
        out += hex[md[i] >> 4];
        out += hex[md[i] & 15];
    }
    return out;
}

} // namespace

// The first match wins when a header is repeated. An empty result can also mean a header that is
// present but empty; HasHeader tells the two apart.
std::string Request::Header(std::string_view name) const {
    for (const auto& [k, v] : headers) {
        if (EqualsNoCase(k, name))
            return v;
    }
    return {};
}

bool Request::HasHeader(std::string_view name) const {
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& h) { return EqualsNoCase(h.first, name); });
}

FakeSite::FakeSite() = default;

FakeSite::~FakeSite() {
    // The listening thread and its handlers use this object, so they must have ended before the
    // members are destroyed.
    Stop();
}

int FakeSite::Start(int port) {
    // A running site keeps its port, whatever port is asked for now.
    if (server_)
        return port_;
    {
        // Only the flags are reset. Registered content, recorded requests and the counters carry
        // over from an earlier run.
        std::lock_guard<std::mutex> lock(mu_);
        stopping_ = false;
        holdsReleased_ = false;
    }
    server_ = std::make_unique<httplib::Server>();
    auto& s = *server_;
    // Stalled and trickling answers each hold a thread; leave room for many.
    s.new_task_queue = [] { return new httplib::ThreadPool(32); };
    // An idle kept-alive connection occupies a pool thread, so a short timeout frees it soon and
    // keeps Stop from waiting long for it.
    s.set_keep_alive_timeout(1);
    // A client on a loaded machine may take its time to send a request or to take the bytes of an
    // answer; the site waits for it rather than drop the connection.
    s.set_read_timeout(60);
    s.set_write_timeout(60);
    // Runs before routing, so requests that no route takes are logged too. The number is taken and
    // the entry appended under one lock, which keeps requests_ in order. The same thread goes on
    // to run Handle, which finds its entry again through the thread-local number; Unhandled lets
    // httplib continue to the routes.
    s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
        Request r = Record(req);
        std::lock_guard<std::mutex> lock(mu_);
        recording = ++recorded_;
        requests_.emplace_back(recording, std::move(r));
        return httplib::Server::HandlerResponse::Unhandled;
    });
    auto handler = [this](const httplib::Request& req, httplib::Response& res) {
        Handle(req, res);
    };
    // The pattern matches every path, so the choice of answer is left wholly to Handle.
    s.Get(".*", handler);
    s.Post(".*", handler);
    if (port == 0) {
        port_ = s.bind_to_any_port("127.0.0.1");
    } else {
        port_ = s.bind_to_port("127.0.0.1", port) ? port : -1;
    }
    if (port_ <= 0) {
        // Start and Stop take a non-null server_ as running; clearing it lets a later Start try
        // again.
        server_.reset();
        return port_ = -1;
    }
    // The socket is already bound here, so the port is known before the thread starts.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // A stop before the loop runs would be lost.
    while (!server_->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return port_;
}

// The order matters. The flag goes up under the lock so that no waiter misses it between its test
// and its sleep; the notification then frees answers that are pausing, stalled or held, without
// which the join could wait for them forever. server_ goes last because the thread uses it until
// it is joined.
void FakeSite::Stop() {
    if (!server_)
        return;
    {
        std::lock_guard<std::mutex> lock(mu_);
        stopping_ = true;
    }
    stopCv_.notify_all();
    server_->stop();
    if (thread_.joinable())
        thread_.join();
    server_.reset();
}

std::string FakeSite::Url(std::string_view target) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(target);
}

// Every call starts a new state, so the served count and the drops begin afresh even for the same
// path. An answer that already holds the old state finishes with it.
void FakeSite::SetMedia(const std::string& path, const Media& media) {
    auto state = std::make_shared<MediaState>();
    state->media = media;
    // Zero without a dropAfter, so the count alone tells ServeMedia whether a response is to be
    // dropped.
    state->dropsLeft = media.dropAfter >= 0 ? media.dropTimes : 0;
    std::lock_guard<std::mutex> lock(mu_);
    media_[path] = std::move(state);
}

namespace {

// The sign-in page: the site's age check with a form for a name and a password, which goes on to
// next once signed in.
std::string SignInForm(const std::string& next) {
    // next is encoded so that its own "?", "&" and "=" stay inside one parameter: "/watch?v=x"
    // travels as "%2Fwatch%3Fv%3Dx".
    return "<!DOCTYPE html>\n<html><head><title>YouTube - Broadcast Yourself.</title></head>\n"
           "<body>\n<p>This video may be inappropriate for some users. Sign in to confirm your "
           "age.</p>\n<form method=\"post\" action=\"/signin?next=" +
           Encode(next) +
           "\">\n<p>Name: <input type=\"text\" name=\"name\" id=\"name\" autofocus></p>\n"
           "<p>Password: <input type=\"password\" name=\"password\" id=\"password\"></p>\n"
           "<p><input type=\"submit\" value=\"Sign in\"></p>\n</form>\n</body></html>\n";
}

} // namespace

// SetMedia takes mu_ itself and the mutex is not recursive, so the streams are registered before
// the lock is taken here. They also go in before the video, so a new watch page does not list a
// stream that is not there yet. Adding an id again leaves streams that the new video lacks in
// media_.
void FakeSite::AddVideo(const Video& video) {
    for (const auto& [itag, media] : video.streams)
        SetMedia(MediaKey(video.id, itag), media);
    std::lock_guard<std::mutex> lock(mu_);
    videos_[video.id] = video;
}

void FakeSite::SetListPage(const std::string& target, const std::vector<std::string>& watchIds,
                           const std::vector<std::string>& ampIds) {
    std::string html = "<!DOCTYPE html>\n<html><head><title>YouTube - Results</title></head>\n"
                       "<body>\n<div id=\"results\">\n";
    for (const auto& id : watchIds) {
        html += "<div class=\"video-entry\"><a href=\"/watch?v=" + id +
                "\" class=\"video-thumb\"><img src=\"/vi/" + id + "/default.jpg\"></a></div>\n";
    }
    for (const auto& id : ampIds) {
        html += "<div class=\"playlist-entry\"><a href=\"/watch?feature=playlist&v=" + id +
                "\" class=\"video-title\">Video " + id + "</a></div>\n";
    }
    html += "</div>\n</body></html>\n";
    std::lock_guard<std::mutex> lock(mu_);
    // The key is compared as text with the target received, so a query must be written here with
    // the same encoding the client sends. A key without a query answers that path under any query
    // that has no page of its own.
    pages_[target] = std::move(html);
}

int FakeSite::MostVideoRequestsAtOnce() const {
    std::lock_guard<std::mutex> lock(mu_);
    return mostVideoRequests_;
}

int FakeSite::MostMediaResponsesAtOnce() const {
    std::lock_guard<std::mutex> lock(mu_);
    return mostMediaResponses_;
}

// Returns copies, so the caller can look through them while the site goes on recording. A request
// still in progress may appear before its body has been filled in.
std::vector<Request> FakeSite::Requests() const {
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<Request> out;
    for (const auto& rec : requests_)
        out.push_back(rec.second);
    return out;
}

// recorded_ is left alone, so numbers are not reused and a request still in progress cannot write
// its body into a newer entry. The highest counts are kept as well.
void FakeSite::ClearRequests() {
    std::lock_guard<std::mutex> lock(mu_);
    requests_.clear();
}

std::string FakeSite::StreamUrl(const std::string& host, const std::string& id, int itag) {
    return "http://" + host + MediaKey(id, itag) + "&signature=" + Signature(id, itag);
}

// A file is measured anew at each call, and one that cannot be examined counts as empty.
int64_t FakeSite::MediaSize(const Media& media) {
    if (media.file.empty())
        return media.size;
    struct stat st {};
    return stat(media.file.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
}

std::string FakeSite::MediaBytes(const Media& media, int64_t offset, int64_t length) {
    int64_t size = MediaSize(media);
    // The offset is clamped first so that size - offset cannot be negative. With 100 bytes, offset
    // 90 and length 20 give 10 bytes, and offset 150 gives none; a negative length means up to the
    // end.
    offset = std::clamp<int64_t>(offset, 0, size);
    if (length < 0 || offset + length > size)
        length = size - offset;
    std::string out(static_cast<size_t>(length), '\0');
    if (media.file.empty()) {
        // The same generator and seed as in ServeMedia, so the result can be compared byte for
        // byte with a download.
        Generate(media.seed, offset, out.data(), out.size());
    } else {
        std::ifstream f(media.file, std::ios::binary);
        f.seekg(offset);
        f.read(out.data(), length);
        // Cuts off the zero filling when the file yielded fewer bytes than its size promised.
        out.resize(static_cast<size_t>(f.gcount()));
    }
    return out;
}

void FakeSite::ReleaseHolds() {
    {
        std::lock_guard<std::mutex> lock(mu_);
        holdsReleased_ = true;
    }
    stopCv_.notify_all();
}

bool FakeSite::WaitForRelease() {
    std::unique_lock<std::mutex> lock(mu_);
    // The flag stays set, so a release that comes before this wait is not lost. When both flags
    // are set, stopping wins and the result is false.
    stopCv_.wait(lock, [this] { return stopping_ || holdsReleased_; });
    return !stopping_;
}

bool FakeSite::Pause(int ms) {
    std::unique_lock<std::mutex> lock(mu_);
    // ReleaseHolds notifies the same condition, but the predicate looks only at stopping_, so a
    // release does not shorten a pause.
    stopCv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_; });
    return !stopping_;
}

void FakeSite::Handle(const httplib::Request& req, httplib::Response& res) {
    const Request r = Record(req);
    const std::string origin = OriginOf(r.target);
    if (!req.body.empty()) {
        // The body is read after the request was recorded.
        std::lock_guard<std::mutex> lock(mu_);
        // Found by number, not taken from the end, because other threads may have appended since.
        // If ClearRequests has removed the entry, nothing matches and the body is not recorded.
        for (auto& [n, rec] : requests_) {
            if (n == recording)
                rec.body = req.body;
        }
    }

    const bool videoRequest = r.path == "/watch" || r.path == "/get_video_info";
    if (videoRequest) {
        std::lock_guard<std::mutex> lock(mu_);
        // The increment comes before the comparison, so the request counts itself: one alone gives
        // 1.
        mostVideoRequests_ = std::max(mostVideoRequests_, ++videoRequests_);
    }
    // Takes the request off the count on every way out of Handle. The count thus covers building
    // the answer, including infoDelayMs, but not sending it, which httplib does after the handler
    // returns. The destructor locks mu_, so no lock may still be held at a return.
    struct Leave {
        FakeSite* site;
        bool counted;
        ~Leave() {
            if (!counted)
                return;
            std::lock_guard<std::mutex> lock(site->mu_);
            --site->videoRequests_;
        }
    } leave{this, videoRequest};

    // The fixed paths are tested first, so media or a page registered under one of them is not
    // reached.
    if (r.path == "/watch") {
        ServeWatch(r, req.get_param_value("v"), res);
        return;
    }
    if (r.path == "/get_video_info") {
        ServeInfo(req.get_param_value("video_id"), res);
        return;
    }
    if (r.path == "/signin") {
        const std::string next = req.get_param_value("next");
        // Signed in only with a name and a password; otherwise the form again.
        if (req.get_param_value("name").empty() || req.get_param_value("password").empty()) {
            res.set_content(SignInForm(next.empty() ? "/" : next), "text/html; charset=utf-8");
            return;
        }
        // ServeWatch looks only for the cookie's name; the value plays no part.
        res.set_header("Set-Cookie",
                       std::string(kSignInCookie) +
                           "=signed-in; Path=/; Expires=Fri, 01 Jan 2100 00:00:00 GMT");
        if (!next.empty()) {
            res.status = 302;
            res.set_header("Location", next);
        }
        res.set_content("<html><head><title>Signed in</title></head><body>Signed in</body></html>",
                        "text/html; charset=utf-8");
        return;
    }

    std::shared_ptr<MediaState> media;
    std::string page;
    bool badSignature = false;
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (r.path == "/videoplayback") {
            std::string id = req.get_param_value("id");
            int itag = std::atoi(req.get_param_value("itag").c_str());
            auto it = media_.find(MediaKey(id, itag));
            if (it != media_.end()) {
                // The shared pointer keeps the state alive after the lock is released, even if
                // SetMedia replaces the map entry meanwhile.
                media = it->second;
                // A missing signature reads as empty and so fails as well. An unknown stream never
                // gets this far and ends as 404, not 403.
                badSignature = req.get_param_value("signature") != Signature(id, itag);
            }
        } else if (auto it = media_.find(r.path); it != media_.end()) {
            media = it->second;
        } else if (auto p = pages_.find(origin); p != pages_.end()) {
            page = p->second;
        } else if (auto q = pages_.find(r.path); q != pages_.end()) {
            page = q->second;
        }
    }
    if (badSignature) {
        // The site's answer to a media address it does not accept: a short error body.
        res.status = 403;
        res.set_content("<html><body>Forbidden</body></html>", "text/html");
        return;
    }
    if (media) {
        ServeMedia(req, res, *media);
        return;
    }
    // SetListPage always writes some markup, so an empty string can only mean that no page was
    // found.
    if (!page.empty()) {
        res.set_content(page, "text/html; charset=utf-8");
        return;
    }
    res.status = 404;
    res.set_content("<html><head><title>404 Not Found</title></head><body>Not Found</body></html>",
                    "text/html");
}

// Works on a copy of the video, so the page is built without holding the lock.
void FakeSite::ServeWatch(const Request& r, const std::string& id, httplib::Response& res) {
    Video v;
    bool found;
    {
        std::lock_guard<std::mutex> lock(mu_);
        auto it = videos_.find(id);
        found = it != videos_.end();
        if (found)
            v = it->second;
    }
    if (!found) {
        res.status = 404;
        res.set_content("<html><head><title>YouTube</title></head><body>This video is "
                        "unavailable.</body></html>",
                        "text/html; charset=utf-8");
        return;
    }
    // The stream addresses repeat the host the client asked for, so its media requests go to the
    // same name as the page did.
    const std::string host = r.host.empty() ? "www.youtube.com" : r.host;
    if (v.signIn &&
        r.Header("Cookie").find(std::string(kSignInCookie) + "=") == std::string::npos) {
        res.set_content(SignInForm("/watch?v=" + id), "text/html; charset=utf-8");
        return;
    }
    // Entries: url, type, sig and itag, URL-encoded, joined by "\u0026" as the page's script
    // writes them; entries separated by commas.
    std::string map;
    // The map is sorted by ascending itag, so walking it backwards lists 22, then 18, then 5.
    for (auto it = v.streams.rbegin(); it != v.streams.rend(); ++it) {
        const int itag = it->first;
        if (!map.empty())
            map += ',';
        map += "url=" + Encode("http://" + host + MediaKey(id, itag)) +
               "\\u0026type=" + Encode(StreamType(itag)) + "\\u0026sig=" + Signature(id, itag) +
               "\\u0026itag=" + std::to_string(itag);
    }
    std::string html = "<!DOCTYPE html>\n<html lang=\"en\"><head>\n<title>" + v.title +
                       " - YouTube</title>\n</head>\n<body>\n<div id=\"watch-player\"></div>\n"
                       "<script>\nvar swfArgs = {\"video_id\": \"" +
                       id + "\", \"t\": \"" + v.token +
                       "\", \"hl\": \"en\"};\n"
                       "var ytplayer = {\"config\": {\"args\": {\"video_id\": \"" +
                       id + "\", \"url_encoded_fmt_stream_map\": \"" + map + "\", \"title\": \"" +
                       v.title + "\"}}};\n</script>\n</body></html>\n";
    res.set_content(html, "text/html; charset=utf-8");
}

void FakeSite::ServeInfo(const std::string& id, httplib::Response& res) {
    Video v;
    bool found;
    {
        std::lock_guard<std::mutex> lock(mu_);
        auto it = videos_.find(id);
        found = it != videos_.end();
        if (found)
            v = it->second;
    }
    // Only a known video is delayed, and the wait happens without the lock, so other requests
    // proceed. When the site stops during the wait, the answer is left empty.
    if (found && v.infoDelayMs > 0 && !Pause(v.infoDelayMs))
        return;
    std::string body;
    // Both outcomes go out with HTTP status 200; only the status field tells them apart. Encoding
    // keeps a "=" within the token from reading as a separator.
    if (found && v.infoToken) {
        body = "status=ok&video_id=" + id + "&token=" + Encode(v.token, true) +
               "&title=" + Encode(v.title, true) + "&length_seconds=61";
    } else {
        body =
            "status=fail&errorcode=150&reason=" + Encode("This video cannot be played here.", true);
    }
    res.set_content(body, "application/x-www-form-urlencoded");
}

void FakeSite::ServeMedia(const httplib::Request& req, httplib::Response& res, MediaState& state) {
    Media m;
    bool drop = false;
    int served;
    {
        std::lock_guard<std::mutex> lock(mu_);
        m = state.media;
        // Every answer takes a number and, while any are left, a drop, even if it turns out to be
        // a redirect or an error. With shortTimes at 2, answers 0 and 1 carry errorBody and answer
        // 2 is the first real one.
        served = state.served++;
        if (state.dropsLeft > 0) {
            --state.dropsLeft;
            drop = true;
        }
    }
    if (!m.redirectTo.empty()) {
        res.status = 302;
        res.set_header("Location", m.redirectTo);
        res.set_content("<html><body>Moved</body></html>", "text/html");
        return;
    }
    if (!m.noLastModified) {
        // A changing value moves one minute later with every response.
        res.set_header("Last-Modified",
                       m.changingLastModified
                           ? HttpDate(1368523800 + 60 * static_cast<time_t>(served))
                           : m.lastModified);
    }
    if (m.errorStatus || served < m.shortTimes) {
        // Like many servers, with the resource's headers: only the status (or the length) tells
        // it apart.
        res.status = m.errorStatus ? m.errorStatus : 200;
        res.set_content(m.errorBody, "text/html");
        return;
    }
    const int64_t size = MediaSize(m);
    res.set_header("Accept-Ranges", "bytes");

    // The site answers ranges itself (httplib's own handling would slice the body again).
    const_cast<httplib::Request&>(req).ranges.clear();
    int64_t first = 0, last = size - 1;
    RangeKind range = RangeKind::None;
    if (!m.ignoreRange && req.has_header("Range"))
        range = ParseRange(req.get_header_value("Range"), size, first, last);
    // Returns before a file is opened or the response is counted, so there is nothing to release.
    if (range == RangeKind::Unsatisfiable) {
        res.status = 416;
        res.set_header("Content-Range", "bytes */" + std::to_string(size));
        return;
    }
    if (range == RangeKind::Ok) {
        res.status = 206;
        res.set_header("Content-Range", "bytes " + std::to_string(first) + "-" +
                                            std::to_string(last) + "/" + std::to_string(size));
    } else {
        first = 0;
        last = size - 1;
    }
    // Both ends are inclusive: 900 to 999 is 100 bytes. An empty body has last = -1 and so a
    // length of 0.
    const int64_t length = last - first + 1;

    // Sends the next piece of the body from offset (bytes of this response sent so far).
    auto file = std::make_shared<int>(m.file.empty() ? -1 : ::open(m.file.c_str(), O_RDONLY));
    // Returns whether to carry on and whether the body is complete. httplib calls it after
    // ServeMedia has returned, so the media settings are captured by value. The fault limits count
    // from the start of this response, while first + offset is the place in the whole body.
    auto send = [this, m, first, length, drop,
                 file](int64_t offset, httplib::DataSink& sink) -> std::pair<bool, bool> {
        if (offset >= length)
            return {true, true};
        int64_t n = std::min<int64_t>(length - offset, kChunk);
        // Each limit shortens the piece so that it ends exactly there, and the next call meets the
        // fault. With dropAfter at 300000, a longer body goes out as 262144 and 37856 bytes, and
        // the call at offset 300000 fails, which makes httplib close the connection.
        if (drop && m.dropAfter >= 0) {
            if (offset >= m.dropAfter)
                return {false, false};
            n = std::min<int64_t>(n, m.dropAfter - offset);
        }
        if (m.stallAfter >= 0) {
            if (offset >= m.stallAfter) {
                // Pause returns false only when the site stops, so the length of one pause does
                // not matter and ReleaseHolds does not end a stall.
                while (Pause(1000)) {
                }
                return {false, false};
            }
            n = std::min<int64_t>(n, m.stallAfter - offset);
        }
        if (m.holdAfter >= 0) {
            // Once released, later pieces come through here too, but the flag is still set, so
            // they pass without waiting and at full size.
            if (offset >= m.holdAfter) {
                if (!WaitForRelease())
                    return {false, false};
            } else {
                n = std::min<int64_t>(n, m.holdAfter - offset);
            }
        }
        if (m.trickleBytes > 0) {
            n = std::min<int64_t>(n, m.trickleBytes);
            // The first piece goes out at once; the interval separates it from the next ones.
            if (offset > 0 && !Pause(m.trickleIntervalMs))
                return {false, false};
        }
        // One buffer per server thread is reused from piece to piece. sink.write is done with it
        // when it returns.
        thread_local std::vector<char> buf;
        buf.resize(static_cast<size_t>(n));
        if (*file >= 0) {
            // pread takes its position as an argument, so the descriptor's own position does not
            // matter. A short read is fine, since httplib asks again from the new offset; no bytes
            // at all ends the response, as the announced length can no longer be met.
            ssize_t got = ::pread(*file, buf.data(), buf.size(), first + offset);
            if (got <= 0)
                return {false, false};
            n = got;
        } else {
            Generate(m.seed, first + offset, buf.data(), buf.size());
        }
        if (!sink.write(buf.data(), static_cast<size_t>(n)))
            return {false, false};
        return {true, offset + n >= length};
    };
    {
        std::lock_guard<std::mutex> lock(mu_);
        // Counted once the response is ready to stream; release below takes it off again and must
        // match it one for one.
        mostMediaResponses_ = std::max(mostMediaResponses_, ++mediaResponses_);
    }
    // The body is being sent until httplib lets the response go.
    auto release = [this, file](bool) {
        if (*file >= 0)
            ::close(*file);
        std::lock_guard<std::mutex> lock(mu_);
        --mediaResponses_;
    };
    if (m.noContentLength) {
        res.set_chunked_content_provider(
            m.contentType,
            [send](size_t offset, httplib::DataSink& sink) {
                auto [ok, finished] = send(static_cast<int64_t>(offset), sink);
                // Without a Content-Length the client knows the end only by the closing chunk,
                // which done() writes. A dropped body never gets it, so the client can tell that
                // it was cut short.
                if (ok && finished)
                    sink.done();
                return ok;
            },
            release);
    } else {
        res.set_content_provider(
            static_cast<size_t>(length), m.contentType,
            [send](size_t offset, size_t, httplib::DataSink& sink) {
                // httplib stops by itself once it has sent the announced length, so the finished
                // half is not needed here.
                return send(static_cast<int64_t>(offset), sink).first;
            },
            release);
    }
}

// Empty data still has a digest of 64 hex characters; the result is not "".
std::string Sha256(std::string_view data) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(data.data(), data.size(), md, &len, EVP_sha256(), nullptr);
    return Hex(md, len);
}

std::string FileSha256(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f)
        return {};
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
    std::vector<char> buf(1 << 20);
    while (f) {
        f.read(buf.data(), static_cast<std::streamsize>(buf.size()));
        // The last read usually falls short and puts the stream in a failed state, yet its bytes
        // are in the buffer. Hence the count is tested here, not the stream, and the loop ends
        // afterwards.
        if (f.gcount() > 0)
            EVP_DigestUpdate(ctx, buf.data(), static_cast<size_t>(f.gcount()));
    }
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_DigestFinal_ex(ctx, md, &len);
    EVP_MD_CTX_free(ctx);
    return Hex(md, len);
}

} // namespace fakesite
