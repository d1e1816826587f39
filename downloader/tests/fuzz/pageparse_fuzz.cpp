// A watch page as the site (or anyone between) sends it. The input is the page address, a line
// feed, then the page; every reading of the page is made, for every output type.
#include "downloader/pageparse.h"
#include "downloader/tasks.h"

#include <string_view>

using namespace tarnwick;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t cut = input.find('\n');
    const std::string_view address = input.substr(0, cut);
    const std::string_view page =
        cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);

    const std::string rest = PageRest(page);
    const std::string title = PageTitle(rest);
    IsSignInTitle(title);
    CleanTitle(title);
    CleanFileTitle(title);
    for (const TOutputType& type : OutputTypes) {
        ChooseMediaAddress(rest, type.Name);
        FmtSuffix(type.Name);
    }
    ChooseMediaAddress(rest, address);
    VideoIdOf(address);
    URLDecode(page);
    HexToInt64(address);
    for (int n = 0; n < 4; ++n)
        GetDelimitedField(page, n, address);
    TextAfterLast(page, address);
    return 0;
}
