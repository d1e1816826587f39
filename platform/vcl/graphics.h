#pragma once
// The graphics classes: colours, fonts, pens and brushes, the canvas that draws with them over a
// device context of the drawing layer, and the pictures (the abstract TGraphic, TBitmap, TIcon)
// with TPicture, which holds a picture of any class.
//
// Colours: TColor holds 0x00BBGGRR, or a system colour as 0x80000000 | index, resolved to its
// current value by ColorToRGB.
#include "platform/gdi/bitmap.h"
#include "platform/vcl/classes.h"
#include "platform/vcl/streams.h"
#include "platform/vcl/sysutils.h"
#include "platform/vcl/types.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vcl {

using TColor = int32_t;

constexpr TColor SysColor(int Index) {
    return static_cast<TColor>(0x80000000u | unsigned(Index));
}

inline constexpr TColor clScrollBar = SysColor(0);
inline constexpr TColor clBackground = SysColor(1);
inline constexpr TColor clActiveCaption = SysColor(2);
inline constexpr TColor clInactiveCaption = SysColor(3);
inline constexpr TColor clMenu = SysColor(4);
inline constexpr TColor clWindow = SysColor(5);
inline constexpr TColor clWindowFrame = SysColor(6);
inline constexpr TColor clMenuText = SysColor(7);
inline constexpr TColor clWindowText = SysColor(8);
inline constexpr TColor clCaptionText = SysColor(9);
inline constexpr TColor clActiveBorder = SysColor(10);
inline constexpr TColor clInactiveBorder = SysColor(11);
inline constexpr TColor clAppWorkSpace = SysColor(12);
inline constexpr TColor clHighlight = SysColor(13);
inline constexpr TColor clHighlightText = SysColor(14);
inline constexpr TColor clBtnFace = SysColor(15);
inline constexpr TColor clBtnShadow = SysColor(16);
inline constexpr TColor clGrayText = SysColor(17);
inline constexpr TColor clBtnText = SysColor(18);
inline constexpr TColor clInactiveCaptionText = SysColor(19);
inline constexpr TColor clBtnHighlight = SysColor(20);
inline constexpr TColor cl3DDkShadow = SysColor(21);
inline constexpr TColor cl3DLight = SysColor(22);
inline constexpr TColor clInfoText = SysColor(23);
inline constexpr TColor clInfoBk = SysColor(24);
inline constexpr TColor clHotLight = SysColor(26);
inline constexpr TColor clGradientActiveCaption = SysColor(27);
inline constexpr TColor clGradientInactiveCaption = SysColor(28);
inline constexpr TColor clMenuHighlight = SysColor(29);
inline constexpr TColor clMenuBar = SysColor(30);

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clMaroon = 0x000080;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clOlive = 0x008080;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clPurple = 0x800080;
inline constexpr TColor clTeal = 0x808000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clFuchsia = 0xFF00FF;
inline constexpr TColor clAqua = 0xFFFF00;
inline constexpr TColor clLtGray = 0xC0C0C0;
inline constexpr TColor clDkGray = 0x808080;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clMoneyGreen = 0xC0DCC0;
inline constexpr TColor clSkyBlue = 0xF0CAA6;
inline constexpr TColor clCream = 0xF0FBFF;
inline constexpr TColor clMedGray = 0xA4A0A0;

// "No colour" (nothing is drawn) and "the control's default colour".
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clDefault = 0x20000000;

// The RGB value of a colour, system colours looked up at the time of the call.
int32_t ColorToRGB(TColor Color);

class EInvalidGraphic : public Exception {
public:
    using Exception::Exception;
};
class EInvalidGraphicOperation : public Exception {
public:
    using Exception::Exception;
};

class TCanvas;
class TBitmap;

// Fonts, pens and brushes: descriptions that make their drawing-layer object when a canvas first
// needs it, and make it again after a change. OnChange tells the owner (a canvas, a control).
class TGraphicsObject : public TPersistent {
public:
    TNotifyEvent OnChange;

protected:
    virtual void Changed();
};

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = TSet<TFontStyle>;
enum TFontPitch { fpDefault, fpVariable, fpFixed };
using TFontCharset = uint8_t;

class TFont : public TGraphicsObject {
public:
    TFont();
    ~TFont() override;
    // Copies name, height, colour, style, charset and pitch of another TFont.
    void Assign(TPersistent* Source) override;

    // The drawing-layer font, made on first use; owned by this object.
    win::HFONT Handle();
    // Takes over a font made elsewhere (a system font, say): the properties are read from it and
    // the font is freed with this object. Null goes back to a font made from the properties.
    void SetHandle(win::HFONT Value);
    bool HandleAllocated() const { return FHandle != nullptr; }

    const std::string& Name() const { return FName; }
    void SetName(const std::string& Value);
    // Points at PixelsPerInch; Size and Height are two views of one value.
    int Size() const;
    void SetSize(int Value);
    // Pixels: negative for the character height, positive for the cell height.
    int Height() const { return FHeight; }
    void SetHeight(int Value);
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    TFontStyles Style() const { return FStyle; }
    void SetStyle(TFontStyles Value);
    TFontCharset Charset() const { return FCharset; }
    void SetCharset(TFontCharset Value);
    TFontPitch Pitch() const { return FPitch; }
    void SetPitch(TFontPitch Value);
    int PixelsPerInch() const { return 96; }

private:
    void FreeHandle();
    void FontChanged();

    std::string FName = "MS Sans Serif";
    int FHeight = -11; // 8 points
    TColor FColor = clWindowText;
    TFontStyles FStyle;
    TFontCharset FCharset = 1; // DEFAULT_CHARSET
    TFontPitch FPitch = fpDefault;
    win::HFONT FHandle = nullptr;
};

enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
// Kept for the callers' sake: the drawing layer has no raster operations for lines, so every
// mode draws as pmCopy.
enum TPenMode {
    pmBlack,
    pmWhite,
    pmNop,
    pmNot,
    pmCopy,
    pmNotCopy,
    pmMergePenNot,
    pmMaskPenNot,
    pmMergeNotPen,
    pmMaskNotPen,
    pmMerge,
    pmNotMerge,
    pmMask,
    pmNotMask,
    pmXor,
    pmNotXor
};

class TPen : public TGraphicsObject {
public:
    TPen() = default;
    ~TPen() override;
    void Assign(TPersistent* Source) override;
    win::HPEN Handle();
    bool HandleAllocated() const { return FHandle != nullptr; }

    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    // Dashed and dotted styles apply to one-pixel pens; wider ones draw solid.
    int Width() const { return FWidth; }
    void SetWidth(int Value);
    TPenStyle Style() const { return FStyle; }
    void SetStyle(TPenStyle Value);
    TPenMode Mode() const { return FMode; }
    void SetMode(TPenMode Value);

private:
    void FreeHandle();
    void PenChanged();

    TColor FColor = clBlack;
    int FWidth = 1;
    TPenStyle FStyle = psSolid;
    TPenMode FMode = pmCopy;
    win::HPEN FHandle = nullptr;
};

// The hatched styles of the drawing layer do not exist here; a brush is solid, clear, or a
// pattern of a bitmap.
enum TBrushStyle { bsSolid, bsClear };

class TBrush : public TGraphicsObject {
public:
    TBrush() = default;
    ~TBrush() override;
    void Assign(TPersistent* Source) override;
    win::HBRUSH Handle();
    bool HandleAllocated() const { return FHandle != nullptr; }

    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    TBrushStyle Style() const { return FStyle; }
    void SetStyle(TBrushStyle Value);
    // When set, the brush tiles a copy of the bitmap (taken when the brush is made) whatever its
    // style says. The bitmap is not owned: the caller keeps it alive while it is set.
    TBitmap* Bitmap() const { return FBitmap; }
    void SetBitmap(TBitmap* Value);

private:
    void FreeHandle();
    void BrushChanged();

    TColor FColor = clWhite;
    TBrushStyle FStyle = bsSolid;
    TBitmap* FBitmap = nullptr;
    win::HBRUSH FHandle = nullptr;
};

enum TCanvasStates { csHandleValid, csFontValid, csPenValid, csBrushValid };
using TCanvasState = TSet<TCanvasStates>;

// Raster operations for CopyRect and the drawing of bitmaps (the drawing layer's values).
using TCopyMode = uint32_t;
inline constexpr TCopyMode cmBlackness = 0x00000042;
inline constexpr TCopyMode cmDstInvert = 0x00550009;
inline constexpr TCopyMode cmMergeCopy = 0x00C000CA;
inline constexpr TCopyMode cmMergePaint = 0x00BB0226;
inline constexpr TCopyMode cmNotSrcCopy = 0x00330008;
inline constexpr TCopyMode cmNotSrcErase = 0x001100A6;
inline constexpr TCopyMode cmPatCopy = 0x00F00021;
inline constexpr TCopyMode cmPatInvert = 0x005A0049;
inline constexpr TCopyMode cmPatPaint = 0x00FB0A09;
inline constexpr TCopyMode cmSrcAnd = 0x008800C6;
inline constexpr TCopyMode cmSrcCopy = 0x00CC0020;
inline constexpr TCopyMode cmSrcErase = 0x00440328;
inline constexpr TCopyMode cmSrcInvert = 0x00660046;
inline constexpr TCopyMode cmSrcPaint = 0x00EE0086;
inline constexpr TCopyMode cmWhiteness = 0x00FF0062;

class TGraphic;

// Draws on a device context with its pen, brush and font, which are selected into the context
// when a drawing call first needs them after a change.
//
// A plain TCanvas draws on whatever device context is given to SetHandle (it neither makes nor
// frees it); descendants make their own (a bitmap's canvas, a control's). Without a handle a
// drawing call raises EInvalidOperation.
//
// A canvas is used by one thread at a time. Threads that share one bracket their use with
// Lock/Unlock (recursive, per canvas); TryLock does not wait.
class TCanvas : public TPersistent {
public:
    TCanvas();
    ~TCanvas() override;

    // The device context with the canvas's font, pen and brush selected into it.
    win::HDC Handle();
    void SetHandle(win::HDC Value);
    bool HandleAllocated() const { return FHandle != nullptr; }

    TFont* Font() { return FFont.get(); }
    TPen* Pen() { return FPen.get(); }
    TBrush* Brush() { return FBrush.get(); }
    // These copy the given object's properties.
    void SetFont(TFont* Value) { FFont->Assign(Value); }
    void SetPen(TPen* Value) { FPen->Assign(Value); }
    void SetBrush(TBrush* Value) { FBrush->Assign(Value); }
    TCopyMode CopyMode() const { return FCopyMode; }
    void SetCopyMode(TCopyMode Value) { FCopyMode = Value; }

    TPoint PenPos();
    void SetPenPos(TPoint Value) { MoveTo(Value.X, Value.Y); }
    // -1 (the drawing layer's CLR_INVALID) where the clip does not reach.
    TColor Pixels(int X, int Y);
    void SetPixels(int X, int Y, TColor Value);
    // What may be drawn, in logical coordinates.
    TRect ClipRect();

    void MoveTo(int X, int Y);
    void LineTo(int X, int Y);
    // Lines through the points (the pen position is not used nor changed).
    void Polyline(std::span<const TPoint> Points);
    void Polygon(std::span<const TPoint> Points);
    void Rectangle(int X1, int Y1, int X2, int Y2);
    void Rectangle(const TRect& R) { Rectangle(R.Left, R.Top, R.Right, R.Bottom); }
    void RoundRect(int X1, int Y1, int X2, int Y2, int X3, int Y3);
    void Ellipse(int X1, int Y1, int X2, int Y2);
    void Ellipse(const TRect& R) { Ellipse(R.Left, R.Top, R.Right, R.Bottom); }
    void Arc(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4);
    // With the brush; the pen is not used.
    void FillRect(const TRect& R);
    void FrameRect(const TRect& R);
    void DrawFocusRect(const TRect& R);

    // The text's cell at (X, Y) in the font's colour, on the brush colour unless the brush is
    // clear. The pen position moves to the end of the text.
    void TextOut(int X, int Y, std::string_view Text);
    // As TextOut, kept inside R; R is first filled with the brush colour unless it is clear.
    void TextRect(const TRect& R, int X, int Y, std::string_view Text);
    TSize TextExtent(std::string_view Text);
    int TextWidth(std::string_view Text) { return TextExtent(Text).cx; }
    int TextHeight(std::string_view Text) { return TextExtent(Text).cy; }

    // The graphic at its own size, or stretched over Rect; nothing for an empty or null one.
    void Draw(int X, int Y, TGraphic* Graphic);
    void StretchDraw(const TRect& Rect, TGraphic* Graphic);
    // Source of Canvas stretched to Dest through CopyMode.
    void CopyRect(const TRect& Dest, TCanvas* Canvas, const TRect& Source);

    int LockCount() const { return FLockCount.load(); }
    void Lock();
    void Unlock();
    bool TryLock();

    // Deselects pen, brush and font, so the next drawing call selects them again.
    void Refresh();

    TNotifyEvent OnChange;
    TNotifyEvent OnChanging;

protected:
    virtual void CreateHandle() {}
    virtual void Changing();
    virtual void Changed();
    // Makes the handle (through CreateHandle) and selects the objects that State names.
    void RequiredState(TCanvasState State);
    TCanvasState State() const { return FState; }

private:
    void DeselectHandles();
    void CreatePen();
    void CreateBrush();
    void CreateFont();

    win::HDC FHandle = nullptr;
    TCanvasState FState;
    std::unique_ptr<TFont> FFont;
    std::unique_ptr<TPen> FPen;
    std::unique_ptr<TBrush> FBrush;
    TCopyMode FCopyMode = cmSrcCopy;
    std::recursive_mutex FLock;
    std::atomic<int> FLockCount{0};
};

// A picture of some kind: a bitmap, an icon, a JPEG or GIF image. Canvases draw it through
// TCanvas::Draw and StretchDraw; TPicture holds one of any class.
class TGraphic : public TPersistent {
public:
    virtual bool Empty() const = 0;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual void SetWidth(int Value) = 0;
    virtual void SetHeight(int Value) = 0;
    // Whether drawing leaves some pixels of the destination showing through.
    virtual bool Transparent() const { return FTransparent; }
    virtual void SetTransparent(bool Value);
    bool Modified() const { return FModified; }
    void SetModified(bool Value);

    // The picture file's bytes from the stream's position to its end. Data that is not a
    // picture of this class raises EInvalidGraphic and leaves the graphic as it was.
    virtual void LoadFromStream(TStream* Stream) = 0;
    virtual void SaveToStream(TStream* Stream) = 0;
    void LoadFromFile(const std::string& FileName);
    void SaveToFile(const std::string& FileName);

    // A new, empty graphic of the same class.
    virtual std::unique_ptr<TGraphic> NewEmpty() const = 0;

    TNotifyEvent OnChange;

protected:
    friend class TCanvas;
    // Draws the picture stretched over Rect of the canvas.
    virtual void Draw(TCanvas* ACanvas, const TRect& Rect) = 0;
    virtual void Changed();

    bool FTransparent = false;

private:
    bool FModified = false;
};

// pf24bit and pf32bit are the depths a bitmap has here; the smaller ones (and pfCustom) are kept
// as 24 bits and read back as pf24bit. pfDevice is the screen's depth, 32 bits.
enum TPixelFormat {
    pfDevice,
    pf1bit,
    pf4bit,
    pf8bit,
    pf15bit,
    pf16bit,
    pf24bit,
    pf32bit,
    pfCustom
};
enum TTransparentMode { tmAuto, tmFixed };
// bmDDB is a bitmap at the screen's depth (pfDevice); bmDIB one whose depth was chosen or read
// from a file.
enum TBitmapHandleType { bmDIB, bmDDB };

class TBitmapCanvas;

class TBitmap : public TGraphic {
public:
    TBitmap();
    TBitmap(int AWidth, int AHeight);
    ~TBitmap() override;
    // From another bitmap (a copy of its pixels and settings), from nothing (empty), or from any
    // graphic that can give a bitmap (JPEG, GIF, icon).
    void Assign(TPersistent* Source) override;

    bool Empty() const override;
    int Width() const override;
    int Height() const override;
    void SetWidth(int Value) override { SetSize(Value, Height()); }
    void SetHeight(int Value) override { SetSize(Width(), Value); }
    // Keeps the pixels that stay inside; new ones get the canvas's brush colour (white when the
    // bitmap has no canvas yet, nothing - black - when its brush is clear).
    void SetSize(int AWidth, int AHeight);

    TCanvas* Canvas();
    // The pixels (a drawing-layer bitmap owned by this object; null before any size is set).
    // Selected into this bitmap's canvas, it cannot be selected into another device context.
    win::HBITMAP Handle() const { return FImage; }
    // Takes over a drawing-layer bitmap (24 or 32 bits), freeing the one it had.
    void SetHandle(win::HBITMAP Value);
    bool HandleAllocated() const { return FImage != nullptr; }
    TBitmapHandleType HandleType() const { return FHandleType; }
    void SetHandleType(TBitmapHandleType Value);

    TPixelFormat PixelFormat() const;
    void SetPixelFormat(TPixelFormat Value);
    // Row Row, top first, 3 or 4 bytes a pixel in the order blue, green, red (and a fourth byte).
    // The pointer is good until the bitmap is next drawn on or changed. A row outside the
    // bitmap raises EInvalidGraphicOperation.
    uint8_t* ScanLine(int Row);

    // tmAuto takes the colour of the bottom-left pixel; setting a colour makes the mode tmFixed
    // (clDefault makes it tmAuto again).
    TColor TransparentColor() const;
    void SetTransparentColor(TColor Value);
    TTransparentMode TransparentMode() const { return FTransparentMode; }
    void SetTransparentMode(TTransparentMode Value);

    // A BMP file; no bytes at all give an empty bitmap.
    void LoadFromStream(TStream* Stream) override;
    // A BMP file at the bitmap's depth; nothing for a bitmap without pixels.
    void SaveToStream(TStream* Stream) override;
    // The program's bitmap resource of that name (a BMP file). For a name that is missing the
    // bitmap becomes empty and EResNotFound is raised.
    void LoadFromResourceName(std::string_view ResName);

    std::unique_ptr<TGraphic> NewEmpty() const override { return std::make_unique<TBitmap>(); }

protected:
    void Draw(TCanvas* ACanvas, const TRect& Rect) override;

private:
    friend class TBitmapCanvas;
    void FreeContext();
    void NewImage(win::HBITMAP Image);

    win::HBITMAP FImage = nullptr;
    std::unique_ptr<TBitmapCanvas> FCanvas;
    TPixelFormat FPixelFormat = pfDevice;
    TBitmapHandleType FHandleType = bmDDB;
    TColor FTransparentColor = clDefault;
    TTransparentMode FTransparentMode = tmAuto;
};

// A bitmap's canvas: a memory device context with the bitmap selected, made on first use.
class TBitmapCanvas : public TCanvas {
public:
    explicit TBitmapCanvas(TBitmap* ABitmap) : FBitmap(ABitmap) {}
    ~TBitmapCanvas() override;

protected:
    void CreateHandle() override;

private:
    friend class TBitmap;
    void FreeContext();
    TBitmap* FBitmap;
    win::HDC FOwnDC = nullptr;
};

// An icon file (.ico): of the images it holds, the one that best fits the size asked for (32 x 32
// unless set): that size, else the smallest larger one, else the largest; the deepest of equal
// sizes. It draws through its alpha channel or, for images without one, its mask, stretched to
// the destination.
class TIcon : public TGraphic {
public:
    TIcon();
    ~TIcon() override;
    void Assign(TPersistent* Source) override;

    bool Empty() const override { return FImage == nullptr; }
    // The chosen image's size.
    int Width() const override;
    int Height() const override;
    // These set the size asked for and choose again among the file's images.
    void SetWidth(int Value) override { SetSize(Value, FRequestedHeight); }
    void SetHeight(int Value) override { SetSize(FRequestedWidth, Value); }
    void SetSize(int AWidth, int AHeight);
    bool Transparent() const override { return true; }
    void SetTransparent(bool) override {}

    // The chosen image: 32 bits, the fourth byte of each pixel its opacity (not premultiplied).
    // Null when the icon is empty.
    const win::Bitmap* Image() const { return FImage.get(); }

    void LoadFromStream(TStream* Stream) override;
    // The icon file as it was read.
    void SaveToStream(TStream* Stream) override;
    // The program's icon resource of that name (an .ico file). For a name that is missing the
    // icon becomes empty and EResNotFound is raised.
    void LoadFromResourceName(std::string_view ResName);

    std::unique_ptr<TGraphic> NewEmpty() const override { return std::make_unique<TIcon>(); }

protected:
    void Draw(TCanvas* ACanvas, const TRect& Rect) override;

private:
    void LoadData(std::vector<uint8_t> Data);

    std::vector<uint8_t> FData;
    std::unique_ptr<win::Bitmap> FImage;
    int FRequestedWidth = 32;
    int FRequestedHeight = 32;
};

// Holds one graphic of any class (or none), owned. LoadFromFile and LoadFromStream choose the
// class from the data's first bytes: BMP, JPEG, GIF or icon.
class TPicture : public TPersistent {
public:
    TPicture();
    ~TPicture() override;
    // From another picture or a graphic (copied into a new graphic of its class), or nothing.
    void Assign(TPersistent* Source) override;

    TGraphic* Graphic() const { return FGraphic.get(); }
    // Copies the graphic (null empties the picture).
    void SetGraphic(TGraphic* Value);
    // The graphic as a bitmap or icon; when it is of another class (or there is none), it is
    // first replaced by a new, empty one.
    TBitmap* Bitmap();
    TIcon* Icon();
    void SetBitmap(TBitmap* Value) { SetGraphic(Value); }
    void SetIcon(TIcon* Value) { SetGraphic(Value); }

    int Width() const;
    int Height() const;

    // A picture whose data cannot be read raises (EInvalidGraphic for data of no known kind or
    // damaged, the stream's errors for a file that cannot be read) and stays as it was.
    void LoadFromFile(const std::string& FileName);
    void LoadFromStream(TStream* Stream);
    void SaveToFile(const std::string& FileName);
    void SaveToStream(TStream* Stream);

    TNotifyEvent OnChange;

protected:
    void AssignTo(TPersistent* Dest) override;
    virtual void Changed();

private:
    void Adopt(std::unique_ptr<TGraphic> NewGraphic);
    std::unique_ptr<TGraphic> FGraphic;
};

// For the picture classes: draws a 32-bit bitmap whose fourth bytes are opacities (0 see-through
// to 255 opaque, not premultiplied) over Rect of the canvas, stretched to the nearest pixel.
void DrawAlphaBitmap(TCanvas* ACanvas, const TRect& Rect, const win::Bitmap& Source);
// Whether any pixel of a 32-bit bitmap has an opacity below 255.
bool HasSeeThroughPixels(const win::Bitmap& Source);
// Runs a step of the drawing layer, its refusals raised as the class library's errors.
template <typename F>
auto Guarded(F&& Make) {
    try {
        return Make();
    } catch (const win::PictureError& e) {
        throw EInvalidGraphic(e.what());
    } catch (const std::invalid_argument&) {
        throw EInvalidGraphicOperation("Invalid bitmap size");
    } catch (const std::bad_alloc&) {
        throw EOutOfResources("Out of memory for the picture");
    }
}
// The bytes from the stream's position to its end (EInvalidGraphic past 1 GiB).
std::vector<uint8_t> ReadPictureData(TStream* Stream);
void WritePictureData(TStream* Stream, const std::vector<uint8_t>& Data);
// A read-only stream over bytes that outlive it.
class TBytesStream : public TCustomMemoryStream {
public:
    explicit TBytesStream(std::span<const uint8_t> Data);
};

} // namespace vcl
