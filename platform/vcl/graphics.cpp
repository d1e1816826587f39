/*
 * Draws and stores pictures over a layer of device contexts, and keeps the objects selected into
 * those contexts in step with the properties set on them. A change to a font, pen or brush raises
 * OnChange, which clears a flag in the owning canvas; the next drawing call asks RequiredState for
 * the flags it needs, and what is missing is built and selected then. Graphics draw themselves
 * onto a canvas and report edits through Changed, which a picture passes on to its own listener. A
 * bitmap's image is selected into its canvas's own context, so that context has to go before the
 * image is replaced or deleted. Loaders decode the stream's remaining bytes first and swap the
 * result in afterwards, so damaged data leaves the old picture in place.
 */
#include "platform/vcl/graphics.h"

#include "platform/gdi/gdi.h"
#include "platform/vcl/gifimg.h"
#include "platform/vcl/jpeg.h"
#include "platform/vcl/resources.h"
#include "platform/vcl/streams.h"

#include <cairo.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <stdexcept>
#include <tuple>

namespace vcl {

namespace {

// The standard scheme's values, 0x00BBGGRR, by system colour index.
constexpr int32_t kSysColors[31] = {
    0xC8D0D4, 0xA56E3A, 0x6A240A, 0x808080, 0xC8D0D4, 0xFFFFFF, 0x000000, 0x000000,
    0x000000, 0xFFFFFF, 0xC8D0D4, 0xC8D0D4, 0x808080, 0x6A240A, 0xFFFFFF, 0xC8D0D4,
    0x808080, 0x808080, 0x000000, 0xC8D0D4, 0xFFFFFF, 0x404040, 0xC8D0D4, 0x000000,
    0xE1FFFF, 0xB5B5B5, 0x800000, 0xF0CAA6, 0xC0C0C0, 0x6A240A, 0xC8D0D4,
};

// An index outside the table gives 0, which is black.
int32_t SysColorValue(int Index) {
    return Index >= 0 && Index < 31 ? kSysColors[Index] : 0;
}

} // namespace

// A negative value stands for a system colour, with its table index in the low byte: top bit set
// and low byte 5 gives entry 5, 0xFFFFFF. Other values pass through unchanged.
int32_t ColorToRGB(TColor Color) {
    if (Color < 0)
        return SysColorValue(Color & 0xFF);
    return Color;
}

} // namespace vcl

// ---------------------------------------------------------------------------------------------
// Shared helpers

namespace vcl {

namespace {

// The mask drops the top byte, so extra bits a colour carries there do not reach the drawing
// layer.
win::COLORREF ToColorRef(TColor Color) {
    return static_cast<win::COLORREF>(ColorToRGB(Color)) & 0xFFFFFF;
}

// The largest picture file read into memory.
constexpr int64_t kMaxPictureBytes = int64_t{1} << 30;

} // namespace

// Reads from the current position to the end, not from the start, so a picture can follow other
// data in a stream but must be the last thing in it. At or past the end the result is empty, and
// what that means is left to the caller: a bitmap becomes empty, an icon raises an error.
std::vector<uint8_t> ReadPictureData(TStream* Stream) {
    const int64_t size = Stream->Size() - Stream->Position();
    if (size <= 0)
        return {};
    // Checked before the allocation, so an absurd size is refused instead of exhausting memory.
    if (size > kMaxPictureBytes)
        throw EInvalidGraphic("The picture file is too large");
    std::vector<uint8_t> data(static_cast<size_t>(size));
    Stream->ReadBuffer(data.data(), size);
    return data;
}

void WritePictureData(TStream* Stream, const std::vector<uint8_t>& Data) {
    if (!Data.empty())
        Stream->WriteBuffer(Data.data(), static_cast<int64_t>(Data.size()));
}

TBytesStream::TBytesStream(std::span<const uint8_t> Data) {
    SetPointer(Data.data(), static_cast<int64_t>(Data.size()));
}

// ---------------------------------------------------------------------------------------------
// Fonts, pens, brushes

void TGraphicsObject::Changed() {
    if (OnChange)
        OnChange(this);
}

TFont::TFont() = default;

TFont::~TFont() {
    FreeHandle();
}

// Clearing the pointer makes the next Handle() call build a new object from the current
// properties.
void TFont::FreeHandle() {
    // A device context that still holds the font keeps it until it lets go.
    if (FHandle)
        win::DeleteObject(FHandle);
    FHandle = nullptr;
}

// The handle goes before the listeners are told, so one that asks for Handle() at once gets a font
// with the new properties.
void TFont::FontChanged() {
    FreeHandle();
    Changed();
}

// Copies the properties but not the handle: each font deletes its own handle, so a shared one
// would be deleted twice. All fields are set before the single FontChanged, so listeners see one
// complete change.
void TFont::Assign(TPersistent* Source) {
    if (auto* f = dynamic_cast<TFont*>(Source)) {
        if (f == this)
            return;
        FName = f->FName;
        FHeight = f->FHeight;
        FColor = f->FColor;
        FStyle = f->FStyle;
        FCharset = f->FCharset;
        FPitch = f->FPitch;
        FontChanged();
        return;
    }
    TPersistent::Assign(Source);
}

// Built on first use and kept until a property that shapes the font changes. The font keeps
// ownership, so callers must not delete the handle or hold on to it across a change.
win::HFONT TFont::Handle() {
    if (!FHandle) {
        win::LOGFONT lf;
        lf.lfHeight = FHeight;
        lf.lfWeight = FStyle.Contains(fsBold) ? win::FW_BOLD : win::FW_NORMAL;
        lf.lfItalic = FStyle.Contains(fsItalic);
        lf.lfUnderline = FStyle.Contains(fsUnderline);
        lf.lfStrikeOut = FStyle.Contains(fsStrikeOut);
        lf.lfCharSet = FCharset;
        lf.lfPitchAndFamily = FPitch == fpFixed      ? win::FIXED_PITCH
                              : FPitch == fpVariable ? win::VARIABLE_PITCH
                                                     : win::DEFAULT_PITCH;
        // Cut at a character boundary: the face name is UTF-8.
        size_t n = std::min(FName.size(), static_cast<size_t>(win::LF_FACESIZE - 1));
        // If the first byte left out is a continuation byte (top bits 10), the cut falls inside a
        // character, so it moves back to that character's lead byte. With a limit of 31 and a
        // two-byte character at 30 and 31, n becomes 30 and the whole character is dropped. A name
        // that fits is not touched, because n equals its size.
        while (n > 0 && n < FName.size() && (static_cast<uint8_t>(FName[n]) & 0xC0) == 0x80)
            --n;
        std::memcpy(lf.lfFaceName, FName.data(), n);
        FHandle = win::CreateFontIndirect(&lf);
        if (!FHandle)
            throw EOutOfResources("Out of system resources");
    }
    return FHandle;
}

// Takes ownership of the handle and reads its properties back, so that a later change to one of
// them rebuilds a similar font. The colour stays as it was, since a font object has none. Null
// drops the current handle, and the next Handle() call builds one from the properties.
void TFont::SetHandle(win::HFONT Value) {
    if (Value == FHandle)
        return;
    FreeHandle();
    if (Value) {
        win::LOGFONT lf;
        if (win::GetObject(Value, sizeof(lf), &lf) == sizeof(lf)) {
            FName.assign(lf.lfFaceName, strnlen(lf.lfFaceName, sizeof(lf.lfFaceName)));
            FHeight = lf.lfHeight;
            FStyle = TFontStyles();
            // Weights collapse to two steps: anything from FW_BOLD up counts as bold, anything
            // lighter as normal. A font rebuilt later has one of those two weights.
            if (lf.lfWeight >= win::FW_BOLD)
                FStyle.Include(fsBold);
            if (lf.lfItalic)
                FStyle.Include(fsItalic);
            if (lf.lfUnderline)
                FStyle.Include(fsUnderline);
            if (lf.lfStrikeOut)
                FStyle.Include(fsStrikeOut);
            FCharset = lf.lfCharSet;
            // The low two bits hold the pitch; the bits above them describe the font family.
            const int pitch = lf.lfPitchAndFamily & 3;
            FPitch = pitch == win::FIXED_PITCH      ? fpFixed
                     : pitch == win::VARIABLE_PITCH ? fpVariable
                                                    : fpDefault;
        }
        FHandle = Value;
    }
    // Not FontChanged, which would delete the handle just taken over.
    Changed();
}

void TFont::SetName(const std::string& Value) {
    if (Value.empty() || Value == FName)
        return;
    FName = Value;
    FontChanged();
}

// Converts pixels to points with the sign turned, since a negative height measures the characters
// without the leading above them. At 96 pixels per inch a height of -16 gives -(-16 * 72 / 96) =
// 12 points; a positive height comes out as a negative size.
int TFont::Size() const {
    return -win::MulDiv(FHeight, 72, PixelsPerInch());
}

// The reverse of Size(): 12 points at 96 pixels per inch is stored as a height of -16.
void TFont::SetSize(int Value) {
    SetHeight(-win::MulDiv(Value, PixelsPerInch(), 72));
}

void TFont::SetHeight(int Value) {
    if (Value == FHeight)
        return;
    FHeight = Value;
    FontChanged();
}

void TFont::SetColor(TColor Value) {
    if (Value == FColor)
        return;
    // The colour is the canvas's text colour, not part of the font object.
    FColor = Value;
    // The handle stays valid, but the canvas still has to hear of the change: its next CreateFont
    // call sets the text colour again.
    Changed();
}

void TFont::SetStyle(TFontStyles Value) {
    if (Value == FStyle)
        return;
    FStyle = Value;
    FontChanged();
}

void TFont::SetCharset(TFontCharset Value) {
    if (Value == FCharset)
        return;
    FCharset = Value;
    FontChanged();
}

void TFont::SetPitch(TFontPitch Value) {
    if (Value == FPitch)
        return;
    FPitch = Value;
    FontChanged();
}

TPen::~TPen() {
    FreeHandle();
}

void TPen::FreeHandle() {
    if (FHandle)
        win::DeleteObject(FHandle);
    FHandle = nullptr;
}

void TPen::PenChanged() {
    FreeHandle();
    Changed();
}

// As with fonts, the properties are copied and the handle is rebuilt, because each pen deletes its
// own.
void TPen::Assign(TPersistent* Source) {
    if (auto* p = dynamic_cast<TPen*>(Source)) {
        if (p == this)
            return;
        FColor = p->FColor;
        FWidth = p->FWidth;
        FStyle = p->FStyle;
        FMode = p->FMode;
        PenChanged();
        return;
    }
    TPersistent::Assign(Source);
}

win::HPEN TPen::Handle() {
    if (!FHandle) {
        // The styles are the drawing layer's PS_ values in the same order.
        FHandle = win::CreatePen(static_cast<int>(FStyle), FWidth, ToColorRef(FColor));
        if (!FHandle)
            throw EOutOfResources("Out of system resources");
    }
    return FHandle;
}

void TPen::SetColor(TColor Value) {
    if (Value == FColor)
        return;
    FColor = Value;
    PenChanged();
}

// A negative width is ignored without an error.
void TPen::SetWidth(int Value) {
    if (Value < 0 || Value == FWidth)
        return;
    FWidth = Value;
    PenChanged();
}

void TPen::SetStyle(TPenStyle Value) {
    if (Value == FStyle)
        return;
    FStyle = Value;
    PenChanged();
}

// The handle does not depend on the mode, so it is kept and only the listeners are told.
void TPen::SetMode(TPenMode Value) {
    if (Value == FMode)
        return;
    FMode = Value;
    Changed();
}

TBrush::~TBrush() {
    FreeHandle();
}

void TBrush::FreeHandle() {
    if (FHandle)
        win::DeleteObject(FHandle);
    FHandle = nullptr;
}

void TBrush::BrushChanged() {
    FreeHandle();
    Changed();
}

// The bitmap pointer is copied, not the pixels, so both brushes then use the same bitmap. The
// handle is left out because each brush deletes its own.
void TBrush::Assign(TPersistent* Source) {
    if (auto* b = dynamic_cast<TBrush*>(Source)) {
        if (b == this)
            return;
        FColor = b->FColor;
        FStyle = b->FStyle;
        FBitmap = b->FBitmap;
        BrushChanged();
        return;
    }
    TPersistent::Assign(Source);
}

// A nonempty bitmap wins over both style and colour. Failing that, a clear style gives a null
// brush, which paints nothing, and the colour decides in the remaining cases.
win::HBRUSH TBrush::Handle() {
    if (!FHandle) {
        if (FBitmap && !FBitmap->Empty()) {
            FHandle = win::CreatePatternBrush(FBitmap->Handle());
        } else if (FStyle == bsClear) {
            win::LOGBRUSH lb;
            lb.lbStyle = win::BS_NULL;
            FHandle = win::CreateBrushIndirect(&lb);
        } else {
            FHandle = win::CreateSolidBrush(ToColorRef(FColor));
        }
        if (!FHandle)
            throw EOutOfResources("Out of system resources");
    }
    return FHandle;
}

void TBrush::SetColor(TColor Value) {
    // A clear brush gets past this test even when the colour is the same, because setting it must
    // still make the brush solid.
    if (Value == FColor && FStyle != bsClear)
        return;
    FColor = Value;
    // Giving a clear brush a colour makes it solid again.
    if (FStyle == bsClear)
        FStyle = bsSolid;
    BrushChanged();
}

void TBrush::SetStyle(TBrushStyle Value) {
    if (Value == FStyle)
        return;
    FStyle = Value;
    BrushChanged();
}

// There is no test for an equal pointer, so setting the same bitmap again after its pixels changed
// rebuilds the pattern.
void TBrush::SetBitmap(TBitmap* Value) {
    FBitmap = Value;
    BrushChanged();
}

// ---------------------------------------------------------------------------------------------
// TCanvas

TCanvas::TCanvas()
    : FFont(std::make_unique<TFont>()), FPen(std::make_unique<TPen>()),
      FBrush(std::make_unique<TBrush>()) {
    // These handlers only clear a flag; selecting the new object waits for the next RequiredState
    // call, so several changes in a row cost one rebuild. Replacing a handler from outside would
    // cut this link, and the canvas would go on drawing with the old object.
    FFont->OnChange = [this](TObject*) { FState.Exclude(csFontValid); };
    FPen->OnChange = [this](TObject*) { FState.Exclude(csPenValid); };
    FBrush->OnChange = [this](TObject*) { FState.Exclude(csBrushValid); };
}

TCanvas::~TCanvas() {
    // Runs while the font, pen and brush still exist, so the context lets go of them before they
    // are destroyed.
    SetHandle(nullptr);
}

win::HDC TCanvas::Handle() {
    // Code that draws on the handle itself expects the canvas's font, pen and brush in it.
    RequiredState({csHandleValid, csFontValid, csPenValid, csBrushValid});
    return FHandle;
}

// The new context starts with just the handle flag set, so font, pen and brush are selected into
// it on first use. The old context is left without our objects but is not deleted here; whoever
// made it has to do that.
void TCanvas::SetHandle(win::HDC Value) {
    if (Value == FHandle)
        return;
    if (FHandle)
        DeselectHandles();
    FHandle = Value;
    FState = Value ? TCanvasState{csHandleValid} : TCanvasState{};
}

void TCanvas::DeselectHandles() {
    // Lets the device context go of our objects, which may be freed before it is.
    if (FHandle && !(FState * TCanvasState{csPenValid, csBrushValid, csFontValid}).Empty()) {
        // An object cannot be taken out of a context, only replaced, so stock objects take the
        // places of ours.
        win::SelectObject(FHandle, win::GetStockObject(win::BLACK_PEN));
        win::SelectObject(FHandle, win::GetStockObject(win::HOLLOW_BRUSH));
        win::SelectObject(FHandle, win::GetStockObject(win::SYSTEM_FONT));
    }
    FState -= TCanvasState{csPenValid, csBrushValid, csFontValid};
}

// Makes the next drawing call select font, pen and brush again, for instance after code working on
// Handle() put its own objects into the context.
void TCanvas::Refresh() {
    DeselectHandles();
}

// Does the work for the flags that are missing. With handle and pen valid, a request for handle,
// font and pen runs CreateFont alone. Every method that draws must name what it depends on here,
// or it may draw with an outdated object.
void TCanvas::RequiredState(TCanvasState State) {
    const TCanvasState needed = State - FState;
    if (needed.Empty())
        return;
    // The handle comes first because the other three steps select into it. CreateHandle is
    // expected to call SetHandle; a canvas that ends up without a handle cannot be drawn on.
    if (needed.Contains(csHandleValid)) {
        CreateHandle();
        if (!FHandle)
            throw EInvalidOperation("Canvas does not allow drawing");
    }
    if (needed.Contains(csFontValid))
        CreateFont();
    if (needed.Contains(csPenValid))
        CreatePen();
    if (needed.Contains(csBrushValid))
        CreateBrush();
    // Set last: if a step above throws, its flag stays clear and the next call tries again.
    FState += needed;
}

void TCanvas::CreateFont() {
    win::SelectObject(FHandle, FFont->Handle());
    // The text colour belongs to the context, not the font object, so it has to be set along with
    // the font.
    win::SetTextColor(FHandle, ToColorRef(FFont->Color()));
}

void TCanvas::CreatePen() {
    win::SelectObject(FHandle, FPen->Handle());
}

// Also sets the background colour and mode, which text output uses; that is why the text methods
// ask for a valid brush.
void TCanvas::CreateBrush() {
    win::SelectObject(FHandle, FBrush->Handle());
    const win::COLORREF color = ToColorRef(FBrush->Color());
    if (FBrush->Style() == bsSolid) {
        win::SetBkColor(FHandle, color);
        win::SetBkMode(FHandle, win::OPAQUE);
    } else {
        // Behind a brush that is not solid the background is transparent and its colour is the
        // inverse of the brush's: 0x0000FF gives 0xFFFF00.
        win::SetBkColor(FHandle, ~color & 0xFFFFFF);
        win::SetBkMode(FHandle, win::TRANSPARENT);
    }
}

// Drawing methods call this before they touch the context and Changed() after. If preparing the
// context throws in between, Changed() is not sent.
void TCanvas::Changing() {
    if (OnChanging)
        OnChanging(this);
}

void TCanvas::Changed() {
    if (OnChange)
        OnChange(this);
}

// The count is changed only while the lock is held, here and in Unlock and TryLock, so it needs no
// protection of its own.
void TCanvas::Lock() {
    FLock.lock();
    ++FLockCount;
}

void TCanvas::Unlock() {
    --FLockCount;
    FLock.unlock();
}

bool TCanvas::TryLock() {
    if (!FLock.try_lock())
        return false;
    ++FLockCount;
    return true;
}

TPoint TCanvas::PenPos() {
    RequiredState({csHandleValid});
    win::POINT p;
    win::GetCurrentPositionEx(FHandle, &p);
    return ToTPoint(p);
}

TColor TCanvas::Pixels(int X, int Y) {
    RequiredState({csHandleValid});
    return static_cast<TColor>(win::GetPixel(FHandle, X, Y));
}

void TCanvas::SetPixels(int X, int Y, TColor Value) {
    Changing();
    RequiredState({csHandleValid, csPenValid});
    win::SetPixel(FHandle, X, Y, ToColorRef(Value));
    Changed();
}

TRect TCanvas::ClipRect() {
    RequiredState({csHandleValid});
    win::RECT r;
    win::GetClipBox(FHandle, &r);
    return ToTRect(r);
}

void TCanvas::MoveTo(int X, int Y) {
    RequiredState({csHandleValid});
    win::MoveToEx(FHandle, X, Y, nullptr);
}

void TCanvas::LineTo(int X, int Y) {
    Changing();
    RequiredState({csHandleValid, csPenValid, csBrushValid});
    win::LineTo(FHandle, X, Y);
    Changed();
}

// Drawn as a chain of LineTo calls, which move the current position, so the old position is saved
// and put back at the end. A single point draws nothing, and an empty list leaves the context
// alone but still sends both notifications.
void TCanvas::Polyline(std::span<const TPoint> Points) {
    Changing();
    RequiredState({csHandleValid, csPenValid, csBrushValid});
    if (!Points.empty()) {
        win::POINT old;
        win::MoveToEx(FHandle, Points[0].X, Points[0].Y, &old);
        for (size_t i = 1; i < Points.size(); ++i)
            win::LineTo(FHandle, Points[i].X, Points[i].Y);
        win::MoveToEx(FHandle, old.x, old.y, nullptr);
    }
    Changed();
}

void TCanvas::Polygon(std::span<const TPoint> Points) {
    Changing();
    RequiredState({csHandleValid, csPenValid, csBrushValid});
    std::vector<win::POINT> pts(Points.begin(), Points.end());
    win::Polygon(FHandle, pts.data(), static_cast<int>(pts.size()));
    Changed();
}

void TCanvas::Rectangle(int X1, int Y1, int X2, int Y2) {
    Changing();
    RequiredState({csHandleValid, csPenValid, csBrushValid});
    win::Rectangle(FHandle, X1, Y1, X2, Y2);
    Changed();
}

void TCanvas::RoundRect(int X1, int Y1, int X2, int Y2, int X3, int Y3) {
    Changing();
    RequiredState({csHandleValid, csPenValid, csBrushValid});
    win::RoundRect(FHandle, X1, Y1, X2, Y2, X3, Y3);
    Changed();
}

void TCanvas::Ellipse(int X1, int Y1, int X2, int Y2) {
    Changing();
    RequiredState({csHandleValid, csPenValid, csBrushValid});
    win::Ellipse(FHandle, X1, Y1, X2, Y2);
    Changed();
}

void TCanvas::Arc(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4) {
    Changing();
    RequiredState({csHandleValid, csPenValid, csBrushValid});
    win::Arc(FHandle, X1, Y1, X2, Y2, X3, Y3, X4, Y4);
    Changed();
}

void TCanvas::FillRect(const TRect& R) {
    Changing();
    // The brush is passed to the call itself and no outline is drawn, so a valid pen is not asked
    // for.
    RequiredState({csHandleValid, csBrushValid});
    const win::RECT r = R;
    win::FillRect(FHandle, &r, FBrush->Handle());
    Changed();
}

void TCanvas::FrameRect(const TRect& R) {
    Changing();
    RequiredState({csHandleValid, csBrushValid});
    const win::RECT r = R;
    win::FrameRect(FHandle, &r, FBrush->Handle());
    Changed();
}

void TCanvas::DrawFocusRect(const TRect& R) {
    Changing();
    RequiredState({csHandleValid, csBrushValid});
    const win::RECT r = R;
    win::DrawFocusRect(FHandle, &r);
    Changed();
}

void TCanvas::TextOut(int X, int Y, std::string_view Text) {
    Changing();
    RequiredState({csHandleValid, csFontValid, csBrushValid});
    // An empty view may hold a null pointer, so an empty string is passed in its place.
    win::ExtTextOut(FHandle, X, Y, 0, nullptr, Text.empty() ? "" : Text.data(),
                    static_cast<int>(Text.size()), nullptr);
    // Leaves the pen position at the right end of the text: 35 pixels of text drawn at X = 10 put
    // it at 45. TextRect does not move it.
    win::MoveToEx(FHandle, X + TextWidth(Text), Y, nullptr);
    Changed();
}

// Clips the text to R and, unless the brush is clear, first fills R with the background colour
// that CreateBrush set.
void TCanvas::TextRect(const TRect& R, int X, int Y, std::string_view Text) {
    Changing();
    RequiredState({csHandleValid, csFontValid, csBrushValid});
    win::UINT options = win::ETO_CLIPPED;
    if (FBrush->Style() != bsClear)
        options |= win::ETO_OPAQUE;
    const win::RECT r = R;
    win::ExtTextOut(FHandle, X, Y, options, &r, Text.empty() ? "" : Text.data(),
                    static_cast<int>(Text.size()), nullptr);
    Changed();
}

// Measuring needs just the font, and it sends no change notification because nothing is drawn.
TSize TCanvas::TextExtent(std::string_view Text) {
    RequiredState({csHandleValid, csFontValid});
    win::SIZE size;
    win::GetTextExtentPoint32(FHandle, Text.empty() ? "" : Text.data(),
                              static_cast<int>(Text.size()), &size);
    return TSize{size.cx, size.cy};
}

// Draws at the graphic's own size; the notifications come from StretchDraw.
void TCanvas::Draw(int X, int Y, TGraphic* Graphic) {
    if (!Graphic || Graphic->Empty())
        return;
    StretchDraw(Bounds(X, Y, Graphic->Width(), Graphic->Height()), Graphic);
}

// Sends the notifications on behalf of the graphic. The Draw methods of bitmaps and icons do not
// send them, so calling those directly changes the canvas without its listeners knowing.
void TCanvas::StretchDraw(const TRect& Rect, TGraphic* Graphic) {
    if (!Graphic || Graphic->Empty())
        return;
    Changing();
    RequiredState({csHandleValid});
    Graphic->Draw(this, Rect);
    Changed();
}

void TCanvas::CopyRect(const TRect& Dest, TCanvas* Canvas, const TRect& Source) {
    Changing();
    RequiredState({csHandleValid, csFontValid, csBrushValid});
    // The source canvas may have no context yet, so it is prepared too. It is only read, so it
    // sends no notification.
    Canvas->RequiredState({csHandleValid, csBrushValid});
    win::StretchBlt(FHandle, Dest.Left, Dest.Top, Dest.Width(), Dest.Height(), Canvas->FHandle,
                    Source.Left, Source.Top, Source.Width(), Source.Height(), FCopyMode);
    Changed();
}

// ---------------------------------------------------------------------------------------------
// TGraphic

void TGraphic::SetTransparent(bool Value) {
    if (Value == FTransparent)
        return;
    FTransparent = Value;
    Changed();
}

// Setting the flag goes through Changed() and so tells the listener; clearing it is silent.
void TGraphic::SetModified(bool Value) {
    if (Value)
        Changed();
    else
        FModified = false;
}

void TGraphic::Changed() {
    FModified = true;
    if (OnChange)
        OnChange(this);
}

void TGraphic::LoadFromFile(const std::string& FileName) {
    // The stream closes when the method ends, also when loading throws; others may read the file
    // meanwhile but not write to it.
    TFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(&stream);
}

void TGraphic::SaveToFile(const std::string& FileName) {
    TFileStream stream(FileName, fmCreate);
    SaveToStream(&stream);
}

// ---------------------------------------------------------------------------------------------
// TBitmap

namespace {

// The device format is held as 32 bits, so switching between it and pf32bit needs no conversion.
// Every other format is stored as 24 bits.
int DepthOf(TPixelFormat Format) {
    return Format == pfDevice || Format == pf32bit ? 32 : 24;
}

} // namespace

TBitmap::TBitmap() = default;

TBitmap::TBitmap(int AWidth, int AHeight) {
    SetSize(AWidth, AHeight);
}

TBitmap::~TBitmap() {
    // The canvas goes first because its context may still have the image selected.
    FCanvas.reset();
    if (FImage)
        win::DeleteObject(FImage);
}

bool TBitmap::Empty() const {
    return !FImage || FImage->Width() == 0 || FImage->Height() == 0;
}

int TBitmap::Width() const {
    return FImage ? FImage->Width() : 0;
}

int TBitmap::Height() const {
    return FImage ? FImage->Height() : 0;
}

// Deletes the context but keeps the canvas object with its font, pen and brush; the next drawing
// call makes a new context around the current image.
void TBitmap::FreeContext() {
    if (FCanvas)
        FCanvas->FreeContext();
}

// Takes ownership of Image and deletes the old one, so it must not be given the current image. It
// sends no notification: callers first bring the format fields in line with the new image and then
// call Changed().
void TBitmap::NewImage(win::HBITMAP Image) {
    FreeContext();
    win::HBITMAP old = FImage;
    FImage = Image;
    if (old)
        win::DeleteObject(old);
}

// Keeps the overlapping top left part and fills the rest. Going from 4x4 to 6x2 keeps four pixels
// in each of two rows and fills two more in each. Negative sizes count as 0.
void TBitmap::SetSize(int AWidth, int AHeight) {
    AWidth = std::max(AWidth, 0);
    AHeight = std::max(AHeight, 0);
    if (FImage && AWidth == Width() && AHeight == Height())
        return;
    const int depth = DepthOf(FPixelFormat);
    // Made before the old image is released, so a failed allocation leaves the bitmap as it was.
    std::unique_ptr<win::Bitmap> image =
        Guarded([&] { return std::make_unique<win::Bitmap>(AWidth, AHeight, depth); });
    // New pixels take the canvas's brush colour, as the class library fills them.
    bool fill = true;
    // White is used if no canvas was ever asked for; looking at FCanvas directly avoids creating
    // one here.
    win::COLORREF color = win::RGB(255, 255, 255);
    if (FCanvas) {
        fill = FCanvas->Brush()->Style() != bsClear;
        color = ToColorRef(FCanvas->Brush()->Color());
    }
    const int bpp = depth / 8;
    for (int y = 0; y < AHeight; ++y) {
        uint8_t* d = image->ScanLine(y);
        const uint8_t* s = FImage && y < Height() ? FImage->ScanLine(y) : nullptr;
        const int keep = s ? std::min(AWidth, Width()) : 0;
        // Copying raw bytes works because every method that changes the image or FPixelFormat
        // keeps the image's depth equal to DepthOf(FPixelFormat).
        if (keep > 0)
            std::memcpy(d, s, static_cast<size_t>(keep) * bpp);
        for (int x = keep; x < AWidth; ++x) {
            uint8_t* p = d + x * bpp;
            if (fill) {
                p[0] = win::GetBValue(color);
                p[1] = win::GetGValue(color);
                p[2] = win::GetRValue(color);
            }
            // Opacity is set even when a clear brush leaves the colour bytes unfilled, so new
            // pixels are not see-through.
            if (bpp == 4)
                p[3] = 255;
        }
    }
    NewImage(image.release());
    Changed();
}

TCanvas* TBitmap::Canvas() {
    if (!FCanvas) {
        FCanvas = std::make_unique<TBitmapCanvas>(this);
        // Drawing on the canvas thereby marks the bitmap as modified and reaches its listener.
        FCanvas->OnChange = [this](TObject*) { Changed(); };
    }
    return FCanvas.get();
}

// Takes ownership of the image and adopts its depth as the format. Null leaves an empty bitmap
// that keeps its format for the next SetSize.
void TBitmap::SetHandle(win::HBITMAP Value) {
    if (Value == FImage)
        return;
    NewImage(Value);
    if (Value) {
        FPixelFormat = Value->BitCount() == 32 ? pf32bit : pf24bit;
        FHandleType = bmDIB;
    }
    Changed();
}

void TBitmap::SetHandleType(TBitmapHandleType Value) {
    if (Value == FHandleType)
        return;
    if (Value == bmDDB) {
        SetPixelFormat(pfDevice);
    } else {
        // The same 32 bits, now chosen rather than the screen's.
        FPixelFormat = pf32bit;
        FHandleType = bmDIB;
        Changed();
    }
}

TPixelFormat TBitmap::PixelFormat() const {
    return FPixelFormat;
}

// Formats other than pfDevice and pf32bit are folded into pf24bit first, so PixelFormat() may
// report another value than the one set.
void TBitmap::SetPixelFormat(TPixelFormat Value) {
    if (Value != pfDevice && Value != pf32bit)
        Value = pf24bit;
    if (Value == FPixelFormat)
        return;
    const int depth = DepthOf(Value);
    if (FImage && FImage->BitCount() != depth) {
        // The converted copy exists before the old image is released, so a failure here changes
        // nothing.
        std::unique_ptr<win::Bitmap> image = Guarded([&] { return FImage->Clone(depth); });
        NewImage(image.release());
    }
    FPixelFormat = Value;
    FHandleType = Value == pfDevice ? bmDDB : bmDIB;
    Changed();
}

// The pointer is good until the image is replaced, for example by SetSize or a load. Writing
// through it does not call Changed(), which is left to the writer.
uint8_t* TBitmap::ScanLine(int Row) {
    if (!FImage || Row < 0 || Row >= FImage->Height())
        throw EInvalidGraphicOperation("Scan line index out of range");
    return FImage->ScanLine(Row);
}

TColor TBitmap::TransparentColor() const {
    if (FTransparentMode == tmFixed)
        return FTransparentColor;
    if (Empty())
        return clNone;
    // In automatic mode the bottom left pixel decides, so drawing over it changes which colour is
    // see-through.
    return static_cast<TColor>(FImage->GetPixel(0, FImage->Height() - 1));
}

void TBitmap::SetTransparentColor(TColor Value) {
    // An equal colour is not enough to stop here: the mode must also match what the colour
    // implies, automatic for clDefault and fixed for any other.
    if (Value == FTransparentColor && (Value == clDefault) == (FTransparentMode == tmAuto))
        return;
    FTransparentColor = Value;
    FTransparentMode = Value == clDefault ? tmAuto : tmFixed;
    Changed();
}

void TBitmap::SetTransparentMode(TTransparentMode Value) {
    if (Value == FTransparentMode)
        return;
    if (Value == tmAuto)
        SetTransparentColor(clDefault);
    else
        SetTransparentColor(TransparentColor());
}

// Makes a full copy of the pixels, so later edits to one bitmap do not show in the other. The
// source's canvas settings are not copied. Null empties the bitmap.
void TBitmap::Assign(TPersistent* Source) {
    if (Source == this)
        return;
    if (!Source) {
        NewImage(nullptr);
        Changed();
        return;
    }
    if (auto* b = dynamic_cast<TBitmap*>(Source)) {
        win::HBITMAP copy = nullptr;
        if (b->FImage) {
            // Cloned before anything in this bitmap changes, so a failure leaves it whole.
            std::unique_ptr<win::Bitmap> image =
                Guarded([&] { return b->FImage->Clone(b->FImage->BitCount()); });
            copy = image.release();
        }
        NewImage(copy);
        FPixelFormat = b->FPixelFormat;
        FHandleType = b->FHandleType;
        FTransparentColor = b->FTransparentColor;
        FTransparentMode = b->FTransparentMode;
        FTransparent = b->FTransparent;
        Changed();
        return;
    }
    TGraphic::Assign(Source);
}

void TBitmap::LoadFromStream(TStream* Stream) {
    const std::vector<uint8_t> data = ReadPictureData(Stream);
    if (data.empty()) {
        NewImage(nullptr);
        Changed();
        return;
    }
    // Decoding comes before NewImage, so a damaged file raises an error while the old image is
    // still in place.
    std::unique_ptr<win::Bitmap> image = Guarded([&] { return win::ReadBmp(data); });
    NewImage(image.release());
    FPixelFormat = FImage->BitCount() == 32 ? pf32bit : pf24bit;
    FHandleType = bmDIB;
    Changed();
}

void TBitmap::SaveToStream(TStream* Stream) {
    // A bitmap without an image writes no bytes, which LoadFromStream reads back as an empty
    // bitmap.
    if (FImage)
        WritePictureData(Stream, win::WriteBmp(*FImage));
}

void TBitmap::LoadFromResourceName(std::string_view ResName) {
    // A missing name leaves an empty picture behind the error.
    if (!ResourceExists(ResName, rkBitmap)) {
        NewImage(nullptr);
        Changed();
    }
    TResourceStream stream(ResName, rkBitmap);
    LoadFromStream(&stream);
}

void TBitmap::Draw(TCanvas* ACanvas, const TRect& Rect) {
    TCanvas* own = Canvas();
    // FreeContext takes the same lock, so another thread cannot delete the source context while it
    // is being copied from.
    own->Lock();
    try {
        win::HDC src = own->Handle();
        win::HDC dst = ACanvas->Handle();
        // Pixels of the transparent colour are skipped in this branch, and the canvas's copy mode
        // has no effect on it.
        if (Transparent()) {
            win::TransparentBlt(dst, Rect.Left, Rect.Top, Rect.Width(), Rect.Height(), src, 0, 0,
                                Width(), Height(), ToColorRef(TransparentColor()));
        } else {
            // When shrinking, this mode drops surplus rows and columns instead of combining them,
            // which would spoil colours. The old mode is put back because the context belongs to
            // the target canvas.
            const int mode = win::SetStretchBltMode(dst, win::COLORONCOLOR);
            win::StretchBlt(dst, Rect.Left, Rect.Top, Rect.Width(), Rect.Height(), src, 0, 0,
                            Width(), Height(), ACanvas->CopyMode());
            win::SetStretchBltMode(dst, mode);
        }
    } catch (...) {
        own->Unlock();
        throw;
    }
    own->Unlock();
}

TBitmapCanvas::~TBitmapCanvas() {
    // Has to happen here: the base destructor lets go of the handle but does not delete the
    // context.
    FreeContext();
}

// Called by RequiredState when the canvas has no context. A bitmap without an image still gets
// one, so fonts can be measured on it.
void TBitmapCanvas::CreateHandle() {
    win::HDC dc = win::CreateCompatibleDC(nullptr);
    if (!dc)
        throw EOutOfResources("Out of system resources");
    // An image can be selected into one context at a time, so this fails if another holds it. The
    // new context is deleted before the error is raised, or it would leak.
    if (FBitmap->FImage && !win::SelectObject(dc, FBitmap->FImage)) {
        win::DeleteDC(dc);
        throw EInvalidGraphicOperation("The bitmap is selected into another device context");
    }
    FOwnDC = dc;
    SetHandle(dc);
}

// Does nothing without a context, so repeated calls do no harm. SetHandle comes before DeleteDC
// because it still selects stock objects into the context.
void TBitmapCanvas::FreeContext() {
    if (!FOwnDC)
        return;
    Lock();
    SetHandle(nullptr);
    win::DeleteDC(FOwnDC);
    FOwnDC = nullptr;
    Unlock();
}

// ---------------------------------------------------------------------------------------------
// Drawing with opacity

bool HasSeeThroughPixels(const win::Bitmap& Source) {
    // Other depths have no opacity byte and count as fully opaque.
    if (Source.BitCount() != 32)
        return false;
    for (int y = 0; y < Source.Height(); ++y) {
        const uint8_t* row = Source.ScanLine(y);
        for (int x = 0; x < Source.Width(); ++x)
            if (row[4 * x + 3] != 255)
                return true;
    }
    return false;
}

// Mixes a 32-bit image, whose colours are not multiplied by their opacity, into the canvas, scaled
// to Rect by picking the nearest source pixel. An empty rectangle or another depth draws nothing,
// without an error.
void DrawAlphaBitmap(TCanvas* ACanvas, const TRect& Rect, const win::Bitmap& Source) {
    if (Rect.IsEmpty() || Source.Width() == 0 || Source.Height() == 0 || Source.BitCount() != 32)
        return;
    win::HDC dst = ACanvas->Handle();
    // Only the part the clip lets through is worth the work.
    win::RECT clip, area;
    const win::RECT want = Rect;
    if (win::GetClipBox(dst, &clip) == win::ERROR || !win::IntersectRect(&area, &want, &clip))
        return;
    const int aw = area.right - area.left, ah = area.bottom - area.top;
    // What lies under the picture is read, mixed with it, and written back.
    std::unique_ptr<win::Bitmap> under;
    // If the temporary bitmap cannot be made, the picture is left undrawn and painting goes on.
    try {
        under = std::make_unique<win::Bitmap>(aw, ah, 32);
    } catch (const std::exception&) {
        return;
    }
    win::HDC mem = win::CreateCompatibleDC(dst);
    if (!mem)
        return;
    win::SelectObject(mem, under.get());
    win::BitBlt(mem, 0, 0, aw, ah, dst, area.left, area.top, win::SRCCOPY);
    const int sw = Source.Width(), sh = Source.Height();
    const int64_t rw = Rect.Width(), rh = Rect.Height();
    // The source column for each target column is worked out once and reused for every row.
    std::vector<int> xs(static_cast<size_t>(aw));
    for (int x = 0; x < aw; ++x) {
        // Counted from the picture's edge, not the clipped area's, so a partly hidden picture
        // lines up with what was drawn before.
        const int64_t i = x + area.left - Rect.Left;
        xs[static_cast<size_t>(x)] =
            static_cast<int>(std::min<int64_t>((2 * i + 1) * sw / (2 * rw), sw - 1));
    }
    for (int y = 0; y < ah; ++y) {
        const int64_t j = y + area.top - Rect.Top;
        const int sy = static_cast<int>(std::min<int64_t>((2 * j + 1) * sh / (2 * rh), sh - 1));
        const uint8_t* s = Source.ScanLine(sy);
        uint8_t* d = under->ScanLine(y);
        for (int x = 0; x < aw; ++x) {
            const uint8_t* sp = s + 4 * xs[static_cast<size_t>(x)];
            uint8_t* dp = d + 4 * x;
            const unsigned a = sp[3];
            if (a == 0)
                continue;
            for (int c = 0; c < 3; ++c)
                dp[c] = static_cast<uint8_t>((sp[c] * a + dp[c] * (255 - a) + 127) / 255);
        }
    }
    win::BitBlt(dst, area.left, area.top, aw, ah, mem, 0, 0, win::SRCCOPY);
    // The context goes first; the temporary bitmap it holds is destroyed on return.
    win::DeleteDC(mem);
}

// ---------------------------------------------------------------------------------------------
// TIcon

namespace {

// Built byte by byte, so the data needs no alignment and the machine's byte order does not matter.
// The caller makes sure that the bytes are there.
uint32_t Le16(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8);
}

uint32_t Le32(const uint8_t* p) {
    return Le16(p) | (Le16(p + 2) << 16);
}

void PutLe32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i)
        v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

// One image in an icon file. Data is a view into the file's bytes, which must outlive the entry.
struct TIconEntry {
    int Width;
    int Height;
    int Bits;
    std::span<const uint8_t> Data;
};

// Limits a decoded icon to 1024 * 1024 * 4 bytes, 4 MB, whatever its header claims.
constexpr int kMaxIconSide = 1024;

// Reads a 6-byte header and then 16 bytes per image, so two images need at least 38 bytes. The
// list it returns has at least one entry, which ChooseIcon relies on. A single bad entry rejects
// the whole file.
std::vector<TIconEntry> ReadIconDirectory(std::span<const uint8_t> d) {
    if (d.size() < 6 || Le16(&d[0]) != 0 || Le16(&d[2]) != 1)
        throw EInvalidGraphic("The data is not an icon");
    const size_t count = Le16(&d[4]);
    if (count == 0 || d.size() < 6 + 16 * count)
        throw EInvalidGraphic("The icon is damaged");
    std::vector<TIconEntry> entries;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* e = &d[6 + 16 * i];
        const uint32_t size = Le32(e + 8), offset = Le32(e + 12);
        // The offset is tested first so that the subtraction cannot wrap; adding offset and size
        // in 32 bits could.
        if (offset > d.size() || size > d.size() - offset || size == 0)
            throw EInvalidGraphic("The icon is damaged");
        int bits = static_cast<int>(Le16(e + 6));
        // Some files leave the depth at 0; it is then derived from the number of colours: 2 gives
        // 1 bit, 16 gives 4, and 0, meaning no palette, counts as 32.
        if (bits == 0) {
            const int colors = e[2];
            bits = colors == 0 ? 32 : colors <= 2 ? 1 : colors <= 16 ? 4 : 8;
        }
        entries.push_back(
            TIconEntry{e[0] ? e[0] : 256, e[1] ? e[1] : 256, bits, d.subspan(offset, size)});
    }
    return entries;
}

// Exactly the size asked for, else the smallest that is larger, else the largest; the deepest of
// equal sizes.
const TIconEntry& ChooseIcon(const std::vector<TIconEntry>& Entries, int W, int H) {
    // The lowest rank wins, compared from left to right; areas and depths are negated where larger
    // is better. Asked for 32x32 among 16, 48 and 256, the 48 ranks {1, 2304}, ahead of {1, 65536}
    // and {2, -256}. An entry larger on one side alone, such as 64x16, falls in the last group.
    auto rank = [&](const TIconEntry& e) {
        const int64_t area = int64_t{e.Width} * e.Height;
        if (e.Width == W && e.Height == H)
            return std::tuple<int, int64_t, int>{0, 0, -e.Bits};
        if (e.Width >= W && e.Height >= H)
            return std::tuple<int, int64_t, int>{1, area, -e.Bits};
        return std::tuple<int, int64_t, int>{2, -area, -e.Bits};
    };
    return *std::min_element(Entries.begin(), Entries.end(),
                             [&](const auto& a, const auto& b) { return rank(a) < rank(b); });
}

// Pos never passes the end of Data, so the remaining length can be had by subtraction without
// wrapping.
struct TPngReader {
    std::span<const uint8_t> Data;
    size_t Pos = 0;
};

// Called by cairo for each piece of the file. It must deliver the full length or report an error,
// so a truncated file fails here.
cairo_status_t ReadPngBytes(void* closure, unsigned char* data, unsigned int length) {
    auto* r = static_cast<TPngReader*>(closure);
    if (r->Data.size() - r->Pos < length)
        return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, r->Data.data() + r->Pos, length);
    r->Pos += length;
    return CAIRO_STATUS_SUCCESS;
}

std::unique_ptr<win::Bitmap> DecodePngIcon(std::span<const uint8_t> d) {
    // The size from the header first: a damaged one must not ask for a huge surface.
    if (d.size() < 24)
        throw EInvalidGraphic("The icon is damaged");
    // In a PNG file the width starts at byte 16 and the height at byte 20, highest byte first: 0,
    // 0, 1, 0 is 256.
    const uint32_t pw =
        (uint32_t{d[16]} << 24) | (uint32_t{d[17]} << 16) | (uint32_t{d[18]} << 8) | d[19];
    const uint32_t ph =
        (uint32_t{d[20]} << 24) | (uint32_t{d[21]} << 16) | (uint32_t{d[22]} << 8) | d[23];
    if (pw == 0 || ph == 0 || pw > kMaxIconSide || ph > kMaxIconSide)
        throw EInvalidGraphic("The icon is damaged");
    TPngReader reader{d};
    cairo_surface_t* s = cairo_image_surface_create_from_png_stream(ReadPngBytes, &reader);
    // On failure cairo returns a surface in an error state, not null, and that has to be destroyed
    // as well.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        throw EInvalidGraphic("The icon is damaged");
    }
    const cairo_format_t format = cairo_image_surface_get_format(s);
    const int width = cairo_image_surface_get_width(s), height = cairo_image_surface_get_height(s);
    if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) {
        cairo_surface_destroy(s);
        throw EInvalidGraphic("The icon's picture is of an unsupported kind");
    }
    auto image = std::make_unique<win::Bitmap>(width, height, 32);
    // cairo requires a flush before the pixels are read directly.
    cairo_surface_flush(s);
    const uint8_t* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < height; ++y) {
        const auto* src = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
        uint8_t* dst = image->ScanLine(y);
        for (int x = 0; x < width; ++x) {
            const uint32_t p = src[x];
            // The top byte of an RGB24 pixel is unused and must not be taken for an opacity.
            const unsigned a = format == CAIRO_FORMAT_ARGB32 ? p >> 24 : 255;
            // cairo keeps colours multiplied by the opacity; ours are not.
            auto un = [&](unsigned c) {
                // Half of the divisor is added for rounding: a stored 64 at opacity 128 becomes
                // (64 * 255 + 64) / 128 = 128. Fully see-through pixels become 0, which also
                // avoids dividing by zero.
                return a ? static_cast<uint8_t>((c * 255 + a / 2) / a) : 0;
            };
            dst[4 * x] = un(p & 0xFF);
            dst[4 * x + 1] = un((p >> 8) & 0xFF);
            dst[4 * x + 2] = un((p >> 16) & 0xFF);
            dst[4 * x + 3] = static_cast<uint8_t>(a);
        }
    }
    cairo_surface_destroy(s);
    return image;
}

// An image stored as a bitmap: its header with the height of colour and mask together, its
// colour table, the colour pixels, then a one-bit mask (1 = see-through), both bottom-up.
std::unique_ptr<win::Bitmap> DecodeDibIcon(std::span<const uint8_t> d) {
    if (d.size() < 40)
        throw EInvalidGraphic("The icon is damaged");
    const uint32_t headerSize = Le32(&d[0]);
    const int32_t width = static_cast<int32_t>(Le32(&d[4]));
    const int32_t fullHeight = static_cast<int32_t>(Le32(&d[8]));
    const int bits = static_cast<int>(Le16(&d[14]));
    const uint32_t compression = Le32(&d[16]);
    const uint32_t used = Le32(&d[32]);
    // A negative height, which marks rows stored from the top down, is rejected too. The full
    // height must be at least 2, so that half of it is at least one row.
    if (headerSize < 40 || headerSize > d.size() || width <= 0 || width > kMaxIconSide ||
        fullHeight <= 0 || fullHeight / 2 > kMaxIconSide || fullHeight < 2)
        throw EInvalidGraphic("The icon is damaged");
    const int height = fullHeight / 2;
    uint64_t colors = 0;
    // Up to 8 bits a colour table follows the header; a count of 0 means a full one, so 4 bits
    // gives 16 entries.
    if (bits <= 8)
        colors = used ? used : uint64_t{1} << bits;
    // With compression 3 and a 40-byte header, three 4-byte colour masks follow the header; longer
    // headers contain them.
    const uint64_t masks = compression == 3 && headerSize == 40 ? 12 : 0;
    // Rows are padded to a multiple of 4 bytes: 17 pixels at 24 bits take 51 bytes and are stored
    // in 52, and their mask row takes 4.
    const uint64_t xorStride = ((uint64_t(width) * bits + 31) / 32) * 4;
    const uint64_t andStride = ((uint64_t(width) + 31) / 32) * 4;
    const uint64_t pixels = headerSize + masks + colors * 4;
    const uint64_t xorEnd = pixels + xorStride * height;
    // The sums are in 64 bits, so a huge colour count cannot wrap them before it is refused here.
    if (colors > 256 || xorEnd > d.size())
        throw EInvalidGraphic("The icon is damaged");
    // The colour part as a BMP file, its height halved, for the BMP reader.
    std::vector<uint8_t> bmp{'B', 'M'};
    PutLe32(bmp, static_cast<uint32_t>(14 + xorEnd));
    PutLe32(bmp, 0);
    // The pixel offset counts from the start of the file, so it includes the 14-byte file header
    // put in front.
    PutLe32(bmp, static_cast<uint32_t>(14 + pixels));
    bmp.insert(bmp.end(), d.begin(), d.begin() + static_cast<ptrdiff_t>(xorEnd));
    for (int i = 0; i < 4; ++i) {
        // With the full height left in, the reader would take the mask for further rows of colour.
        bmp[14 + 8 + i] = static_cast<uint8_t>(static_cast<uint32_t>(height) >> (8 * i));
        bmp[14 + 20 + i] = 0; // image size: computed by the reader
    }
    std::unique_ptr<win::Bitmap> colour = Guarded([&] { return win::ReadBmp(bmp); });
    auto image = colour->BitCount() == 32 ? std::move(colour) : colour->Clone(32);
    // A 32-bit image carries its opacities, unless they are all 0 (then the mask says).
    bool alpha = false;
    // Looks for a first opacity that is not 0 and stops there. Other depths have no opacities of
    // their own, so the mask decides for them.
    if (bits == 32)
        for (int y = 0; y < height && !alpha; ++y)
            for (int x = 0; x < width && !alpha; ++x)
                alpha = image->ScanLine(y)[4 * x + 3] != 0;
    // A missing or cut-off mask is not an error; without opacities of its own, the image is then
    // fully opaque.
    const bool hasMask = xorEnd + andStride * height <= d.size();
    for (int y = 0; y < height; ++y) {
        uint8_t* row = image->ScanLine(y);
        const uint8_t* mask =
            hasMask ? d.data() + xorEnd + andStride * static_cast<uint64_t>(height - 1 - y)
                    : nullptr;
        for (int x = 0; x < width; ++x) {
            if (alpha)
                continue;
            // The highest bit is the leftmost pixel, so x = 10 is bit 5 of byte 1.
            const bool see = mask && ((mask[x / 8] >> (7 - x % 8)) & 1);
            row[4 * x + 3] = see ? 0 : 255;
        }
    }
    return image;
}

// An icon entry holds either a whole PNG file or a bitmap without its file header; the PNG
// signature tells which.
std::unique_ptr<win::Bitmap> DecodeIconImage(std::span<const uint8_t> d) {
    static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (d.size() >= 8 && std::memcmp(d.data(), kPng, 8) == 0)
        return DecodePngIcon(d);
    return DecodeDibIcon(d);
}

} // namespace

TIcon::TIcon() {
    FTransparent = true;
}

TIcon::~TIcon() = default;

int TIcon::Width() const {
    return FImage ? FImage->Width() : 0;
}

int TIcon::Height() const {
    return FImage ? FImage->Height() : 0;
}

// Decodes the image nearest the requested size and keeps the whole file beside it, so SetSize can
// choose again and saving loses none of the other images. Both fields are set after everything
// that can throw. Callers send the notification.
void TIcon::LoadData(std::vector<uint8_t> Data) {
    const std::vector<TIconEntry> entries = ReadIconDirectory(Data);
    std::unique_ptr<win::Bitmap> image = Guarded([&] {
        return DecodeIconImage(ChooseIcon(entries, FRequestedWidth, FRequestedHeight).Data);
    });
    FImage = std::move(image);
    FData = std::move(Data);
}

// Sets the size wanted, not the size obtained: Width() and Height() report the image that was
// chosen, which is not scaled. Without data the request is remembered for the next load.
void TIcon::SetSize(int AWidth, int AHeight) {
    AWidth = std::max(AWidth, 1);
    AHeight = std::max(AHeight, 1);
    if (AWidth == FRequestedWidth && AHeight == FRequestedHeight)
        return;
    FRequestedWidth = AWidth;
    FRequestedHeight = AHeight;
    if (!FData.empty()) {
        // Passes a copy, since LoadData moves its argument into FData at the end.
        LoadData(FData);
        Changed();
    }
}

// Copies the file's bytes as well as the decoded image, so the copy can be resized and saved on
// its own. Null empties the icon but keeps the requested size.
void TIcon::Assign(TPersistent* Source) {
    if (Source == this)
        return;
    if (!Source) {
        FData.clear();
        FImage.reset();
        Changed();
        return;
    }
    if (auto* i = dynamic_cast<TIcon*>(Source)) {
        FRequestedWidth = i->FRequestedWidth;
        FRequestedHeight = i->FRequestedHeight;
        FData = i->FData;
        FImage = i->FImage ? i->FImage->Clone(32) : nullptr;
        Changed();
        return;
    }
    TGraphic::Assign(Source);
}

void TIcon::LoadFromStream(TStream* Stream) {
    // An empty stream raises an error here, unlike for a bitmap, because the icon header is
    // missing.
    LoadData(ReadPictureData(Stream));
    Changed();
}

void TIcon::SaveToStream(TStream* Stream) {
    // Writes the file as it was loaded, with all its images, not just the one shown.
    WritePictureData(Stream, FData);
}

void TIcon::LoadFromResourceName(std::string_view ResName) {
    // A missing name leaves an empty picture behind the error.
    if (!ResourceExists(ResName, rkIcon)) {
        FData.clear();
        FImage.reset();
        Changed();
    }
    TResourceStream stream(ResName, rkIcon);
    LoadFromStream(&stream);
}

void TIcon::Draw(TCanvas* ACanvas, const TRect& Rect) {
    if (FImage)
        DrawAlphaBitmap(ACanvas, Rect, *FImage);
}

// ---------------------------------------------------------------------------------------------
// TPicture

namespace {

// Picks the class from the leading bytes and returns it still empty. Data shorter than a signature
// does not match it, so an empty stream ends in the error at the bottom.
std::unique_ptr<TGraphic> GraphicFor(std::span<const uint8_t> d) {
    auto starts = [&](std::initializer_list<uint8_t> sig) {
        return d.size() >= sig.size() && std::equal(sig.begin(), sig.end(), d.begin());
    };
    if (starts({'B', 'M'}))
        return std::make_unique<TBitmap>();
    if (starts({0xFF, 0xD8, 0xFF}))
        return std::make_unique<TJPEGImage>();
    if (starts({'G', 'I', 'F', '8', '7', 'a'}) || starts({'G', 'I', 'F', '8', '9', 'a'}))
        return std::make_unique<TGIFImage>();
    if (starts({0, 0, 1, 0}))
        return std::make_unique<TIcon>();
    throw EInvalidGraphic("The picture is of an unknown kind");
}

} // namespace

TPicture::TPicture() = default;

TPicture::~TPicture() {
    // The handler points at this picture, so it is removed before the graphic is destroyed.
    if (FGraphic)
        FGraphic->OnChange = nullptr;
}

// Takes ownership and destroys the previous graphic, so pointers obtained earlier from Bitmap() or
// Icon() no longer hold. Null is allowed and leaves the picture empty.
void TPicture::Adopt(std::unique_ptr<TGraphic> NewGraphic) {
    if (FGraphic)
        FGraphic->OnChange = nullptr;
    FGraphic = std::move(NewGraphic);
    if (FGraphic)
        FGraphic->OnChange = [this](TObject*) { Changed(); };
    Changed();
}

void TPicture::SetGraphic(TGraphic* Value) {
    if (!Value) {
        Adopt(nullptr);
        return;
    }
    // The picture's own graphic is already in place; copying it would destroy the object the
    // caller is holding.
    if (Value == FGraphic.get())
        return;
    std::unique_ptr<TGraphic> copy = Value->NewEmpty();
    // The copy is filled before it gets a handler, so listeners hear a single change, from Adopt.
    // The caller keeps its own graphic.
    copy->Assign(Value);
    Adopt(std::move(copy));
}

// Asking for a bitmap while the picture holds another kind discards that graphic and puts an empty
// bitmap in its place; nothing is converted. The cast below is then certain to fit.
TBitmap* TPicture::Bitmap() {
    if (!dynamic_cast<TBitmap*>(FGraphic.get()))
        Adopt(std::make_unique<TBitmap>());
    return static_cast<TBitmap*>(FGraphic.get());
}

// Works like Bitmap(): a graphic of another kind is lost and replaced by an empty icon.
TIcon* TPicture::Icon() {
    if (!dynamic_cast<TIcon*>(FGraphic.get()))
        Adopt(std::make_unique<TIcon>());
    return static_cast<TIcon*>(FGraphic.get());
}

int TPicture::Width() const {
    return FGraphic ? FGraphic->Width() : 0;
}

int TPicture::Height() const {
    return FGraphic ? FGraphic->Height() : 0;
}

// A picture or a single graphic can be the source, and either way SetGraphic makes a copy. Null
// empties the picture.
void TPicture::Assign(TPersistent* Source) {
    if (!Source)
        SetGraphic(nullptr);
    else if (auto* p = dynamic_cast<TPicture*>(Source))
        SetGraphic(p->Graphic());
    else if (auto* g = dynamic_cast<TGraphic*>(Source))
        SetGraphic(g);
    else
        TPersistent::Assign(Source);
}

void TPicture::AssignTo(TPersistent* Dest) {
    // An empty picture passes null on, which empties a bitmap or icon given as the target.
    if (auto* g = dynamic_cast<TGraphic*>(Dest))
        g->Assign(FGraphic.get());
    else
        TPersistent::AssignTo(Dest);
}

// The kind has to be known before the graphic can be made, so all bytes are read first and then
// replayed from memory. Adopt comes last: unknown or damaged data raises an error and leaves the
// present graphic alone.
void TPicture::LoadFromStream(TStream* Stream) {
    const std::vector<uint8_t> data = ReadPictureData(Stream);
    std::unique_ptr<TGraphic> graphic = GraphicFor(data);
    TBytesStream bytes(data);
    graphic->LoadFromStream(&bytes);
    Adopt(std::move(graphic));
}

void TPicture::LoadFromFile(const std::string& FileName) {
    TFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(&stream);
}

void TPicture::SaveToFile(const std::string& FileName) {
    // Without a graphic no file is created, and an existing one is left as it is.
    if (FGraphic)
        FGraphic->SaveToFile(FileName);
}

void TPicture::SaveToStream(TStream* Stream) {
    if (FGraphic)
        FGraphic->SaveToStream(Stream);
}

void TPicture::Changed() {
    if (OnChange)
        OnChange(this);
}

} // namespace vcl
