// What another program drops on the drop component: the input is the data of one drag, as
// records of a kind byte, a 16-bit length and the bytes (text, an address, HTML, a file list, a
// packed bitmap, ...), in the source's order. It is dragged over a form on a headless screen and
// dropped; every event raised reads all it was given.
#include "downloader/moledragdrop.h"

#include "platform/backend/headless/headless.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/stringlist.h"
#include "platform/win/win.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>

using namespace tarnwick;

namespace {

volatile size_t sink;

class TDropForm : public vcl::TForm {
public:
    explicit TDropForm(vcl::TComponent* AOwner) : vcl::TForm(AOwner) {
        SetBounds(100, 100, 200, 100);
        Drop = new TMOleDragDrop(this);
        Drop->SetDropControl(this);
        auto text = [](vcl::TObject*, const std::string& aText) { sink = aText.size(); };
        Drop->OnTextDrop = text;
        Drop->OnURLDrop = text;
        Drop->OnHTMLDrop = text;
        Drop->OnFileDrop = [](vcl::TObject*, vcl::TStrings* aFiles) {
            for (int i = 0; i < aFiles->Count(); ++i)
                sink = aFiles->Strings(i).size();
        };
        Drop->OnBitmapDrop = [](vcl::TObject*, vcl::TBitmap* aBitmap) {
            const int w = aBitmap->Width(), h = aBitmap->Height();
            if (w <= 0 || h <= 0)
                std::abort();
            const size_t pixel = aBitmap->PixelFormat() == vcl::pf24bit ? 3 : 4;
            const size_t last = static_cast<size_t>(w) * pixel - 1;
            for (int y = 0; y < h; ++y)
                sink = aBitmap->ScanLine(y)[0] + aBitmap->ScanLine(y)[last];
        };
    }
    TMOleDragDrop* Drop;
};

struct World {
    headless::Screen screen{400, 300};
    std::unique_ptr<vcl::TApplication> app = std::make_unique<vcl::TApplication>(nullptr);
    TDropForm* form = vcl::NewForm<TDropForm>(vcl::Application);
    World() { form->Show(); }
};

const win::CLIPFORMAT kFormats[] = {
    static_cast<win::CLIPFORMAT>(win::CF_TEXT),
    static_cast<win::CLIPFORMAT>(win::RegisterClipboardFormat("UniformResourceLocator")),
    static_cast<win::CLIPFORMAT>(win::RegisterClipboardFormat("HTML Format")),
    static_cast<win::CLIPFORMAT>(win::CF_HDROP),
    static_cast<win::CLIPFORMAT>(win::CF_DIB),
    static_cast<win::CLIPFORMAT>(win::CF_BITMAP),
    static_cast<win::CLIPFORMAT>(win::CF_UNICODETEXT),
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World* world = new World;
    auto drag = std::make_shared<win::DragData>();
    for (size_t at = 0; at + 3 <= size;) {
        const win::CLIPFORMAT format = kFormats[data[at] % std::size(kFormats)];
        const size_t length = std::min<size_t>(data[at + 1] | (data[at + 2] << 8), size - at - 3);
        drag->formats.emplace_back(
            format, std::string(reinterpret_cast<const char*>(data) + at + 3, length));
        at += 3 + length;
    }
    world->screen.DragOver(150, 150, drag);
    world->screen.Drop(150, 150, drag);
    return 0;
}
