/*
 * Checks the fake site over real HTTP on the loopback address, from watch pages and sign-in to
 * media transfers that go wrong on purpose. Each test starts its own site on a free port,
 * registers videos, media or list pages on it, and compares the answers with bytes the site's own
 * static functions compute. The helpers at the top pick titles and stream addresses out of a page
 * as the downloader would. In the stall and hold tests a second thread reads while the test thread
 * controls the site, so those two share state and must be joined before the results are read.
 */
#include "tools/fakesite/fakesite.h"

#include <gtest/gtest.h>

#include <httplib.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <thread>

using fakesite::FakeSite;
using fakesite::Media;
using fakesite::Video;

namespace {

// The downloader reads watch pages with plain substring rules; these follow them, so the pages
// are checked against what their reader will do.
std::string Trim(std::string s) {
    size_t a = s.find_first_not_of(" \t\r\n");
    size_t b = s.find_last_not_of(" \t\r\n");
    // Text of nothing but blanks gives npos for the first search and becomes an empty string; b is
    // then not used.
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

std::string UrlDecode(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // An escape needs two hex digits after the percent sign. Otherwise the sign is copied as
        // it is, so "100%" comes through unchanged.
        if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(s[i + 1]) && std::isxdigit(s[i + 2])) {
            out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else if (s[i] == '+') {
            out += ' ';
        } else {
            out += s[i];
        }
    }
    return out;
}

std::string TitleOf(const std::string& page) {
    size_t t = page.find("<title>");
    // A page without the tag is read from offset 6, which is also what npos + 7 wraps round to.
    std::string rest = page.substr(t == std::string::npos ? 6 : t + 7);
    size_t e = rest.find("</title>");
    std::string title = Trim(e == std::string::npos ? "" : rest.substr(0, e));
    // The site's suffix is cut off before the second trim: "My clip - YouTube" becomes "My clip "
    // and then "My clip". With no suffix, find gives npos and the whole title stays.
    return Trim(title.substr(0, title.find("- YouTube")));
}

// The media address of the first entry of the stream map that holds "itag=" + wanted.
std::string StreamAddress(const std::string& page, const std::string& wanted) {
    const std::string key = "\"url_encoded_fmt_stream_map\":";
    size_t p = page.find(key);
    if (p == std::string::npos)
        return "";
    // Starting one character past the match drops the key's opening quote, so the next search for
    // the key finds a second occurrence and not this one. The text up to there is kept, or the
    // rest of the page if there is none.
    std::string map = page.substr(p + 1);
    map = UrlDecode(map.substr(0, map.find(key)));
    // The cut at a closing tag comes after decoding, so an encoded "</" ends the map too.
    map = map.substr(0, map.find("</"));
    std::string group;
    int k = 0;
    // Pieces are moved from the front of the map to the group, each with its comma. Text after the
    // last comma is never searched.
    for (size_t comma; (comma = map.find(',')) != std::string::npos;) {
        group += map.substr(0, comma + 1);
        map.erase(0, comma + 1);
        // An entry spans two comma-ended pieces: k is odd after the first, so the loop goes on,
        // and even after the second, when the group is searched.
        if (++k % 2)
            continue;
        // This is a plain substring match, so "3" would also find itag=34. None of the itags used
        // in these tests is the start of another.
        size_t at = group.find("itag=" + wanted);
        if (at != std::string::npos && at >= 1) {
            auto after = [&](const std::string& mark) {
                std::string v = group.substr(group.rfind(mark) + mark.size());
                v = v.substr(0, v.find('\\'));
                return v.substr(0, v.find(','));
            };
            // The signature is put last, which lets a test spoil it by cutting the end of the
            // address.
            return after("url=") + "&signature=" + after("sig=");
        }
        group.clear();
    }
    return "";
}

// The path and query of an address on the site.
std::string TargetOf(const std::string& url) {
    return url.substr(url.find('/', 7));
}

class FakeSiteTest : public ::testing::Test {
protected:
    // The port is chosen at Start, so the client can be made only afterwards. The assertion stops
    // the test before a client is built on a failed start.
    void SetUp() override {
        ASSERT_GT(site.Start(), 0);
        client = std::make_unique<httplib::Client>("127.0.0.1", site.Port());
        // However slowly the site answers on a loaded machine.
        client->set_read_timeout(60);
        client->set_write_timeout(60);
    }
    // Size and seed together describe the content, so a test can compute the expected bytes
    // without keeping a copy.
    static Media Generated(int64_t size, uint64_t seed = 3) {
        Media m;
        m.size = size;
        m.seed = seed;
        return m;
    }

    // Members are destroyed in reverse order, so the client goes before the site it talks to.
    FakeSite site;
    std::unique_ptr<httplib::Client> client;
};

TEST_F(FakeSiteTest, WatchPageGivesTheTitleAndAStreamMapLeadingToEachStream) {
    Video v;
    v.id = "aBcDeFgHiJk";
    // Both length and seed depend on the itag, so an address that leads to the wrong stream fails
    // the hash comparison below.
    for (int itag : {5, 18, 22, 34})
        v.streams[itag] = Generated(20000 + itag, itag);
    site.AddVideo(v);

    auto page = client->Get("/watch?v=aBcDeFgHiJk&fmt=18");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("<title>My clip - YouTube</title>"), std::string::npos);
    EXPECT_EQ(TitleOf(page->body), "My clip");
    // Separators as the page's script writes them, which the stream choice searches for.
    std::string decoded = UrlDecode(page->body);
    // Each address is followed to its media, which proves that the signature the page gives is one
    // the site accepts.
    for (int itag : {5, 18, 22, 34}) {
        SCOPED_TRACE(itag);
        EXPECT_NE(decoded.find("u0026itag=" + std::to_string(itag)), std::string::npos);
        std::string url = StreamAddress(page->body, std::to_string(itag));
        ASSERT_EQ(
            url.rfind("http://127.0.0.1:" + std::to_string(site.Port()) + "/videoplayback?", 0), 0u)
            << url;
        auto media = client->Get(TargetOf(url));
        ASSERT_TRUE(media);
        EXPECT_EQ(media->status, 200);
        EXPECT_EQ(fakesite::Sha256(media->body),
                  fakesite::Sha256(FakeSite::MediaBytes(v.streams[itag])));
    }
    // Itag 17 was not added, so the map must have no entry for it.
    EXPECT_EQ(StreamAddress(page->body, "17"), "");

    // A stream address whose signature is wrong gets the site's short error body.
    std::string url = StreamAddress(page->body, "18");
    // Dropping the last three characters shortens the signature and leaves the rest of the address
    // intact.
    auto bad = client->Get(TargetOf(url.substr(0, url.size() - 3)));
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->status, 403);
    EXPECT_LT(bad->body.size(), 10240u);
}

TEST_F(FakeSiteTest, SignInPageUntilTheSignInCookie) {
    Video v;
    v.id = "sIgNiNvIdEo";
    v.signIn = true;
    v.streams[18] = Generated(100);
    site.AddVideo(v);

    auto page = client->Get("/watch?v=sIgNiNvIdEo");
    ASSERT_TRUE(page);
    EXPECT_NE(page->body.find("<title>YouTube - Broadcast Yourself.</title>"), std::string::npos);
    // The sign-in page must not give away a stream address.
    EXPECT_EQ(StreamAddress(page->body, "18"), "");

    // The form asks for a name and a password; with either missing it comes back, no cookie.
    EXPECT_NE(page->body.find("name=\"password\""), std::string::npos);
    // An empty name counts as missing, which the last body checks. A refusal is a 200 with the
    // form again, so the absent cookie is what tells it from success.
    for (const char* body : {"", "name=me", "password=secret", "name=&password=secret"}) {
        auto refused = client->Post("/signin?next=%2Fwatch%3Fv%3DsIgNiNvIdEo", body,
                                    "application/x-www-form-urlencoded");
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 200) << body;
        EXPECT_FALSE(refused->has_header("Set-Cookie")) << body;
    }
    auto signin = client->Post("/signin?next=%2Fwatch%3Fv%3DsIgNiNvIdEo", "name=me&password=secret",
                               "application/x-www-form-urlencoded");
    ASSERT_TRUE(signin);
    EXPECT_EQ(signin->status, 302);
    // The next parameter comes back decoded: %2Fwatch%3Fv%3D turns into /watch?v=.
    EXPECT_EQ(signin->get_header_value("Location"), "/watch?v=sIgNiNvIdEo");
    std::string cookie = signin->get_header_value("Set-Cookie");
    // Only the name=value part belongs in a Cookie header; attributes after the semicolon are cut.
    // The client keeps no cookies itself, so it is passed by hand.
    cookie = cookie.substr(0, cookie.find(';'));
    auto watch = client->Get("/watch?v=sIgNiNvIdEo", {{"Cookie", cookie}});
    ASSERT_TRUE(watch);
    EXPECT_EQ(TitleOf(watch->body), "My clip");
    EXPECT_NE(StreamAddress(watch->body, "18"), "");
}

TEST_F(FakeSiteTest, InfoAndListPagesForTheParserWindow) {
    Video a;
    a.id = "AAAAAAAAAAA";
    a.title = "First & best";
    site.AddVideo(a);
    Video b;
    b.id = "BBBBBBBBBBB";
    // This video's info answer leaves out the token, which is the case that sends the parser to
    // the watch page.
    b.infoToken = false;
    site.AddVideo(b);

    auto info = client->Get("/get_video_info?video_id=AAAAAAAAAAA");
    ASSERT_TRUE(info);
    // The token is looked for in decoded text, but the title further down in the raw body, since
    // decoding would turn its %26 into a bare "&".
    std::string text = UrlDecode(info->body);
    EXPECT_NE(text.find("&token=" + a.token + "&"), std::string::npos) << text;
    // The title ends the field: it must not end at its own "&".
    EXPECT_NE(info->body.find("&title=First+%26+best&"), std::string::npos) << info->body;
    auto none = client->Get("/get_video_info?video_id=BBBBBBBBBBB");
    ASSERT_TRUE(none);
    EXPECT_EQ(none->body.find("&token="), std::string::npos);
    // The watch page still gives the token, for the fallback.
    auto watch = client->Get("/watch?v=BBBBBBBBBBB");
    ASSERT_TRUE(watch);
    EXPECT_NE(
        watch->body.find("swfArgs = {\"video_id\": \"BBBBBBBBBBB\", \"t\": \"" + b.token + "\""),
        std::string::npos);

    // Ids in the second argument are linked as /watch?v=ID and those in the third with &v=ID
    // inside a longer address. The checks below tell the two forms apart.
    site.SetListPage("/results?search_query=x", {"AAAAAAAAAAA", "BBBBBBBBBBB"}, {"CCCCCCCCCCC"});
    auto list = client->Get("/results?search_query=x");
    ASSERT_TRUE(list);
    EXPECT_NE(list->body.find("/watch?v=AAAAAAAAAAA\""), std::string::npos);
    EXPECT_NE(list->body.find("/watch?v=BBBBBBBBBBB\""), std::string::npos);
    EXPECT_NE(list->body.find("&v=CCCCCCCCCCC\""), std::string::npos);
    EXPECT_EQ(list->body.find("/watch?v=CCCCCCCCCCC"), std::string::npos);
    // The page was registered with its query, so another query on the same path is not found.
    EXPECT_EQ(client->Get("/results?search_query=other")->status, 404);
}

TEST_F(FakeSiteTest, MediaAnswersRangesAsAServerShould) {
    const Media m = Generated(10000);
    site.SetMedia("/m.flv", m);
    // The last two fields are the slice of the media the body must equal. For bytes=1025-10000 the
    // last byte is 9999, so the length is 9999 - 1025 + 1 = 8975; for bytes=-10 the start is 10000
    // - 10 = 9990.
    struct Case {
        const char* range;
        int status;
        const char* contentRange;
        int64_t from, length;
    } cases[] = {
        {nullptr, 200, "", 0, 10000},
        {"bytes=1025-10000", 206, "bytes 1025-9999/10000", 1025, 8975}, // the end is clamped
        {"bytes=0-99", 206, "bytes 0-99/10000", 0, 100},
        {"bytes=9000-", 206, "bytes 9000-9999/10000", 9000, 1000},
        {"bytes=-10", 206, "bytes 9990-9999/10000", 9990, 10},
        {"bytes=10000-10000", 416, "bytes */10000", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.range ? c.range : "no range");
        httplib::Headers h;
        if (c.range)
            h.emplace("Range", c.range);
        auto res = client->Get("/m.flv", h);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        // A header that is absent reads as an empty string, so the first row also checks that a
        // plain answer has no Content-Range.
        EXPECT_EQ(res->get_header_value("Content-Range"), c.contentRange);
        EXPECT_EQ(res->get_header_value("Last-Modified"), m.lastModified);
        // A 416 answer carries no slice of the media, so its length and body are left out of the
        // comparison.
        if (c.status != 416) {
            EXPECT_EQ(res->get_header_value("Content-Length"), std::to_string(c.length));
            EXPECT_EQ(res->body, FakeSite::MediaBytes(m, c.from, c.length));
        }
    }
}

TEST_F(FakeSiteTest, MediaFaultsOnRequest) {
    const int64_t size = 5000;
    // Builds new media for each fault and replaces what the path served before, so faults do not
    // add up. The result is returned for computing the expected bytes.
    auto with = [&](auto change) {
        Media m = Generated(size);
        change(m);
        site.SetMedia("/f.flv", m);
        return m;
    };
    // The range ends at 5000, one past the last byte, 4999.
    const httplib::Headers range{{"Range", "bytes=100-5000"}};

    with([](Media& m) { m.noLastModified = true; });
    auto r = client->Get("/f.flv");
    EXPECT_FALSE(r->has_header("Last-Modified"));

    Media m = with([](Media& m) { m.noContentLength = true; });
    r = client->Get("/f.flv");
    EXPECT_FALSE(r->has_header("Content-Length"));
    // Without a length, chunked coding is what tells the client where the body ends.
    EXPECT_EQ(r->get_header_value("Transfer-Encoding"), "chunked");
    EXPECT_EQ(r->body, FakeSite::MediaBytes(m));

    with([](Media& m) { m.changingLastModified = true; });
    // The same media is asked for twice with no change between, so the differing dates come from
    // the fault itself.
    std::string first = client->Get("/f.flv")->get_header_value("Last-Modified");
    std::string second = client->Get("/f.flv")->get_header_value("Last-Modified");
    EXPECT_FALSE(first.empty());
    EXPECT_NE(first, second);

    m = with([](Media& m) { m.ignoreRange = true; });
    r = client->Get("/f.flv", range);
    // Status 200 and the body from byte 0 show that the Range header was passed over; a 206 would
    // mean it was honoured.
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, FakeSite::MediaBytes(m));

    m = with([](Media& m) {
        m.errorStatus = 500;
        m.errorBody = "oops";
    });
    r = client->Get("/f.flv");
    EXPECT_EQ(r->status, 500);
    EXPECT_EQ(r->body, "oops");
    EXPECT_EQ(r->get_header_value("Last-Modified"), m.lastModified);

    with([](Media& m) { m.redirectTo = "http://elsewhere.example/x.flv"; });
    r = client->Get("/f.flv");
    // The client does not follow redirects by default, so the 302 itself is seen and the other
    // host is not contacted.
    EXPECT_EQ(r->status, 302);
    EXPECT_EQ(r->get_header_value("Location"), "http://elsewhere.example/x.flv");

    m = with([](Media& m) {
        m.trickleBytes = 700;
        m.trickleIntervalMs = 2;
    });
    r = client->Get("/f.flv", range);
    EXPECT_EQ(r->status, 206);
    // From byte 100 there are 4900 bytes, seven times trickleBytes. Slow sending must change
    // neither the status nor the content.
    EXPECT_EQ(r->body, FakeSite::MediaBytes(m, 100));
}

TEST_F(FakeSiteTest, ADroppedConnectionEndsTheBodyEarlyThenServesWhole) {
    Media m = Generated(300000);
    m.dropAfter = 1000;
    site.SetMedia("/d.flv", m);
    std::string body;
    // Collects the body as it arrives, because the bytes that came before a failure are part of
    // the check. Returning true lets the transfer go on.
    auto receive = [&](const char* data, size_t n) {
        body.append(data, n);
        return true;
    };
    // The result is false since the body ended short of its announced length.
    EXPECT_FALSE(client->Get("/d.flv", receive));
    EXPECT_EQ(body, FakeSite::MediaBytes(m, 0, 1000));
    body.clear();
    // The drop happens once: the same path, not registered again, now gives all 300000 bytes.
    EXPECT_TRUE(client->Get("/d.flv", receive));
    EXPECT_EQ(body, FakeSite::MediaBytes(m));
}

TEST_F(FakeSiteTest, AStalledAnswerEndsWhenTheSiteStops) {
    Media m = Generated(300000);
    m.stallAfter = 10;
    site.SetMedia("/s.flv", m);
    std::atomic<size_t> received{0};
    std::atomic<bool> ended{false};
    // Starts as true so that the false expected at the end can only come from the reader. It is a
    // plain bool, read only after the join.
    bool whole = true;
    std::thread reader([&] {
        whole = static_cast<bool>(client->Get("/s.flv", [&](const char*, size_t n) {
            received += n;
            return true;
        }));
        ended = true;
    });
    // Stop must come while the answer is stalled, so this waits for the ten bytes. Checking ended
    // keeps a failed request from looping forever.
    while (received < 10 && !ended)
        std::this_thread::yield();
    site.Stop(); // must not wait for the stalled answer, and ends it
    reader.join();
    EXPECT_FALSE(whole);
    // Nothing past the stall mark may be sent, not even while the site shuts down.
    EXPECT_EQ(received, 10u);
}

// A held answer waits at its mark until the holds are released, then sends the rest; a later
// answer passes the mark.
TEST_F(FakeSiteTest, AHeldAnswerGoesOnOnceReleased) {
    Media m = Generated(300000);
    m.holdAfter = 1000;
    site.SetMedia("/h.flv", m);
    std::string body;
    // Guards body, which the reader appends to while this thread asks for its size. After the join
    // it is read without the lock.
    std::mutex mu;
    bool whole = false;
    std::atomic<bool> ended{false};
    std::thread reader([&] {
        whole = static_cast<bool>(client->Get("/h.flv", [&](const char* data, size_t n) {
            std::lock_guard lock(mu);
            body.append(data, n);
            return true;
        }));
        ended = true;
    });
    auto received = [&] {
        std::lock_guard lock(mu);
        return body.size();
    };
    // Waits until the answer has reached its mark, so that the release below acts on an answer
    // that is really held.
    while (received() < 1000 && !ended)
        std::this_thread::yield();
    EXPECT_FALSE(ended);
    EXPECT_EQ(received(), 1000u);
    site.ReleaseHolds();
    reader.join();
    EXPECT_TRUE(whole);
    EXPECT_EQ(body, FakeSite::MediaBytes(m));
    // No second release is made, so this request would hang until its timeout if the mark still
    // held it.
    auto again = client->Get("/h.flv");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->body, FakeSite::MediaBytes(m));
}

TEST_F(FakeSiteTest, AbsoluteTargetsAreServedAndRecordedWithTheirHost) {
    Video v;
    v.id = "pRoXiEdViD1";
    v.streams[34] = Generated(100);
    site.AddVideo(v);
    httplib::Client viaProxy("www.youtube.com", 80);
    // The client connects to the site and sends it the absolute address, so the host's name is
    // never looked up.
    viaProxy.set_proxy("127.0.0.1", site.Port());
    auto page = viaProxy.Get("/watch?v=pRoXiEdViD1");
    ASSERT_TRUE(page);
    EXPECT_EQ(TitleOf(page->body), "My clip");
    // The stream map names the host the page was asked for.
    EXPECT_EQ(StreamAddress(page->body, "34").rfind("http://www.youtube.com/videoplayback?", 0),
              0u);
    auto reqs = site.Requests();
    // An assertion, because the lines below index the first element. The streams are not fetched,
    // so the page is the one request.
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].target, "http://www.youtube.com:80/watch?v=pRoXiEdViD1");
    // The port is part of the recorded target but not of the host.
    EXPECT_EQ(reqs[0].host, "www.youtube.com");
    EXPECT_EQ(reqs[0].path, "/watch");
}

TEST_F(FakeSiteTest, ServesTheBytesOfARealFile) {
    std::string path =
        ::testing::TempDir() + "fakesite_media_" + std::to_string(::getpid()) + ".bin";
    std::string bytes;
    for (int i = 0; i < 70000; ++i)
        bytes += static_cast<char>(i * 7 + i / 256);
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before the site reads it.
    std::ofstream(path, std::ios::binary) << bytes;
    Media m;
    m.file = path;
    site.SetMedia("/real.mp4", m);
    // No size was set on the media, so the length has to come from the file.
    EXPECT_EQ(FakeSite::MediaSize(m), 70000);
    auto whole = client->Get("/real.mp4");
    EXPECT_EQ(whole->body, bytes);
    auto part = client->Get("/real.mp4", {{"Range", "bytes=65536-"}});
    EXPECT_EQ(part->status, 206);
    // The part runs from 65536 to 69999, which is 4464 bytes.
    EXPECT_EQ(part->body, bytes.substr(65536));
    EXPECT_EQ(fakesite::FileSha256(path), fakesite::Sha256(bytes));
    std::remove(path.c_str());
}

} // namespace
