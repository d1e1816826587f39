#pragma once
// What only a desktop supplies besides windows: the file chooser behind the open and save
// dialogs, and the icon in the notification area.
#include "platform/win/userdefs.h"

#include <functional>
#include <memory>
#include <string>

typedef struct _cairo_surface cairo_surface_t;

namespace win {

// What the open and save dialogs ask the user for.
struct FileChoice {
    bool save = false;
    HWND owner = nullptr;
    std::string title; // empty: the screen's own ("Open", "Save As")
    // As the dialogs take it: "description|patterns|description|patterns...", the patterns of a
    // description separated by ";". Case does not matter; "*.*" stands for every file.
    std::string filter;
    int filterIndex = 1; // 1-based
    std::string initialDir;
    // The name proposed (a save dialog shows it); on success the full path chosen.
    std::string fileName;
};

// Lets the user choose, modal to the owner (which is disabled meanwhile) while the window
// system's messages keep flowing. True when a file was chosen: fileName holds its path and
// filterIndex the filter in use; false when the user cancelled (or the screen has no chooser).
bool ChooseFile(FileChoice& choice);

// The icon in the notification area. The base class is the stand-in of a screen without one: it
// keeps what it is given, and a test raises its events itself.
class StatusIcon {
public:
    StatusIcon();
    virtual ~StatusIcon();
    StatusIcon(const StatusIcon&) = delete;
    StatusIcon& operator=(const StatusIcon&) = delete;

    // The picture (an image surface; the icon keeps a copy).
    virtual void SetIcon(cairo_surface_t* picture);
    virtual void SetHint(const std::string& hint);
    virtual void SetVisible(bool visible);

    const std::string& Hint() const { return hint_; }
    bool Visible() const { return visible_; }
    cairo_surface_t* Icon() const { return icon_; }

    // Raised on the main thread from the window system's loop.
    std::function<void()> OnClick;
    std::function<void()> OnDblClick;
    // The icon's menu is asked for, at a screen point (the pointer's).
    std::function<void(POINT)> OnMenu;

protected:
    std::string hint_;
    bool visible_ = false;
    cairo_surface_t* icon_ = nullptr;
};

// An icon of the screen's own kind, hidden until SetVisible.
std::unique_ptr<StatusIcon> CreateStatusIcon();

} // namespace win
