/*
 * Wraps a native tree view window in which each item's lParam points to its TTreeNode, while the
 * window itself holds the tree's shape, expansion and selection. Nodes ask about their relatives
 * with TVM_ messages, and TTreeNodes::GetNode turns the returned item handles back into objects.
 * Notifications come back through Dispatch to DoNotify, which raises the events, answers vetoes
 * and frees a node when its item goes. If the window goes but the control stays, DestroyWnd saves
 * the nodes in FSaved and CreateWnd inserts the same objects again. FDeleting and FDestroying keep
 * a node from being freed twice.
 */
#include "platform/controls/treeview.h"

#include "platform/win/win.h"

#include <cstring>

namespace vcl {

using namespace win;

// ---------------------------------------------------------------------------------------------
// Nodes.

TTreeNode::TTreeNode(TTreeNodes* AOwner) : FOwner(AOwner) {}

TTreeNode::~TTreeNode() {
    // With FDeleting set, the item is already going, was never inserted, or went with its window,
    // so there is nothing to tell the tree.
    if (FDeleting)
        return;
    // Freed by code while in the tree: it leaves the tree first, with its children.
    FDeleting = true;
    TCustomTreeView* tv = TreeView();
    // The window answers with TVN_DELETEITEM for this item and those below it. DoNotify frees the
    // descendants but leaves this node alone, because FDeleting is already set.
    if (!tv->FDestroying && tv->HandleAllocated() && FItemId)
        SendMessage(tv->WindowHandle(), TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(FItemId));
}

TCustomTreeView* TTreeNode::TreeView() const {
    return FOwner->Owner();
}

// Shared step of the navigation methods: Code is a TVGN_ relation to this item. When there is no
// such relative the message gives a null handle, which GetNode turns into a null node.
TTreeNode* TTreeNode::NodeOf(UINT Code) const {
    const auto id = reinterpret_cast<HTREEITEM>(SendMessage(
        TreeView()->Handle(), TVM_GETNEXTITEM, Code, reinterpret_cast<LPARAM>(FItemId)));
    return FOwner->GetNode(id);
}

// The text is kept in the node as well as sent, because RestoreNodes fills a new window from
// FText. The two image indexes are kept for the same reason.
void TTreeNode::SetText(const std::string& Value) {
    FText = Value;
    TVITEM it;
    it.mask = TVIF_TEXT;
    it.hItem = FItemId;
    it.pszText = const_cast<char*>(FText.c_str());
    SendMessage(TreeView()->Handle(), TVM_SETITEM, 0, reinterpret_cast<LPARAM>(&it));
}

void TTreeNode::SetImageIndex(int Value) {
    FImageIndex = Value;
    TVITEM it;
    it.mask = TVIF_IMAGE;
    it.hItem = FItemId;
    it.iImage = Value;
    SendMessage(TreeView()->Handle(), TVM_SETITEM, 0, reinterpret_cast<LPARAM>(&it));
}

void TTreeNode::SetSelectedIndex(int Value) {
    FSelectedIndex = Value;
    TVITEM it;
    it.mask = TVIF_SELECTEDIMAGE;
    it.hItem = FItemId;
    it.iSelectedImage = Value;
    SendMessage(TreeView()->Handle(), TVM_SETITEM, 0, reinterpret_cast<LPARAM>(&it));
}

// Reads the item's cChildren flag, which SetHasChildren can set without any child being there, so
// true does not promise that getFirstChild finds a node.
bool TTreeNode::HasChildren() const {
    TVITEM it;
    it.mask = TVIF_CHILDREN;
    it.hItem = FItemId;
    SendMessage(TreeView()->Handle(), TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&it));
    return it.cChildren != 0;
}

void TTreeNode::SetHasChildren(bool Value) {
    TVITEM it;
    it.mask = TVIF_CHILDREN;
    it.hItem = FItemId;
    it.cChildren = Value ? 1 : 0;
    SendMessage(TreeView()->Handle(), TVM_SETITEM, 0, reinterpret_cast<LPARAM>(&it));
}

bool TTreeNode::Expanded() const {
    return SendMessage(TreeView()->Handle(), TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(FItemId),
                       TVIS_EXPANDED) != 0;
}

void TTreeNode::SetExpanded(bool Value) {
    if (Value)
        Expand(false);
    else
        Collapse(false);
}

// The node opens before its children are read, so children added while it opens are expanded too.
void TTreeNode::Expand(bool Recurse) {
    SendMessage(TreeView()->Handle(), TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(FItemId));
    if (Recurse)
        for (TTreeNode* c = getFirstChild(); c; c = c->getNextSibling())
            c->Expand(true);
}

// Works from the bottom up: the descendants close first, then this node.
void TTreeNode::Collapse(bool Recurse) {
    if (Recurse)
        for (TTreeNode* c = getFirstChild(); c; c = c->getNextSibling())
            c->Collapse(true);
    SendMessage(TreeView()->Handle(), TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(FItemId));
}

bool TTreeNode::Selected() const {
    return TreeView()->Selected() == this;
}

// Clearing acts only when this node holds the selection; otherwise SetSelected(false) on one node
// would drop the selection of another.
void TTreeNode::SetSelected(bool Value) {
    if (Value)
        SendMessage(TreeView()->Handle(), TVM_SELECTITEM, TVGN_CARET,
                    reinterpret_cast<LPARAM>(FItemId));
    else if (Selected())
        SendMessage(TreeView()->Handle(), TVM_SELECTITEM, TVGN_CARET, 0);
}

TTreeNode* TTreeNode::Parent() const {
    return NodeOf(TVGN_PARENT);
}

TTreeNode* TTreeNode::getFirstChild() const {
    return NodeOf(TVGN_CHILD);
}

// The child list is walked from its start, so the cost grows with the number of children. Null
// when there are none.
TTreeNode* TTreeNode::GetLastChild() const {
    TTreeNode* last = getFirstChild();
    while (last)
        if (TTreeNode* next = last->getNextSibling())
            last = next;
        else
            break;
    return last;
}

TTreeNode* TTreeNode::getNextSibling() const {
    return NodeOf(TVGN_NEXT);
}

TTreeNode* TTreeNode::getPrevSibling() const {
    return NodeOf(TVGN_PREVIOUS);
}

// Next node in display order, whether or not branches are open: first child, else next sibling,
// else the next sibling of the nearest ancestor that has one. With A holding B and C, followed by
// D, the walk goes A, B, C, D, null.
TTreeNode* TTreeNode::GetNext() const {
    if (TTreeNode* c = getFirstChild())
        return c;
    // Starts at this node itself, so its own sibling is tried before those of its ancestors.
    for (const TTreeNode* n = this; n; n = n->Parent())
        if (TTreeNode* s = n->getNextSibling())
            return s;
    return nullptr;
}

int TTreeNode::Count() const {
    int n = 0;
    for (TTreeNode* c = getFirstChild(); c; c = c->getNextSibling())
        ++n;
    return n;
}

TTreeNode* TTreeNode::Item(int Index) const {
    TTreeNode* c = getFirstChild();
    for (int i = 0; c && i < Index; ++i)
        c = c->getNextSibling();
    // A negative Index skips the loop and leaves the first child in c, so it needs its own test.
    // With three children, Item(3) steps past the last one and throws as well.
    if (!c || Index < 0)
        throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
    return c;
}

int TTreeNode::Index() const {
    int i = 0;
    for (TTreeNode* s = getPrevSibling(); s; s = s->getPrevSibling())
        ++i;
    return i;
}

// Counts the ancestors: 0 for a root node, 1 for its children.
int TTreeNode::Level() const {
    int level = 0;
    for (TTreeNode* p = Parent(); p; p = p->Parent())
        ++level;
    return level;
}

// Position in the GetNext order from the first root, the same numbering as TTreeNodes::Item. It
// walks from the start of the tree, so it is slow for late nodes.
int TTreeNode::AbsoluteIndex() const {
    int i = 0;
    for (TTreeNode* n = FOwner->GetFirstNode(); n; n = n->GetNext(), ++i)
        if (n == this)
            return i;
    return -1;
}

// True for an ancestor at any height, not just the direct parent. A node does not count as its own
// parent.
bool TTreeNode::HasAsParent(const TTreeNode* Value) const {
    for (TTreeNode* p = Parent(); p; p = p->Parent())
        if (p == Value)
            return true;
    return false;
}

// Says only that every ancestor is expanded; the node may still be scrolled out of view. A root
// node has no ancestors and gives true.
bool TTreeNode::IsVisible() const {
    for (TTreeNode* p = Parent(); p; p = p->Parent())
        if (!p->Expanded())
            return false;
    return true;
}

TRect TTreeNode::DisplayRect(bool TextOnly) const {
    // The item goes in where the rectangle comes back.
    RECT r{};
    static_assert(sizeof(RECT) >= sizeof(HTREEITEM));
    // Copied as bytes because TVM_GETITEMRECT reads the handle from the start of the RECT; the
    // assertion above ensures that it fits.
    std::memcpy(static_cast<void*>(&r), &FItemId, sizeof FItemId);
    // The message fails for an item that is not visible, such as one under a closed parent, and
    // the caller then gets an empty rectangle.
    if (!SendMessage(TreeView()->Handle(), TVM_GETITEMRECT, TextOnly ? 1 : 0,
                     reinterpret_cast<LPARAM>(&r)))
        return TRect{};
    return ToTRect(r);
}

void TTreeNode::MakeVisible() {
    SendMessage(TreeView()->Handle(), TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(FItemId));
}

// The node is freed on the way, by DoNotify when TVN_DELETEITEM arrives, so neither this pointer
// nor one to a descendant may be used afterwards.
void TTreeNode::Delete() {
    if (FDeleting)
        return;
    SendMessage(TreeView()->Handle(), TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(FItemId));
}

void TTreeNode::DeleteChildren() {
    // The last child is looked up afresh each time round, since Delete frees the node it was
    // called on.
    while (TTreeNode* c = GetLastChild())
        c->Delete();
}

// ---------------------------------------------------------------------------------------------
// The nodes of a tree.

TTreeNode* TTreeNodes::InternalAdd(TTreeNode* Parent, HTREEITEM After, const std::string& S,
                                   void* Ptr) {
    // The handle is obtained before the node is allocated, so an exception from Handle() leaves no
    // node behind.
    HWND h = FOwner->Handle();
    auto* node = new TTreeNode(this);
    node->FText = S;
    node->FData = Ptr;
    TVINSERTSTRUCT is;
    is.hParent = Parent ? Parent->FItemId : TVI_ROOT;
    is.hInsertAfter = After;
    is.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    is.item.pszText = const_cast<char*>(node->FText.c_str());
    // This pointer is the link from item to node that GetNode, CollectNodes, SaveNodes and
    // DoNotify all read back.
    is.item.lParam = reinterpret_cast<LPARAM>(node);
    is.item.iImage = node->FImageIndex;
    is.item.iSelectedImage = node->FSelectedIndex;
    const auto id = reinterpret_cast<HTREEITEM>(
        SendMessage(h, TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&is)));
    if (!id) {
        // The node has no item, so its destructor must return at once instead of asking the window
        // to delete one.
        node->FDeleting = true;
        delete node;
        throw EOutOfResources("The tree view could not take the node");
    }
    node->FItemId = id;
    return node;
}

TTreeNode* TTreeNodes::Add(TTreeNode* Sibling, const std::string& S) {
    return AddObject(Sibling, S, nullptr);
}

// The new node becomes the last one under Sibling's parent, not the one right after Sibling. A
// null Sibling adds at root level.
TTreeNode* TTreeNodes::AddObject(TTreeNode* Sibling, const std::string& S, void* Ptr) {
    return InternalAdd(Sibling ? Sibling->Parent() : nullptr, TVI_LAST, S, Ptr);
}

TTreeNode* TTreeNodes::AddFirst(TTreeNode* Sibling, const std::string& S) {
    return InternalAdd(Sibling ? Sibling->Parent() : nullptr, TVI_FIRST, S, nullptr);
}

TTreeNode* TTreeNodes::AddChild(TTreeNode* Parent, const std::string& S) {
    return AddChildObject(Parent, S, nullptr);
}

// A null Parent makes the node a root, because InternalAdd puts TVI_ROOT in its place.
TTreeNode* TTreeNodes::AddChildObject(TTreeNode* Parent, const std::string& S, void* Ptr) {
    return InternalAdd(Parent, TVI_LAST, S, Ptr);
}

TTreeNode* TTreeNodes::AddChildFirst(TTreeNode* Parent, const std::string& S) {
    return InternalAdd(Parent, TVI_FIRST, S, nullptr);
}

// Places the node just before Sibling. The window only takes "insert after", so the previous
// sibling is used: among A, B, C, inserting at B goes after A, and inserting at A uses TVI_FIRST.
// A null Sibling appends a root node.
TTreeNode* TTreeNodes::Insert(TTreeNode* Sibling, const std::string& S) {
    if (!Sibling)
        return Add(nullptr, S);
    TTreeNode* prev = Sibling->getPrevSibling();
    return InternalAdd(Sibling->Parent(), prev ? prev->FItemId : TVI_FIRST, S, nullptr);
}

void TTreeNodes::Delete(TTreeNode* Node) {
    if (Node)
        Node->Delete();
}

// Deleting TVI_ROOT removes every item, and each node is freed through its TVN_DELETEITEM.
// Painting is held off meanwhile.
void TTreeNodes::Clear() {
    BeginUpdate();
    SendMessage(FOwner->Handle(), TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    EndUpdate();
}

int TTreeNodes::Count() const {
    if (FOwner->FDestroying)
        return 0;
    return static_cast<int>(SendMessage(FOwner->Handle(), TVM_GETCOUNT, 0, 0));
}

// Index counts all nodes in GetNext order, not just the roots. Each call walks from the first
// node, so a loop over Item(i) is quadratic; stepping with GetNext is cheaper.
TTreeNode* TTreeNodes::Item(int Index) const {
    TTreeNode* n = GetFirstNode();
    for (int i = 0; n && i < Index; ++i)
        n = n->GetNext();
    if (!n || Index < 0)
        throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
    return n;
}

TTreeNode* TTreeNodes::GetFirstNode() const {
    if (FOwner->FDestroying)
        return nullptr;
    return GetNode(
        reinterpret_cast<HTREEITEM>(SendMessage(FOwner->Handle(), TVM_GETNEXTITEM, TVGN_ROOT, 0)));
}

// Accepts a null handle, so callers can pass on the result of a message unchecked. It gives null
// during destruction, when the nodes are being freed.
TTreeNode* TTreeNodes::GetNode(HTREEITEM ItemId) const {
    if (!ItemId || FOwner->FDestroying)
        return nullptr;
    TVITEM it;
    it.mask = TVIF_PARAM;
    it.hItem = ItemId;
    if (!SendMessage(FOwner->Handle(), TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&it)))
        return nullptr;
    return reinterpret_cast<TTreeNode*>(it.lParam);
}

void TTreeNodes::BeginUpdate() {
    // Calls nest: only the outermost one, when the count goes from 0 to 1, turns drawing off.
    if (FUpdateCount++ == 0 && FOwner->HandleAllocated())
        SendMessage(FOwner->WindowHandle(), WM_SETREDRAW, 0, 0);
}

void TTreeNodes::EndUpdate() {
    // A call without a matching BeginUpdate is ignored, which keeps the count from going negative
    // and upsetting the next pair.
    if (FUpdateCount <= 0)
        return;
    if (--FUpdateCount == 0 && FOwner->HandleAllocated())
        SendMessage(FOwner->WindowHandle(), WM_SETREDRAW, 1, 0);
}

// ---------------------------------------------------------------------------------------------
// The tree view.

TCustomTreeView::TCustomTreeView(TComponent* AOwner)
    : TWinControl(AOwner), FTreeNodes(std::make_unique<TTreeNodes>(this)) {
    RegisterTreeViewClass();
    SetControlStyle(ControlStyle() - TControlStyle{csCaptureMouse, csSetCaption} +
                    TControlStyle{csDisplayDragImage, csReflector});
    SetBounds(Left(), Top(), 121, 97);
    SetTabStop(true);
    SetColor(clWindow);
}

TCustomTreeView::~TCustomTreeView() {
    // Must come first: from here on DoNotify ignores the window's notifications, so the loop below
    // is the one place that frees the nodes, and no events are raised for them.
    FDestroying = true;
    std::vector<TTreeNode*> nodes;
    // The nodes must be gathered while the window exists, since its items hold the pointers to
    // them.
    CollectNodes(nodes);
    DestroyControlsAndHandle();
    for (TTreeNode* n : nodes) {
        // Makes the node's destructor return before it touches the tree view, whose window is gone
        // by now.
        n->FDeleting = true;
        delete n;
    }
    if (FImages)
        FImages->RemoveFreeNotification(this);
}

// Gathers the nodes from the window's items and from FSaved, since they may be in either place. It
// sends its messages directly because GetNode returns null once FDestroying is set.
void TCustomTreeView::CollectNodes(std::vector<TTreeNode*>& Out) const {
    if (HWND h = WindowHandle()) {
        std::vector<HTREEITEM> stack;
        for (auto id = reinterpret_cast<HTREEITEM>(SendMessage(h, TVM_GETNEXTITEM, TVGN_ROOT, 0));
             id; id = reinterpret_cast<HTREEITEM>(
                     SendMessage(h, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(id))))
            stack.push_back(id);
        // An explicit stack replaces recursion. The last one pushed comes out first: roots A and
        // B, with C under B, give B, C, A. The order does not matter to the destructor, which
        // frees each node on its own.
        while (!stack.empty()) {
            HTREEITEM id = stack.back();
            stack.pop_back();
            TVITEM it;
            it.mask = TVIF_PARAM;
            it.hItem = id;
            if (SendMessage(h, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&it)))
                Out.push_back(reinterpret_cast<TTreeNode*>(it.lParam));
            for (auto c = reinterpret_cast<HTREEITEM>(
                     SendMessage(h, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(id)));
                 c; c = reinterpret_cast<HTREEITEM>(
                        SendMessage(h, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(c))))
                stack.push_back(c);
        }
    }
    std::vector<const TSavedNode*> stack;
    for (const TSavedNode& s : FSaved)
        stack.push_back(&s);
    while (!stack.empty()) {
        const TSavedNode* s = stack.back();
        stack.pop_back();
        Out.push_back(s->Node);
        for (const TSavedNode& c : s->Children)
            stack.push_back(&c);
    }
}

// FHideSelection and FReadOnly work the other way round from the rest: their style bits are set
// when the property is false.
win::DWORD TCustomTreeView::TreeStyle() const {
    DWORD s = 0;
    if (FShowButtons)
        s |= TVS_HASBUTTONS;
    if (FShowLines)
        s |= TVS_HASLINES;
    if (FShowRoot)
        s |= TVS_LINESATROOT;
    if (!FHideSelection)
        s |= TVS_SHOWSELALWAYS;
    if (!FReadOnly)
        s |= TVS_EDITLABELS;
    if (FRowSelect)
        s |= TVS_FULLROWSELECT;
    return s;
}

void TCustomTreeView::CreateParams(TCreateParams& Params) {
    TWinControl::CreateParams(Params);
    Params.Style |= TreeStyle();
    if (FBorderStyle == bsSingle)
        Params.ExStyle |= WS_EX_CLIENTEDGE;
}

void TCustomTreeView::CreateWnd() {
    TWinControl::CreateWnd();
    HWND h = WindowHandle();
    // A new window knows nothing of the control's properties, so font, indent, images and colours
    // are sent again each time one is created.
    SendMessage(h, WM_SETFONT, reinterpret_cast<WPARAM>(Font()->Handle()), 0);
    SendMessage(h, TVM_SETINDENT, static_cast<WPARAM>(FIndent), 0);
    SendMessage(h, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(FImages));
    SendMessage(h, TVM_SETBKCOLOR, 0, ColorToRGB(Color()));
    SendMessage(h, TVM_SETTEXTCOLOR, 0, ColorToRGB(Font()->Color()));
    if (!FSaved.empty()) {
        // While this is set, DoNotify passes on no selection or expansion events and allows those
        // changes, so that rebuilding the tree looks to the program as if nothing had happened.
        FRestoring = true;
        std::vector<TSavedNode> saved;
        saved.swap(FSaved);
        RestoreNodes(TVI_ROOT, saved);
        // Waits until all nodes are in, because the selected node gets its new FItemId only in
        // RestoreNodes.
        if (FSavedSelected)
            SendMessage(h, TVM_SELECTITEM, TVGN_CARET,
                        reinterpret_cast<LPARAM>(FSavedSelected->FItemId));
        FSavedSelected = nullptr;
        FRestoring = false;
    }
}

// Records First, its following siblings and, by recursion, everything below them, in order. A null
// First gives an empty list, which ends the recursion at the leaves.
std::vector<TCustomTreeView::TSavedNode> TCustomTreeView::SaveNodes(HTREEITEM First) const {
    std::vector<TSavedNode> out;
    HWND h = WindowHandle();
    for (HTREEITEM id = First; id;
         id = reinterpret_cast<HTREEITEM>(
             SendMessage(h, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(id)))) {
        TVITEM it;
        it.mask = TVIF_PARAM | TVIF_CHILDREN | TVIF_STATE;
        it.hItem = id;
        it.stateMask = TVIS_EXPANDED;
        SendMessage(h, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&it));
        TSavedNode s{reinterpret_cast<TTreeNode*>(it.lParam),
                     it.cChildren != 0,
                     (it.state & TVIS_EXPANDED) != 0,
                     {}};
        s.Children = SaveNodes(reinterpret_cast<HTREEITEM>(
            SendMessage(h, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(id))));
        out.push_back(std::move(s));
    }
    return out;
}

// Inserts the saved nodes in order under Parent, each before its children, because they need its
// new handle as their parent. The TTreeNode objects stay the same; only FItemId changes.
void TCustomTreeView::RestoreNodes(HTREEITEM Parent, std::vector<TSavedNode>& Nodes) {
    HWND h = WindowHandle();
    for (TSavedNode& s : Nodes) {
        TVINSERTSTRUCT is;
        is.hParent = Parent;
        is.hInsertAfter = TVI_LAST;
        is.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN;
        is.item.pszText = const_cast<char*>(s.Node->FText.c_str());
        is.item.lParam = reinterpret_cast<LPARAM>(s.Node);
        is.item.iImage = s.Node->FImageIndex;
        is.item.iSelectedImage = s.Node->FSelectedIndex;
        // The flag is restored by itself because SetHasChildren may have set it on a node that has
        // no children yet.
        is.item.cChildren = s.HasChildren ? 1 : 0;
        s.Node->FItemId = reinterpret_cast<HTREEITEM>(
            SendMessage(h, TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&is)));
        RestoreNodes(s.Node->FItemId, s.Children);
        // Opened only after the children are in, when there is something to show.
        if (s.Expanded)
            SendMessage(h, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(s.Node->FItemId));
    }
}

void TCustomTreeView::DestroyWnd() {
    // Skipped during destruction: the destructor already holds the nodes in its own list and no
    // new window will follow.
    if (HWND h = WindowHandle(); h && !FDestroying) {
        // Both the selection and the nodes are read from the window, so this must come before the
        // inherited call destroys it.
        FSavedSelected = Selected();
        FSaved =
            SaveNodes(reinterpret_cast<HTREEITEM>(SendMessage(h, TVM_GETNEXTITEM, TVGN_ROOT, 0)));
    }
    TWinControl::DestroyWnd();
}

void TCustomTreeView::Notification(TComponent* AComponent, TOperation Operation) {
    TWinControl::Notification(AComponent, Operation);
    // The image list is going away, so the control and its window drop the pointer to it.
    if (Operation == opRemove && AComponent == FImages)
        SetImages(nullptr);
}

void TCustomTreeView::ApplyStyle() {
    if (!HandleAllocated())
        return;
    HWND h = WindowHandle();
    // Must name every bit that TreeStyle can set; one left out could be turned on here but never
    // off again. The window's other style bits are kept.
    constexpr DWORD mask = TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS |
                           TVS_EDITLABELS | TVS_FULLROWSELECT;
    const DWORD style = static_cast<DWORD>(GetWindowLong(h, GWL_STYLE));
    SetWindowLong(h, GWL_STYLE, static_cast<LONG>((style & ~mask) | TreeStyle()));
    const DWORD ex = static_cast<DWORD>(GetWindowLong(h, GWL_EXSTYLE));
    const DWORD wantEx =
        (ex & ~WS_EX_CLIENTEDGE) | (FBorderStyle == bsSingle ? WS_EX_CLIENTEDGE : 0);
    // Windows applies a changed border only when the frame is recalculated, so SWP_FRAMECHANGED is
    // sent, and only if the edge style really differs.
    if (ex != wantEx) {
        SetWindowLong(h, GWL_EXSTYLE, static_cast<LONG>(wantEx));
        SetWindowPos(h, nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void TCustomTreeView::SetShowButtons(bool Value) {
    FShowButtons = Value;
    ApplyStyle();
}

void TCustomTreeView::SetShowLines(bool Value) {
    FShowLines = Value;
    ApplyStyle();
}

void TCustomTreeView::SetShowRoot(bool Value) {
    FShowRoot = Value;
    ApplyStyle();
}

void TCustomTreeView::SetHideSelection(bool Value) {
    FHideSelection = Value;
    ApplyStyle();
}

void TCustomTreeView::SetRowSelect(bool Value) {
    FRowSelect = Value;
    ApplyStyle();
}

void TCustomTreeView::SetBorderStyle(TBorderStyle Value) {
    FBorderStyle = Value;
    ApplyStyle();
}

// The window's own value wins while there is one, as it may differ from the one requested. FIndent
// is what the next window will be given.
int TCustomTreeView::Indent() const {
    if (HandleAllocated())
        return static_cast<int>(SendMessage(WindowHandle(), TVM_GETINDENT, 0, 0));
    return FIndent;
}

void TCustomTreeView::SetIndent(int Value) {
    FIndent = Value;
    if (HandleAllocated())
        SendMessage(WindowHandle(), TVM_SETINDENT, static_cast<WPARAM>(Value), 0);
}

// The free notification moves along with the pointer: dropped from the old list and requested from
// the new one, so that Notification hears when that list is destroyed.
void TCustomTreeView::SetImages(TImageList* Value) {
    if (FImages == Value)
        return;
    if (FImages)
        FImages->RemoveFreeNotification(this);
    FImages = Value;
    if (Value)
        Value->FreeNotification(this);
    if (HandleAllocated())
        SendMessage(WindowHandle(), TVM_SETIMAGELIST, TVSIL_NORMAL,
                    reinterpret_cast<LPARAM>(Value));
}

TTreeNode* TCustomTreeView::Selected() const {
    if (FDestroying)
        return nullptr;
    return FTreeNodes->GetNode(reinterpret_cast<HTREEITEM>(
        SendMessage(const_cast<TCustomTreeView*>(this)->Handle(), TVM_GETNEXTITEM, TVGN_CARET, 0)));
}

void TCustomTreeView::SetSelected(TTreeNode* Value) {
    SendMessage(Handle(), TVM_SELECTITEM, TVGN_CARET,
                reinterpret_cast<LPARAM>(Value ? Value->FItemId : nullptr));
}

TTreeNode* TCustomTreeView::TopItem() const {
    return FTreeNodes->GetNode(reinterpret_cast<HTREEITEM>(SendMessage(
        const_cast<TCustomTreeView*>(this)->Handle(), TVM_GETNEXTITEM, TVGN_FIRSTVISIBLE, 0)));
}

// Scrolls so that Value comes first in view, as far as the tree's length allows; the selection
// does not change. Null is ignored.
void TCustomTreeView::SetTopItem(TTreeNode* Value) {
    if (Value)
        SendMessage(Handle(), TVM_SELECTITEM, TVGN_FIRSTVISIBLE,
                    reinterpret_cast<LPARAM>(Value->FItemId));
}

TTreeNode* TCustomTreeView::GetNodeAt(int X, int Y) const {
    TVHITTESTINFO ht;
    ht.pt = POINT{X, Y};
    SendMessage(const_cast<TCustomTreeView*>(this)->Handle(), TVM_HITTEST, 0,
                reinterpret_cast<LPARAM>(&ht));
    // Only the icon, state icon or label count as a hit; the indent, the button and the space
    // beside the label give null.
    if (!(ht.flags & TVHT_ONITEM))
        return nullptr;
    return FTreeNodes->GetNode(ht.hItem);
}

// Only the roots are walked here; Expand(true) takes care of the levels below.
void TCustomTreeView::FullExpand() {
    for (TTreeNode* n = FTreeNodes->GetFirstNode(); n; n = n->getNextSibling())
        n->Expand(true);
}

void TCustomTreeView::FullCollapse() {
    for (TTreeNode* n = FTreeNodes->GetFirstNode(); n; n = n->getNextSibling())
        n->Collapse(true);
}

bool TCustomTreeView::AlphaSort() {
    return SendMessage(Handle(), TVM_SORTCHILDREN, 1, reinterpret_cast<LPARAM>(TVI_ROOT)) != 0;
}

// Permission is given unless an OnChanging handler sets allow to false. CanExpand and CanCollapse
// follow the same pattern.
bool TCustomTreeView::CanChange(TTreeNode* Node) {
    bool allow = true;
    if (OnChanging)
        OnChanging(this, Node, allow);
    return allow;
}

void TCustomTreeView::Change(TTreeNode* Node) {
    if (OnChange)
        OnChange(this, Node);
}

bool TCustomTreeView::CanExpand(TTreeNode* Node) {
    bool allow = true;
    if (OnExpanding)
        OnExpanding(this, Node, allow);
    return allow;
}

void TCustomTreeView::Expand(TTreeNode* Node) {
    if (OnExpanded)
        OnExpanded(this, Node);
}

bool TCustomTreeView::CanCollapse(TTreeNode* Node) {
    bool allow = true;
    if (OnCollapsing)
        OnCollapsing(this, Node, allow);
    return allow;
}

void TCustomTreeView::Collapse(TTreeNode* Node) {
    if (OnCollapsed)
        OnCollapsed(this, Node);
}

void TCustomTreeView::Delete(TTreeNode* Node) {
    if (OnDeletion)
        OnDeletion(this, Node);
}

TTreeNode* TCustomTreeView::NodeFromItem(const TVITEM& Item) const {
    return reinterpret_cast<TTreeNode*>(Item.lParam);
}

// The result goes back to the window as its answer: for the two "-ING" codes 1 forbids the change
// and 0 allows it.
win::LRESULT TCustomTreeView::DoNotify(NMHDR* Hdr) {
    if (FDestroying)
        return 0;
    auto* nm = reinterpret_cast<NMTREEVIEW*>(Hdr);
    switch (Hdr->code) {
    case TVN_SELCHANGING:
        if (FRestoring)
            return 0;
        return CanChange(NodeFromItem(nm->itemNew)) ? 0 : 1;
    case TVN_SELCHANGED:
        if (!FRestoring)
            Change(NodeFromItem(nm->itemNew));
        return 0;
    case TVN_ITEMEXPANDING: {
        TTreeNode* node = NodeFromItem(nm->itemNew);
        if (FRestoring || !node)
            return 0;
        // The low two bits hold the action itself and the higher ones are modifiers: TVE_EXPAND
        // with TVE_EXPANDPARTIAL is 0x4002, and masking leaves 2, TVE_EXPAND.
        if ((nm->action & 0x3) == TVE_EXPAND)
            return CanExpand(node) ? 0 : 1;
        return CanCollapse(node) ? 0 : 1;
    }
    case TVN_ITEMEXPANDED: {
        TTreeNode* node = NodeFromItem(nm->itemNew);
        if (FRestoring || !node)
            return 0;
        if ((nm->action & 0x3) == TVE_EXPAND)
            Expand(node);
        else
            Collapse(node);
        return 0;
    }
    case TVN_DELETEITEM: {
        // A deletion describes its item in itemOld, unlike the cases above, which read itemNew.
        TTreeNode* node = NodeFromItem(nm->itemOld);
        if (!node)
            return 0;
        // OnDeletion comes before the node is freed, so a handler can still read it and release
        // what its data points to.
        Delete(node);
        // If the node's own destructor started this, FDeleting is set and it must not be deleted
        // again. Otherwise the flag is set first, so that the destructor does not ask for the same
        // item to be deleted once more.
        if (!node->FDeleting) {
            node->FDeleting = true;
            delete node;
        }
        return 0;
    }
    default:
        return 0;
    }
}

void TCustomTreeView::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case CN_NOTIFY:
        Message.Result = DoNotify(reinterpret_cast<NMHDR*>(Message.LParam));
        return;
    case WM_PAINT:
        // With no child controls and no custom painting the window paints itself directly;
        // otherwise the message goes on to TWinControl.
        if (!ControlState().Contains(csCustomPaint) && ControlCount() == 0) {
            DefaultHandler(Message);
            return;
        }
        break;
    case WM_ERASEBKGND:
        DefaultHandler(Message);
        return;
    // Selects the node under the pointer first, then lets normal handling go on, so whatever
    // follows the click already sees the new selection.
    case WM_RBUTTONDOWN:
        if (FRightClickSelect)
            if (TTreeNode* node = GetNodeAt(Message.XPos(), Message.YPos()))
                node->SetSelected(true);
        break;
    case CM_COLORCHANGED:
        // The inherited handling runs first; the window is then given the colour as plain RGB,
        // since a system colour such as clWindow means nothing to it.
        TWinControl::Dispatch(Message);
        if (HandleAllocated())
            SendMessage(WindowHandle(), TVM_SETBKCOLOR, 0, ColorToRGB(Color()));
        return;
    case CM_FONTCHANGED:
        TWinControl::Dispatch(Message);
        if (HandleAllocated()) {
            SendMessage(WindowHandle(), WM_SETFONT, reinterpret_cast<WPARAM>(Font()->Handle()), 1);
            // The text colour is sent separately because a font handle carries no colour.
            SendMessage(WindowHandle(), TVM_SETTEXTCOLOR, 0, ColorToRGB(Font()->Color()));
        }
        return;
    default:
        break;
    }
    TWinControl::Dispatch(Message);
}

void TCustomTreeView::DefaultHandler(TMessage& Message) {
    // Window messages go to the native procedure; those from CM_BASE upwards belong to the class
    // library and go to the base class, as does everything while there is no window.
    if (WindowHandle() && Message.Msg < CM_BASE) {
        detail::CallNative(this, TreeViewWndProc, Message);
        return;
    }
    TWinControl::DefaultHandler(Message);
}

} // namespace vcl
