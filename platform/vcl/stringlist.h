#pragma once
// String lists: the abstract TStrings that controls expose (lines of a memo, items of a list)
// and TStringList, which keeps its strings, with associated objects, optionally sorted.
#include "platform/vcl/classes.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vcl {

class TStream;

// The line break that Text puts after each string.
inline constexpr const char* sLineBreak = "\r\n";

class TStrings : public TPersistent {
public:
    virtual int Count() const = 0;
    virtual std::string Get(int Index) const = 0;
    virtual void Put(int Index, const std::string& S);
    virtual TObject* GetObject(int Index) const;
    virtual void PutObject(int Index, TObject* AObject);
    virtual void Clear() = 0;
    virtual void Delete(int Index) = 0;
    virtual void Insert(int Index, const std::string& S) = 0;
    virtual void InsertObject(int Index, const std::string& S, TObject* AObject);
    virtual int Add(const std::string& S);
    virtual int AddObject(const std::string& S, TObject* AObject);
    void Append(const std::string& S) { Add(S); }
    virtual void AddStrings(TStrings* Strings);
    void Assign(TPersistent* Source) override;
    virtual void Exchange(int Index1, int Index2);
    virtual void Move(int CurIndex, int NewIndex);
    bool Equals(TStrings* Strings) const;

    std::string Strings(int Index) const { return Get(Index); }
    void SetStrings(int Index, const std::string& S) { Put(Index, S); }
    std::string operator[](int Index) const { return Get(Index); }
    TObject* Objects(int Index) const { return GetObject(Index); }
    void SetObjects(int Index, TObject* AObject) { PutObject(Index, AObject); }

    // Position of S (compared as CompareStrings does: without regard to case by default), or -1.
    virtual int IndexOf(const std::string& S) const;
    int IndexOfObject(TObject* AObject) const;

    // "Name=Value" entries: the name is the text before the first '='.
    std::string Names(int Index) const;
    std::string ValueFromIndex(int Index) const;
    virtual int IndexOfName(const std::string& Name) const;
    std::string Values(const std::string& Name) const;
    // An empty value removes the entry; an unknown name adds one.
    void SetValues(const std::string& Name, const std::string& Value);

    // The strings each followed by LineBreak; reading back splits at CR LF, LF or a lone CR.
    virtual std::string Text() const;
    virtual void SetText(std::string_view Value);
    const std::string& LineBreak() const { return FLineBreak; }
    void SetLineBreak(std::string Value) { FLineBreak = std::move(Value); }

    void BeginUpdate();
    void EndUpdate();

    virtual void LoadFromStream(TStream* Stream);
    virtual void SaveToStream(TStream* Stream) const;
    void LoadFromFile(const std::string& FileName);
    void SaveToFile(const std::string& FileName) const;

protected:
    virtual void SetUpdateState(bool /*Updating*/) {}
    int UpdateCount() const { return FUpdateCount; }
    virtual int CompareStrings(const std::string& S1, const std::string& S2) const;
    [[noreturn]] static void Error(const std::string& Msg, int Data);

private:
    int FUpdateCount = 0;
    std::string FLineBreak = sLineBreak;
};

enum TDuplicates { dupIgnore, dupAccept, dupError };

class TStringList;
using TStringListSortCompare = std::function<int(TStringList* List, int Index1, int Index2)>;

class TStringList : public TStrings {
public:
    int Count() const override { return static_cast<int>(FList.size()); }
    std::string Get(int Index) const override;
    void Put(int Index, const std::string& S) override;
    TObject* GetObject(int Index) const override;
    void PutObject(int Index, TObject* AObject) override;
    void Clear() override;
    void Delete(int Index) override;
    void Insert(int Index, const std::string& S) override;
    void InsertObject(int Index, const std::string& S, TObject* AObject) override;
    int Add(const std::string& S) override;
    int AddObject(const std::string& S, TObject* AObject) override;
    void Exchange(int Index1, int Index2) override;
    int IndexOf(const std::string& S) const override;

    // Binary search of a sorted list: true when found; Index is the match (the first of equal
    // strings) or where S would be inserted.
    virtual bool Find(const std::string& S, int& Index) const;
    virtual void Sort();
    virtual void CustomSort(const TStringListSortCompare& Compare);

    bool Sorted() const { return FSorted; }
    void SetSorted(bool Value);
    TDuplicates Duplicates() const { return FDuplicates; }
    void SetDuplicates(TDuplicates Value) { FDuplicates = Value; }
    bool CaseSensitive() const { return FCaseSensitive; }
    void SetCaseSensitive(bool Value);

    TNotifyEvent OnChange;
    TNotifyEvent OnChanging;

protected:
    virtual void Changed();
    virtual void Changing();
    void SetUpdateState(bool Updating) override;
    int CompareStrings(const std::string& S1, const std::string& S2) const override;

private:
    struct TStringItem {
        std::string FString;
        TObject* FObject = nullptr;
    };
    void CheckIndex(int Index) const;
    void InsertItem(int Index, const std::string& S, TObject* AObject);

    std::vector<TStringItem> FList;
    bool FSorted = false;
    bool FCaseSensitive = false;
    TDuplicates FDuplicates = dupIgnore;
};

} // namespace vcl
