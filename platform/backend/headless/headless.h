#pragma once
// A screen in memory. Top-level windows are composed onto it in Z order, through their regions
// and layered attributes; input is handed in at screen points and goes through the window
// system's routing (hit testing, capture, regions) as on a real screen. The screen, or one
// window, can be written to a PNG file.
#include "platform/win/backend.h"
#include "platform/win/desktop.h"
#include "platform/win/input.h"
#include "platform/win/ole.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace headless {

class Screen : public win::Backend {
public:
    // Becomes the window system's backend until it is destroyed. Make it before any window.
    explicit Screen(int width = 1024, int height = 768);
    ~Screen() override;
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    // Where maximised windows go (the whole screen unless set).
    void SetWorkArea(const win::RECT& area);

    win::SIZE ScreenSize() override;
    win::RECT WorkArea() override;
    cairo_surface_t* CreateSurface(win::HWND hwnd, int width, int height) override;
    void ReleaseSurface(win::HWND hwnd, cairo_surface_t* surface) override;
    void Present(win::HWND hwnd, const win::RECT& changed) override;
    void SetCursorShape(win::HCURSOR cursor) override;
    void Beep(win::UINT type) override;
    bool ChooseFile(win::FileChoice& choice) override;

    // Input. The pointer moves to a press or release point first when it is elsewhere, as a
    // hand would move it. Events wait until the main thread's loop takes them.
    void MoveTo(int x, int y);
    void Press(int x, int y, win::MouseButton button = win::MouseButton::Left);
    void Release(int x, int y, win::MouseButton button = win::MouseButton::Left);
    void Click(int x, int y, win::MouseButton button = win::MouseButton::Left);
    void Wheel(int x, int y, int delta);
    // text: what the key types (nothing: the window system's US layout decides).
    void KeyDown(win::UINT vk, std::string_view text = {});
    void KeyUp(win::UINT vk);
    // Down and up.
    void Key(win::UINT vk, std::string_view text = {});
    // Text from an input method: WM_CHAR for each character.
    void Type(std::string_view utf8);
    // The button that is primary now (the right one when the buttons are swapped).
    static win::MouseButton Primary();

    // The file chooser's answers, scripted by the test: the function sees what the dialog asks
    // and answers as the user would (true: chosen, with fileName and filterIndex set). Without
    // one the user cancels. Times the chooser was shown since the screen was made.
    void SetFileChooser(std::function<bool(win::FileChoice&)> answer);
    int FileChoices() const { return fileChoices_; }

    // Another program puts text on the clipboard: the viewers hear of it from the loop.
    void ClipboardFromOutside(std::string_view text);

    // A drag from another program, carried out at once (main thread): the pointer over a point,
    // away from our windows, and the drop. Each gives the effect the target chose.
    static constexpr win::DWORD kAnyEffect =
        win::DROPEFFECT_COPY | win::DROPEFFECT_MOVE | win::DROPEFFECT_LINK;
    win::DWORD DragOver(int x, int y, const std::shared_ptr<const win::DragData>& data,
                        win::DWORD keyState = 0, win::DWORD allowed = kAnyEffect);
    void DragLeave();
    win::DWORD Drop(int x, int y, const std::shared_ptr<const win::DragData>& data,
                    win::DWORD keyState = 0, win::DWORD allowed = kAnyEffect);

    // The screen as it looks now. The surface belongs to the screen and stays valid until the
    // next call.
    cairo_surface_t* Compose();
    win::COLORREF Pixel(int x, int y);
    bool SavePng(const std::string& path);
    // A window's own pixels, frame included; outside its region the picture is transparent.
    bool SaveWindowPng(win::HWND hwnd, const std::string& path);

    win::HCURSOR Cursor() const { return cursor_; }
    int Beeps() const { return beeps_; }
    // Times a window's pixels were shown since the screen was made.
    int Presents() const { return presents_; }

private:
    win::SIZE size_;
    win::RECT work_;
    std::map<win::HWND, cairo_surface_t*> surfaces_;
    cairo_surface_t* screen_ = nullptr;
    win::POINT pointer_{};
    win::HCURSOR cursor_ = nullptr;
    int beeps_ = 0;
    int presents_ = 0;
    std::function<bool(win::FileChoice&)> fileChooser_;
    int fileChoices_ = 0;
};

} // namespace headless
