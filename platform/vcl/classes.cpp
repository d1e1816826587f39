/*
 * Links owner and component both ways, through FComponents and FOwner; Insert and Remove change
 * the two together. Removal news travels through Notification, down the owner's tree and, between
 * different owners, along mutual FFreeNotifies links. A dying component announces itself and cuts
 * its links before freeing what it owns, so listeners run while its memory is still valid. Between
 * BeginLoading and EndLoading, one list gathers the components inserted below its holder, and
 * those still listed at the end get Loaded.
 */
#include "platform/vcl/classes.h"

#include "platform/vcl/sysutils.h"

#include <algorithm>
#include <cxxabi.h>
#include <memory>
#include <strings.h>
#include <typeinfo>

namespace vcl {

std::string ClassNameOf(const TObject* Obj) {
    if (!Obj)
        return "nil";
    const char* mangled = typeid(*Obj).name();
    int status = 0;
    // __cxa_demangle returns a malloc'ed buffer, hence std::free as the deleter. The last "::"
    // then ends the namespace: "vcl::TStringList" gives "TStringList".
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    std::string name = status == 0 && demangled ? demangled.get() : mangled;
    auto colon = name.rfind("::");
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

void TPersistent::Assign(TPersistent* Source) {
    if (Source)
        Source->AssignTo(this);
    else
        AssignError(nullptr);
}

// Reached when neither class knows the other. The roles swap back here, so the error names this
// object as the source and Dest as the target.
void TPersistent::AssignTo(TPersistent* Dest) {
    Dest->AssignError(this);
}

void TPersistent::AssignError(TPersistent* Source) {
    throw EConvertError("Cannot assign a " + ClassNameOf(Source) + " to a " + ClassNameOf(this));
}

bool IsValidIdent(std::string_view Ident) {
    if (Ident.empty())
        return false;
    auto alpha = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    };
    if (!alpha(Ident[0]))
        return false;
    return std::all_of(Ident.begin() + 1, Ident.end(),
                       [&](char c) { return alpha(c) || (c >= '0' && c <= '9'); });
}

namespace {
bool SameName(std::string_view a, std::string_view b) {
    // The sizes are compared first because a string_view need not end in a null, so strncasecmp
    // must be given a length valid for both.
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}
} // namespace

struct TComponent::TLoadingList {
    std::vector<TComponent*> Items;
    // BeginLoading calls not yet matched by EndLoading; it starts at 1 for the call that creates
    // the list.
    int Count = 1;
    bool Ending = false;
};

// Insertion happens before any derived constructor runs, so virtual calls on this object reach
// TComponent's versions, and its name is still empty.
TComponent::TComponent(TComponent* AOwner) {
    if (AOwner)
        AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
    ReleaseReferences();
    DestroyComponents();
    delete FLoadingList;
}

void TComponent::ReleaseReferences() {
    // A derived destructor may have called this already; the flag makes the call from ~TComponent
    // do nothing then.
    if (FReleased)
        return;
    FReleased = true;
    Destroying();
    // A notified component usually drops its link back, which shrinks the list under us.
    for (int i = static_cast<int>(FFreeNotifies.size()) - 1; i >= 0;) {
        FFreeNotifies[i]->Notification(this, opRemove);
        --i;
        if (i >= static_cast<int>(FFreeNotifies.size()))
            i = static_cast<int>(FFreeNotifies.size()) - 1;
    }
    // Links remain here if an override of Notification did not call the inherited one. Both ends
    // are dropped, so no other component keeps a pointer to this one.
    while (!FFreeNotifies.empty()) {
        TComponent* other = FFreeNotifies.back();
        FFreeNotifies.pop_back();
        other->RemoveNotification(this);
    }
    if (FOwner)
        FOwner->RemoveComponent(this);
}

void TComponent::Destroying() {
    if (FComponentState.Contains(csDestroying))
        return;
    FComponentState.Include(csDestroying);
    for (TComponent* c : FComponents)
        c->Destroying();
}

void TComponent::DestroyComponents() {
    while (!FComponents.empty()) {
        TComponent* instance = FComponents.back();
        // Siblings only hear of components somebody asked to be told about.
        instance->BeforeDestruction();
        // It may have left the list by now (a form's OnDestroy may free it).
        if (FComponents.empty() || FComponents.back() != instance)
            continue;
        // Either branch clears FOwner, so the destructor does not call back into this owner.
        // RemoveComponent also notifies the siblings, which Remove does not.
        if (instance->FComponentState.Contains(csFreeNotification))
            RemoveComponent(instance);
        else
            Remove(instance);
        delete instance;
    }
}

void TComponent::SetName(const std::string& NewName) {
    if (FName == NewName)
        return;
    if (!NewName.empty() && !IsValidIdent(NewName))
        throw EComponentError("'" + NewName + "' is not a valid component name");
    if (FOwner)
        FOwner->ValidateRename(this, FName, NewName);
    else
        ValidateRename(nullptr, FName, NewName);
    FName = NewName;
}

void TComponent::ValidateRename(TComponent* AComponent, const std::string& CurName,
                                const std::string& NewName) {
    // A change of case alone, "Edit1" to "edit1", skips the search. So does an empty new name,
    // which is how RemoveComponent calls this.
    if (AComponent && !NewName.empty() && !SameName(CurName, NewName)) {
        TComponent* other = FindComponent(NewName);
        if (other && other != AComponent)
            throw EComponentError("A component named " + NewName + " already exists");
    }
}

void TComponent::ValidateContainer(TComponent* AComponent) {
    AComponent->ValidateInsert(this);
}

void TComponent::ValidateInsert(TComponent*) {}

TComponent* TComponent::Components(int Index) const {
    if (Index < 0 || Index >= ComponentCount())
        throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
    return FComponents[Index];
}

int TComponent::ComponentIndex() const {
    if (!FOwner)
        return -1;
    auto& list = FOwner->FComponents;
    auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

void TComponent::SetComponentIndex(int Value) {
    if (!FOwner)
        return;
    auto& list = FOwner->FComponents;
    int cur = ComponentIndex();
    Value = std::clamp(Value, 0, static_cast<int>(list.size()) - 1);
    if (cur < 0 || cur == Value)
        return;
    // Value is the final position, counted after the erase: moving A to 2 in A, B, C, D gives B,
    // C, A, D.
    list.erase(list.begin() + cur);
    list.insert(list.begin() + Value, this);
}

TComponent* TComponent::FindComponent(std::string_view AName) const {
    // Unnamed components all have an empty name, so an empty search must not match one of them.
    if (AName.empty())
        return nullptr;
    for (TComponent* c : FComponents)
        if (SameName(c->FName, AName))
            return c;
    return nullptr;
}

void TComponent::InsertComponent(TComponent* AComponent) {
    // Both checks may throw, so they come before Insert and a refused component leaves the list
    // unchanged.
    AComponent->ValidateContainer(this);
    ValidateRename(AComponent, "", AComponent->FName);
    Insert(AComponent);
    Notification(AComponent, opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent) {
    ValidateRename(AComponent, AComponent->FName, "");
    // Sent before Remove, so the component is still in the list and its siblings can still see its
    // owner.
    Notification(AComponent, opRemove);
    Remove(AComponent);
}

void TComponent::Insert(TComponent* AComponent) {
    FComponents.push_back(AComponent);
    AComponent->FOwner = this;
    TLoadingList* loading = FindLoadingList();
    if (loading && !loading->Ending &&
        std::find(loading->Items.begin(), loading->Items.end(), AComponent) ==
            loading->Items.end()) {
        loading->Items.push_back(AComponent);
        AComponent->FComponentState.Include(csLoading);
    }
}

void TComponent::Remove(TComponent* AComponent) {
    // Without this, EndLoading would later call Loaded on a component that may be gone.
    if (TLoadingList* loading = FindLoadingList())
        std::erase(loading->Items, AComponent);
    std::erase(FComponents, AComponent);
    AComponent->FOwner = nullptr;
}

void TComponent::Notification(TComponent* AComponent, TOperation Operation) {
    // Drops the link on both sides. Overrides need to call the inherited method for this, and for
    // the news to reach the components they own.
    if (Operation == opRemove && AComponent)
        RemoveFreeNotification(AComponent);
    // A handler may free components; keep the index inside the list as it shrinks.
    for (int i = ComponentCount() - 1; i >= 0;) {
        FComponents[i]->Notification(AComponent, Operation);
        --i;
        // With five components, a handler called at index 4 that frees three leaves two: i is 3
        // after the step and drops to 1.
        if (i >= ComponentCount())
            i = ComponentCount() - 1;
    }
}

void TComponent::FreeNotification(TComponent* AComponent) {
    if (!AComponent)
        return;
    // Components of one owner need no link, since the owner's Notification reaches them; the flag
    // set below makes DestroyComponents send it.
    if (!FOwner || AComponent->FOwner != FOwner) {
        if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent) ==
            FFreeNotifies.end()) {
            // Added before the mirrored call, which calls back here; finding the entry present
            // ends the recursion.
            FFreeNotifies.push_back(AComponent);
            AComponent->FreeNotification(this);
        }
    }
    FComponentState.Include(csFreeNotification);
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
    RemoveNotification(AComponent);
    AComponent->RemoveNotification(this);
}

void TComponent::RemoveNotification(TComponent* AComponent) {
    std::erase(FFreeNotifies, AComponent);
}

TComponent::TLoadingList* TComponent::FindLoadingList() const {
    for (const TComponent* c = this; c; c = c->FOwner)
        if (c->FLoadingList)
            return c->FLoadingList;
    return nullptr;
}

void TComponent::BeginLoading() {
    // Building a part inside a form that is itself loading joins the form's pass, so that
    // every component still gets Loaded once.
    if (TLoadingList* outer = FindLoadingList()) {
        // A form's call makes the count 1 and a part's makes it 2; the part's EndLoading returns
        // at 1, and the form's reaches 0 and runs the pass.
        ++outer->Count;
        return;
    }
    FLoadingList = new TLoadingList;
    FLoadingList->Items.push_back(this);
    FComponentState.Include(csLoading);
}

void TComponent::EndLoading() {
    TLoadingList* loading = FindLoadingList();
    if (!loading || --loading->Count > 0)
        return;
    // Components freed by a Loaded handler leave the list; ones created there are not loading.
    loading->Ending = true;
    while (!loading->Items.empty()) {
        TComponent* c = loading->Items.front();
        // Taken off before the call, so the loop advances even if the handler frees c or changes
        // the list.
        loading->Items.erase(loading->Items.begin());
        c->Loaded();
    }
    if (FLoadingList == loading) {
        delete FLoadingList;
        FLoadingList = nullptr;
    }
}

// Overrides must call this, or csLoading stays set.
void TComponent::Loaded() {
    FComponentState.Exclude(csLoading);
}

} // namespace vcl
