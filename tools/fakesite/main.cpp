// The fake video site as a program, for the demo: serves a few videos, a sign-in video and list
// pages until it is interrupted. Point Tarnwick's http_proxy at it.
#include "tools/fakesite/fakesite.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Exits with 2 for a bad command line, 1 when the media file or the port cannot be used, and 0
// after a signal ends the wait.
int main(int argc, char** argv) {
    int port = 8080;
    // 8 << 20 is 8388608 bytes, the length of a generated stream unless --size changes it.
    int64_t size = 8 << 20;
    std::string file;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // An option given last, with no value after it, fails this test and ends in the usage
        // text.
        if (a == "--port" && i + 1 < argc) {
            port = std::atoi(argv[++i]);
        } else if (a == "--size" && i + 1 < argc) {
            size = std::atoll(argv[++i]);
        } else if (a == "--media" && i + 1 < argc) {
            file = argv[++i];
        } else {
            std::fprintf(stderr, "usage: fakesite [--port N (0: any free port)] [--size BYTES] "
                                 "[--media FILE]\n");
            return 2;
        }
    }

    // Signals are taken by sigwait below, so block them before the server's threads exist.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);

    fakesite::FakeSite site;
    fakesite::Media media;
    media.size = size;
    media.file = file;
    // A size of 0 counts as unreadable, and the program ends before it opens a port.
    if (!file.empty() && fakesite::FakeSite::MediaSize(media) == 0) {
        std::fprintf(stderr, "fakesite: cannot read %s\n", file.c_str());
        return 1;
    }

    const char* titles[] = {"My clip", "Harbour at dawn", "A walk in the rain", "Quiet streets"};
    std::vector<std::string> ids;
    for (int i = 0; i < 4; ++i) {
        fakesite::Video v;
        // Ten fixed characters and one digit make an id of 11, such as tWdemo00001, so this holds
        // for up to nine videos.
        v.id = "tWdemo0000" + std::to_string(i + 1);
        v.title = titles[i];
        for (int itag : {5, 17, 18, 22, 34, 35}) {
            fakesite::Media m = media;
            // The itags are below 100, so no two streams share a seed: the second video's itag 18
            // gets 118.
            m.seed = static_cast<uint64_t>(i * 100 + itag);
            v.streams[itag] = m;
        }
        v.infoToken = i != 3; // the last one makes the parser fall back to its watch page
        site.AddVideo(v);
        ids.push_back(v.id);
    }
    fakesite::Video signIn;
    signIn.id = "tWsignin001";
    signIn.title = "Age restricted clip";
    signIn.signIn = true;
    signIn.streams[18] = media;
    site.AddVideo(signIn);

    site.SetListPage("/results", ids);
    site.SetListPage("/playlist", {}, ids);
    site.SetListPage("/user/demo", ids);

    if (site.Start(port) < 0) {
        std::fprintf(stderr, "fakesite: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    // The address is asked for after Start, since with --port 0 the port is not known earlier.
    std::printf("fakesite: serving the video site on %s\n", site.Url("").c_str());
    std::printf("  export http_proxy=%s\n", site.Url("").c_str());
    std::printf("  watch pages: http://www.youtube.com/watch?v=%s ... %s, and %s (sign-in)\n",
                ids.front().c_str(), ids.back().c_str(), signIn.id.c_str());
    std::printf("  list pages:  http://www.youtube.com/results?search_query=demo, "
                "http://www.youtube.com/playlist?list=demo,\n"
                "               http://www.youtube.com/user/demo\n");
    std::printf("  sign-in:     any name and password\n");
    // The program now blocks, and buffered text would not reach a pipe or log until it ends.
    std::fflush(stdout);

    int sig = 0;
    // A signal that came during start-up stayed pending, because it was blocked, and is taken here
    // at once.
    sigwait(&set, &sig);
    site.Stop();
    return 0;
}
