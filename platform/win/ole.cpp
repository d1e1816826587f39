/*
 * Holds the global memory blocks, the drop targets registered for windows, and the state of the
 * one drag in course. Drag input goes through Retarget, which finds the registered target under
 * the pointer and sends DragLeave and DragEnter as it changes; the target reads the offered
 * formats through a DataObject, which copies them into new blocks. The blocks have their own mutex
 * and the target map uses the window table's lock, under which targets get AddRef but neither
 * Release nor a drag callback. The drag state has no lock and stays on the main thread.
 */
#include "platform/win/ole.h"

#include "platform/win/input.h"
#include "platform/win/window.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

namespace win {

// ---------------------------------------------------------------------------------------------
// Global memory.

struct GlobalBlock {
    // Not resized after GlobalAlloc, so a pointer from GlobalLock stays valid until GlobalFree.
    std::vector<uint8_t> bytes;
};

namespace {

std::mutex& BlocksMu() {
    // Never deleted, so blocks can still be used by destructors that run at program exit.
    static auto* m = new std::mutex;
    return *m;
}

std::set<HGLOBAL>& Blocks() {
    static auto* s = new std::set<HGLOBAL>;
    return *s;
}

// The caller holds BlocksMu. Only the pointer's value is looked up, so a freed handle is not
// dereferenced.
bool Live(HGLOBAL mem) {
    return mem && Blocks().count(mem) > 0;
}

} // namespace

// The flags have no influence: each block is zero-filled and keeps its address.
HGLOBAL GlobalAlloc(UINT, size_t bytes) {
    auto* b = new GlobalBlock;
    b->bytes.assign(bytes, 0);
    std::lock_guard lk(BlocksMu());
    Blocks().insert(b);
    return b;
}

void* GlobalLock(HGLOBAL mem) {
    std::lock_guard lk(BlocksMu());
    if (!Live(mem))
        return nullptr;
    return mem->bytes.data();
}

// No lock count is kept, so there is nothing to undo; the result only says whether the handle is
// live.
BOOL GlobalUnlock(HGLOBAL mem) {
    std::lock_guard lk(BlocksMu());
    return Live(mem) ? 1 : 0;
}

size_t GlobalSize(HGLOBAL mem) {
    std::lock_guard lk(BlocksMu());
    return Live(mem) ? mem->bytes.size() : 0;
}

HGLOBAL GlobalFree(HGLOBAL mem) {
    {
        std::lock_guard lk(BlocksMu());
        if (!Live(mem))
            return mem;
        // Erasing under the lock lets just one of two competing calls reach the delete; the other
        // gets its handle back.
        Blocks().erase(mem);
    }
    delete mem;
    return nullptr;
}

namespace {

// The layout of a file list block: the offset of the names, a point, two flags, then the names,
// each zero-terminated, and one more zero.
constexpr size_t kDropFilesHeader = 20;

std::vector<std::string> DropNames(HDROP drop) {
    std::vector<std::string> names;
    std::lock_guard lk(BlocksMu());
    if (!Live(drop) || drop->bytes.size() < kDropFilesHeader)
        return names;
    const auto& b = drop->bytes;
    uint32_t offset = 0, wide = 0;
    // The offset is in bytes 0 to 3 and the second flag in bytes 16 to 19. A block with that flag
    // set yields no names.
    std::memcpy(&offset, b.data(), 4);
    std::memcpy(&wide, b.data() + 16, 4);
    if (wide || offset < kDropFilesHeader || offset > b.size())
        return names;
    size_t at = offset;
    // With names "a" and "bc" from byte 20, at goes 20, 22, 25 and stops at the closing zero
    // there. A last name without a zero runs to the end of the block, and at then lies past the
    // size, which ends the loop.
    while (at < b.size() && b[at] != 0) {
        const auto end = std::find(b.begin() + static_cast<std::ptrdiff_t>(at), b.end(), 0);
        names.emplace_back(b.begin() + static_cast<std::ptrdiff_t>(at), end);
        at = static_cast<size_t>(end - b.begin()) + 1;
    }
    return names;
}

} // namespace

UINT DragQueryFile(HDROP drop, UINT index, LPSTR buffer, UINT size) {
    const std::vector<std::string> names = DropNames(drop);
    if (index == 0xFFFFFFFFu)
        return static_cast<UINT>(names.size());
    if (index >= names.size())
        return 0;
    const std::string& name = names[index];
    if (buffer && size > 0) {
        // One byte is kept for the zero: "abcdef" into a buffer of 4 copies "abc" and returns 3.
        const size_t n = std::min<size_t>(name.size(), size - 1);
        std::memcpy(buffer, name.data(), n);
        buffer[n] = 0;
        return static_cast<UINT>(n);
    }
    // The length leaves out the terminator, so a caller sizing a buffer adds 1.
    return static_cast<UINT>(name.size());
}

// When the medium has an owner, only that owner is released and hGlobal is left to it. The reset
// at the end makes a second call do nothing.
void ReleaseStgMedium(STGMEDIUM* medium) {
    if (!medium)
        return;
    if (medium->pUnkForRelease)
        medium->pUnkForRelease->Release();
    else if (medium->tymed == TYMED_HGLOBAL && medium->hGlobal)
        GlobalFree(medium->hGlobal);
    *medium = STGMEDIUM{};
}

DragData& DragData::AddText(CLIPFORMAT format, std::string_view text) {
    std::string bytes(text);
    // The terminator belongs to the data and counts in GlobalSize: "abc" takes 4 bytes.
    bytes.push_back('\0');
    formats.emplace_back(format, std::move(bytes));
    return *this;
}

// Writes the layout DropNames reads; the flags stay zero. Paths must not be empty, since an empty
// one reads as the end of the list. No paths at all gives 21 bytes and no names.
DragData& DragData::AddFiles(const std::vector<std::string>& paths) {
    std::string bytes(kDropFilesHeader, '\0');
    const uint32_t offset = kDropFilesHeader;
    std::memcpy(bytes.data(), &offset, 4);
    for (const std::string& p : paths) {
        bytes += p;
        bytes.push_back('\0');
    }
    bytes.push_back('\0');
    formats.emplace_back(static_cast<CLIPFORMAT>(CF_HDROP), std::move(bytes));
    return *this;
}

// ---------------------------------------------------------------------------------------------
// Registration.

namespace {

std::atomic<int> oleInits{0};

// Guarded by the window table's lock.
std::map<HWND, IDropTarget*>& Targets() {
    // Each entry owns one reference to its target.
    static auto* m = new std::map<HWND, IDropTarget*>;
    return *m;
}

// Under the lock: lets go of the targets of windows that are gone.
std::vector<IDropTarget*> SweepLocked() {
    // The entries' references pass to the caller, who hands them to ReleaseAll once the lock is
    // dropped, because a last Release runs the target's own code.
    std::vector<IDropTarget*> gone;
    for (auto it = Targets().begin(); it != Targets().end();) {
        if (detail::Find(it->first)) {
            ++it;
            continue;
        }
        gone.push_back(it->second);
        it = Targets().erase(it);
    }
    return gone;
}

void ReleaseAll(const std::vector<IDropTarget*>& targets) {
    for (IDropTarget* t : targets)
        t->Release();
}

} // namespace

HRESULT OleInitialize(void*) {
    // The post-increment yields the count before this call, so only a call that finds 0 gets S_OK.
    return oleInits++ == 0 ? S_OK : S_FALSE;
}

void OleUninitialize() {
    if (oleInits.load() > 0)
        --oleInits;
}

HRESULT RegisterDragDrop(HWND hwnd, IDropTarget* target) {
    if (!target)
        return E_INVALIDARG;
    std::vector<IDropTarget*> gone;
    {
        detail::Lock lk(detail::Mutex());
        detail::Wnd* w = detail::Find(hwnd);
        if (!w || w->isRoot || w->remote)
            return DRAGDROP_E_INVALIDHWND;
        gone = SweepLocked();
        if (Targets().count(hwnd)) {
            // Unlocked early so that the swept targets are released outside the lock on this path
            // too.
            lk.unlock();
            ReleaseAll(gone);
            return DRAGDROP_E_ALREADYREGISTERED;
        }
        target->AddRef();
        Targets()[hwnd] = target;
    }
    ReleaseAll(gone);
    return S_OK;
}

// A drag over the window holds its own reference, so the target outlives this call until the drag
// lets go of it.
HRESULT RevokeDragDrop(HWND hwnd) {
    IDropTarget* target = nullptr;
    {
        detail::Lock lk(detail::Mutex());
        if (!detail::Find(hwnd))
            return DRAGDROP_E_INVALIDHWND;
        auto it = Targets().find(hwnd);
        if (it == Targets().end())
            return DRAGDROP_E_NOTREGISTERED;
        target = it->second;
        Targets().erase(it);
    }
    target->Release();
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// The data object of a drag and the drag's course over our windows.

namespace {

class FormatEnum : public IEnumFORMATETC {
public:
    explicit FormatEnum(std::vector<FORMATETC> formats) : formats_(std::move(formats)) {}
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG r = --refs_;
        if (r == 0)
            delete this;
        return r;
    }
    // With three formats, Next(2) gives two and S_OK; a second Next(2) gives one and S_FALSE.
    HRESULT Next(ULONG count, FORMATETC* out, ULONG* fetched) override {
        ULONG n = 0;
        while (n < count && at_ < formats_.size() && out)
            out[n++] = formats_[at_++];
        if (fetched)
            *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG count) override {
        // The step is capped at what is left, so at_ never passes the end: at 1 of 3, Skip(5)
        // moves to 3 and returns S_FALSE.
        const size_t left = formats_.size() - at_;
        at_ += std::min<size_t>(count, left);
        return count <= left ? S_OK : S_FALSE;
    }
    HRESULT Reset() override {
        at_ = 0;
        return S_OK;
    }

private:
    std::vector<FORMATETC> formats_;
    size_t at_ = 0;
    std::atomic<ULONG> refs_{1};
};

// Shares ownership of the data, so a target may keep the object after the drag has ended.
class DataObject : public IDataObject {
public:
    explicit DataObject(std::shared_ptr<const DragData> data) : data_(std::move(data)) {}
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG r = --refs_;
        if (r == 0)
            delete this;
        return r;
    }
    HRESULT GetData(const FORMATETC* format, STGMEDIUM* medium) override {
        if (!format || !medium)
            return E_INVALIDARG;
        const std::string* bytes = Find(*format);
        if (!bytes)
            return DV_E_FORMATETC;
        HGLOBAL mem = GlobalAlloc(GHND, bytes->size());
        if (void* p = GlobalLock(mem); p && !bytes->empty())
            std::memcpy(p, bytes->data(), bytes->size());
        GlobalUnlock(mem);
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = mem;
        // With no owner set, ReleaseStgMedium frees the block itself.
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    HRESULT QueryGetData(const FORMATETC* format) override {
        if (!format)
            return E_INVALIDARG;
        return Find(*format) ? S_OK : DV_E_FORMATETC;
    }
    HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** enumerator) override {
        if (!enumerator)
            return E_INVALIDARG;
        *enumerator = nullptr;
        if (direction != DATADIR_GET)
            return E_NOTIMPL;
        std::vector<FORMATETC> list;
        for (const auto& f : data_->formats) {
            // The default fields are the ones Find accepts, so each listed record can be passed
            // straight to GetData.
            FORMATETC fe;
            fe.cfFormat = f.first;
            list.push_back(fe);
        }
        *enumerator = new FormatEnum(std::move(list));
        return S_OK;
    }

private:
    const std::string* Find(const FORMATETC& f) const {
        // tymed is a bit mask, so a request that names further media besides global memory still
        // matches. Of two entries with the same format, the first wins.
        if (f.dwAspect != DVASPECT_CONTENT || !(f.tymed & TYMED_HGLOBAL) || f.ptd)
            return nullptr;
        for (const auto& entry : data_->formats)
            if (entry.first == f.cfFormat)
                return &entry.second;
        return nullptr;
    }

    std::shared_ptr<const DragData> data_;
    std::atomic<ULONG> refs_{1};
};

// The drag in course (main thread).
struct Drag {
    // Identifies the drag: another pointer means another drag, even with equal contents.
    std::shared_ptr<const DragData> data;
    IDataObject* object = nullptr;
    // The window whose target the pointer is over, and that target while it takes part (null
    // after a refusal).
    HWND window = nullptr;
    // Holds a reference of its own while not null.
    IDropTarget* target = nullptr;
    DWORD effect = DROPEFFECT_NONE;
};

Drag& Current() {
    static auto* d = new Drag;
    return *d;
}

// The window whose target a point reaches: the window there or its nearest parent with one.
HWND TargetWindowAt(POINT pt, IDropTarget** target) {
    *target = nullptr;
    HWND h = WindowFromPoint(pt);
    std::vector<IDropTarget*> gone;
    HWND found = nullptr;
    {
        detail::Lock lk(detail::Mutex());
        gone = SweepLocked();
        for (detail::Wnd* w = h ? detail::Find(h) : nullptr; w && !w->isRoot; w = w->parent) {
            auto it = Targets().find(w->handle);
            if (it != Targets().end()) {
                // The reference is taken under the lock, so a revocation cannot free the target
                // before the caller uses it. The caller must release it.
                found = w->handle;
                *target = it->second;
                (*target)->AddRef();
                break;
            }
        }
    }
    ReleaseAll(gone);
    return found;
}

// The pointer leaves the current target.
void LeaveTarget() {
    Drag& d = Current();
    IDropTarget* t = d.target;
    // The state is cleared before DragLeave, so a call back into the drag code from there finds no
    // current target. After a refusal target is already null and no DragLeave is sent.
    d.target = nullptr;
    d.window = nullptr;
    d.effect = DROPEFFECT_NONE;
    if (t) {
        t->DragLeave();
        t->Release();
    }
}

void EndDrag() {
    Drag& d = Current();
    // Comes first, so the target hears DragLeave while the data object still exists.
    LeaveTarget();
    if (d.object)
        d.object->Release();
    d.object = nullptr;
    d.data.reset();
}

// Brings the drag's target up to date for the point; true when the target is new (it had
// DragEnter, and so needs no DragOver).
bool Retarget(POINT pt, const std::shared_ptr<const DragData>& data, DWORD keyState,
              DWORD allowed) {
    Drag& d = Current();
    if (d.data != data) {
        EndDrag();
        d.data = data;
        d.object = new DataObject(data);
    }
    IDropTarget* target = nullptr;
    const HWND window = TargetWindowAt(pt, &target);
    // Also true after a refusal, since window stays set: the target is not asked again until the
    // pointer has been over another one or outside. The reference from the lookup is surplus here,
    // as the drag holds its own.
    if (window == d.window) {
        if (target)
            target->Release();
        return false;
    }
    LeaveTarget();
    d.window = window;
    if (!target)
        return true;
    DWORD effect = allowed;
    const HRESULT hr = target->DragEnter(d.object, keyState, POINTL{pt.x, pt.y}, &effect);
    if (FAILED(hr)) {
        target->Release();
        return true;
    }
    d.target = target;
    // Masks out effects the source does not allow: an answer of 3 (copy and move) with 1 allowed
    // leaves 1.
    d.effect = effect & allowed;
    return true;
}

} // namespace

DWORD DragInputOver(POINT screen, const std::shared_ptr<const DragData>& data, DWORD keyState,
                    DWORD allowed) {
    if (!data)
        return DROPEFFECT_NONE;
    if (Retarget(screen, data, keyState, allowed))
        return Current().effect;
    Drag& d = Current();
    if (!d.target)
        return DROPEFFECT_NONE;
    IDropTarget* t = d.target;
    // Keeps the target alive should DragOver itself lead to the end of the drag.
    t->AddRef();
    DWORD effect = allowed;
    if (FAILED(t->DragOver(keyState, POINTL{screen.x, screen.y}, &effect)))
        effect = DROPEFFECT_NONE;
    t->Release();
    // DragOver may have changed the current target; the answer is stored only if it is still this
    // one.
    if (Current().target == t)
        Current().effect = effect & allowed;
    return effect & allowed;
}

void DragInputLeave() {
    EndDrag();
}

DWORD DragInputDrop(POINT screen, const std::shared_ptr<const DragData>& data, DWORD keyState,
                    DWORD allowed) {
    if (!data)
        return DROPEFFECT_NONE;
    // A drop on a window the pointer had not yet reached sends DragEnter first, then Drop without
    // a DragOver.
    Retarget(screen, data, keyState, allowed);
    Drag& d = Current();
    DWORD result = DROPEFFECT_NONE;
    if (d.target && d.effect != DROPEFFECT_NONE) {
        IDropTarget* t = d.target;
        IDataObject* object = d.object;
        // The drag's reference moves to t. With target cleared, EndDrag sends no DragLeave after
        // Drop; a target skipped for having no effect is still set and does hear it.
        d.target = nullptr;
        d.window = nullptr;
        // Keeps the object valid through Drop even if the drag ends during the call.
        object->AddRef();
        DWORD effect = allowed;
        if (SUCCEEDED(t->Drop(object, keyState, POINTL{screen.x, screen.y}, &effect)))
            result = effect & allowed;
        object->Release();
        t->Release();
    }
    EndDrag();
    return result;
}

} // namespace win
