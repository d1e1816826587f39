/*
 * Fetches a list page, makes a row for each video found in it and asks the site about each row
 * before the checked ones are handed to the main window. A row holds its own state: the caption is
 * the title, sub-item 0 the token, sub-item 1 the video id, and a request's mtag is its row index.
 * Request starts or queues a request, and the handlers call RequestEnded first to free the slot.
 * An info answer without a token leads to a watch page request for the same row. Closing sets
 * FClosing, which keeps those handlers from starting more.
 */
#include "downloader/bdownlist.h"

#include "downloader/downloadfrm.h"
#include "downloader/newurllink.h"
#include "downloader/openpath.h"
#include "downloader/skinning.h"
#include "downloader/tasks.h"
#include "platform/core/paths.h"
#include "platform/core/sysutils.h"
#include "platform/core/threadqueue.h"

#include <algorithm>
#include <unordered_set>

namespace tarnwick {

using namespace vcl;
using namespace skin;

TBDownListForm* BDownListForm = nullptr;

namespace {

// A URL-encoded form: "%XX" the character, "%%" a "%", "+" a blank; a "%" that starts neither
// stays as it is.
std::string FormDecode(std::string_view Text) {
    // Each "%" test checks the length first, so a "%" at the very end falls through to the last
    // branch. "100%25+off%" gives "100% off%": "%25" is 2 * 16 + 5 = 37, the code of "%", "+"
    // becomes a blank and the final "%" is kept.
    std::string out;
    out.reserve(Text.size());
    for (size_t i = 0; i < Text.size(); ++i) {
        const char c = Text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 1 < Text.size() && Text[i + 1] == '%') {
            out += '%';
            ++i;
        } else if (c == '%' && i + 2 < Text.size() && sys::HexDigitValue(Text[i + 1]) >= 0 &&
                   sys::HexDigitValue(Text[i + 2]) >= 0) {
            out += static_cast<char>(sys::HexDigitValue(Text[i + 1]) * 16 +
                                     sys::HexDigitValue(Text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// The text after Key up to the next "&", or to the end when AllowEnd (else empty).
std::string ValueAfter(const std::string& Text, size_t KeyEnd, bool AllowEnd) {
    const size_t amp = Text.find('&', KeyEnd);
    if (amp == std::string::npos)
        return AllowEnd ? Text.substr(KeyEnd) : std::string();
    return Text.substr(KeyEnd, amp - KeyEnd);
}

constexpr const char* Agent = "Mozilla/4.0 (compatible; MSIE 5.01; Windows NT 5.0)";

} // namespace

std::vector<std::string> ListPageIds(std::string_view Page) {
    // The views in this set are needed only during the call; the ids returned are strings of their
    // own, so the caller may drop the page afterwards.
    std::unordered_set<std::string_view> seen;
    return ListPageIds(Page, seen);
}

bool ParseVideoInfo(std::string_view Answer, std::string& Token, std::string& Title) {
    const std::string text = FormDecode(Answer);
    // Both markers are seven characters long, hence the + 7. In "a=1&token=xyz&title=T" the token
    // marker stands at 3, its value starts at 10 and stops before the "&" at 13, and the title
    // runs to the end.
    const size_t t = text.find("&token=");
    Token = t == std::string::npos ? std::string() : ValueAfter(text, t + 7, false);
    const size_t ti = text.find("&title=");
    Title = ti == std::string::npos ? std::string() : ValueAfter(text, ti + 7, true);
    // Tells only that the token marker was there: the token may still be empty, and a missing
    // title does not change the result.
    return t != std::string::npos;
}

void ParseWatchAnswer(std::string_view Page, std::string& Title, std::string& Token) {
    Title.clear();
    Token.clear();
    const size_t open = Page.find("<title>");
    if (open != std::string_view::npos) {
        const size_t start = open + 7;
        const size_t close = Page.find("</title>", start);
        // Without a closing tag the length is 0, so the title is empty rather than the rest of the
        // page.
        const std::string raw(
            Page.substr(start, close == std::string_view::npos ? 0 : close - start));
        const std::string trimmed = sys::Trim(raw);
        if (trimmed.rfind("YouTube - ", 0) == 0) {
            Title = raw.size() > 10 ? raw.substr(10) : std::string();
        } else {
            // In "Some Clip - YouTube" the site's name is found at 10; the ten characters before
            // it are kept and the trim removes their last blank. A title without the site's name
            // is kept whole.
            const size_t site = trimmed.find("- YouTube");
            Title = sys::Trim(site == std::string::npos ? trimmed : trimmed.substr(0, site));
        }
    }
    // From here on a missing marker ends the work with an empty token, while the title found above
    // is kept.
    const size_t args = Page.find("swfArgs");
    if (args == std::string_view::npos)
        return;
    const std::string_view rest = Page.substr(args + 7);
    constexpr std::string_view key = "\"t\": \"";
    const size_t k = rest.find(key);
    if (k == std::string_view::npos)
        return;
    const size_t start = k + key.size();
    const size_t end = rest.find('"', start);
    Token = std::string(rest.substr(start, end == std::string_view::npos ? 0 : end - start));
}

std::string ListPageAddress(const std::string& Address) {
    std::string address = sys::Trim(Address);
    const size_t slash = address.rfind('/');
    if (slash == std::string::npos || slash + 1 < 10)
        address += "/";
    return address;
}

TBDownListForm::TBDownListForm(TComponent* AOwner, TDownLoadFrm* Main)
    : TForm(AOwner), FMain(Main) {
    SetCaption("Youtube Video Parser");
    SetBorderStyle(bsSingle);
    SetBorderIcons({biSystemMenu});
    SetPosition(poMainFormCenter);
    SetClientSize(455, 559);
    Font()->SetName("Tahoma");
    Font()->SetSize(8);

    kvoForm1 = new TkvoForm(this);
    kvoForm1->SetCaption("Youtube Video Parser");

    Label1 = new TLabel(this);
    Label1->SetParent(kvoForm1);
    Label1->SetBounds(12, 10, 430, 16);
    Label1->SetTransparent(true);
    Label1->Font()->SetStyle({fsBold});
    Label1->SetCaption("0 videos found!");

    kvoListView1 = new TkvoListView(this);
    kvoListView1->SetParent(kvoForm1);
    kvoListView1->SetBounds(12, 30, 431, 370);
    kvoListView1->SetViewStyle(vsReport);
    kvoListView1->SetCheckboxes(true);
    kvoListView1->SetRowSelect(true);
    kvoListView1->SetReadOnly(true);
    TListColumn* column = kvoListView1->Columns()->Add();
    column->SetCaption("Video Titel");
    column->SetWidth(420);

    // The panel has the bounds of the list view and covers it with the waiting message until
    // HTTPGet1DoneString hides it.
    Panel1 = new TPanel(this);
    Panel1->SetParent(kvoForm1);
    Panel1->SetBounds(12, 30, 431, 370);
    Panel1->SetBevelOuter(bvNone);
    Panel1->SetColor(clWindow);
    Label3 = new TLabel(this);
    Label3->SetParent(Panel1);
    Label3->SetAutoSize(false);
    Label3->SetAlignment(taCenter);
    Label3->SetBounds(10, 200, 411, 16);
    Label3->SetCaption("The video parser is running, please wait...");
    Image1 = new TImage(this);
    Image1->SetParent(Panel1);
    Image1->SetBounds(200, 156, 32, 32);

    auto button = [this](const char* Caption, int X, int Y, int W, int H, TNotifyEvent OnClick) {
        auto* b = new TkvoButton(this);
        b->SetParent(kvoForm1);
        b->SetBounds(X, Y, W, H);
        b->SetCaption(Caption);
        b->OnClick = std::move(OnClick);
        return b;
    };
    kvoButton2 = button("Select", 12, 408, 80, 25, [this](TObject* S) { kvoButton2Click(S); });
    kvoButton1 = button("Unselect", 98, 408, 80, 25, [this](TObject* S) { kvoButton1Click(S); });

    Label2 = new TLabel(this);
    Label2->SetParent(kvoForm1);
    Label2->SetBounds(12, 448, 60, 16);
    Label2->SetTransparent(true);
    Label2->SetCaption("Save as:");
    ComboBox2 = new TkvoComboBox(this);
    ComboBox2->SetParent(kvoForm1);
    ComboBox2->SetBounds(76, 444, 367, 21);
    ComboBox2->SetStyle(csDropDownList);
    // The position chosen here is later given to OutputTypeByIndex, so these texts must keep the
    // order of the output types.
    for (const std::string& filter : OutputTypeFilterTexts())
        ComboBox2->Items()->Add(filter);

    Label5 = new TLabel(this);
    Label5->SetParent(kvoForm1);
    Label5->SetBounds(12, 480, 60, 16);
    Label5->SetTransparent(true);
    Label5->SetCaption("Save to:");
    Edit1 = new TkvoEdit(this);
    Edit1->SetParent(kvoForm1);
    Edit1->SetBounds(76, 476, 283, 21);
    Button1 = button("Browse", 364, 475, 79, 23, [this](TObject* S) { Button1Click(S); });

    SpeedButton1 =
        button("Download", 254, 518, 92, 30, [this](TObject* S) { SpeedButton1Click(S); });
    SpeedButton1->SetDefault(true);
    // CountAnswer enables the button once there are as many answers as rows.
    SpeedButton1->SetEnabled(false);
    SpeedButton2 =
        button(" Cancel", 351, 518, 92, 30, [this](TObject* S) { SpeedButton2Click(S); });

    HTTPGet1 = new THTTPGet(this);
    HTTPGet1->AcceptTypes = "*/*";
    HTTPGet1->Agent = Agent;
    HTTPGet1->BinaryData = false;
    HTTPGet1->UseCache = false;
    // Below the 500 tested in FormCloseQuery, so closing the window aborts the page request too.
    HTTPGet1->mtag = 99;
    HTTPGet1->WaitThread = false;
    HTTPGet1->OnDoneString = [this](TObject* S, std::string R, int64_t T) {
        HTTPGet1DoneString(S, std::move(R), T);
    };
    HTTPGet1->OnError = [this](TObject* S) { HTTPGet1Error(S); };

    ApplyLook(this, FromThemeFile, MainSkin(FMain));
    PlaceBelowTitle(kvoForm1, 455, 559);

    OnCreate = [this](TObject* Sender) { FormCreate(Sender); };
    OnCloseQuery = [this](TObject* Sender, bool& CanClose) { FormCloseQuery(Sender, CanClose); };
}

TBDownListForm::~TBDownListForm() {
    FQueue.clear();
    if (BDownListForm == this)
        BDownListForm = nullptr;
}

void TBDownListForm::FormCreate(TObject*) {
    FAnswered = 0;
    FClosing = false;
    ComboBox2->SetItemIndex(FMain->Settings.SType);
    // Without its picture the window only waits for Cancel: the error ends the creation here.
    Image1->Picture()->LoadFromFile(sys::GetProgramFolder() + "progress.gif");
    Edit1->SetText(FMain->SaveFolder);
    // Without the add dialog the address is empty here and the request goes out for "/".
    const std::string address =
        ListPageAddress(NewDownLoadFrm ? NewDownLoadFrm->E_FileUrlLink->Text() : std::string());
    HTTPGet1->URL = address;
    HTTPGet1->GetString();
}

// The window can be closed during this wait, which is why AddIds tests FClosing right after it.
void TBDownListForm::Pump10ms() {
    sys::Delay(10);
}

// The page has arrived, so the list takes the place of the waiting panel. If the page holds no
// ids, no row is added and CountAnswer is never reached: the label keeps "0 videos found!" and the
// Download button stays disabled.
void TBDownListForm::HTTPGet1DoneString(TObject*, std::string Result, int64_t) {
    Image1->SetVisible(false);
    Panel1->SetVisible(false);
    Label1->Font()->SetColor(clWindowText);
    Label1->SetVisible(true);
    kvoListView1->SetVisible(true);
    AddIds(ListPageIds(Result));
}

void TBDownListForm::AddIds(const std::vector<std::string>& Ids) {
    TListItems* items = kvoListView1->Items();
    for (const std::string& id : Ids) {
        // Both sub-items must be in place before Request is called: StartRequest reads the id from
        // sub-item 1 at once, and the answer later overwrites the empty token in sub-item 0.
        TListItem* item = items->Add();
        item->SetCaption("Checking Video, please wait...");
        item->SubItems()->Add("");
        item->SubItems()->Add(id);
        Label1->SetCaption(sys::IntToStr(items->Count()) +
                           " video(s) found! Checking video now please wait...");
        Request(item->Index(), false);
        Pump10ms();
        if (FClosing)
            return;
    }
    Pump10ms();
}

// With the limit at 8, a ninth request made while eight still run is only noted in the queue;
// RequestEnded starts it when one of them ends.
void TBDownListForm::Request(int Index, bool Watch) {
    if (FRunning >= MaxVideoRequests) {
        FQueue.push_back({Index, Watch});
        return;
    }
    StartRequest(Index, Watch);
}

// Does not test the limit itself: both callers, Request and RequestEnded, do so before they call
// it.
void TBDownListForm::StartRequest(int Index, bool Watch) {
    TListItem* item = kvoListView1->Items()->Item(Index);
    // The form owns the getter, which is how FormCloseQuery finds it among the components.
    auto* get = new THTTPGet(this);
    get->mtag = Index;
    // The info getter of a row still exists while its handler asks for the watch page, and
    // component names must be unique within one owner, so the two kinds need different prefixes.
    get->SetName((Watch ? "mygettoken2" : "mygetlisttoken2") + sys::IntToStr(Index));
    get->Agent = Agent;
    const std::string id = item->SubItems()->Get(1);
    if (Watch) {
        get->URL = std::string(SiteAddress) + "/watch?v=" + id;
        get->OnDoneString = [this](TObject* S, std::string R, int64_t T) {
            WatchDone(S, std::move(R), T);
        };
    } else {
        get->URL = std::string(SiteAddress) + "/get_video_info?video_id=" + id;
        get->OnDoneString = [this](TObject* S, std::string R, int64_t T) {
            InfoDone(S, std::move(R), T);
        };
    }
    get->OnError = [this](TObject* S) { VideoError(S); };
    FLastGetter = get;
    // Counted before the request is sent, so that its end, however early, finds it in the count.
    ++FRunning;
    FMostRunning = std::max(FMostRunning, FRunning);
    get->GetString();
}

// Must run exactly once for each started request, which is why each of the three handlers calls it
// before anything else. A missed call would keep a slot taken for good; a second one would let
// more than MaxVideoRequests run.
void TBDownListForm::RequestEnded(TObject* Getter) {
    --FRunning;
    if (FLastGetter == Getter)
        FLastGetter = nullptr;
    if (FClosing)
        return;
    while (FRunning < MaxVideoRequests && !FQueue.empty()) {
        // Copied, because pop_front destroys the entry before StartRequest needs it.
        const TQueued next = FQueue.front();
        FQueue.pop_front();
        StartRequest(next.Index, next.Watch);
    }
}

void TBDownListForm::InfoDone(TObject* Sender, std::string Result, int64_t mtag) {
    RequestEnded(Sender);
    TListItems* items = kvoListView1->Items();
    // The tag is a 64-bit number, so its range is checked before it is narrowed to a row index.
    if (mtag < 0 || mtag >= items->Count())
        return;
    std::string token, title;
    if (ParseVideoInfo(Result, token, title)) {
        TListItem* item = items->Item(static_cast<int>(mtag));
        item->SetCaption(title);
        item->SubItems()->Put(0, token);
        item->SetChecked(true);
        CountAnswer();
    } else if (!FClosing) {
        // The queue has already been served by RequestEnded, so this second try starts at once
        // only if a slot is left, and otherwise waits behind the rows queued before it. The row is
        // not counted yet; WatchDone or VideoError does that.
        Request(static_cast<int>(mtag), true);
    }
}

// The last try for a row: no further request follows, so the row takes what the page gave, even an
// empty title or token, and counts as answered.
void TBDownListForm::WatchDone(TObject* Sender, std::string Result, int64_t mtag) {
    RequestEnded(Sender);
    TListItems* items = kvoListView1->Items();
    if (mtag < 0 || mtag >= items->Count())
        return;
    std::string title, token;
    ParseWatchAnswer(Result, title, token);
    TListItem* item = items->Item(static_cast<int>(mtag));
    item->SetCaption(title);
    item->SubItems()->Put(0, token);
    item->SetChecked(true);
    CountAnswer();
}

// Serves info and watch requests alike. The row is not checked here, so it is left out of the
// download unless the user checks it.
void TBDownListForm::VideoError(TObject* Sender) {
    RequestEnded(Sender);
    if (FClosing)
        return;
    try {
        auto* get = dynamic_cast<THTTPGet*>(Sender);
        TListItems* items = kvoListView1->Items();
        if (get && get->mtag >= 0 && get->mtag < items->Count())
            items->Item(static_cast<int>(get->mtag))->SetCaption("Invalid Video URL");
        // A failed row counts as well; otherwise the number of answers could never reach the
        // number of rows and the Download button would stay disabled.
        CountAnswer();
    } catch (...) {
    }
}

// Expects one call for each row, not for each request. With three rows, one of which needs the
// watch page, four requests run but FAnswered ends at 3 and matches the row count.
void TBDownListForm::CountAnswer() {
    ++FAnswered;
    const int count = kvoListView1->Items()->Count();
    if (FAnswered == count) {
        SpeedButton1->SetEnabled(true);
        Label1->SetCaption(sys::IntToStr(count) +
                           " video(s) found! Please select the videos to download...");
    }
}

void TBDownListForm::HTTPGet1Error(TObject*) {
    if (FClosing)
        return;
    // The panel stays in front of the list, so the error appears in place of the waiting message.
    try {
        Label3->Font()->SetColor(clRed);
        Label3->SetCaption("Error, failed to get the page!");
        Image1->SetVisible(false);
    } catch (...) {
    }
}

void TBDownListForm::kvoButton2Click(TObject*) {
    TListItems* items = kvoListView1->Items();
    for (int i = 0; i < items->Count(); ++i)
        items->Item(i)->SetChecked(true);
}

void TBDownListForm::kvoButton1Click(TObject*) {
    TListItems* items = kvoListView1->Items();
    for (int i = 0; i < items->Count(); ++i)
        items->Item(i)->SetChecked(false);
}

void TBDownListForm::SpeedButton2Click(TObject*) {
    Close();
}

void TBDownListForm::Button1Click(TObject*) {
    TOpenPathFrm* chooser = FMain->FolderChooser();
    chooser->ShowModal();
    Edit1->SetText(chooser->ChosenPath());
}

void TBDownListForm::SpeedButton1Click(TObject*) {
    // An alpha value of 0 makes the window invisible during the handover. It cannot be closed yet,
    // since the loop still reads its rows, its type box and its folder field.
    SetAlphaBlend(true);
    SetAlphaBlendValue(0);
    int handed = 0;
    TListItems* items = kvoListView1->Items();
    for (int i = 0; i < items->Count(); ++i) {
        TListItem* item = items->Item(i);
        if (!item->Checked())
            continue;
        // An index without a type, such as -1 when nothing is selected, falls back to the first
        // type, which must therefore exist.
        const TOutputType* type = OutputTypeByIndex(ComboBox2->ItemIndex());
        if (!type)
            type = OutputTypeByIndex(0);
        const std::string ext(type->Ext);
        FMain->AddVideoTask(item->Caption(), item->SubItems()->Get(1), "{" + Edit1->Text() + ext,
                            std::string(type->Name), ext);
        Pump10ms();
        ++handed;
    }
    // Newest first: the tasks just handed over lead the list, the first of them at handed - 1.
    TListItems* tasks = FMain->L_OnDownFileList->Items();
    // With 3 tasks handed over and 10 in the list, item 2 is scrolled into view. The smaller of
    // the two numbers keeps the index inside a list that is shorter than the number handed over.
    if (tasks->Count() > 0 && handed > 0)
        tasks->Item(std::min(handed, tasks->Count()) - 1)->MakeVisible(false);
    Close();
}

void TBDownListForm::FormCloseQuery(TObject*, bool& CanClose) {
    // Set before the block that may throw, so a failure in the clean-up does not keep the window
    // open.
    CanClose = true;
    try {
        FMain->ClipboardPaused = false;
        // Set before the aborts below, so a request that ends because of them starts no other.
        FClosing = true;
        // Videos that wait for their turn are not asked for any more.
        FQueue.clear();
        // No separate list of running requests is kept: the page getter and the video getters are
        // all components of this form.
        for (int i = 0; i < ComponentCount(); ++i)
            if (auto* get = dynamic_cast<THTTPGet*>(Components(i)))
                if (get->mtag < 500)
                    get->Abort();
    } catch (...) {
    }
}

} // namespace tarnwick
