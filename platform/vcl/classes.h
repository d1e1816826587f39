#pragma once
// The roots of the class library: objects, persistent objects, small set types, the notify event,
// and components with their ownership, names, loading state and removal notifications.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// TObject and TNotifyEvent come from the core, whose threads and timers raise events too.
#include "platform/core/object.h"

namespace vcl {

// The class name of an object without namespace, as messages show it ("TStringList").
std::string ClassNameOf(const TObject* Obj);

// Deletes the object and clears the pointer first, so that code run by the destructor never
// sees a dangling reference through it. A component first hears BeforeDestruction.
template <typename T>
void FreeAndNil(T*& Obj) {
    T* Tmp = Obj;
    Obj = nullptr;
    if constexpr (requires { Tmp->BeforeDestruction(); }) {
        if (Tmp)
            Tmp->BeforeDestruction();
    }
    delete Tmp;
}

// A set of up to 64 values of an enumeration, with the operations the class library uses.
template <typename E>
class TSet {
public:
    constexpr TSet() = default;
    constexpr TSet(std::initializer_list<E> Items) {
        for (E e : Items)
            FBits |= Bit(e);
    }
    constexpr bool Contains(E e) const { return (FBits & Bit(e)) != 0; }
    constexpr bool Empty() const { return FBits == 0; }
    constexpr TSet& Include(E e) {
        FBits |= Bit(e);
        return *this;
    }
    constexpr TSet& Exclude(E e) {
        FBits &= ~Bit(e);
        return *this;
    }
    constexpr TSet operator+(TSet o) const { return FromBits(FBits | o.FBits); }
    constexpr TSet operator-(TSet o) const { return FromBits(FBits & ~o.FBits); }
    constexpr TSet operator*(TSet o) const { return FromBits(FBits & o.FBits); }
    constexpr TSet& operator+=(TSet o) {
        FBits |= o.FBits;
        return *this;
    }
    constexpr TSet& operator-=(TSet o) {
        FBits &= ~o.FBits;
        return *this;
    }
    constexpr bool operator==(const TSet&) const = default;
    constexpr uint64_t Bits() const { return FBits; }
    static constexpr TSet FromBits(uint64_t Bits) {
        TSet s;
        s.FBits = Bits;
        return s;
    }

private:
    static constexpr uint64_t Bit(E e) { return uint64_t(1) << static_cast<unsigned>(e); }
    uint64_t FBits = 0;
};

enum TShiftStateItem { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = TSet<TShiftStateItem>;

// How text stands in its box: labels, list columns, edits.
enum TAlignment { taLeftJustify, taRightJustify, taCenter };

class TPersistent : public TObject {
public:
    // Copies Source into this object; classes that do not know Source ask it to AssignTo.
    virtual void Assign(TPersistent* Source);

protected:
    virtual void AssignTo(TPersistent* Dest);
    [[noreturn]] void AssignError(TPersistent* Source);
};

enum TOperation { opInsert, opRemove };

enum TComponentStateItem { csLoading, csReading, csDestroying, csFreeNotification, csUpdating };
using TComponentState = TSet<TComponentStateItem>;

class TComponent : public TPersistent {
public:
    // Inserted into AOwner's components; AOwner frees it when AOwner itself is freed.
    explicit TComponent(TComponent* AOwner);
    ~TComponent() override;

    TComponent* Owner() const { return FOwner; }
    const std::string& Name() const { return FName; }
    // An identifier (letters, digits, '_', not starting with a digit) or empty, and unique
    // among the owner's components without regard to case.
    virtual void SetName(const std::string& NewName);
    intptr_t Tag() const { return FTag; }
    void SetTag(intptr_t Value) { FTag = Value; }
    TComponentState ComponentState() const { return FComponentState; }

    int ComponentCount() const { return static_cast<int>(FComponents.size()); }
    TComponent* Components(int Index) const;
    int ComponentIndex() const;
    void SetComponentIndex(int Value);
    // The owned component of that name, compared without regard to case; nullptr if none.
    TComponent* FindComponent(std::string_view AName) const;

    void InsertComponent(TComponent* AComponent);
    void RemoveComponent(TComponent* AComponent);
    // Frees the owned components, the last created first.
    void DestroyComponents();
    // Marks this component and its owned ones as being destroyed.
    void Destroying();
    // Runs while the whole object still exists, before its destructors: an owner calls it on
    // each component it frees, as FreeAndNil and Free do. Classes that raise an event when
    // they go (a form's OnDestroy) raise it here.
    virtual void BeforeDestruction() { Destroying(); }
    // BeforeDestruction, then delete.
    void Free() {
        BeforeDestruction();
        delete this;
    }

    // AComponent (usually of another owner) is told through Notification(this, opRemove)
    // when this component is freed, and the other way round.
    void FreeNotification(TComponent* AComponent);
    void RemoveFreeNotification(TComponent* AComponent);

    // A form built in code brackets its construction with these: components created under
    // this one meanwhile carry csLoading, and EndLoading runs Loaded once on each, this one
    // first, then the others in the order they were created.
    void BeginLoading();
    void EndLoading();

protected:
    virtual void Loaded();
    virtual void Notification(TComponent* AComponent, TOperation Operation);
    virtual void ValidateRename(TComponent* AComponent, const std::string& CurName,
                                const std::string& NewName);
    virtual void ValidateContainer(TComponent* AComponent);
    virtual void ValidateInsert(TComponent* AComponent);
    // Delivers the removal notices (free notifications, owner and siblings) while the whole
    // object still exists; destructors of classes that others look into call it first.
    // ~TComponent does it otherwise.
    void ReleaseReferences();

private:
    void Insert(TComponent* AComponent);
    void Remove(TComponent* AComponent);
    void RemoveNotification(TComponent* AComponent);

    TComponent* FOwner = nullptr;
    std::string FName;
    intptr_t FTag = 0;
    TComponentState FComponentState;
    std::vector<TComponent*> FComponents;
    std::vector<TComponent*> FFreeNotifies;
    struct TLoadingList;
    TLoadingList* FindLoadingList() const;
    // Set on the component that BeginLoading was called on, until EndLoading.
    TLoadingList* FLoadingList = nullptr;
    bool FReleased = false;
};

// True for a valid component name (and other identifiers).
bool IsValidIdent(std::string_view Ident);

} // namespace vcl
