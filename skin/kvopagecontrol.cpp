/*
 * Keeps a list of pages and a row of tabs in step and shows one page at a time. Pages join and
 * leave by their parent: SetPageControl only sets the parent, and the control list messages that
 * follow reach Dispatch, which calls InsertPage or RemovePage. FPages holds the order, and
 * RebuildTabs derives the tabs and each page's FPageIndex from it, so it has to run after every
 * change of the list. SetActivePage, TabActive and SelectByIndex all switch pages by disabling the
 * old one and bringing the new one to the front.
 */
#include "skin/kvopagecontrol.h"

#include "platform/vcl/forms.h"
#include "platform/vcl/sysutils.h"
#include "skin/kvopublic.h"

#include <algorithm>
#include <exception>

using namespace vcl;

namespace skin {

// ---------------------------------------------------------------------------------------------
// TkvoTabSheet

TkvoTabSheet::TkvoTabSheet(TComponent* AOwner) : TCustomPanel(AOwner) {
    // Without csSetCaption, naming the sheet does not put the name into the panel's text.
    SetControlStyle(ControlStyle() - TControlStyle{csSetCaption});
    // The tab shows the caption; the panel shows none.
    SetText("");
    SetBevelInner(bvNone);
    SetBevelOuter(bvNone);
    SetBorderWidth(0);
    SetAlign(alClient);
}

TkvoTabSheet::~TkvoTabSheet() {
    // Leaves the page list while the sheet is whole.
    if (FPageControl)
        SetParent(nullptr);
    DestroyControlsAndHandle();
}

// FPageControl is not set here but by InsertPage, once the new parent has the sheet as a child.
void TkvoTabSheet::SetPageControl(TkvoPageControl* Value) {
    SetParent(Value);
}

void TkvoTabSheet::SetPageIndex(int Value) {
    if (FPageControl)
        FPageControl->MovePage(this, Value);
}

// The caption is kept apart from the panel's text, and the tabs are rebuilt to show it.
void TkvoTabSheet::SetCaption(const std::string& Value) {
    FCaption = Value;
    if (FPageControl)
        FPageControl->RebuildTabs();
}

// Takes effect only while the sheet is in a page control, so the parent has to be set first.
void TkvoTabSheet::SetImageIndex(int Value) {
    if (!FPageControl)
        return;
    FImageIndex = Value;
    FPageControl->TabPanel()->Invalidate();
}

bool TkvoTabSheet::TabVisible() const {
    return FPageControl ? FPageControl->TabPanel()->TabShown(FPageIndex) : FTabVisible;
}

void TkvoTabSheet::SetTabVisible(bool Value) {
    // Stored even without a page control; RebuildTabs applies it when the sheet joins one.
    FTabVisible = Value;
    if (!FPageControl)
        return;
    FPageControl->TabPanel()->SetTabShown(FPageIndex, Value);
    // The tab is already marked hidden here, and the selection moves on only if this page was the
    // active one.
    if (!Value && FPageControl->ActivePage() == this)
        FPageControl->SelectNeighbour(this);
}

// ---------------------------------------------------------------------------------------------
// TkvoPageControl

TkvoPageControl::TkvoPageControl(TComponent* AOwner) : TkvoTab(AOwner) {
    InitTab();
    // A new page control has no tabs.
    TabPanel()->Tabs()->Clear();
}

TkvoPageControl::~TkvoPageControl() {
    // Pages that outlive this destructor must not call back: their own destructor and setters test
    // this pointer.
    for (TkvoTabSheet* page : FPages)
        page->FPageControl = nullptr;
    FPages.clear();
    FActivePage = nullptr;
}

TkvoTabControlTopPanel* TkvoPageControl::CreateTabPanel() {
    return new TkvoPageControlTopPanel(this, this);
}

// An index out of range gives null, which TabActive and GetTabImageIndex rely on.
TkvoTabSheet* TkvoPageControl::Pages(int Index) const {
    return Index >= 0 && Index < PageCount() ? FPages[static_cast<size_t>(Index)] : nullptr;
}

int TkvoPageControl::GetTabImageIndex(int TabIndex) {
    TkvoTabSheet* page = Pages(TabIndex);
    return page ? page->ImageIndex() : -1;
}

void TkvoPageControl::BorderColorChanged() {
    if (FActivePage)
        FActivePage->Invalidate();
}

void TkvoPageControl::UpdateUIStyle(TkvoUIStyle Style, TkvoFileTheme* Theme) {
    for (TkvoTabSheet* page : FPages) {
        ContainerApplyUIStyle(page, Style, Theme);
        page->SetColor(Color());
        page->SetAlign(alClient);
    }
}

// Makes all tabs anew from FPages, inside one update of the list. A page's index is its place in
// FPages, so indexes read before this call may be stale after it.
void TkvoPageControl::RebuildTabs() {
    TStrings* tabs = TabPanel()->Tabs();
    tabs->BeginUpdate();
    tabs->Clear();
    for (size_t i = 0; i < FPages.size(); ++i) {
        FPages[i]->FPageIndex = static_cast<int>(i);
        tabs->Add(FPages[i]->Caption());
        // A tab's shown flag goes with its page when pages move.
        TabPanel()->SetTabShown(static_cast<int>(i), FPages[i]->FTabVisible);
    }
    tabs->EndUpdate();
}

// The page is disabled but not hidden; the next one simply covers it. Disabling keeps the covered
// controls from taking input.
void TkvoPageControl::Deactivate(TkvoTabSheet* Page) {
    Page->SetEnabled(false);
    if (Page->OnHide)
        Page->OnHide(Page);
}

void TkvoPageControl::Bring(TkvoTabSheet* Page) {
    Page->SetVisible(true);
    Page->SetEnabled(true);
    Page->BringToFront();
    Page->Invalidate();
}

// A page of another control is ignored, and null leaves no page active. Setting the active page
// again does not raise OnHide but does raise OnShow.
void TkvoPageControl::SetActivePage(TkvoTabSheet* Value) {
    if (Value && Value->FPageControl != this)
        return;
    if (FActivePage && FActivePage != Value)
        Deactivate(FActivePage);
    FActivePage = Value;
    if (!Value)
        return;
    SetTabIndex(Value->PageIndex());
    TabPanel()->SetTabIndex(Value->PageIndex());
    Bring(Value);
    if (Value->OnShow)
        Value->OnShow(Value);
}

void TkvoPageControl::TabActive(int TabIndex) {
    if (FActivePage && FActivePage->PageIndex() != TabIndex)
        Deactivate(FActivePage);
    FActivePage = Pages(TabIndex);
    if (TkvoTabSheet* page = FActivePage) {
        Bring(page);
        // With the focus on the tab panel, as when moving through the tabs by keyboard, the focus
        // stays there and OnShow is not raised. Otherwise the page's first child control takes the
        // focus if it can.
        if (!TabPanel()->Focused()) {
            if (!ComponentState().Contains(csLoading) && page->ControlCount() > 0) {
                auto* first = dynamic_cast<TWinControl*>(page->Controls(0));
                if (first && first->Visible() && first->CanFocus()) {
                    try {
                        if (TCustomForm* form = GetParentForm(first))
                            form->SetActiveControl(first);
                    } catch (const std::exception&) {
                        // The focus stays where it was.
                    }
                }
            }
            if (page->OnShow)
                page->OnShow(page);
        }
    }
    TkvoTab::TabActive(TabIndex);
}

void TkvoPageControl::SelectByIndex(int Index) {
    if (FActivePage && FActivePage->PageIndex() != Index)
        Deactivate(FActivePage);
    // RemovePage passes -1 after taking out the first page; that ends here, with no page active.
    if (Index < 0 || Index >= TabPanel()->Tabs()->Count()) {
        SetActivePage(nullptr);
        return;
    }
    SetTabIndex(Index);
    TabPanel()->SetTabIndex(Index);
    FActivePage = Pages(Index);
    if (FActivePage) {
        Bring(FActivePage);
        if (FActivePage->OnShow)
            FActivePage->OnShow(FActivePage);
    }
}

// Looks for a shown tab to the left first, then to the right. With tabs 0 and 3 shown, hiding page
// 2 selects 0; hiding page 0 instead selects 3. If no other tab is shown, the active page stays as
// it is.
void TkvoPageControl::SelectNeighbour(TkvoTabSheet* Page) {
    const int index = Page->PageIndex();
    for (int i = index - 1; i >= 0; --i)
        if (TabPanel()->TabShown(i)) {
            SelectByIndex(i);
            return;
        }
    for (int i = index + 1; i < PageCount(); ++i)
        if (TabPanel()->TabShown(i)) {
            SelectByIndex(i);
            return;
        }
}

void TkvoPageControl::InsertPage(TkvoTabSheet* Page) {
    // Set before SetActivePage, which refuses a page that does not belong to this control.
    Page->FPageControl = this;
    Page->SetColor(Color());
    FPages.push_back(Page);
    RebuildTabs();
    SetActivePage(Page);
}

void TkvoPageControl::RemovePage(TkvoTabSheet* Page) {
    auto it = std::find(FPages.begin(), FPages.end(), Page);
    if (it == FPages.end())
        return;
    const int index = Page->PageIndex();
    FPages.erase(it);
    Page->FPageControl = nullptr;
    RebuildTabs();
    // RebuildTabs no longer reaches this page, so its old index is cleared by hand; -1 marks a
    // sheet without a place.
    Page->FPageIndex = -1;
    // The page before it takes its place (none after the first page).
    SelectByIndex(index - 1);
    if (FActivePage == Page)
        FActivePage = nullptr;
}

// Index is the final place, counted after the page is taken out: moving A to 2 in A B C D gives B
// C A D. The last valid Index then equals the shortened list's size, which inserts at the end. The
// moved page becomes active.
void TkvoPageControl::MovePage(TkvoTabSheet* Page, int Index) {
    if (Index < 0 || Index >= PageCount())
        return;
    auto it = std::find(FPages.begin(), FPages.end(), Page);
    if (it == FPages.end())
        return;
    FPages.erase(it);
    FPages.insert(FPages.begin() + Index, Page);
    RebuildTabs();
    SetActivePage(Page);
}

void TkvoPageControl::ShowControl(TControl* AControl) {
    TkvoTab::ShowControl(AControl);
    if (auto* page = dynamic_cast<TkvoTabSheet*>(AControl); page && page->FPageControl == this)
        SetActivePage(page);
}

void TkvoPageControl::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case CM_CONTROLLISTCHANGE: {
        auto* page = dynamic_cast<TkvoTabSheet*>(reinterpret_cast<TControl*>(Message.WParam));
        if (!page)
            break;
        // A non-zero LParam announces an insertion still to come, so throwing here refuses the
        // page before it is added to FPages.
        if (Message.LParam && PageCount() >= kvoMaxTabs)
            throw EInvalidOperation("A page control holds at most 64 pages");
        // A removal is handled from this message and an insertion from CM_CONTROLCHANGE below, so
        // each runs once.
        if (!Message.LParam)
            RemovePage(page);
        break;
    }
    case CM_CONTROLCHANGE:
        // Inserted once it stands among the children, so that it can come to the front.
        if (Message.LParam)
            if (auto* page =
                    dynamic_cast<TkvoTabSheet*>(reinterpret_cast<TControl*>(Message.WParam)))
                InsertPage(page);
        break;
    case CM_COLORCHANGED:
        // Also while the form is built: its code sets the colours, no stored ones.
        for (TkvoTabSheet* page : FPages)
            page->SetColor(Color());
        Invalidate();
        return;
    default:
        break;
    }
    TkvoTab::Dispatch(Message);
}

} // namespace skin
