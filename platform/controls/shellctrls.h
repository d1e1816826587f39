#pragma once
// TShellTreeView: the folder tree of the file system below a root, filled lazily (a folder's
// children are listed when it is first opened, and again each time with AutoRefresh), with the
// path of the selected folder to read and to set.
//
// The desktop root ("rfDesktop") stands for the file system's root folder.
#include "platform/controls/treeview.h"
#include "platform/vcl/sysutils.h"

#include <memory>
#include <string>

namespace vcl {

enum TShellObjectType { otFolders, otNonFolders, otHidden };
using TShellObjectTypes = TSet<TShellObjectType>;

class EInvalidPath : public Exception {
public:
    using Exception::Exception;
};

// A folder (or, with otNonFolders, a file) that a node of the tree stands for.
class TShellFolder : public TObject {
public:
    TShellFolder(TShellFolder* AParent, std::string APathName, bool AIsFolder)
        : FParent(AParent), FPathName(std::move(APathName)), FIsFolder(AIsFolder) {}
    TShellFolder* Parent() const { return FParent; }
    // The full path, without a trailing separator (but for the file system's root).
    const std::string& PathName() const { return FPathName; }
    std::string DisplayName() const;
    bool IsFolder() const { return FIsFolder; }

private:
    friend class TCustomShellTreeView;
    TShellFolder* FParent;
    std::string FPathName;
    bool FIsFolder;
    bool FListed = false;
};

class TCustomShellTreeView : public TCustomTreeView {
public:
    explicit TCustomShellTreeView(TComponent* AOwner);
    ~TCustomShellTreeView() override;

    // "rfDesktop" or the path of a folder.
    const std::string& Root() const { return FRoot; }
    void SetRoot(const std::string& Value);
    TShellObjectTypes ObjectTypes() const { return FObjectTypes; }
    void SetObjectTypes(TShellObjectTypes Value);
    // Opening a folder lists it again, so what changed on disk shows.
    bool AutoRefresh() const { return FAutoRefresh; }
    void SetAutoRefresh(bool Value) { FAutoRefresh = Value; }
    bool UseShellImages() const { return FUseShellImages; }
    void SetUseShellImages(bool Value);

    // The selected folder's path ("" when none is selected).
    std::string Path() const;
    // Selects the folder, opening its parents; raises EInvalidPath for a folder that does not
    // exist or lies outside the root.
    void SetPath(const std::string& Value);
    TShellFolder* SelectedFolder() const;
    TShellFolder* FolderOf(const TTreeNode* Node) const;
    // Lists a node's folder again (the root's for null): new entries come, gone ones go, and
    // the nodes that stay keep what is open below them.
    void Refresh(TTreeNode* Node);

protected:
    void CreateWnd() override;
    bool CanExpand(TTreeNode* Node) override;
    void Delete(TTreeNode* Node) override;

private:
    std::string RootPath() const;
    void CreateRoot();
    bool Shows(const std::string& Name, bool IsFolder) const;
    bool HasEntries(const std::string& Path) const;
    void List(TTreeNode* Node);
    TTreeNode* AddEntry(TTreeNode* Parent, TTreeNode* Before, const std::string& Name,
                        bool IsFolder);
    std::string FRoot = "rfDesktop";
    TShellObjectTypes FObjectTypes{otFolders};
    bool FAutoRefresh = false;
    bool FUseShellImages = true;
    std::unique_ptr<TImageList> FShellImages;
};

class TShellTreeView : public TCustomShellTreeView {
public:
    explicit TShellTreeView(TComponent* AOwner) : TCustomShellTreeView(AOwner) {}
};

} // namespace vcl
