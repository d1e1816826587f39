#pragma once
// A non-visual component that makes one windowed control an OLE drop target and turns what is
// dropped on it into typed events: text, a web address, HTML, a list of files or a bitmap. The
// add dialog and the drop window each carry one and listen to OnURLDrop only.
#include "platform/vcl/classes.h"
#include "platform/vcl/types.h"
#include "platform/win/ole.h"

#include <atomic>
#include <functional>
#include <string>

namespace vcl {
class TBitmap;
class TStrings;
class TWinControl;
} // namespace vcl

namespace tarnwick {

// Every event receives the drop-target object as its Sender, not the component.
using TOleDragEnterEvent =
    std::function<void(vcl::TObject* Sender, win::IDataObject* aDataObj, int grfKeyState,
                       vcl::TPoint pt, int& dwEffect, win::FORMATETC& feFormat)>;
using TOleDragOverEvent =
    std::function<void(vcl::TObject* Sender, int grfKeyState, vcl::TPoint pt, int& dwEffect)>;
using TOleDragDropEvent = TOleDragEnterEvent;
using TOleTextDropEvent = std::function<void(vcl::TObject* Sender, const std::string& aText)>;
using TOleFileDropEvent = std::function<void(vcl::TObject* Sender, vcl::TStrings* aFiles)>;
using TOleBitmapDropEvent = std::function<void(vcl::TObject* Sender, vcl::TBitmap* aBitmap)>;

class TMOleDragDrop;

// The object registered with OLE. Reference-counted: the component holds one reference, each
// registration another, and the last release frees it, so it may outlive the component for as
// long as OLE still holds it.
class TMOleDropTarget : public vcl::TObject, public win::IDropTarget {
public:
    explicit TMOleDropTarget(TMOleDragDrop* AComponent);

    win::ULONG AddRef() override;
    win::ULONG Release() override;

    win::HRESULT DragEnter(win::IDataObject* data, win::DWORD keyState, win::POINTL pt,
                           win::DWORD* effect) override;
    win::HRESULT DragOver(win::DWORD keyState, win::POINTL pt, win::DWORD* effect) override;
    win::HRESULT DragLeave() override;
    win::HRESULT Drop(win::IDataObject* data, win::DWORD keyState, win::POINTL pt,
                      win::DWORD* effect) override;

private:
    friend class TMOleDragDrop;
    ~TMOleDropTarget() override;

    // The record holds a format the component has a handler for.
    bool Wanted(win::CLIPFORMAT Format, bool Entering) const;
    bool FillBitmap(win::IDataObject* data, const win::FORMATETC& Format,
                    const win::STGMEDIUM& Medium, vcl::TBitmap* Bitmap);

    // Cleared by the component when it goes first.
    TMOleDragDrop* FComponent;
    win::HRESULT FLastAnswer = win::E_FAIL;
    win::HRESULT FAnswer = win::E_FAIL;
    win::FORMATETC FFormat;
    std::atomic<win::ULONG> FRefCount{0};
};

class TMOleDragDrop : public vcl::TComponent {
public:
    explicit TMOleDragDrop(vcl::TComponent* AOwner);
    ~TMOleDragDrop() override;

    vcl::TWinControl* DropControl() const { return FDropControl; }
    // Registers the control's window (made if need be) as a drop target; the control that had
    // the place is revoked.
    void SetDropControl(vcl::TWinControl* Value);
    bool EnabledTarget() const { return FEnabledTarget; }
    void SetEnabledTarget(bool Value) { FEnabledTarget = Value; }

    TOleDragEnterEvent OnDragEnter;
    TOleDragOverEvent OnDragOver;
    vcl::TNotifyEvent OnDragLeave;
    TOleDragDropEvent OnDragDrop;
    TOleTextDropEvent OnTextDrop;
    TOleFileDropEvent OnFileDrop;
    TOleTextDropEvent OnURLDrop;
    TOleTextDropEvent OnHTMLDrop;
    TOleBitmapDropEvent OnBitmapDrop;

protected:
    void Loaded() override;
    void Notification(vcl::TComponent* AComponent, vcl::TOperation Operation) override;

private:
    TMOleDropTarget* FDropTarget = nullptr;
    vcl::TWinControl* FDropControl = nullptr;
    bool FEnabledTarget = true;
};

} // namespace tarnwick
