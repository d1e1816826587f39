#pragma once
// Message boxes, the input query and the open and save dialogs.
//
// A message box is a modal form of the class library with the text, an icon and its buttons;
// Enter presses the default button and Escape the cancel button. While a TDialogScript exists
// (tests), no dialog shows: each one takes the script's next answer and is recorded. The open
// and save dialogs show through a backend's file chooser (SetFileDialogHandler); with neither a
// script nor a chooser they are cancelled.
#include "platform/vcl/forms.h"
#include "platform/vcl/stringlist.h"

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vcl {

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn {
    mbYes,
    mbNo,
    mbOK,
    mbCancel,
    mbAbort,
    mbRetry,
    mbIgnore,
    mbAll,
    mbNoToAll,
    mbYesToAll,
    mbHelp
};
using TMsgDlgButtons = TSet<TMsgDlgBtn>;
inline const TMsgDlgButtons mbYesNoCancel{mbYes, mbNo, mbCancel};
inline const TMsgDlgButtons mbYesAllNoAllCancel{mbYes, mbYesToAll, mbNo, mbNoToAll, mbCancel};
inline const TMsgDlgButtons mbOKCancel{mbOK, mbCancel};
inline const TMsgDlgButtons mbAbortRetryIgnore{mbAbort, mbRetry, mbIgnore};

// The window system's message box flags and answers.
inline constexpr UINT MB_OKCANCEL = 0x00000001;
inline constexpr UINT MB_ABORTRETRYIGNORE = 0x00000002;
inline constexpr UINT MB_YESNOCANCEL = 0x00000003;
inline constexpr UINT MB_YESNO = 0x00000004;
inline constexpr UINT MB_RETRYCANCEL = 0x00000005;
inline constexpr UINT MB_ICONSTOP = 0x00000010;
inline constexpr UINT MB_DEFBUTTON1 = 0x00000000;
inline constexpr UINT MB_DEFBUTTON2 = 0x00000100;
inline constexpr UINT MB_DEFBUTTON3 = 0x00000200;
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// A message with the type's caption ("Warning", "Error", "Information", "Confirm"; the
// application's title for mtCustom) and icon; returns the modal result of the button pressed.
int MessageDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
               int HelpCtx = 0);
// The message with an OK button, under the application's title.
void ShowMessage(const std::string& Msg);
// Asks for a line of text; true (and Value changed) on OK.
bool InputQuery(const std::string& ACaption, const std::string& APrompt, std::string& Value);
// The window system's message box: MB_ buttons, icon and default button; Owner is the window it
// belongs to (it may be null). Returns the ID of the button pressed (IDOK, IDYES, ...).
int MessageBox(win::HWND Owner, const char* Text, const char* Caption, UINT Type);

// ---------------------------------------------------------------------------------------------
enum TOpenOption {
    ofReadOnly,
    ofOverwritePrompt,
    ofHideReadOnly,
    ofNoChangeDir,
    ofShowHelp,
    ofNoValidate,
    ofAllowMultiSelect,
    ofExtensionDifferent,
    ofPathMustExist,
    ofFileMustExist,
    ofCreatePrompt,
    ofShareAware,
    ofNoReadOnlyReturn,
    ofNoTestFileCreate,
    ofNoNetworkButton,
    ofNoLongNames,
    ofOldStyleDialog,
    ofNoDereferenceLinks,
    ofEnableIncludeNotify,
    ofEnableSizing,
    ofDontAddToRecent,
    ofForceShowHidden
};
using TOpenOptions = TSet<TOpenOption>;

class TCommonDialog : public TComponent {
public:
    using TComponent::TComponent;
    // Shows the dialog; true when the user chose (OK).
    virtual bool Execute() = 0;
    TNotifyEvent OnShow;
    TNotifyEvent OnClose;
};

class TOpenDialog : public TCommonDialog {
public:
    explicit TOpenDialog(TComponent* AOwner);
    ~TOpenDialog() override;

    const std::string& FileName() const { return FFileName; }
    void SetFileName(const std::string& Value) { FFileName = Value; }
    // Every file chosen (one unless ofAllowMultiSelect).
    TStrings* Files() const { return FFiles.get(); }
    // Pairs of description and masks separated by "|": "Text files|*.txt|All|*.*". The masks of
    // one filter are separated by ";".
    const std::string& Filter() const { return FFilter; }
    void SetFilter(const std::string& Value) { FFilter = Value; }
    // 1-based; on OK, the filter the user ended with.
    int FilterIndex() const { return FFilterIndex; }
    void SetFilterIndex(int Value) { FFilterIndex = Value; }
    const std::string& InitialDir() const { return FInitialDir; }
    void SetInitialDir(const std::string& Value) { FInitialDir = Value; }
    const std::string& DefaultExt() const { return FDefaultExt; }
    void SetDefaultExt(const std::string& Value) { FDefaultExt = Value; }
    const std::string& Title() const { return FTitle; }
    void SetTitle(const std::string& Value) { FTitle = Value; }
    TOpenOptions Options() const { return FOptions; }
    void SetOptions(TOpenOptions Value) { FOptions = Value; }

    bool Execute() override;

protected:
    virtual bool IsSave() const { return false; }

private:
    std::string FFileName;
    std::unique_ptr<TStringList> FFiles;
    std::string FFilter;
    int FFilterIndex = 1;
    std::string FInitialDir;
    std::string FDefaultExt;
    std::string FTitle;
    TOpenOptions FOptions{ofHideReadOnly, ofEnableSizing};
};

class TSaveDialog : public TOpenDialog {
public:
    using TOpenDialog::TOpenDialog;

protected:
    bool IsSave() const override { return true; }
};

// The filters of a filter string as (description, masks) pairs; a description without masks
// is dropped.
std::vector<std::pair<std::string, std::string>> ParseFilter(const std::string& Filter);

// ---------------------------------------------------------------------------------------------
// What a dialog asks, as a script or a backend sees it.
enum TDialogKind { dkMessage, dkInputQuery, dkOpenFile, dkSaveFile };

struct TDialogRequest {
    TDialogKind Kind = dkMessage;
    std::string Caption;
    // The message, or the input query's prompt.
    std::string Text;
    // Messages: the icon's type, and the buttons offered as (caption, result), left to right,
    // with the results that Enter and Escape give (0: none).
    TMsgDlgType DlgType = mtCustom;
    std::vector<std::pair<std::string, int>> Buttons;
    int DefaultResult = 0;
    int CancelResult = 0;
    // Input query: the text offered.
    std::string Value;
    // File dialogs.
    std::string Filter;
    int FilterIndex = 1;
    std::string InitialDir;
    std::string FileName;
    std::string DefaultExt;
    TOpenOptions Options;
};

struct TDialogAnswer {
    // Messages: the result of the button pressed.
    int Result = 0;
    // Input query and file dialogs: OK (true) or cancelled.
    bool Accepted = false;
    // The text entered or the file chosen (the first of Files).
    std::string Value;
    std::vector<std::string> Files;
    // File dialogs: the filter chosen (0: unchanged).
    int FilterIndex = 0;
};

// A message laid out as the request gives it (caption, icon, buttons and their results, the
// Enter and Escape answers): the script's answer while one exists, else the modal box's.
int ShowMessageRequest(const TDialogRequest& Request);

// Answers the dialogs shown while it exists, in order, and records what they asked. A dialog
// with no answer left, or an answer that does not fit it (a button it does not have), raises
// EInvalidOperation.
class TDialogScript {
public:
    TDialogScript();
    ~TDialogScript();
    TDialogScript(const TDialogScript&) = delete;
    TDialogScript& operator=(const TDialogScript&) = delete;

    // A message: the button with that result (mrOk, mrYes, IDNO, ...).
    TDialogScript& Press(int Result);
    // A message: its default (Enter) or cancel (Escape) button.
    TDialogScript& PressDefault();
    TDialogScript& PressCancel();
    // The input query: OK with that text.
    TDialogScript& Enter(const std::string& Value);
    // The input query or a file dialog: cancelled.
    TDialogScript& Cancel();
    // A file dialog: OK with that file (and filter, 0 for the one offered).
    TDialogScript& Choose(const std::string& FileName, int FilterIndex = 0);

    const std::vector<TDialogRequest>& Requests() const { return FRequests; }
    // Answers not yet used.
    int Pending() const { return static_cast<int>(FAnswers.size()); }

    // The script in force, if any.
    static TDialogScript* Current();
    // Takes the next answer for the request (and records it).
    TDialogAnswer Answer(const TDialogRequest& Request);

private:
    struct TStep {
        enum { Button, Default, CancelButton, Text, Cancelled, File } What;
        int Result = 0;
        std::string Value;
        int FilterIndex = 0;
    };
    std::deque<TStep> FAnswers;
    std::vector<TDialogRequest> FRequests;
    TDialogScript* FPrevious = nullptr;
};

// The file chooser of a backend: fills the answer and returns true when it showed.
using TFileDialogHandler =
    std::function<bool(const TDialogRequest& Request, TDialogAnswer& Answer)>;
void SetFileDialogHandler(TFileDialogHandler Handler);

} // namespace vcl
