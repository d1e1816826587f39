#pragma once
// The multi-video parser window: it fetches a list page (a search result, a playlist, a
// channel), collects the ids of the videos it links to, asks the site for each video's title and
// access token, and hands the checked videos to the main window with the chosen type and folder.
#include "downloader/httpget.h"
#include "platform/controls/extctrls.h"
#include "platform/controls/stdctrls.h"
#include "platform/vcl/forms.h"
#include "skin/kvobutton.h"
#include "skin/kvocombobox.h"
#include "skin/kvoedit.h"
#include "skin/kvoform.h"
#include "skin/kvolistview.h"

#include <algorithm>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

class TDownLoadFrm;

// The page's video ids in first-seen order, each once: the ids after "/watch?v=" first, then
// those after "&v="; a link that starts within 21 characters of the last one taken is skipped.
std::vector<std::string> ListPageIds(std::string_view Page);
// The same, with Seen (an empty hash set of string views) holding the ids found so far: each
// link's id is looked up there in one step, so that a page is read in time linear in its size.
// Seen's views point into Page.
template <class TSeen>
std::vector<std::string> ListPageIds(std::string_view Page, TSeen& Seen) {
    // Blanks and control characters around the page are not part of it: an id at its very end
    // stops at its last character.
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    std::string_view text = Page;
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    std::vector<std::string> ids;
    for (const std::string_view marker : {std::string_view("/watch?v="), std::string_view("&v=")}) {
        for (size_t at = 0;;) {
            const size_t p = text.find(marker, at);
            if (p == std::string_view::npos)
                break;
            const size_t start = p + marker.size();
            const std::string_view id = text.substr(start, 11);
            if (Seen.insert(id).second)
                ids.emplace_back(id);
            // The id and the ten characters after it are passed over.
            at = std::min(text.size(), start + 21);
        }
    }
    return ids;
}
// An answer of the video information page: "%XX" and "%%" decoded, "+" a blank; false when it
// carries no "&token=". Token runs to the next "&" (empty without one), Title to the next "&" or
// the end.
bool ParseVideoInfo(std::string_view Answer, std::string& Token, std::string& Title);
// A watch page: the title between "<title>" and "</title>" without the site's "YouTube - "
// prefix (or, as the site writes it now, the text before "- YouTube"), and the token after
// "\"t\": \"" behind "swfArgs".
void ParseWatchAnswer(std::string_view Page, std::string& Title, std::string& Token);

// The list page address as requested: trimmed, "/" appended when its last "/" stands before
// character 10 (a bare host).
std::string ListPageAddress(const std::string& Address);

// Per-video requests running at once at most; the others wait in list order.
inline constexpr int MaxVideoRequests = 8;

class TBDownListForm : public vcl::TForm {
public:
    // Owner: the add dialog, whose address it reads; Main: the main window that gets the tasks.
    TBDownListForm(vcl::TComponent* AOwner, TDownLoadFrm* Main);
    ~TBDownListForm() override;

    skin::TkvoForm* kvoForm1 = nullptr;
    vcl::TLabel* Label1 = nullptr;
    skin::TkvoListView* kvoListView1 = nullptr;
    skin::TkvoButton* kvoButton2 = nullptr; // Select
    skin::TkvoButton* kvoButton1 = nullptr; // Unselect
    vcl::TLabel* Label2 = nullptr;
    skin::TkvoComboBox* ComboBox2 = nullptr;
    vcl::TLabel* Label5 = nullptr;
    skin::TkvoEdit* Edit1 = nullptr;
    skin::TkvoButton* Button1 = nullptr;      // Browse
    skin::TkvoButton* SpeedButton1 = nullptr; // Download
    skin::TkvoButton* SpeedButton2 = nullptr; // Cancel
    vcl::TPanel* Panel1 = nullptr;
    vcl::TLabel* Label3 = nullptr;
    vcl::TImage* Image1 = nullptr;
    THTTPGet* HTTPGet1 = nullptr;

    void FormCreate(vcl::TObject* Sender);
    void HTTPGet1DoneString(vcl::TObject* Sender, std::string Result, int64_t mtag);
    void HTTPGet1Error(vcl::TObject* Sender);
    void kvoButton2Click(vcl::TObject* Sender);
    void kvoButton1Click(vcl::TObject* Sender);
    void SpeedButton2Click(vcl::TObject* Sender);
    void Button1Click(vcl::TObject* Sender);
    void SpeedButton1Click(vcl::TObject* Sender);
    void FormCloseQuery(vcl::TObject* Sender, bool& CanClose);

    int Answered() const { return FAnswered; }
    // Per-video requests that run now, and the most that ever ran at once.
    int RunningRequests() const { return FRunning; }
    int MostRunning() const { return FMostRunning; }

private:
    void InfoDone(vcl::TObject* Sender, std::string Result, int64_t mtag);
    void WatchDone(vcl::TObject* Sender, std::string Result, int64_t mtag);
    void VideoError(vcl::TObject* Sender);
    void AddIds(const std::vector<std::string>& Ids);
    // A per-video request: started when fewer than MaxVideoRequests run, else queued.
    void Request(int Index, bool Watch);
    void StartRequest(int Index, bool Watch);
    // A per-video request has ended: the next queued one starts.
    void RequestEnded(vcl::TObject* Getter);
    void CountAnswer();
    void Pump10ms();

    TDownLoadFrm* FMain;
    int FAnswered = 0;
    bool FClosing = false;
    THTTPGet* FLastGetter = nullptr;
    struct TQueued {
        int Index;
        bool Watch;
    };
    std::deque<TQueued> FQueue;
    int FRunning = 0;
    int FMostRunning = 0;
};

// The parser window while it is open, or null.
extern TBDownListForm* BDownListForm;

} // namespace tarnwick
