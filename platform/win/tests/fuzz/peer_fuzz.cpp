// What another program can write to the peer socket: the input is one frame, read as a request
// (by the process that listens) and as the answers to a look-up and to a sent message (by the
// process that asks).
#include "platform/win/peer.h"
#include "platform/win/window.h"

#include <cstdlib>
#include <string_view>
#include <vector>

using namespace win;
using namespace win::detail;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view payload(reinterpret_cast<const char*>(data), size);
    const PeerRequest req = DecodePeerRequest(payload);
    if (req.refusal.empty()) {
        // Only what another instance sends is served, and no address comes with it.
        if (req.kind == PeerRequest::Send &&
            (req.msg != WM_COPYDATA || !req.hasData || req.lParam != 0))
            std::abort();
        const PeerRequest again = DecodePeerRequest(EncodePeerRequest(req));
        if (!again.refusal.empty() || again.kind != req.kind || again.handle != req.handle ||
            again.data != req.data || again.dwData != req.dwData)
            std::abort();
    }
    std::vector<RemoteWindow> windows;
    DecodeWindowList(payload, windows);
    LRESULT result = 0;
    DecodePeerResult(payload, result);
    return 0;
}
