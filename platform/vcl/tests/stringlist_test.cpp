/*
 * Pins down the string list's behaviour: splitting and joining text, searching, sorted insertion,
 * name=value entries, change events and assignment. Text goes in through SetText, which replaces
 * the contents, and the Items helper takes the strings out for comparison as a whole. Comparison
 * ignores case unless SetCaseSensitive says otherwise, and sorting, duplicate checks and name
 * lookup follow the same rule in these tests.
 */
#include "platform/vcl/stringlist.h"
#include "platform/vcl/sysutils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vcl;

namespace {

std::vector<std::string> Items(const TStrings& s) {
    std::vector<std::string> r;
    for (int i = 0; i < s.Count(); ++i)
        r.push_back(s[i]);
    return r;
}

using V = std::vector<std::string>;

} // namespace

TEST(StringList, TextSplitsAtEveryKindOfLineBreakAndJoinsWithCrLf) {
    struct Case {
        const char* text;
        V lines;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"a\rb", {"a", "b"}},
        {"\r\n", {""}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\n\rb", {"a", "", "b"}},
        {"x=1\r\n\r\n y \n", {"x=1", "", " y "}},
    };
    // CR followed by LF is one break, but LF followed by CR is two, hence the empty line in the
    // middle of that case. A break at the very end adds no further line.
    for (const auto& c : cases) {
        TStringList l;
        l.SetText(c.text);
        EXPECT_EQ(Items(l), c.lines) << c.text;
    }
    TStringList l;
    l.SetText("a\nb");
    // The last line gets a break as well, although the source text had none there.
    EXPECT_EQ(l.Text(), "a\r\nb\r\n");
    l.SetLineBreak("\n");
    EXPECT_EQ(l.Text(), "a\nb\n");
}

TEST(StringList, UnsortedListKeepsOrderAndFindsWithoutRegardToCase) {
    TStringList l;
    TObject marker;
    EXPECT_EQ(l.Add("Beta"), 0);
    EXPECT_EQ(l.AddObject("alpha", &marker), 1);
    l.Insert(0, "Gamma");
    l.Add("beta");
    EXPECT_EQ(Items(l), (V{"Gamma", "Beta", "alpha", "beta"}));
    // "beta" at index 3 matches too; the search returns the first match.
    EXPECT_EQ(l.IndexOf("BETA"), 1);
    EXPECT_EQ(l.IndexOf("delta"), -1);
    EXPECT_EQ(l.Objects(2), &marker);
    EXPECT_EQ(l.IndexOfObject(&marker), 2);

    l.SetCaseSensitive(true);
    EXPECT_EQ(l.IndexOf("beta"), 3);
    l.SetCaseSensitive(false);

    l.Delete(0);
    // After the delete the list is Beta, alpha, beta. The exchange swaps its ends, and the move
    // then takes the last entry to the front, pushing the other two down by one.
    l.Exchange(0, 2);
    EXPECT_EQ(Items(l), (V{"beta", "alpha", "Beta"}));
    l.Move(2, 0);
    EXPECT_EQ(Items(l), (V{"Beta", "beta", "alpha"}));
    EXPECT_EQ(l.Objects(2), &marker); // objects travel with their strings

    EXPECT_THROW(l.Delete(3), EStringListError);
    EXPECT_THROW(l.Get(-1), EStringListError);
    EXPECT_THROW(l.Insert(5, "x"), EStringListError);
}

TEST(StringList, SortedListInsertsInOrderAndHandlesDuplicates) {
    struct Case {
        TDuplicates dup;
        V expected;
        bool throws;
    } cases[] = {
        {dupIgnore, {"apple", "Banana", "cherry"}, false},
        {dupAccept, {"apple", "BANANA", "Banana", "cherry"}, false},
        {dupError, {"apple", "Banana", "cherry"}, true},
    };
    for (const auto& c : cases) {
        TStringList l;
        l.SetSorted(true);
        l.SetDuplicates(c.dup);
        l.Add("cherry");
        l.Add("Banana");
        l.Add("apple");
        // The result is 1 in both quiet cases: dupIgnore returns the index of the "Banana" already
        // there, while dupAccept inserts the new string in front of it.
        if (c.throws)
            EXPECT_THROW(l.Add("BANANA"), EStringListError);
        else
            EXPECT_EQ(l.Add("BANANA"), 1);
        EXPECT_EQ(Items(l), c.expected) << c.dup;
        EXPECT_EQ(l.IndexOf("banana"), 1);
        int index = -1;
        EXPECT_FALSE(l.Find("blueberry", index));
        // A failed Find still sets the index to where the string would be inserted: after apple
        // and Banana, or after three entries when the duplicate was kept.
        EXPECT_EQ(index, c.dup == dupAccept ? 3 : 2);
        // Order decides the place in a sorted list, so a caller may not choose an index.
        EXPECT_THROW(l.Insert(0, "zz"), EStringListError);
        EXPECT_THROW(l.Put(0, "zz"), EStringListError);
    }

    // Sorting an existing list.
    TStringList l;
    l.SetText("b\nC\na");
    l.SetSorted(true);
    EXPECT_EQ(Items(l), (V{"a", "b", "C"}));
}

TEST(StringList, NamesAndValues) {
    TStringList l;
    l.SetText("Path=/tmp\nType=3\nnovalue\nempty=\nurl=a=b");
    EXPECT_EQ(l.Names(0), "Path");
    // An entry without "=" has no name, so it yields an empty one.
    EXPECT_EQ(l.Names(2), "");
    EXPECT_EQ(l.Values("PATH"), "/tmp");
    // Only the first "=" separates name from value; later ones belong to the value.
    EXPECT_EQ(l.Values("url"), "a=b");
    EXPECT_EQ(l.Values("novalue"), "");
    EXPECT_EQ(l.Values("missing"), "");
    EXPECT_EQ(l.IndexOfName("empty"), 3);
    EXPECT_EQ(l.ValueFromIndex(4), "a=b");

    l.SetValues("type", "5");
    // The entry is rewritten in place with the name as passed, so "Type" turns into "type".
    EXPECT_EQ(l[1], "type=5");
    l.SetValues("New", "x");
    EXPECT_EQ(l[l.Count() - 1], "New=x");
    l.SetValues("Path", ""); // an empty value removes the entry
    EXPECT_EQ(l.IndexOfName("Path"), -1);
    // Five entries, plus New, minus Path.
    EXPECT_EQ(l.Count(), 5);
}

TEST(StringList, ChangeEventsFireOncePerChangeOrOncePerUpdate) {
    TStringList l;
    int changing = 0, changed = 0;
    l.OnChanging = [&](TObject* Sender) {
        EXPECT_EQ(Sender, &l);
        ++changing;
    };
    l.OnChange = [&](TObject*) { ++changed; };
    l.Add("a");
    l.Add("b");
    EXPECT_EQ(changed, 2);
    EXPECT_EQ(changing, 2);

    l.BeginUpdate();
    l.Add("c");
    l.Delete(0);
    l.BeginUpdate();
    l.Clear();
    l.EndUpdate();
    // The inner EndUpdate only closes its own level; the event waits for the outer one.
    EXPECT_EQ(changed, 2);
    l.EndUpdate();
    EXPECT_EQ(changed, 3);
    EXPECT_EQ(changing, 3);

    l.SetText("x\ny\nz"); // one change for the whole text
    EXPECT_EQ(changed, 4);
}

TEST(StringList, AssignCopiesStringsAndObjects) {
    TStringList a, b;
    TObject o;
    a.AddObject("one", &o);
    a.Add("two");
    b.Add("old");
    b.Assign(&a);
    EXPECT_EQ(Items(b), (V{"one", "two"}));
    EXPECT_EQ(b.Objects(0), &o);
    EXPECT_TRUE(b.Equals(&a));
}
