/*
 * Builds small trees of owned components and checks ownership, naming, free notifications, the
 * loading pass and moves between owners. TLogged writes a line to a shared log when it is
 * destroyed and when its Loaded runs, so the tests can compare the order of events with an
 * expected list. THolder adds a reference to another component, registers for news of its removal
 * and clears the reference when that news comes. In the tests that use a log it is declared before
 * the components, because those on the stack still write to it while they are destroyed.
 */
#include "platform/vcl/classes.h"
#include "platform/vcl/sysutils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vcl;

namespace {

// Records what happens to it into a shared log.
class TLogged : public TComponent {
public:
    TLogged(TComponent* AOwner, const std::string& AName, std::vector<std::string>* ALog)
        : TComponent(AOwner), Log(ALog) {
        // If the name is refused, the exception leaves this constructor unfinished: the TComponent
        // part is destroyed, but ~TLogged does not run and no "free" line is logged.
        SetName(AName);
    }
    // Runs before the base destructor, so the name can still be read and an owner's line comes
    // before those of the components it owns.
    ~TLogged() override { Log->push_back("free " + Name()); }

    // Not owned; it must outlive the component, whose destructor writes to it.
    std::vector<std::string>* Log;

protected:
    void Loaded() override {
        TComponent::Loaded();
        Log->push_back("loaded " + Name());
    }
};

// Holds a reference to a component that may live on another owner, as a control holds its
// image list; it must clear the reference when that component goes.
class THolder : public TLogged {
public:
    using TLogged::TLogged;
    TComponent* Ref() const { return FRef; }
    // Withdraws from the old component before registering with the new one, so at most one
    // registration from this setter stands at a time. Null just releases. The old pointer is still
    // valid here because Notification clears it when its component goes.
    void SetRef(TComponent* Value) {
        if (FRef)
            FRef->RemoveFreeNotification(this);
        FRef = Value;
        if (FRef)
            FRef->FreeNotification(this);
    }
    // What arrived, in order. The pointers serve for comparison and must not be followed after an
    // opRemove.
    std::vector<std::pair<TComponent*, TOperation>> Seen;

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override {
        TLogged::Notification(AComponent, Operation);
        Seen.emplace_back(AComponent, Operation);
        // News of other components, and of insertions, leaves the reference alone.
        if (Operation == opRemove && AComponent == FRef)
            FRef = nullptr;
    }

private:
    TComponent* FRef = nullptr;
};

} // namespace

TEST(Component, OwnerFreesOwnedComponentsLastCreatedFirst) {
    std::vector<std::string> log;
    auto* form = new TLogged(nullptr, "Form", &log);
    new TLogged(form, "A", &log);
    auto* b = new TLogged(form, "B", &log);
    new TLogged(b, "B1", &log);
    new TLogged(form, "C", &log);
    // B1 belongs to B, so the form counts A, B and C.
    ASSERT_EQ(form->ComponentCount(), 3);
    EXPECT_EQ(form->Components(1), b);
    EXPECT_EQ(b->Owner(), form);
    EXPECT_EQ(b->ComponentIndex(), 1);

    delete form;
    // The form logs itself, then frees from the end of its list: C, then B, which frees B1 in
    // turn, then A.
    EXPECT_EQ(log,
              (std::vector<std::string>{"free Form", "free C", "free B", "free B1", "free A"}));
}

TEST(Component, FreeingAnOwnedComponentTakesItOutOfItsOwner) {
    std::vector<std::string> log;
    TLogged form(nullptr, "Form", &log);
    auto* a = new TLogged(&form, "A", &log);
    new TLogged(&form, "B", &log);
    delete a;
    ASSERT_EQ(form.ComponentCount(), 1);
    // B moves down from index 1 to 0, which leaves index 1 out of range.
    EXPECT_EQ(form.Components(0)->Name(), "B");
    EXPECT_THROW(form.Components(1), EListError);
}

TEST(Component, NamesAreIdentifiersUniqueInTheOwnerWithoutRegardToCase) {
    std::vector<std::string> log;
    TLogged form(nullptr, "Form", &log);
    auto* a = new TLogged(&form, "Button1", &log);
    auto* b = new TLogged(&form, "", &log);

    EXPECT_EQ(form.FindComponent("BUTTON1"), a);
    EXPECT_EQ(form.FindComponent("button2"), nullptr);
    // b has an empty name at this point, yet searching for an empty name finds nothing.
    EXPECT_EQ(form.FindComponent(""), nullptr);

    EXPECT_THROW(b->SetName("button1"), EComponentError);
    for (const char* bad : {"1abc", "a b", "a-b", "é"})
        EXPECT_THROW(b->SetName(bad), EComponentError) << bad;
    // The refused names left the old one in place.
    EXPECT_EQ(b->Name(), "");

    a->SetName("BUTTON1"); // a new case of its own name is no clash
    b->SetName("_Edit_2");
    EXPECT_EQ(form.FindComponent("_edit_2"), b);
    // An owned component created under a taken name is refused before it joins the owner.
    EXPECT_THROW(new TLogged(&form, "button1", &log), EComponentError);
    EXPECT_EQ(form.ComponentCount(), 2);
}

TEST(Component, ReferenceToAComponentOfAnotherOwnerIsClearedWhenItIsFreed) {
    std::vector<std::string> log;
    auto* formA = new TLogged(nullptr, "FormA", &log);
    auto* formB = new TLogged(nullptr, "FormB", &log);
    auto* holder = new THolder(formA, "ListView1", &log);
    auto* images = new TLogged(formB, "ImageList1", &log);
    holder->SetRef(images);

    delete images;
    EXPECT_EQ(holder->Ref(), nullptr);
    ASSERT_FALSE(holder->Seen.empty());
    EXPECT_EQ(holder->Seen.back().second, opRemove);

    // The same when the other form goes with everything it owns.
    auto* images2 = new TLogged(formB, "ImageList2", &log);
    holder->SetRef(images2);
    delete formB;
    EXPECT_EQ(holder->Ref(), nullptr);

    // And the link is two-way: freeing the holder first leaves nothing dangling behind.
    auto* formC = new TLogged(nullptr, "FormC", &log);
    holder->SetRef(new TLogged(formC, "ImageList3", &log));
    // Frees the holder while ImageList3 still lives, the reverse of the order tried above.
    delete formA;
    delete formC; // would touch the freed holder if the link were kept
}

TEST(Component, SiblingsHearOfTheRemovalOfAComponentTheyAskedAbout) {
    std::vector<std::string> log;
    TLogged form(nullptr, "Form", &log);
    auto* holder = new THolder(&form, "ListView1", &log);
    auto* images = new TLogged(&form, "ImageList1", &log);
    holder->SetRef(images);
    EXPECT_TRUE(images->ComponentState().Contains(csFreeNotification));

    auto* inserted = new TLogged(&form, "Later", &log);
    ASSERT_FALSE(holder->Seen.empty());
    // An insertion under the same owner is announced to the components already there, with no
    // registration needed.
    EXPECT_EQ(holder->Seen.back(), std::make_pair(static_cast<TComponent*>(inserted), opInsert));

    delete images;
    EXPECT_EQ(holder->Ref(), nullptr);
}

TEST(Component, ReleasingTheReferenceStopsTheNotification) {
    std::vector<std::string> log;
    TLogged formA(nullptr, "FormA", &log);
    auto* formB = new TLogged(nullptr, "FormB", &log);
    auto* holder = new THolder(&formA, "Holder", &log);
    auto* images = new TLogged(formB, "Images", &log);
    holder->SetRef(images);
    holder->SetRef(nullptr);
    // Drops what was recorded so far, so that anything seen afterwards can come only from freeing
    // formB.
    holder->Seen.clear();
    delete formB;
    EXPECT_TRUE(holder->Seen.empty());
}

TEST(Component, LoadedRunsOnceForEachComponentOfAFormBuiltInCode) {
    std::vector<std::string> log;
    TLogged form(nullptr, "Form", &log);
    form.BeginLoading();
    auto* panel = new TLogged(&form, "Panel", &log);
    // A part built by its own code inside the form joins the form's pass.
    panel->BeginLoading();
    new TLogged(panel, "Inner", &log);
    panel->EndLoading();
    // The inner EndLoading closes the panel's own pass but calls no Loaded: that waits for the
    // form's EndLoading.
    EXPECT_TRUE(log.empty());
    auto* gone = new TLogged(&form, "Gone", &log);
    auto* button = new TLogged(&form, "Button", &log);
    EXPECT_TRUE(button->ComponentState().Contains(csLoading));
    // Freed in the middle of the pass, it must drop out of it, or the form's EndLoading would call
    // a dead object.
    delete gone;
    form.EndLoading();

    // Loaded runs in order of creation, with Inner between Panel and Button although the panel
    // owns it.
    EXPECT_EQ(log, (std::vector<std::string>{"free Gone", "loaded Form", "loaded Panel",
                                             "loaded Inner", "loaded Button"}));
    EXPECT_FALSE(button->ComponentState().Contains(csLoading));
    EXPECT_FALSE(form.ComponentState().Contains(csLoading));

    // Components made after the form is built are not loading and get no Loaded.
    log.clear();
    auto* late = new TLogged(&form, "Late", &log);
    EXPECT_FALSE(late->ComponentState().Contains(csLoading));
    // With no pass open, this call does nothing.
    form.EndLoading();
    EXPECT_TRUE(log.empty());
}

TEST(Component, InsertAndRemoveMoveAComponentBetweenOwners) {
    std::vector<std::string> log;
    TLogged a(nullptr, "A", &log);
    TLogged b(nullptr, "B", &log);
    auto* c = new TLogged(&a, "C", &log);
    // From here until b takes it, c has no owner that would free it.
    a.RemoveComponent(c);
    EXPECT_EQ(c->Owner(), nullptr);
    EXPECT_EQ(a.ComponentCount(), 0);
    b.InsertComponent(c);
    EXPECT_EQ(c->Owner(), &b);
    EXPECT_EQ(b.FindComponent("c"), c);
}

TEST(Component, SetTypeOperations) {
    TShiftState s{ssShift, ssCtrl};
    EXPECT_TRUE(s.Contains(ssShift));
    EXPECT_FALSE(s.Contains(ssAlt));
    // Plus is union, minus is difference and star is intersection.
    EXPECT_EQ(s + TShiftState{ssAlt}, (TShiftState{ssShift, ssCtrl, ssAlt}));
    EXPECT_EQ(s - TShiftState{ssShift}, TShiftState{ssCtrl});
    EXPECT_EQ(s * (TShiftState{ssCtrl, ssLeft}), TShiftState{ssCtrl});
    EXPECT_TRUE((s * TShiftState{ssLeft}).Empty());
}

TEST(Persistent, AssigningAnUnknownClassRaisesConvertError) {
    std::vector<std::string> log;
    TLogged a(nullptr, "A", &log);
    TLogged b(nullptr, "B", &log);
    try {
        a.Assign(&b);
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "Cannot assign a TLogged to a TLogged");
    }
}
