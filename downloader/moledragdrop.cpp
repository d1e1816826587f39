#include "downloader/moledragdrop.h"

#include "platform/vcl/controls.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/streams.h"
#include "platform/vcl/stringlist.h"
#include "platform/win/clipboard.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace tarnwick {

using namespace win;

namespace {

// Registered once, when the unit comes up.
const UINT CF_URL = RegisterClipboardFormat("UniformResourceLocator");
const UINT CF_HTML = RegisterClipboardFormat("HTML Format");

// Releases a medium that GetData handed over, whatever way the event raised for it ends.
class MediumGuard {
public:
    explicit MediumGuard(STGMEDIUM& Medium) : FMedium(Medium) {}
    ~MediumGuard() { ReleaseStgMedium(&FMedium); }
    MediumGuard(const MediumGuard&) = delete;
    MediumGuard& operator=(const MediumGuard&) = delete;

private:
    STGMEDIUM& FMedium;
};

// The bytes of a global-memory medium: never more than the block holds, since the source owes
// us no terminating zero. Nothing for a medium that is no live block of global memory.
std::optional<std::vector<uint8_t>> ReadBlock(const STGMEDIUM& Medium) {
    if (Medium.tymed != TYMED_HGLOBAL || !Medium.hGlobal)
        return std::nullopt;
    const auto* p = static_cast<const uint8_t*>(GlobalLock(Medium.hGlobal));
    if (!p)
        return std::nullopt;
    std::vector<uint8_t> bytes(p, p + GlobalSize(Medium.hGlobal));
    GlobalUnlock(Medium.hGlobal);
    return bytes;
}

// 8-bit text up to its zero, or up to the end of the block when the zero is missing.
std::optional<std::string> ReadText(const STGMEDIUM& Medium) {
    const std::optional<std::vector<uint8_t>> bytes = ReadBlock(Medium);
    if (!bytes)
        return std::nullopt;
    const auto end = std::find(bytes->begin(), bytes->end(), uint8_t{0});
    return std::string(bytes->begin(), end);
}

void PutLE(std::vector<uint8_t>& Out, size_t At, uint32_t Value, int Bytes) {
    for (int i = 0; i < Bytes; ++i)
        Out[At + i] = static_cast<uint8_t>(Value >> (8 * i));
}

uint32_t GetLE(const std::vector<uint8_t>& In, size_t At, int Bytes) {
    uint32_t v = 0;
    for (int i = 0; i < Bytes; ++i)
        v |= static_cast<uint32_t>(In[At + i]) << (8 * i);
    return v;
}

// Where the pixels of a packed device-independent bitmap start: after its header (whose first
// field is its size), the three bit-field masks that follow a 40-byte header, and the colour
// table, as long as the header says (a full one when it says nothing, for 8 bits or fewer).
// Nothing for a header of a size not known here, or one whose parts do not fit in the block.
std::optional<uint32_t> PixelsOffset(const std::vector<uint8_t>& Dib) {
    constexpr uint32_t kCoreHeader = 12, kInfoHeader = 40, kBitFields = 3;
    if (Dib.size() < 4)
        return std::nullopt;
    const uint32_t header = GetLE(Dib, 0, 4);
    uint32_t bitCount = 0, compression = 0, colorsUsed = 0, entrySize = 4;
    if (header == kCoreHeader) {
        if (Dib.size() < kCoreHeader)
            return std::nullopt;
        bitCount = GetLE(Dib, 10, 2);
        entrySize = 3;
    } else if (header == kInfoHeader || header == 52 || header == 56 || header == 108 ||
               header == 124) {
        if (Dib.size() < header)
            return std::nullopt;
        bitCount = GetLE(Dib, 14, 2);
        compression = GetLE(Dib, 16, 4);
        colorsUsed = GetLE(Dib, 32, 4);
    } else {
        return std::nullopt;
    }
    uint64_t offset = header;
    if (header == kInfoHeader && compression == kBitFields)
        offset += 12;
    uint64_t entries = colorsUsed;
    if (bitCount <= 8 && colorsUsed == 0)
        entries = uint64_t{1} << bitCount;
    offset += entries * entrySize;
    if (offset > Dib.size())
        return std::nullopt;
    return static_cast<uint32_t>(offset);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The drop target.

TMOleDropTarget::TMOleDropTarget(TMOleDragDrop* AComponent) : FComponent(AComponent) {
    FFormat.cfFormat = static_cast<CLIPFORMAT>(CF_TEXT);
    FFormat.ptd = nullptr;
    FFormat.dwAspect = DVASPECT_CONTENT;
    FFormat.lindex = -1;
    FFormat.tymed = TYMED_HGLOBAL;
    OleInitialize(nullptr);
}

TMOleDropTarget::~TMOleDropTarget() {
    if (FComponent)
        FComponent->SetDropControl(nullptr);
    OleUninitialize();
}

ULONG TMOleDropTarget::AddRef() {
    return ++FRefCount;
}

ULONG TMOleDropTarget::Release() {
    const ULONG r = --FRefCount;
    if (r == 0)
        delete this;
    return r;
}

bool TMOleDropTarget::Wanted(CLIPFORMAT Format, bool Entering) const {
    if (!FComponent)
        return false;
    const TMOleDragDrop& c = *FComponent;
    if (Format == CF_TEXT || (Entering && Format == CF_UNICODETEXT))
        return static_cast<bool>(c.OnTextDrop);
    if (Format == CF_HDROP)
        return static_cast<bool>(c.OnFileDrop);
    if (Format == CF_URL)
        return static_cast<bool>(c.OnURLDrop);
    if (Format == CF_HTML)
        return static_cast<bool>(c.OnHTMLDrop);
    if (Format == CF_DIB || Format == CF_BITMAP)
        return static_cast<bool>(c.OnBitmapDrop);
    return false;
}

HRESULT TMOleDropTarget::DragEnter(IDataObject* data, DWORD keyState, POINTL pt, DWORD* effect) {
    FAnswer = E_FAIL;
    if (!FComponent || !FComponent->EnabledTarget() || !data || !effect)
        return FAnswer;
    *effect = DROPEFFECT_NONE;
    if (TOleDragEnterEvent handler = FComponent->OnDragEnter) {
        int chosen = static_cast<int>(*effect);
        handler(this, data, static_cast<int>(keyState), vcl::TPoint{pt.x, pt.y}, chosen, FFormat);
        *effect = static_cast<DWORD>(chosen);
        // The handler decides: the drag goes on when it chose an effect.
        FAnswer = *effect != DROPEFFECT_NONE ? S_OK : E_FAIL;
        FLastAnswer = FAnswer;
        return FAnswer;
    }
    IEnumFORMATETC* formats = nullptr;
    std::optional<FORMATETC> found;
    if (SUCCEEDED(data->EnumFormatEtc(DATADIR_GET, &formats)) && formats) {
        FORMATETC f;
        ULONG fetched = 0;
        while (formats->Next(1, &f, &fetched) == S_OK && fetched == 1) {
            if (f.ptd || f.dwAspect != DVASPECT_CONTENT || f.lindex != -1 ||
                !(f.tymed & (TYMED_HGLOBAL | TYMED_GDI)))
                continue;
            if (Wanted(f.cfFormat, true)) {
                found = f;
                break;
            }
        }
        formats->Release();
    }
    if (found) {
        FAnswer = data->QueryGetData(&*found);
        if (SUCCEEDED(FAnswer))
            *effect = DROPEFFECT_COPY;
    }
    FLastAnswer = FAnswer;
    return FAnswer;
}

HRESULT TMOleDropTarget::DragOver(DWORD keyState, POINTL pt, DWORD* effect) {
    FAnswer = S_OK;
    if (!effect)
        return FAnswer;
    if (TOleDragOverEvent handler = FComponent ? FComponent->OnDragOver : nullptr) {
        int chosen = static_cast<int>(*effect);
        handler(this, static_cast<int>(keyState), vcl::TPoint{pt.x, pt.y}, chosen);
        *effect = static_cast<DWORD>(chosen);
    } else {
        // What DragEnter chose: OLE asks only after a DragEnter that took the drag.
        *effect = DROPEFFECT_COPY;
    }
    return FAnswer;
}

HRESULT TMOleDropTarget::DragLeave() {
    if (vcl::TNotifyEvent handler = FComponent ? FComponent->OnDragLeave : nullptr)
        handler(this);
    return S_OK;
}

HRESULT TMOleDropTarget::Drop(IDataObject* data, DWORD keyState, POINTL pt, DWORD* effect) {
    FAnswer = E_FAIL;
    // The component may have been switched off since DragEnter took the drag.
    if (!FComponent || !FComponent->EnabledTarget() || !data || !effect)
        return FAnswer;
    if (TOleDragDropEvent handler = FComponent->OnDragDrop) {
        int chosen = static_cast<int>(*effect);
        handler(this, data, static_cast<int>(keyState), vcl::TPoint{pt.x, pt.y}, chosen, FFormat);
        *effect = static_cast<DWORD>(chosen);
        FAnswer = *effect != DROPEFFECT_NONE ? S_OK : E_FAIL;
        return FAnswer;
    }

    // Each event is raised at most once a drop, for the first record of its kind that delivers:
    // a source may list a format twice, or offer the same address under several names.
    enum Kind { kText, kURL, kHTML, kFiles, kBitmap, kKinds };
    bool raised[kKinds] = {};
    auto kindOf = [](CLIPFORMAT f) {
        if (f == CF_TEXT)
            return kText;
        if (f == CF_URL)
            return kURL;
        if (f == CF_HTML)
            return kHTML;
        if (f == CF_HDROP)
            return kFiles;
        return kBitmap;
    };

    std::vector<FORMATETC> records;
    IEnumFORMATETC* formats = nullptr;
    if (SUCCEEDED(data->EnumFormatEtc(DATADIR_GET, &formats)) && formats) {
        FORMATETC f;
        ULONG fetched = 0;
        while (formats->Next(1, &f, &fetched) == S_OK && fetched == 1)
            records.push_back(f);
        formats->Release();
    }

    for (const FORMATETC& f : records) {
        // A handler may free the component (and with it the handlers); the events stop there.
        if (!FComponent)
            break;
        if (!Wanted(f.cfFormat, false))
            continue;
        const Kind kind = kindOf(f.cfFormat);
        if (raised[kind])
            continue;
        STGMEDIUM medium;
        FAnswer = data->GetData(&f, &medium);
        // A format listed but not delivered leaves no medium to read or release.
        if (FAILED(FAnswer))
            continue;
        MediumGuard guard(medium);
        switch (kind) {
        case kText:
        case kURL:
        case kHTML: {
            const std::optional<std::string> text = ReadText(medium);
            if (!text)
                break;
            TOleTextDropEvent handler = kind == kText  ? FComponent->OnTextDrop
                                        : kind == kURL ? FComponent->OnURLDrop
                                                       : FComponent->OnHTMLDrop;
            raised[kind] = true;
            handler(this, *text);
            break;
        }
        case kFiles: {
            if (medium.tymed != TYMED_HGLOBAL)
                break;
            auto files = std::make_unique<vcl::TStringList>();
            const UINT count = DragQueryFile(medium.hGlobal, 0xFFFFFFFFu, nullptr, 0);
            for (UINT i = 0; i < count; ++i) {
                // Whole names: a path cut to a fixed buffer would name another file.
                const UINT length = DragQueryFile(medium.hGlobal, i, nullptr, 0);
                if (length == 0)
                    continue;
                std::string name(length + 1, '\0');
                name.resize(DragQueryFile(medium.hGlobal, i, name.data(), length + 1));
                files->Add(name);
            }
            if (files->Count() > 0) {
                TOleFileDropEvent handler = FComponent->OnFileDrop;
                raised[kind] = true;
                handler(this, files.get());
            }
            break;
        }
        case kBitmap: {
            auto bitmap = std::make_unique<vcl::TBitmap>();
            if (FillBitmap(data, f, medium, bitmap.get())) {
                TOleBitmapDropEvent handler = FComponent->OnBitmapDrop;
                raised[kind] = true;
                handler(this, bitmap.get());
            }
            break;
        }
        case kKinds:
            break;
        }
    }
    *effect = DROPEFFECT_COPY;
    return FAnswer;
}

bool TMOleDropTarget::FillBitmap(IDataObject* data, const FORMATETC& Format,
                                 const STGMEDIUM& Medium, vcl::TBitmap* Bitmap) {
    if (Format.cfFormat == CF_BITMAP) {
        FORMATETC paletteFormat = Format;
        paletteFormat.cfFormat = static_cast<CLIPFORMAT>(CF_PALETTE);
        STGMEDIUM palette;
        if (SUCCEEDED(data->GetData(&paletteFormat, &palette))) {
            MediumGuard guard(palette);
            // A bitmap with its palette comes as drawing-layer handles; the media of this
            // platform carry global memory only, so there is nothing to load it from.
            if (palette.hGlobal)
                return false;
        }
    }
    // A packed device-independent bitmap: a bitmap file without its 14-byte file header.
    const std::optional<std::vector<uint8_t>> dib = ReadBlock(Medium);
    if (!dib || dib->size() > std::numeric_limits<uint32_t>::max() - 14)
        return false;
    const std::optional<uint32_t> pixels = PixelsOffset(*dib);
    if (!pixels)
        return false;
    std::vector<uint8_t> file(14);
    file[0] = 'B';
    file[1] = 'M';
    PutLE(file, 2, static_cast<uint32_t>(dib->size() + 14), 4);
    PutLE(file, 10, 14 + *pixels, 4);
    file.insert(file.end(), dib->begin(), dib->end());
    try {
        vcl::TMemoryStream stream;
        stream.WriteBuffer(file.data(), static_cast<int64_t>(file.size()));
        stream.SetPosition(0);
        Bitmap->LoadFromStream(&stream);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// The component.

TMOleDragDrop::TMOleDragDrop(vcl::TComponent* AOwner) : vcl::TComponent(AOwner) {
    FEnabledTarget = true;
    FDropTarget = new TMOleDropTarget(this);
    FDropTarget->AddRef();
}

TMOleDragDrop::~TMOleDragDrop() {
    SetDropControl(nullptr);
    // OLE may still hold the target for a moment; it must not reach back here.
    FDropTarget->FComponent = nullptr;
    FDropTarget->Release();
    FDropTarget = nullptr;
}

void TMOleDragDrop::SetDropControl(vcl::TWinControl* Value) {
    if (Value == FDropControl)
        return;
    if (vcl::TWinControl* old = FDropControl) {
        // The old window would go on feeding this component's events. A control on its way out
        // is left alone: it may be no window control any more, and its window takes the
        // registration with it.
        if (!old->ComponentState().Contains(vcl::csDestroying) && old->HandleAllocated())
            RevokeDragDrop(old->WindowHandle());
        old->RemoveFreeNotification(this);
    }
    FDropControl = Value;
    if (Value) {
        Value->FreeNotification(this);
        if (FDropTarget)
            RegisterDragDrop(Value->Handle(), FDropTarget);
    }
}

void TMOleDragDrop::Loaded() {
    vcl::TComponent::Loaded();
    // Usually refused as a second registration of the same window; the answer does not matter.
    if (FDropTarget && FDropControl)
        RegisterDragDrop(FDropControl->Handle(), FDropTarget);
}

void TMOleDragDrop::Notification(vcl::TComponent* AComponent, vcl::TOperation Operation) {
    vcl::TComponent::Notification(AComponent, Operation);
    if (Operation == vcl::opRemove && AComponent != nullptr && AComponent == FDropControl)
        SetDropControl(nullptr);
}

} // namespace tarnwick
