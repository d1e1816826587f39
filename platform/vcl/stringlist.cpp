/*
 * Implements lists of strings with optional objects, "Name=Value" lookup, and loading and saving
 * as text. TStrings builds its operations on a few virtual ones, such as Count, Get, Insert and
 * Delete, and TStringList supplies these over a vector of string and object pairs. Changes are
 * bracketed by BeginUpdate and EndUpdate, which nest, so a batch in TStringList gives one
 * OnChanging and one OnChange. While a TStringList is sorted, additions and lookups rely on binary
 * search, so its order must agree with CompareStrings.
 */
#include "platform/vcl/stringlist.h"

#include "platform/vcl/streams.h"
#include "platform/vcl/sysutils.h"

#include <algorithm>
#include <strings.h>

namespace vcl {

namespace {

// Compares the common length first and lets the shorter string go first on a tie, so "ab" comes
// before "ABC".
int CompareNoCase(std::string_view a, std::string_view b) {
    size_t n = std::min(a.size(), b.size());
    int r = n ? strncasecmp(a.data(), b.data(), n) : 0;
    if (r != 0)
        return r < 0 ? -1 : 1;
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

int CompareCase(std::string_view a, std::string_view b) {
    int r = a.compare(b);
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

} // namespace

void TStrings::Error(const std::string& Msg, int Data) {
    throw EStringListError(Msg + " (" + std::to_string(Data) + ")");
}

// Replaces by deleting and inserting again, so the object is fetched first; Delete would lose it.
void TStrings::Put(int Index, const std::string& S) {
    TObject* obj = GetObject(Index);
    Delete(Index);
    InsertObject(Index, S, obj);
}

TObject* TStrings::GetObject(int) const {
    return nullptr;
}

// The base class stores no objects: AddObject still adds the string, but the object is dropped
// unless a descendant overrides this.
void TStrings::PutObject(int, TObject*) {}

void TStrings::InsertObject(int Index, const std::string& S, TObject* AObject) {
    Insert(Index, S);
    PutObject(Index, AObject);
}

int TStrings::Add(const std::string& S) {
    int index = Count();
    Insert(index, S);
    return index;
}

int TStrings::AddObject(const std::string& S, TObject* AObject) {
    // The object goes to the index Add reports, since a descendant's Add need not append.
    int index = Add(S);
    PutObject(index, AObject);
    return index;
}

void TStrings::AddStrings(TStrings* Strings) {
    // The catch block below calls EndUpdate too; without it an exception would leave the update
    // count above zero and a TStringList silent from then on.
    BeginUpdate();
    try {
        for (int i = 0; i < Strings->Count(); ++i)
            AddObject(Strings->Get(i), Strings->GetObject(i));
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TStrings::Assign(TPersistent* Source) {
    if (auto* src = dynamic_cast<TStrings*>(Source)) {
        // Assigning a list to itself would otherwise clear the source before it is copied.
        if (src == this)
            return;
        BeginUpdate();
        try {
            Clear();
            // Only strings and objects are copied; this list keeps its own line break. The nested
            // update inside AddStrings sends no notification, because the count is still above
            // zero.
            AddStrings(src);
        } catch (...) {
            EndUpdate();
            throw;
        }
        EndUpdate();
        return;
    }
    TPersistent::Assign(Source);
}

void TStrings::Exchange(int Index1, int Index2) {
    BeginUpdate();
    try {
        // The first entry is saved because the Put below overwrites it before its string reaches
        // Index2.
        std::string s = Get(Index1);
        TObject* o = GetObject(Index1);
        Put(Index1, Get(Index2));
        PutObject(Index1, GetObject(Index2));
        Put(Index2, s);
        PutObject(Index2, o);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TStrings::Move(int CurIndex, int NewIndex) {
    if (CurIndex == NewIndex)
        return;
    BeginUpdate();
    try {
        std::string s = Get(CurIndex);
        TObject* o = GetObject(CurIndex);
        // NewIndex counts positions after this removal, so it is where the string ends up: moving
        // 0 to 2 in A B C D gives B C A D.
        Delete(CurIndex);
        InsertObject(NewIndex, s, o);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// Strings must match exactly, case included, whatever CompareStrings does; objects are not
// compared.
bool TStrings::Equals(TStrings* Strings) const {
    if (Count() != Strings->Count())
        return false;
    for (int i = 0; i < Count(); ++i)
        if (Get(i) != Strings->Get(i))
            return false;
    return true;
}

int TStrings::CompareStrings(const std::string& S1, const std::string& S2) const {
    return CompareNoCase(S1, S2);
}

int TStrings::IndexOf(const std::string& S) const {
    for (int i = 0; i < Count(); ++i)
        if (CompareStrings(Get(i), S) == 0)
            return i;
    return -1;
}

// Searching for null finds the first entry that has no object.
int TStrings::IndexOfObject(TObject* AObject) const {
    for (int i = 0; i < Count(); ++i)
        if (GetObject(i) == AObject)
            return i;
    return -1;
}

std::string TStrings::Names(int Index) const {
    std::string s = Get(Index);
    auto eq = s.find('=');
    return eq == std::string::npos ? std::string() : s.substr(0, eq);
}

std::string TStrings::ValueFromIndex(int Index) const {
    // A negative index gives an empty string, so a failed IndexOfName can be passed straight in.
    if (Index < 0)
        return {};
    std::string s = Get(Index);
    // Only the first '=' separates, so "a=b=c" has the name "a" and the value "b=c".
    auto eq = s.find('=');
    return eq == std::string::npos ? std::string() : s.substr(eq + 1);
}

int TStrings::IndexOfName(const std::string& Name) const {
    for (int i = 0; i < Count(); ++i) {
        std::string s = Get(i);
        auto eq = s.find('=');
        // Entries without '=' are skipped, even when their whole text equals Name.
        if (eq != std::string::npos && CompareStrings(s.substr(0, eq), Name) == 0)
            return i;
    }
    return -1;
}

std::string TStrings::Values(const std::string& Name) const {
    int i = IndexOfName(Name);
    return i < 0 ? std::string() : ValueFromIndex(i);
}

void TStrings::SetValues(const std::string& Name, const std::string& Value) {
    // An existing entry is replaced in place and keeps its object, but its name takes the spelling
    // passed in.
    int i = IndexOfName(Name);
    if (!Value.empty()) {
        if (i < 0)
            Add(Name + "=" + Value);
        else
            Put(i, Name + "=" + Value);
    } else if (i >= 0) {
        Delete(i);
    }
}

std::string TStrings::Text() const {
    std::string result;
    for (int i = 0; i < Count(); ++i) {
        result += Get(i);
        result += FLineBreak;
    }
    return result;
}

void TStrings::SetText(std::string_view Value) {
    BeginUpdate();
    try {
        Clear();
        size_t p = 0;
        // A break ends a line rather than starting one, so "a\r\n" gives one string and "a\n\nb"
        // gives three, the middle one empty. The LineBreak setting plays no part here.
        while (p < Value.size()) {
            size_t start = p;
            while (p < Value.size() && Value[p] != '\r' && Value[p] != '\n')
                ++p;
            Add(std::string(Value.substr(start, p - start)));
            // CR followed by LF is consumed as one break; LF followed by CR counts as two.
            if (p < Value.size() && Value[p] == '\r')
                ++p;
            if (p < Value.size() && Value[p] == '\n')
                ++p;
        }
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TStrings::BeginUpdate() {
    // The state is announced before the count rises, because Changing stays silent once
    // UpdateCount is above zero.
    if (FUpdateCount == 0)
        SetUpdateState(true);
    ++FUpdateCount;
}

void TStrings::EndUpdate() {
    // The count drops first, so that Changed sees zero and notifies when the outermost update
    // ends.
    if (--FUpdateCount == 0)
        SetUpdateState(false);
}

void TStrings::LoadFromStream(TStream* Stream) {
    // Reads from the stream's current position, not its start. The list is replaced only after the
    // read succeeds, so a read error leaves it as it was.
    int64_t size = Stream->Size() - Stream->Position();
    std::string buf(static_cast<size_t>(std::max<int64_t>(size, 0)), '\0');
    Stream->ReadBuffer(buf.data(), static_cast<int64_t>(buf.size()));
    SetText(buf);
}

void TStrings::SaveToStream(TStream* Stream) const {
    std::string text = Text();
    Stream->WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
}

void TStrings::LoadFromFile(const std::string& FileName) {
    TFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(&stream);
}

void TStrings::SaveToFile(const std::string& FileName) const {
    TFileStream stream(FileName, fmCreate);
    SaveToStream(&stream);
}

// TStringList

void TStringList::CheckIndex(int Index) const {
    if (Index < 0 || Index >= Count())
        Error("List index out of bounds", Index);
}

std::string TStringList::Get(int Index) const {
    CheckIndex(Index);
    return FList[Index].FString;
}

void TStringList::Put(int Index, const std::string& S) {
    // A string written at a chosen position could break the order that Find depends on.
    if (FSorted)
        throw EStringListError("Operation not allowed on sorted list");
    // Checked before Changing, so a bad index raises without a notification.
    CheckIndex(Index);
    Changing();
    FList[Index].FString = S;
    Changed();
}

TObject* TStringList::GetObject(int Index) const {
    CheckIndex(Index);
    return FList[Index].FObject;
}

// Allowed on a sorted list too, since the order depends only on the strings.
void TStringList::PutObject(int Index, TObject* AObject) {
    CheckIndex(Index);
    Changing();
    FList[Index].FObject = AObject;
    Changed();
}

void TStringList::Clear() {
    if (FList.empty())
        return;
    Changing();
    FList.clear();
    Changed();
}

void TStringList::Delete(int Index) {
    CheckIndex(Index);
    Changing();
    // The list holds plain pointers, so removing an item does not free its object.
    FList.erase(FList.begin() + Index);
    Changed();
}

void TStringList::Insert(int Index, const std::string& S) {
    InsertObject(Index, S, nullptr);
}

void TStringList::InsertObject(int Index, const std::string& S, TObject* AObject) {
    if (FSorted)
        throw EStringListError("Operation not allowed on sorted list");
    // An Index equal to Count is valid here and appends.
    if (Index < 0 || Index > Count())
        Error("List index out of bounds", Index);
    InsertItem(Index, S, AObject);
}

// Checks neither the range nor the sorted flag. AddObject relies on that to insert into a sorted
// list at the position Find gave it.
void TStringList::InsertItem(int Index, const std::string& S, TObject* AObject) {
    Changing();
    FList.insert(FList.begin() + Index, TStringItem{S, AObject});
    Changed();
}

int TStringList::Add(const std::string& S) {
    return AddObject(S, nullptr);
}

int TStringList::AddObject(const std::string& S, TObject* AObject) {
    int index;
    // The duplicates setting counts only while the list is sorted; otherwise each string is
    // appended.
    if (!FSorted) {
        index = Count();
    } else if (Find(S, index)) {
        switch (FDuplicates) {
        case dupIgnore:
            // The existing entry keeps its own object; AObject is not stored and no notification
            // is sent.
            return index;
        case dupError:
            throw EStringListError("String list does not allow duplicates");
        case dupAccept:
            break;
        }
    }
    InsertItem(index, S, AObject);
    return index;
}

void TStringList::Exchange(int Index1, int Index2) {
    CheckIndex(Index1);
    CheckIndex(Index2);
    Changing();
    std::swap(FList[Index1], FList[Index2]);
    Changed();
}

int TStringList::IndexOf(const std::string& S) const {
    if (!FSorted)
        return TStrings::IndexOf(S);
    int index;
    return Find(S, index) ? index : -1;
}

// Needs a list already ordered by CompareStrings. For "b" in a, c the search ends with lo at 1,
// the place to insert. With dupAccept a match does not stop it: in a, b, b, c it hits index 1,
// moves hi to 0, and ends with lo at 1, the first "b".
bool TStringList::Find(const std::string& S, int& Index) const {
    int lo = 0, hi = Count() - 1;
    bool found = false;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int c = CompareStrings(FList[mid].FString, S);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0) {
                found = true;
                // With hi already at mid - 1, this ends the loop at the match.
                if (FDuplicates != dupAccept)
                    lo = mid;
            }
        }
    }
    Index = lo;
    return found;
}

void TStringList::Sort() {
    CustomSort([](TStringList* List, int a, int b) {
        return List->CompareStrings(List->FList[a].FString, List->FList[b].FString);
    });
}

void TStringList::CustomSort(const TStringListSortCompare& Compare) {
    if (Count() < 2)
        return;
    Changing();
    // Sort an index permutation, since the comparer addresses items by index.
    std::vector<int> order(FList.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int>(i);
    // Only a negative result puts one item before another, and equal items keep their order. FList
    // stays untouched while Compare runs, so the indexes it receives remain valid.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return Compare(this, a, b) < 0; });
    std::vector<TStringItem> sorted;
    sorted.reserve(FList.size());
    for (int i : order)
        sorted.push_back(std::move(FList[i]));
    FList = std::move(sorted);
    Changed();
}

void TStringList::SetSorted(bool Value) {
    if (FSorted == Value)
        return;
    // Existing duplicates stay in the list whatever the duplicates setting; turning sorting off
    // later keeps the current order.
    if (Value)
        Sort();
    FSorted = Value;
}

void TStringList::SetCaseSensitive(bool Value) {
    if (FCaseSensitive == Value)
        return;
    // Set before sorting because CompareStrings reads it. The order can differ: a, B without
    // regard to case becomes B, a with it, and Find needs the new one.
    FCaseSensitive = Value;
    if (FSorted)
        Sort();
}

// The base class's IndexOf and IndexOfName call this too, so they also follow the case setting.
int TStringList::CompareStrings(const std::string& S1, const std::string& S2) const {
    return FCaseSensitive ? CompareCase(S1, S2) : CompareNoCase(S1, S2);
}

void TStringList::Changed() {
    if (UpdateCount() == 0 && OnChange)
        OnChange(this);
}

void TStringList::Changing() {
    if (UpdateCount() == 0 && OnChanging)
        OnChanging(this);
}

// Runs only at the outermost BeginUpdate and EndUpdate, so a batch notifies even if it changed
// nothing.
void TStringList::SetUpdateState(bool Updating) {
    if (Updating)
        Changing();
    else
        Changed();
}

} // namespace vcl
