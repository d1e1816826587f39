// The parser against watch pages as the local site serves them: the address it chooses must be
// one the site accepts, signature included.
#include "downloader/pageparse.h"
#include "tools/fakesite/fakesite.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>
#include <string>

using namespace tarnwick;
using fakesite::FakeSite;

namespace {

// Runs a local site of its own for each test, so videos added by one test are not there in
// another. The order in SetUp matters: the port is known only once the site has started, and both
// the client and the host string are built from it.
class PageParseSiteTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_GT(site.Start(), 0);
        client = std::make_unique<httplib::Client>("127.0.0.1", site.Port());
        host = "127.0.0.1:" + std::to_string(site.Port());
    }

    // Size and seed follow from the stream number, so streams of one video differ in content:
    // stream 18 gets 1018 bytes from seed 18, stream 22 gets 1022 from seed 22. A body fetched
    // from the wrong stream therefore cannot match.
    void AddVideo(const std::string& id, std::initializer_list<int> itags,
                  const std::string& title = "My clip") {
        fakesite::Video v;
        v.id = id;
        v.title = title;
        for (int itag : itags) {
            v.streams[itag].size = 1000 + itag;
            v.streams[itag].seed = static_cast<uint64_t>(itag);
        }
        site.AddVideo(v);
    }

    // The watch page as the scheduler asks for it.
    std::string WatchPage(const std::string& address, const std::string& type) {
        // The request is built with the parser's own helpers: "MP4" asks for
        // "/watch?v=<id>&fmt=18", while "FLV" adds no suffix.
        auto res = client->Get("/watch?v=" + VideoIdOf(address) + FmtSuffix(type));
        EXPECT_TRUE(res);
        return res ? res->body : std::string();
    }

    // The body the site serves at a stream address, or "" when it refuses it.
    std::string Fetch(const std::string& address) {
        const std::string prefix = "http://" + host;
        // A search limited to position 0 is a prefix test. An address on another host or port
        // gives "" without a request.
        if (address.rfind(prefix, 0) != 0)
            return {};
        auto res = client->Get(address.substr(prefix.size()));
        return res && res->status == 200 ? res->body : std::string();
    }

    FakeSite site;
    std::unique_ptr<httplib::Client> client;
    std::string host;
};

TEST_F(PageParseSiteTest, TitleAndTheAddressOfEachTypesStream) {
    AddVideo("aBcDeFgHiJk", {5, 17, 18, 22, 34, 35});
    // The video holds the wanted stream of each type listed, so no fallback takes part; stream 5
    // is there but must not be chosen.
    const struct {
        const char* type;
        int itag;
    } cases[] = {{"3GP", 17}, {"MP4", 18}, {"MP4(HQ)", 22}, {"FLV(HQ)", 35}, {"FLV", 34}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const std::string rest =
            PageRest(WatchPage("http://www.youtube.com/watch?V=aBcDeFgHiJk&feature=x", c.type));
        EXPECT_EQ(PageTitle(rest), "My clip");
        EXPECT_FALSE(IsSignInTitle(PageTitle(rest)));
        const std::string address = ChooseMediaAddress(rest, c.type);
        // The address must match as text first; the fetch below then shows that the site accepts
        // it and serves that stream's bytes.
        EXPECT_EQ(address, FakeSite::StreamUrl(host, "aBcDeFgHiJk", c.itag));
        fakesite::Media media;
        media.size = 1000 + c.itag;
        media.seed = static_cast<uint64_t>(c.itag);
        EXPECT_EQ(Fetch(address), FakeSite::MediaBytes(media));
    }
}

// The first video lacks 17, 22 and 35: "MP4(HQ)" settles for 18, the other two for 34. The second
// has neither 18 nor 34, which leaves 5; its stream 43 is never picked.
TEST_F(PageParseSiteTest, FallbackStreams) {
    AddVideo("NoHqStreams", {5, 18, 34});
    AddVideo("OnlyFiveAnd", {5, 43});
    const struct {
        const char* id;
        const char* type;
        int itag;
    } cases[] = {
        {"NoHqStreams", "MP4(HQ)", 18}, {"NoHqStreams", "FLV(HQ)", 34}, {"NoHqStreams", "3GP", 34},
        {"OnlyFiveAnd", "MP4(HQ)", 5},  {"OnlyFiveAnd", "MP4", 5},      {"OnlyFiveAnd", "FLV", 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " " + c.type);
        const std::string address =
            ChooseMediaAddress(PageRest(WatchPage(std::string("?v=") + c.id, c.type)), c.type);
        EXPECT_EQ(address, FakeSite::StreamUrl(host, c.id, c.itag));
        EXPECT_FALSE(Fetch(address).empty());
    }
}

TEST_F(PageParseSiteTest, TitleCleaningAndTheSignInPage) {
    AddVideo("SlashTitled", {18}, "a/b:c?");
    EXPECT_EQ(CleanTitle(PageTitle(PageRest(WatchPage("?v=SlashTitled", "MP4")))), "a b c");

    fakesite::Video v;
    v.id = "sIgNiNvIdEo";
    v.signIn = true;
    // The video does have a stream, so the empty address below does not come from a video without
    // any.
    v.streams[18].size = 100;
    site.AddVideo(v);
    const std::string rest = PageRest(WatchPage("?v=sIgNiNvIdEo", "MP4"));
    EXPECT_TRUE(IsSignInTitle(PageTitle(rest)));
    EXPECT_EQ(ChooseMediaAddress(rest, "MP4"), "");
}

} // namespace
