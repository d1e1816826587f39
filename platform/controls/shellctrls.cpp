/*
 * Shows folders, and files if wanted, as a tree that is read from disk piece by piece. Each node's
 * data points to a TShellFolder with its path and a flag telling whether it was listed. CreateRoot
 * makes the top node once there is a window, CanExpand has List fill a node before it opens, and
 * List later brings the same node back in line with the disk. SetPath walks down from the top
 * node, listing as it goes, so it needs that node to exist. The tree owns the TShellFolder objects
 * and frees them in Delete or in its destructor.
 */
#include "platform/controls/shellctrls.h"

#include "platform/gdi/gdi.h"
#include "platform/win/win.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <strings.h>
#include <vector>

namespace vcl {

namespace fs = std::filesystem;

namespace {

// Positions in the image list; they must follow the order in which DrawGlyphs paints the strip.
constexpr int kFolderImage = 0;
constexpr int kOpenFolderImage = 1;
constexpr int kFileImage = 2;

// Names as a file manager orders them: without regard to case first.
bool NameLess(const std::string& A, const std::string& B) {
    // Names that differ only in case still need a fixed order, so the byte comparison breaks the
    // tie: "README" goes before "readme".
    const int c = strcasecmp(A.c_str(), B.c_str());
    return c != 0 ? c < 0 : A < B;
}

// Works on the text alone, without touching the disk: "/a/../b/" becomes "/b/" and then "/b". The
// size check keeps "/" itself from being emptied.
std::string Normalized(const std::string& Path) {
    std::string p = fs::path(Path).lexically_normal().string();
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    return p;
}

// Follows symbolic links, so a link to a folder counts as a folder. An entry that cannot be
// examined, such as a broken link, counts as a file instead of throwing.
bool IsFolder(const fs::directory_entry& e) {
    std::error_code ec;
    return e.is_directory(ec);
}

// Folder glyphs drawn in code: a closed folder, an open one and a page.
void DrawGlyphs(TImageList* List) {
    // One strip holds three 16-pixel cells side by side, starting at x = 0, 16 and 32. Fuchsia is
    // the mask colour, so no glyph may use it.
    TBitmap strip(48, 16);
    TCanvas* c = strip.Canvas();
    c->Brush()->SetColor(clFuchsia);
    c->FillRect(Rect(0, 0, 48, 16));
    const TColor outline = TColor(0x1C74A8);
    auto folder = [&](int x, bool open) {
        c->Pen()->SetColor(outline);
        c->Brush()->SetColor(TColor(0x4FC8F2));
        c->Rectangle(x + 1, 3, x + 7, 5);
        c->Rectangle(x + 1, 4, x + 15, 14);
        if (open) {
            c->Brush()->SetColor(TColor(0x8CE0FF));
            const TPoint flap[] = {Point(x + 3, 7), Point(x + 15, 7), Point(x + 13, 13),
                                   Point(x + 1, 13)};
            c->Polygon(flap);
        } else {
            c->Pen()->SetColor(TColor(0x8CE0FF));
            c->MoveTo(x + 2, 5);
            c->LineTo(x + 14, 5);
        }
    };
    folder(0, false);
    folder(16, true);
    c->Pen()->SetColor(TColor(0x808080));
    c->Brush()->SetColor(clWhite);
    c->Rectangle(35, 1, 45, 15);
    c->MoveTo(37, 5);
    c->LineTo(43, 5);
    c->MoveTo(37, 8);
    c->LineTo(43, 8);
    c->MoveTo(37, 11);
    c->LineTo(43, 11);
    List->AddMasked(&strip, clFuchsia);
}

} // namespace

// The file name part of "/" is empty, so the root needs its own case to get a visible caption.
std::string TShellFolder::DisplayName() const {
    if (FPathName == "/")
        return "/";
    return fs::path(FPathName).filename().string();
}

TCustomShellTreeView::TCustomShellTreeView(TComponent* AOwner)
    : TCustomTreeView(AOwner), FShellImages(std::make_unique<TImageList>(nullptr)) {
    DrawGlyphs(FShellImages.get());
    SetImages(FShellImages.get());
}

// The folders are freed here because, once this destructor has finished, the base class can no
// longer reach this class's Delete. The tree lets go of the image list before the list is
// destroyed.
TCustomShellTreeView::~TCustomShellTreeView() {
    std::vector<TTreeNode*> nodes;
    CollectNodes(nodes);
    for (TTreeNode* n : nodes) {
        delete static_cast<TShellFolder*>(n->Data());
        n->SetData(nullptr);
    }
    SetImages(nullptr);
    FShellImages.reset();
}

void TCustomShellTreeView::SetUseShellImages(bool Value) {
    FUseShellImages = Value;
    SetImages(Value ? FShellImages.get() : nullptr);
}

// A change rebuilds the whole tree, which drops the expanded nodes and the selection. Without a
// window nothing is built yet; CreateWnd does it later.
void TCustomShellTreeView::SetObjectTypes(TShellObjectTypes Value) {
    if (FObjectTypes == Value)
        return;
    FObjectTypes = Value;
    if (HandleAllocated())
        CreateRoot();
}

void TCustomShellTreeView::SetRoot(const std::string& Value) {
    if (FRoot == Value)
        return;
    FRoot = Value;
    if (HandleAllocated())
        CreateRoot();
}

std::string TCustomShellTreeView::RootPath() const {
    if (FRoot.empty() || FRoot == "rfDesktop")
        return "/";
    return Normalized(FRoot);
}

TShellFolder* TCustomShellTreeView::FolderOf(const TTreeNode* Node) const {
    return Node ? static_cast<TShellFolder*>(Node->Data()) : nullptr;
}

TShellFolder* TCustomShellTreeView::SelectedFolder() const {
    return FolderOf(Selected());
}

std::string TCustomShellTreeView::Path() const {
    TShellFolder* f = SelectedFolder();
    return f ? f->PathName() : std::string();
}

// A leading dot marks a hidden entry. Such an entry needs otHidden as well as the flag for its
// kind.
bool TCustomShellTreeView::Shows(const std::string& Name, bool IsFolderEntry) const {
    if (!Name.empty() && Name[0] == '.' && !FObjectTypes.Contains(otHidden))
        return false;
    return IsFolderEntry ? FObjectTypes.Contains(otFolders) : FObjectTypes.Contains(otNonFolders);
}

// Whether a folder holds anything the tree would show; it stops at the first such entry.
bool TCustomShellTreeView::HasEntries(const std::string& Path) const {
    // A folder that cannot be opened yields no entries and so counts as empty; errors end the loop
    // instead of throwing.
    std::error_code ec;
    for (fs::directory_iterator it(Path, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec))
        if (Shows(it->path().filename().string(), IsFolder(*it)))
            return true;
    return false;
}

// Parent must carry a TShellFolder, as its path is the base of the new one. With Before the node
// goes in front of that sibling, without it to the end.
TTreeNode* TCustomShellTreeView::AddEntry(TTreeNode* Parent, TTreeNode* Before,
                                          const std::string& Name, bool IsFolderEntry) {
    TShellFolder* parentFolder = FolderOf(Parent);
    const std::string base = parentFolder->PathName();
    // The root already ends in a slash: "/" and "etc" give "/etc", while "/etc" and "ssh" give
    // "/etc/ssh".
    auto* folder =
        new TShellFolder(parentFolder, base == "/" ? "/" + Name : base + "/" + Name, IsFolderEntry);
    TTreeNode* node =
        Before ? Items()->Insert(Before, Name) : Items()->AddChildObject(Parent, Name, nullptr);
    node->SetData(folder);
    node->SetImageIndex(IsFolderEntry ? kFolderImage : kFileImage);
    node->SetSelectedIndex(IsFolderEntry ? kOpenFolderImage : kFileImage);
    // Lets the node be expanded although its children are not listed yet. This looks into each
    // added folder, one level deeper than the listing itself.
    node->SetHasChildren(IsFolderEntry && HasEntries(folder->PathName()));
    return node;
}

// Brings a node's children in line with its folder on disk.
void TCustomShellTreeView::List(TTreeNode* Node) {
    TShellFolder* folder = FolderOf(Node);
    if (!folder || !folder->IsFolder())
        return;
    std::vector<std::pair<std::string, bool>> entries;
    std::error_code ec;
    for (fs::directory_iterator
             it(folder->PathName(), fs::directory_options::skip_permission_denied, ec),
         end;
         !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const bool isFolder = IsFolder(*it);
        if (Shows(name, isFolder))
            entries.emplace_back(name, isFolder);
    }
    // Folders first, then files, each by name.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        if (a.second != b.second)
            return a.second;
        return NameLess(a.first, b.first);
    });
    Items()->BeginUpdate();
    // What is there: kept when still on disk (with what is open below), else removed.
    std::map<std::string, TTreeNode*> existing;
    for (TTreeNode* c = Node->getFirstChild(); c;) {
        // Taken before the node may be deleted, as it cannot be asked for its sibling afterwards.
        TTreeNode* next = c->getNextSibling();
        TShellFolder* f = FolderOf(c);
        const std::string name = f ? fs::path(f->PathName()).filename().string() : c->Text();
        // The kind must match too: a file replaced by a folder of the same name loses its node and
        // gets a new one.
        const bool keep = std::any_of(entries.begin(), entries.end(), [&](const auto& e) {
            return e.first == name && e.second == (f && f->IsFolder());
        });
        if (keep)
            existing[name] = c;
        else
            c->Delete();
        c = next;
    }
    // The cursor is the node before which the next new entry goes. With children a and c and
    // entries a, b, c: a moves the cursor to c, b is inserted before c, and c moves it to null, so
    // later entries are appended. This relies on the kept nodes already being in sorted order.
    TTreeNode* cursor = Node->getFirstChild();
    for (const auto& [name, isFolder] : entries) {
        auto found = existing.find(name);
        if (found != existing.end()) {
            TTreeNode* kept = found->second;
            // A kept folder that was listed before keeps its children as they are; only an
            // unlisted one has its expand mark checked again.
            if (!FolderOf(kept)->FListed)
                kept->SetHasChildren(isFolder && HasEntries(FolderOf(kept)->PathName()));
            cursor = kept->getNextSibling();
            continue;
        }
        AddEntry(Node, cursor, name, isFolder);
    }
    folder->FListed = true;
    Node->SetHasChildren(!entries.empty());
    Items()->EndUpdate();
}

// Null stands for the top node. Only this one level is read again, not the listed folders below
// it.
void TCustomShellTreeView::Refresh(TTreeNode* Node) {
    if (!Node)
        Node = Items()->GetFirstNode();
    if (Node)
        List(Node);
}

void TCustomShellTreeView::CreateRoot() {
    Items()->Clear();
    const std::string root = RootPath();
    std::error_code ec;
    // If the root is not a folder, the tree stays empty and SetPath throws.
    if (!fs::is_directory(root, ec))
        return;
    auto* folder = new TShellFolder(nullptr, root, true);
    TTreeNode* node = Items()->AddObject(nullptr, folder->DisplayName(), folder);
    node->SetImageIndex(kFolderImage);
    node->SetSelectedIndex(kOpenFolderImage);
    node->SetHasChildren(HasEntries(root));
    node->Expand(false);
}

void TCustomShellTreeView::CreateWnd() {
    TCustomTreeView::CreateWnd();
    // Nodes that are already there when the window is made are kept, along with their folders.
    if (Items()->Count() == 0)
        CreateRoot();
}

// Reads the folder on its first expansion, or on each one with FAutoRefresh, before the base class
// decides.
bool TCustomShellTreeView::CanExpand(TTreeNode* Node) {
    if (TShellFolder* f = FolderOf(Node); f && (!f->FListed || FAutoRefresh))
        List(Node);
    return TCustomTreeView::CanExpand(Node);
}

// The base class goes first, while the node still has its folder. During destruction the
// destructor does the freeing.
void TCustomShellTreeView::Delete(TTreeNode* Node) {
    TCustomTreeView::Delete(Node);
    if (!Destroying()) {
        delete FolderOf(Node);
        Node->SetData(nullptr);
    }
}

void TCustomShellTreeView::SetPath(const std::string& Value) {
    const std::string path = Normalized(Value);
    const std::string root = RootPath();
    std::error_code ec;
    // The character after the root must be a slash, so that with root "/home" the path "/homework"
    // is refused. Root "/" contains every absolute path.
    const bool inside =
        path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                         (root == "/" || path[root.size()] == '/'));
    TTreeNode* node = Items()->GetFirstNode();
    if (Value.empty() || !inside || !fs::is_directory(path, ec) || !node)
        throw EInvalidPath("Error setting path: \"" + Value + "\"");
    // With root "/" the path "/usr/lib" leaves "usr/lib"; with root "/usr" it leaves "/lib", whose
    // leading "/" part is skipped below. The root itself leaves nothing and is simply selected.
    const std::string rest = path.substr(root.size());
    for (const auto& part : fs::path(rest)) {
        const std::string name = part.string();
        if (name.empty() || name == "/")
            continue;
        if (!FolderOf(node)->FListed)
            List(node);
        auto find = [&] {
            for (TTreeNode* c = node->getFirstChild(); c; c = c->getNextSibling())
                if (TShellFolder* f = FolderOf(c);
                    f && f->IsFolder() && fs::path(f->PathName()).filename() == name)
                    return c;
            return static_cast<TTreeNode*>(nullptr);
        };
        TTreeNode* child = find();
        if (!child) {
            // Made since the folder was listed: list it again.
            List(node);
            child = find();
        }
        // Also reached for a folder that exists but that Shows filters out, such as a hidden one.
        // The nodes expanded on the way stay open and the selection is not changed.
        if (!child)
            throw EInvalidPath("Error setting path: \"" + Value + "\"");
        node->Expand(false);
        node = child;
    }
    node->SetSelected(true);
    node->MakeVisible();
}

} // namespace vcl
