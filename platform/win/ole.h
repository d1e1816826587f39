#pragma once
// OLE drag and drop, as far as the programs need it: a window registers a drop target, and a
// drag that another program carries over it reaches that target with a data object. The data
// object lists the formats the source offers, in the source's order, and hands each over whole in
// a block of global memory.
#include "platform/win/clipboard.h"
#include "platform/win/userdefs.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace win {

using HRESULT = int32_t;
using ULONG = uint32_t;
using CLIPFORMAT = WORD;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT DV_E_FORMATETC = static_cast<HRESULT>(0x80040064u);
constexpr HRESULT DV_E_TYMED = static_cast<HRESULT>(0x80040069u);
constexpr HRESULT DRAGDROP_E_NOTREGISTERED = static_cast<HRESULT>(0x80040100u);
constexpr HRESULT DRAGDROP_E_ALREADYREGISTERED = static_cast<HRESULT>(0x80040101u);
constexpr HRESULT DRAGDROP_E_INVALIDHWND = static_cast<HRESULT>(0x80040102u);
constexpr bool SUCCEEDED(HRESULT hr) {
    return hr >= 0;
}
constexpr bool FAILED(HRESULT hr) {
    return hr < 0;
}

// Global memory: a block of bytes behind a handle. A handle that is not a live block reads as
// empty (size 0, no pointer).
struct GlobalBlock;
using HGLOBAL = GlobalBlock*;
constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
HGLOBAL GlobalAlloc(UINT flags, size_t bytes);
void* GlobalLock(HGLOBAL mem);
BOOL GlobalUnlock(HGLOBAL mem);
size_t GlobalSize(HGLOBAL mem);
// Null on success, the handle when it was no live block.
HGLOBAL GlobalFree(HGLOBAL mem);

// A dropped file list is a global memory block (CF_HDROP).
using HDROP = HGLOBAL;
// With index 0xFFFFFFFF the number of files; else the length of that file's name, which is copied
// into the buffer (cut to size - 1 characters) when there is one. 0 for an invalid drop.
UINT DragQueryFile(HDROP drop, UINT index, LPSTR buffer, UINT size);

struct DVTARGETDEVICE;
constexpr DWORD DVASPECT_CONTENT = 1;
constexpr DWORD TYMED_NULL = 0;
constexpr DWORD TYMED_HGLOBAL = 1;
constexpr DWORD TYMED_FILE = 2;
constexpr DWORD TYMED_ISTREAM = 4;
constexpr DWORD TYMED_GDI = 16;

struct FORMATETC {
    CLIPFORMAT cfFormat = 0;
    DVTARGETDEVICE* ptd = nullptr;
    DWORD dwAspect = DVASPECT_CONTENT;
    LONG lindex = -1;
    DWORD tymed = TYMED_HGLOBAL;
};

class IUnknown;

struct STGMEDIUM {
    DWORD tymed = TYMED_NULL;
    HGLOBAL hGlobal = nullptr;
    IUnknown* pUnkForRelease = nullptr;
};
// Frees what the medium holds (or releases its owner) and empties it.
void ReleaseStgMedium(STGMEDIUM* medium);

// Reference-counted objects: freed by their last Release.
class IUnknown {
public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    virtual ~IUnknown() = default;
};

class IEnumFORMATETC : public IUnknown {
public:
    // Up to count records into formats; S_OK when that many came, else S_FALSE.
    virtual HRESULT Next(ULONG count, FORMATETC* formats, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
};

constexpr DWORD DATADIR_GET = 1;
constexpr DWORD DATADIR_SET = 2;

class IDataObject : public IUnknown {
public:
    // A new medium with the data of the format; the caller releases it (ReleaseStgMedium).
    virtual HRESULT GetData(const FORMATETC* format, STGMEDIUM* medium) = 0;
    // S_OK when GetData would give the format.
    virtual HRESULT QueryGetData(const FORMATETC* format) = 0;
    // The formats in the source's order (reading only: DATADIR_GET); the caller releases the
    // enumerator.
    virtual HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** enumerator) = 0;
};

constexpr DWORD DROPEFFECT_NONE = 0;
constexpr DWORD DROPEFFECT_COPY = 1;
constexpr DWORD DROPEFFECT_MOVE = 2;
constexpr DWORD DROPEFFECT_LINK = 4;

struct POINTL {
    LONG x = 0;
    LONG y = 0;
};

// Called on the thread that registered it (the main thread). Points are screen points; the key
// state holds MK_ flags; effect comes in as the effects the source allows and goes out as the one
// chosen. A DragEnter that fails refuses the drag: the target hears nothing more of it.
class IDropTarget : public IUnknown {
public:
    virtual HRESULT DragEnter(IDataObject* data, DWORD keyState, POINTL pt, DWORD* effect) = 0;
    virtual HRESULT DragOver(DWORD keyState, POINTL pt, DWORD* effect) = 0;
    virtual HRESULT DragLeave() = 0;
    virtual HRESULT Drop(IDataObject* data, DWORD keyState, POINTL pt, DWORD* effect) = 0;
};

// Counted: S_OK the first time, S_FALSE after.
HRESULT OleInitialize(void* reserved);
void OleUninitialize();

// The target (held with AddRef) receives the drags over the window and over its children that
// have no target of their own. A window has one target: a second registration is refused
// (DRAGDROP_E_ALREADYREGISTERED).
HRESULT RegisterDragDrop(HWND hwnd, IDropTarget* target);
HRESULT RevokeDragDrop(HWND hwnd);

// What a drag source offers: its formats in its own order, each with the bytes of its global
// memory block.
struct DragData {
    std::vector<std::pair<CLIPFORMAT, std::string>> formats;

    // Text in a zero-terminated block (CF_TEXT, the URL format, the HTML format).
    DragData& AddText(CLIPFORMAT format, std::string_view text);
    // A file list (CF_HDROP).
    DragData& AddFiles(const std::vector<std::string>& paths);
};

// What a screen hands in, on the main thread, for a drag that another program carries over our
// windows. The pointer is at a screen point: the target there hears of it (DragEnter when the
// pointer came to it, else DragOver); the result is the effect it chose, DROPEFFECT_NONE when
// there is no target or it refused. allowed: the effects the source allows.
DWORD DragInputOver(POINT screen, const std::shared_ptr<const DragData>& data, DWORD keyState,
                    DWORD allowed);
// The drag left our windows or was given up.
void DragInputLeave();
// The source dropped at the point: the effect carried out, DROPEFFECT_NONE when nothing was
// dropped (no target, a refusal, or a target whose last answer was no effect, which then only
// hears DragLeave).
DWORD DragInputDrop(POINT screen, const std::shared_ptr<const DragData>& data, DWORD keyState,
                    DWORD allowed);

} // namespace win
