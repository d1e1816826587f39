#pragma once
// The page control: a skinned tab control whose tabs are its TkvoTabSheet children, one tab per
// sheet in page order. Selecting a tab brings its sheet to the front. Forms place the sheets in
// order and set ActivePage last (there is no form streaming).
#include "skin/kvotabcontrol.h"

#include <string>
#include <vector>

namespace skin {

class TkvoPageControl;

class TkvoTabSheet : public vcl::TCustomPanel {
public:
    explicit TkvoTabSheet(vcl::TComponent* AOwner);
    ~TkvoTabSheet() override;

    // The page control it belongs to (its parent), nil when none.
    TkvoPageControl* PageControl() const { return FPageControl; }
    void SetPageControl(TkvoPageControl* Value);
    int PageIndex() const { return FPageIndex; }
    // Moves the sheet (only on a page control; another index leaves it where it is).
    void SetPageIndex(int Value);
    // The tab's caption (the panel itself shows none).
    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& Value);
    bool TabVisible() const;
    void SetTabVisible(bool Value);
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int Value);

    vcl::TNotifyEvent OnShow;
    vcl::TNotifyEvent OnHide;

private:
    friend class TkvoPageControl;
    TkvoPageControl* FPageControl = nullptr;
    int FPageIndex = -1;
    std::string FCaption = " ";
    bool FTabVisible = true;
    int FImageIndex = -1;
};

class TkvoPageControlTopPanel : public TkvoTabControlTopPanel {
public:
    using TkvoTabControlTopPanel::TkvoTabControlTopPanel;
};

class TkvoPageControl : public TkvoTab {
public:
    explicit TkvoPageControl(vcl::TComponent* AOwner);
    ~TkvoPageControl() override;

    TkvoTabSheet* ActivePage() const { return FActivePage; }
    void SetActivePage(TkvoTabSheet* Value);
    int PageCount() const { return static_cast<int>(FPages.size()); }
    TkvoTabSheet* Pages(int Index) const;

    // A control on one of the sheets is about to show: its sheet comes forward.
    void ShowControl(vcl::TControl* AControl) override;
    int GetTabImageIndex(int TabIndex) override;
    void TabActive(int TabIndex) override;

    void Dispatch(vcl::TMessage& Message) override;

protected:
    TkvoTabControlTopPanel* CreateTabPanel() override;
    void BorderColorChanged() override;
    void UpdateUIStyle(TkvoUIStyle Style, TkvoFileTheme* Theme) override;

private:
    friend class TkvoTabSheet;
    void InsertPage(TkvoTabSheet* Page);
    void RemovePage(TkvoTabSheet* Page);
    void MovePage(TkvoTabSheet* Page, int Index);
    void SelectByIndex(int Index);
    // The active sheet's tab was hidden: the nearest sheet with a shown tab takes its place.
    void SelectNeighbour(TkvoTabSheet* Page);
    // Numbers, captions and shown tabs from the pages in order.
    void RebuildTabs();
    void Deactivate(TkvoTabSheet* Page);
    void Bring(TkvoTabSheet* Page);

    std::vector<TkvoTabSheet*> FPages;
    TkvoTabSheet* FActivePage = nullptr;
};

} // namespace skin
