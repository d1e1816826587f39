#pragma once
// TTreeView: the class library's wrapper of the tree view control. Each item of the window is a
// TTreeNode of the wrapper (its text, data and images kept by both); the window's notifications
// become the events, and the protected CanExpand and friends let a descendant (the folder tree)
// fill a node's children the moment it is first opened.
#include "platform/controls/commctrl.h"
#include "platform/controls/systreeview.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/imglist.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vcl {

class TCustomTreeView;
class TTreeNodes;

class TTreeNode : public TPersistent {
public:
    explicit TTreeNode(TTreeNodes* AOwner);
    ~TTreeNode() override;
    TTreeNodes* Owner() const { return FOwner; }
    TCustomTreeView* TreeView() const;
    win::HTREEITEM ItemId() const { return FItemId; }

    const std::string& Text() const { return FText; }
    void SetText(const std::string& Value);
    void* Data() const { return FData; }
    void SetData(void* Value) { FData = Value; }
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int Value);
    int SelectedIndex() const { return FSelectedIndex; }
    void SetSelectedIndex(int Value);
    // Whether the node shows an expand button (it has children, or is said to).
    bool HasChildren() const;
    void SetHasChildren(bool Value);
    bool Expanded() const;
    void SetExpanded(bool Value);
    void Expand(bool Recurse);
    void Collapse(bool Recurse);
    bool Selected() const;
    void SetSelected(bool Value);

    TTreeNode* Parent() const;
    TTreeNode* getFirstChild() const;
    TTreeNode* GetLastChild() const;
    TTreeNode* getNextSibling() const;
    TTreeNode* getPrevSibling() const;
    // The next node in the whole tree, children first.
    TTreeNode* GetNext() const;
    int Count() const;
    TTreeNode* Item(int Index) const;
    int Index() const;
    int Level() const;
    int AbsoluteIndex() const;
    bool HasAsParent(const TTreeNode* Value) const;
    // Whether it shows (all its parents are expanded).
    bool IsVisible() const;
    TRect DisplayRect(bool TextOnly) const;
    void MakeVisible();
    void Delete();
    void DeleteChildren();

private:
    friend class TTreeNodes;
    friend class TCustomTreeView;
    TTreeNode* NodeOf(win::UINT Code) const;
    TTreeNodes* FOwner;
    win::HTREEITEM FItemId = nullptr;
    std::string FText;
    void* FData = nullptr;
    int FImageIndex = -1;
    int FSelectedIndex = -1;
    bool FDeleting = false;
};

class TTreeNodes : public TPersistent {
public:
    explicit TTreeNodes(TCustomTreeView* AOwner) : FOwner(AOwner) {}
    TCustomTreeView* Owner() const { return FOwner; }

    // A node at the end of Sibling's level (the top level for null).
    TTreeNode* Add(TTreeNode* Sibling, const std::string& S);
    TTreeNode* AddObject(TTreeNode* Sibling, const std::string& S, void* Ptr);
    TTreeNode* AddFirst(TTreeNode* Sibling, const std::string& S);
    TTreeNode* AddChild(TTreeNode* Parent, const std::string& S);
    TTreeNode* AddChildObject(TTreeNode* Parent, const std::string& S, void* Ptr);
    TTreeNode* AddChildFirst(TTreeNode* Parent, const std::string& S);
    // A node just before Sibling.
    TTreeNode* Insert(TTreeNode* Sibling, const std::string& S);
    void Delete(TTreeNode* Node);
    void Clear();
    // Every node of the tree.
    int Count() const;
    // By position in the whole tree, children after their parent.
    TTreeNode* Item(int Index) const;
    TTreeNode* operator[](int Index) const { return Item(Index); }
    TTreeNode* GetFirstNode() const;
    TTreeNode* GetNode(win::HTREEITEM ItemId) const;
    void BeginUpdate();
    void EndUpdate();

private:
    friend class TTreeNode;
    friend class TCustomTreeView;
    TTreeNode* InternalAdd(TTreeNode* Parent, win::HTREEITEM After, const std::string& S,
                           void* Ptr);
    TCustomTreeView* FOwner;
    int FUpdateCount = 0;
};

using TTVChangedEvent = std::function<void(TObject* Sender, TTreeNode* Node)>;
using TTVChangingEvent = std::function<void(TObject* Sender, TTreeNode* Node, bool& AllowChange)>;
using TTVExpandingEvent =
    std::function<void(TObject* Sender, TTreeNode* Node, bool& AllowExpansion)>;
using TTVCollapsingEvent =
    std::function<void(TObject* Sender, TTreeNode* Node, bool& AllowCollapse)>;
using TTVExpandedEvent = std::function<void(TObject* Sender, TTreeNode* Node)>;

class TCustomTreeView : public TWinControl {
public:
    explicit TCustomTreeView(TComponent* AOwner);
    ~TCustomTreeView() override;

    TTreeNodes* Items() const { return FTreeNodes.get(); }
    TTreeNode* Selected() const;
    void SetSelected(TTreeNode* Value);
    TTreeNode* TopItem() const;
    void SetTopItem(TTreeNode* Value);
    TImageList* Images() const { return FImages; }
    void SetImages(TImageList* Value);
    bool ShowButtons() const { return FShowButtons; }
    void SetShowButtons(bool Value);
    bool ShowLines() const { return FShowLines; }
    void SetShowLines(bool Value);
    // Buttons and lines for the top-level nodes too.
    bool ShowRoot() const { return FShowRoot; }
    void SetShowRoot(bool Value);
    bool HideSelection() const { return FHideSelection; }
    void SetHideSelection(bool Value);
    // Labels cannot be edited in place here; the setting is kept.
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value) { FReadOnly = Value; }
    // A right click selects the node under the pointer first.
    bool RightClickSelect() const { return FRightClickSelect; }
    void SetRightClickSelect(bool Value) { FRightClickSelect = Value; }
    bool RowSelect() const { return FRowSelect; }
    void SetRowSelect(bool Value);
    int Indent() const;
    void SetIndent(int Value);
    TBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle Value);

    TTreeNode* GetNodeAt(int X, int Y) const;
    void FullExpand();
    void FullCollapse();
    bool AlphaSort();

    TTVChangedEvent OnChange;
    TTVChangingEvent OnChanging;
    TTVExpandingEvent OnExpanding;
    TTVExpandedEvent OnExpanded;
    TTVCollapsingEvent OnCollapsing;
    TTVExpandedEvent OnCollapsed;
    TTVExpandedEvent OnDeletion;

    void Dispatch(TMessage& Message) override;
    void DefaultHandler(TMessage& Message) override;

protected:
    void CreateParams(TCreateParams& Params) override;
    void CreateWnd() override;
    void DestroyWnd() override;
    void Notification(TComponent* AComponent, TOperation Operation) override;

    virtual bool CanChange(TTreeNode* Node);
    virtual void Change(TTreeNode* Node);
    virtual bool CanExpand(TTreeNode* Node);
    virtual void Expand(TTreeNode* Node);
    virtual bool CanCollapse(TTreeNode* Node);
    virtual void Collapse(TTreeNode* Node);
    virtual void Delete(TTreeNode* Node);
    bool Destroying() const { return FDestroying; }
    // Every node, in the window or kept while it is made again.
    void CollectNodes(std::vector<TTreeNode*>& Out) const;

private:
    friend class TTreeNodes;
    friend class TTreeNode;
    win::DWORD TreeStyle() const;
    void ApplyStyle();
    win::LRESULT DoNotify(win::NMHDR* Hdr);
    TTreeNode* NodeFromItem(const win::TVITEM& Item) const;
    // The nodes of a window that goes, with what they showed, to be put back in the next.
    struct TSavedNode {
        TTreeNode* Node;
        bool HasChildren;
        bool Expanded;
        std::vector<TSavedNode> Children;
    };
    std::vector<TSavedNode> SaveNodes(win::HTREEITEM First) const;
    void RestoreNodes(win::HTREEITEM Parent, std::vector<TSavedNode>& Nodes);

    std::unique_ptr<TTreeNodes> FTreeNodes;
    TImageList* FImages = nullptr;
    bool FShowButtons = true;
    bool FShowLines = true;
    bool FShowRoot = true;
    bool FHideSelection = true;
    bool FReadOnly = false;
    bool FRightClickSelect = false;
    bool FRowSelect = false;
    int FIndent = 19;
    TBorderStyle FBorderStyle = bsSingle;
    std::vector<TSavedNode> FSaved;
    TTreeNode* FSavedSelected = nullptr;
    bool FRestoring = false;
    bool FDestroying = false;
};

class TTreeView : public TCustomTreeView {
public:
    explicit TTreeView(TComponent* AOwner) : TCustomTreeView(AOwner) {}
};

} // namespace vcl
