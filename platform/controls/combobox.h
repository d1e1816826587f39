#pragma once
// TComboBox: the class library's wrapper of the combo box control. Its items live in the window
// (kept by the wrapper while the window is made again); the window's notifications become the
// events: a choice from the list raises OnClick, then OnSelect (or OnChange when OnSelect is not
// set), editing raises OnChange, opening and closing the list OnDropDown and OnCloseUp.
#include "platform/controls/commctrl.h"
#include "platform/controls/syscombobox.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/stringlist.h"

#include <memory>
#include <string>

namespace vcl {

enum TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };

class TCustomComboBox;

// The items of a combo box, read from and written to its window.
class TComboBoxStrings : public TStrings {
public:
    explicit TComboBoxStrings(TCustomComboBox* AComboBox) : FComboBox(AComboBox) {}
    int Count() const override;
    std::string Get(int Index) const override;
    TObject* GetObject(int Index) const override;
    void PutObject(int Index, TObject* AObject) override;
    void Clear() override;
    void Delete(int Index) override;
    void Insert(int Index, const std::string& S) override;
    int Add(const std::string& S) override;
    int IndexOf(const std::string& S) const override;

protected:
    void SetUpdateState(bool Updating) override;

private:
    TCustomComboBox* FComboBox;
};

class TCustomComboBox : public TWinControl {
public:
    explicit TCustomComboBox(TComponent* AOwner);
    ~TCustomComboBox() override;

    TComboBoxStyle Style() const { return FStyle; }
    void SetStyle(TComboBoxStyle Value);
    TStrings* Items() const { return FItems.get(); }
    void SetItems(TStrings* Value) { FItems->Assign(Value); }
    int ItemIndex() const;
    void SetItemIndex(int Value);
    bool DroppedDown() const;
    void SetDroppedDown(bool Value);
    // Rows the open list shows before it scrolls.
    int DropDownCount() const { return FDropDownCount; }
    void SetDropDownCount(int Value);
    int ItemHeight() const;
    void SetItemHeight(int Value);
    bool Sorted() const { return FSorted; }
    void SetSorted(bool Value);
    // Characters the field takes at most (0: no limit).
    int MaxLength() const { return FMaxLength; }
    void SetMaxLength(int Value);
    int SelStart() const;
    void SetSelStart(int Value);
    int SelLength() const;
    void SetSelLength(int Value);
    void SelectAll();
    void Clear();

    TNotifyEvent OnChange;
    TNotifyEvent OnSelect;
    TNotifyEvent OnDropDown;
    TNotifyEvent OnCloseUp;

    void Dispatch(TMessage& Message) override;
    void DefaultHandler(TMessage& Message) override;

protected:
    void CreateParams(TCreateParams& Params) override;
    void CreateWnd() override;
    void DestroyWnd() override;

    virtual void Change();
    virtual void Select();
    virtual void DropDown();
    virtual void CloseUp();

private:
    friend class TComboBoxStrings;
    void ApplySorted();
    TComboBoxStyle FStyle = csDropDown;
    std::unique_ptr<TComboBoxStrings> FItems;
    int FDropDownCount = 8;
    int FItemHeight = 0;
    bool FSorted = false;
    int FMaxLength = 0;
    // Held while there is no window.
    std::unique_ptr<TStringList> FSaveItems;
    int FSaveIndex = -1;
};

class TComboBox : public TCustomComboBox {
public:
    explicit TComboBox(TComponent* AOwner) : TCustomComboBox(AOwner) {}
};

} // namespace vcl
