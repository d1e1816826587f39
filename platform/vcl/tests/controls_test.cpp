// Components on forms, alignment, anchors and constraints, mouse and click rules, painting of
// non-windowed controls, notifications and the replaceable WindowProc.
#include "formtest.h"

#include "platform/gdi/gdi.h"

#include <string>
#include <vector>

using namespace formtest;
using win::RGB;

namespace {

// Counts Loaded and remembers whether it was loading while its form was being built.
class TLoadProbe : public TComponent {
public:
    // Reads the loading state during construction, because the flag is gone again once the form is
    // built.
    explicit TLoadProbe(TComponent* AOwner) : TComponent(AOwner) {
        LoadingAtCreation = ComponentState().Contains(csLoading);
    }
    int LoadedCount = 0;
    bool LoadingAtCreation = false;
    // Null means that Loaded is counted but not logged.
    std::vector<std::string>* Log = nullptr;

protected:
    void Loaded() override {
        TComponent::Loaded();
        ++LoadedCount;
        if (Log)
            Log->push_back("loaded " + Name());
    }
};

// A form built in code, as every form of the program is.
class TProbeForm : public TForm {
public:
    // Sets everything up in the constructor, while the form is loading, so the sizes and the
    // alignment given here must still hold when the pass ends.
    explicit TProbeForm(TComponent* AOwner) : TForm(AOwner) {
        SetName("ProbeForm");
        SetCaption("Probe");
        SetClientSize(200, 120);
        Probe1 = new TLoadProbe(this);
        Probe1->SetName("Probe1");
        // Points into the form. The form's Log is destroyed before the base class frees the owned
        // probe, so the probe must not write to it from a destructor.
        Probe1->Log = &Log;
        Panel1 = new TTestPanel(this);
        Panel1->SetName("Panel1");
        Panel1->SetParent(this);
        Panel1->SetAlign(alBottom);
        Panel1->SetHeight(30);
        // Assigned during construction and called after the loading pass, which is why "create"
        // comes last in the log.
        OnCreate = [this](TObject*) { Log.push_back("create"); };
    }
    std::vector<std::string> Log;
    TLoadProbe* Probe1;
    TTestPanel* Panel1;

protected:
    void Loaded() override {
        TForm::Loaded();
        Log.push_back("loaded form");
    }
};

} // namespace

// Adds nothing to FormTest but a name of its own to group these tests under.
class ControlsTest : public FormTest {};

TEST_F(ControlsTest, FreeingAFormFreesItsComponentsAndClearsReferencesFromOtherForms) {
    TForm* lists = MakeForm();
    auto* images = new TImageList(lists);
    images->SetName("ImageList1");
    TForm* user = MakeForm();
    auto* control = new TImageUser(user);
    control->SetName("User1");
    control->SetParent(user);
    control->SetImages(images);
    // Two different searches, both without regard to case: FindComponent looks among the
    // components a form owns, FindChildControl among the controls placed on it.
    EXPECT_EQ(lists->FindComponent("imagelist1"), images);
    EXPECT_EQ(user->FindChildControl("USER1"), control);

    // The list goes with its form; the control on the other form forgets it.
    lists->Free();
    EXPECT_EQ(control->Images(), nullptr);
    // Losing the image list leaves the control itself on its form.
    EXPECT_EQ(user->ControlCount(), 1);

    // A control freed on its own leaves its parent and its owner.
    auto* other = new TTestPanel(user);
    other->SetParent(user);
    // The form owns both the image user and the new panel.
    EXPECT_EQ(user->ComponentCount(), 2);
    other->Free();
    EXPECT_EQ(user->ComponentCount(), 1);
    EXPECT_EQ(user->ControlCount(), 1);
}

TEST_F(ControlsTest, LoadedRunsOnceOnEveryComponentOfAFormBuiltInCodeThenOnCreate) {
    auto* form = NewForm<TProbeForm>(Application);
    EXPECT_TRUE(form->Probe1->LoadingAtCreation);
    EXPECT_EQ(form->Probe1->LoadedCount, 1);
    // The form's own Loaded runs before that of the components it owns, and OnCreate follows when
    // all are loaded.
    EXPECT_EQ(form->Log, (std::vector<std::string>{"loaded form", "loaded Probe1", "create"}));
    EXPECT_FALSE(form->ComponentState().Contains(csLoading));
    EXPECT_FALSE(form->Panel1->ComponentState().Contains(csLoading));
    // The client size given while building holds once the frame is known, and the bottom
    // panel was aligned in it.
    EXPECT_EQ(form->ClientWidth(), 200);
    EXPECT_EQ(form->ClientHeight(), 120);
    // The panel keeps its height of 30 at the bottom of a client area 120 high, so its top is at
    // 120 - 30 = 90.
    EXPECT_EQ(form->Panel1->BoundsRect(), Rect(0, 90, 200, 120));
    // A control made later is not loading.
    auto* late = new TLoadProbe(form);
    EXPECT_FALSE(late->LoadingAtCreation);
}

namespace {

struct AlignChild {
    TAlign Align;
    TRect Bounds; // as set before aligning
    bool Visible = true;
};

struct AlignCase {
    const char* Name;
    // Handed to the panel to narrow the area its children are aligned in; 5 turns 200 by 100 into
    // (5, 5) to (195, 95).
    int Inset;
    std::vector<AlignChild> Children;
    // One rectangle for each child, in the order of Children and not in the order in which they
    // are placed.
    std::vector<TRect> Expected;
};

} // namespace

TEST_F(ControlsTest, AlignsChildrenAlongTheEdgesInATableOfCases) {
    // The parent is 200 by 100. Bounds takes left, top, width and height; Rect takes left, top,
    // right and bottom. With all five alignments, top takes 0 to 20 and bottom 70 to 100 over the
    // full width, then left takes 0 to 40 and right 150 to 200 between them, and the client gets
    // what remains, whatever the order of creation. In the last case left uses 150 and leaves 50,
    // but right keeps its width of 80 and overlaps it from 120, while the client ends up with no
    // width.
    const std::vector<AlignCase> cases = {
        {"top", 0, {{alTop, Bounds(7, 9, 5, 20)}}, {Rect(0, 0, 200, 20)}},
        {"bottom", 0, {{alBottom, Bounds(0, 0, 5, 30)}}, {Rect(0, 70, 200, 100)}},
        {"left", 0, {{alLeft, Bounds(3, 3, 40, 5)}}, {Rect(0, 0, 40, 100)}},
        {"right", 0, {{alRight, Bounds(3, 3, 50, 5)}}, {Rect(150, 0, 200, 100)}},
        {"client", 0, {{alClient, Bounds(3, 3, 5, 5)}}, {Rect(0, 0, 200, 100)}},
        {"all five share the area, edges first",
         0,
         {{alClient, Bounds(0, 0, 5, 5)},
          {alRight, Bounds(0, 0, 50, 5)},
          {alLeft, Bounds(0, 0, 40, 5)},
          {alBottom, Bounds(0, 0, 5, 30)},
          {alTop, Bounds(0, 0, 5, 20)}},
         {Rect(40, 20, 150, 70), Rect(150, 20, 200, 70), Rect(0, 20, 40, 70), Rect(0, 70, 200, 100),
          Rect(0, 0, 200, 20)}},
        {"two tops keep their order by position",
         0,
         {{alTop, Bounds(0, 50, 5, 15)}, {alTop, Bounds(0, 10, 5, 10)}},
         {Rect(0, 10, 200, 25), Rect(0, 0, 200, 10)}},
        {"two rights stack from the edge",
         0,
         {{alRight, Bounds(180, 0, 20, 5)}, {alRight, Bounds(100, 0, 30, 5)}},
         {Rect(180, 0, 200, 100), Rect(150, 0, 180, 100)}},
        {"hidden controls take no room",
         0,
         {{alTop, Bounds(0, 0, 5, 20), false}, {alTop, Bounds(0, 30, 5, 10)}},
         {Bounds(0, 0, 5, 20), Rect(0, 0, 200, 10)}},
        {"the client rectangle a container gives",
         5,
         {{alTop, Bounds(0, 0, 5, 10)}, {alClient, Bounds(0, 0, 5, 5)}},
         {Rect(5, 5, 195, 15), Rect(5, 15, 195, 95)}},
        {"edges that use up the area leave nothing to the client",
         0,
         {{alLeft, Bounds(0, 0, 150, 5)},
          {alRight, Bounds(0, 0, 80, 5)},
          {alClient, Bounds(0, 0, 5, 5)}},
         {Rect(0, 0, 150, 100), Rect(120, 0, 200, 100), Rect(150, 0, 150, 100)}},
    };
    TForm* form = MakeForm(50, 50, 400, 300);
    for (const AlignCase& c : cases) {
        // Adds the name of the case to a failure message, since the cases share the same checks.
        SCOPED_TRACE(c.Name);
        auto* panel = new TTestPanel(form);
        panel->Inset = c.Inset;
        panel->SetBounds(10, 10, 200, 100);
        panel->SetParent(form);
        std::vector<TControl*> children;
        // As in a form being built: the children are aligned once they are all there.
        panel->DisableAlign();
        for (const AlignChild& ch : c.Children) {
            TControl* child = new TTestShape(form);
            // Set before the parent and the alignment, because the starting position decides the
            // order among children with the same alignment: the top at 10 goes above the one at
            // 50.
            child->SetBoundsRect(ch.Bounds);
            child->SetVisible(ch.Visible);
            child->SetParent(panel);
            child->SetAlign(ch.Align);
            children.push_back(child);
        }
        // The children are aligned here in one pass. Aligning them one by one would move the
        // earlier ones before the later ones had arrived, and the order by starting position would
        // be lost.
        panel->EnableAlign();
        for (size_t i = 0; i < children.size(); ++i)
            EXPECT_EQ(children[i]->BoundsRect(), c.Expected[i]) << "child " << i;
        panel->Free();
    }
}

TEST_F(ControlsTest, AlignedChildrenFollowTheirParentsSize) {
    TForm* form = MakeForm(50, 50, 400, 300);
    form->Show();
    auto* panel = new TTestPanel(form);
    panel->SetParent(form);
    panel->SetAlign(alClient);
    auto* bar = new TTestPanel(form);
    bar->SetParent(panel);
    bar->SetHeight(25);
    bar->SetAlign(alBottom);
    Drain();
    // The client size is read instead of assumed, because it depends on the frame around the form.
    const int cw = form->ClientWidth(), ch = form->ClientHeight();
    EXPECT_EQ(panel->BoundsRect(), Rect(0, 0, cw, ch));
    EXPECT_EQ(bar->BoundsRect(), Rect(0, ch - 25, cw, ch));
    form->SetBounds(50, 50, 500, 250);
    // The frame keeps its thickness, so the client area changes by as much as the form does: 400
    // to 500 is 100 wider, 300 to 250 is 50 lower.
    EXPECT_EQ(form->ClientWidth(), cw + 100);
    // The change passes through two levels: the form resizes the panel that fills it, and the
    // panel then moves the bar at its bottom.
    EXPECT_EQ(bar->BoundsRect(), Rect(0, ch - 50 - 25, cw + 100, ch - 50));
}

TEST_F(ControlsTest, AnchorsKeepDistancesAndConstraintsLimitTheSize) {
    TForm* form = MakeForm();
    auto* panel = new TTestPanel(form);
    panel->SetParent(form);
    panel->SetBounds(0, 0, 200, 100);
    auto* right = new TTestShape(form);
    right->SetParent(panel);
    right->SetBounds(150, 10, 30, 20);
    // Anchored to the right but not to the left, it moves and keeps its width. Its right edge is
    // at 180 of 200, so 20 is the distance kept: at a width of 260 the edge is at 240 and the left
    // at 210.
    right->SetAnchors({akRight, akTop});
    auto* stretch = new TTestShape(form);
    stretch->SetParent(panel);
    stretch->SetBounds(10, 40, 100, 20);
    // Anchored on all four sides, it stretches. The distances of 90 to the right and 40 to the
    // bottom hold, so the size grows from 100 by 20 to 160 by 60.
    stretch->SetAnchors({akLeft, akTop, akRight, akBottom});
    auto* fixed = new TTestShape(form);
    fixed->SetParent(panel);
    fixed->SetBounds(10, 70, 20, 20);

    panel->SetBounds(0, 0, 260, 140);
    EXPECT_EQ(right->BoundsRect(), Bounds(210, 10, 30, 20));
    EXPECT_EQ(stretch->BoundsRect(), Bounds(10, 40, 160, 60));
    // Without a call to SetAnchors a control stays at its distance from the left and top.
    EXPECT_EQ(fixed->BoundsRect(), Bounds(10, 70, 20, 20));
    // Moving an anchored control by hand makes its new place the one kept.
    right->SetLeft(100);
    panel->SetBounds(0, 0, 300, 140);
    // The distance is now counted from the new place: left 100 at a parent width of 260 becomes
    // 140 at 300.
    EXPECT_EQ(right->Left(), 140);

    fixed->Constraints()->SetMinWidth(15);
    fixed->Constraints()->SetMaxWidth(40);
    // A width outside the limits is brought to the nearest one instead of being refused: 5 becomes
    // 15, and 100 becomes 40.
    fixed->SetWidth(5);
    EXPECT_EQ(fixed->Width(), 15);
    fixed->SetWidth(100);
    EXPECT_EQ(fixed->Width(), 40);
    fixed->Constraints()->SetMaxWidth(30);
    // A new maximum below the present width takes effect at once, without another SetWidth.
    EXPECT_EQ(fixed->Width(), 30);
}

TEST_F(ControlsTest, AContainerWithAutoSizeTakesTheExtentOfItsChildren) {
    TForm* form = MakeForm();
    auto* panel = new TTestPanel(form);
    panel->SetParent(form);
    panel->SetBounds(5, 5, 10, 10);
    auto* picture = new TTestShape(form);
    picture->SetBounds(0, 0, 64, 42);
    picture->SetParent(panel);
    panel->SetAutoSize(true);
    // Turning it on fits the size at once, and the top left corner stays where it was.
    EXPECT_EQ(panel->BoundsRect(), Bounds(5, 5, 64, 42));
    picture->SetBounds(10, 0, 64, 50);
    // The extent runs from the panel's origin to the child's far edge, so the child's offset
    // counts: 10 + 64 = 74.
    EXPECT_EQ(panel->BoundsRect(), Bounds(5, 5, 74, 50));
}

TEST_F(ControlsTest, AClickIsAPressAndReleaseInsideTheControl) {
    TForm* form = MakeForm();
    auto* panel = new TTestPanel(form);
    panel->SetParent(form);
    panel->SetBounds(10, 10, 100, 60);
    auto* shape = new TTestShape(form);
    shape->SetParent(form);
    shape->SetBounds(150, 10, 40, 40);
    std::vector<std::string> log;
    auto record = [&](const std::string& who) {
        // The handler outlives this call, so it keeps its own copy of who; the log is shared by
        // reference.
        return [&log, who](TObject*, TMouseButton b, TShiftState s, int x, int y) {
            // Builds lines such as "shape down left+shift 5,6": who, the button, "+shift" if that
            // key is held, then the position within the control.
            log.push_back(who + (b == mbLeft ? " left" : " right") +
                          (s.Contains(ssShift) ? "+shift " : " ") + std::to_string(x) + "," +
                          std::to_string(y));
        };
    };
    panel->OnMouseDown = record("panel down");
    panel->OnMouseUp = record("panel up");
    panel->OnClick = [&](TObject*) { log.push_back("panel click"); };
    shape->OnMouseDown = record("shape down");
    shape->OnClick = [&](TObject*) { log.push_back("shape click"); };
    form->Show();
    Drain();

    ClickAt(panel, 20, 30);
    // Down inside, up outside: the mouse stays with the control, but it is no click.
    win::POINT p = At(panel, 50, 20);
    screen_->Press(p.x, p.y);
    // The panel is 100 wide, so 150 is outside it. On the form this is (160, 30), which lies over
    // the shape, yet the release goes to the panel as "150,20" and the shape hears nothing of it.
    win::POINT q = At(panel, 150, 20);
    screen_->Release(q.x, q.y);
    Drain();
    // A non-windowed control hears of the press at its own coordinates, through its parent.
    screen_->KeyDown(win::VK_SHIFT);
    ClickAt(shape, 5, 6);
    screen_->KeyUp(win::VK_SHIFT);
    Drain();
    // On a release inside the control, the click is reported before the mouse up. The shape has no
    // OnMouseUp handler here, so its release leaves no line.
    EXPECT_EQ(log, (std::vector<std::string>{"panel down left 20,30", "panel click",
                                             "panel up left 20,30", "panel down left 50,20",
                                             "panel up left 150,20", "shape down left+shift 5,6",
                                             "shape click"}));
}

TEST_F(ControlsTest, TheControlUnderThePointerHearsItEnterAndLeave) {
    TForm* form = MakeForm();
    auto* a = new TTestShape(form);
    a->SetParent(form);
    a->SetBounds(10, 10, 40, 40);
    auto* b = new TTestShape(form);
    b->SetParent(form);
    b->SetBounds(60, 10, 40, 40);
    form->Show();
    Drain();
    win::POINT p = At(a, 5, 5);
    screen_->MoveTo(p.x, p.y);
    Drain();
    // The pointer goes straight from one shape to the other, so a must hear that it left although
    // the window under the pointer is still the form's.
    p = At(b, 5, 5);
    screen_->MoveTo(p.x, p.y);
    Drain();
    // Below both shapes, where just the form is left to be the control under the pointer.
    p = At(form, 5, 150);
    screen_->MoveTo(p.x, p.y);
    Drain();
    EXPECT_EQ(a->Log, (std::vector<std::string>{"enter", "leave"}));
    EXPECT_EQ(b->Log, (std::vector<std::string>{"enter", "leave"}));
    EXPECT_EQ(Application->MouseControl(), form);
}

TEST_F(ControlsTest, NonWindowedControlsPaintThroughTheirParentAlsoIntoAGivenDC) {
    TForm* form = MakeForm(100, 100, 200, 150);
    form->SetColor(clWhite);
    auto* panel = new TTestPanel(form);
    panel->SetParent(form);
    panel->SetBounds(10, 10, 100, 80);
    // A TColor holds blue, green and red from the high byte to the low one, so this is green and
    // 0x0000FF is red, which RGB writes as (255, 0, 0).
    panel->SetColor(TColor(0x00FF00));
    auto* shape = new TTestShape(form);
    shape->SetParent(panel);
    shape->SetBounds(20, 20, 30, 30);
    shape->SetColor(TColor(0x0000FF));
    form->Show();
    Drain();
    const win::POINT inShape = At(shape, 5, 5);
    const win::POINT inPanel = At(panel, 5, 5);
    EXPECT_EQ(screen_->Pixel(inShape.x, inShape.y), RGB(255, 0, 0));
    EXPECT_EQ(screen_->Pixel(inPanel.x, inPanel.y), RGB(0, 255, 0));

    // What a transparent child asks of its parent: the background and the non-windowed
    // children, into its own DC, moved so that the parent's pixel (x, y) lands at
    // (x - Left, y - Top).
    TBitmap bmp(40, 40);
    win::HDC dc = bmp.Canvas()->Handle();
    // The moved origin must be undone before the pixels are read, or the canvas would read them
    // shifted too.
    const int saved = win::SaveDC(dc);
    // Puts the panel's (15, 15) at the bitmap's (0, 0). The shape covers 20 to 50 in the panel and
    // so 5 to 35 in the bitmap, which is why the checks below look at 4, 5, 34 and 36.
    win::SetViewportOrgEx(dc, -15, -15, nullptr);
    // The background comes first; painted after the children, it would cover them.
    panel->Perform(win::WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    panel->Perform(win::WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
    win::RestoreDC(dc, saved);
    EXPECT_EQ(bmp.Canvas()->Pixels(0, 0), TColor(0x00FF00));
    EXPECT_EQ(bmp.Canvas()->Pixels(4, 4), TColor(0x00FF00));
    EXPECT_EQ(bmp.Canvas()->Pixels(5, 5), TColor(0x0000FF));
    EXPECT_EQ(bmp.Canvas()->Pixels(34, 34), TColor(0x0000FF));
    EXPECT_EQ(bmp.Canvas()->Pixels(36, 36), TColor(0x00FF00));

    // A control canvas outside painting draws over the control, clipped to it.
    shape->Canvas()->Brush()->SetColor(TColor(0xFF0000));
    shape->Canvas()->FillRect(Rect(-10, -10, 100, 100));
    FreeDeviceContexts();
    EXPECT_EQ(screen_->Pixel(inShape.x, inShape.y), RGB(0, 0, 255));
    EXPECT_EQ(screen_->Pixel(inPanel.x, inPanel.y), RGB(0, 255, 0));
}

TEST_F(ControlsTest, CodeCanPutItsOwnWindowProcInFrontOfAControls) {
    TForm* form = MakeForm();
    auto* panel = new TTestPanel(form);
    panel->SetParent(form);
    panel->SetBounds(0, 0, 50, 50);
    std::vector<UINT> seen;
    // The handler in place is kept, both to pass messages on to it and to put it back at the end.
    TWndMethod old = panel->WindowProc;
    // Uses seen and old by reference, so it must be taken off the panel before they go out of
    // scope.
    panel->WindowProc = [&](TMessage& m) {
        seen.push_back(m.Msg);
        if (m.Msg == CM_MOUSEENTER) {
            // Answered here without calling the old handler; the value comes back as the result of
            // Perform.
            m.Result = 7;
            return;
        }
        old(m);
    };
    EXPECT_EQ(panel->Perform(CM_MOUSEENTER, 0, 0), 7);
    form->Show();
    Drain();
    // The window's own messages come through it too.
    EXPECT_NE(std::find(seen.begin(), seen.end(), win::WM_PAINT), seen.end());
    EXPECT_NE(std::find(seen.begin(), seen.end(), CM_SHOWINGCHANGED), seen.end());
    panel->WindowProc = old;
    // Emptied after the old handler is back, so anything found in it later would mean the
    // replacement still gets messages.
    seen.clear();
    panel->Perform(CM_MOUSEENTER, 0, 0);
    EXPECT_TRUE(seen.empty());
}

TEST_F(ControlsTest, ChangesReachTheControlsAsNotifications) {
    TForm* form = MakeForm();
    auto* panel = new TTestPanel(form);
    auto* child = new TTestShape(form);
    std::vector<std::string> log;
    auto names = std::map<UINT, std::string>{{CM_VISIBLECHANGED, "visible"},
                                             {CM_ENABLEDCHANGED, "enabled"},
                                             {CM_COLORCHANGED, "color"},
                                             {CM_FONTCHANGED, "font"},
                                             {CM_TEXTCHANGED, "text"},
                                             {CM_PARENTFONTCHANGED, "parent font"},
                                             {CM_PARENTCOLORCHANGED, "parent color"},
                                             {CM_CONTROLLISTCHANGE, "list"},
                                             {CM_CONTROLCHANGE, "change"}};
    // Puts a recording handler in front of the control's own and passes the messages on. The old
    // handler is captured by value because the local variable ends with this call.
    auto spy = [&](TControl* c, const std::string& who) {
        TWndMethod old = c->WindowProc;
        c->WindowProc = [&log, names, who, old](TMessage& m) {
            auto it = names.find(m.Msg);
            if (it != names.end())
                log.push_back(who + " " + it->second);
            old(m);
        };
    };
    spy(panel, "panel");
    spy(child, "child");
    // Parented after the spies are in place, so the messages this causes are logged and must be
    // cleared before the part that is checked.
    panel->SetParent(form);
    child->SetParent(panel);
    log.clear();

    // The panel reports its own change, then tells the child that the parent's font changed; the
    // child still follows its parent, takes the size over and reports a font change of its own.
    panel->Font()->SetSize(14);
    EXPECT_EQ(child->Font()->Size(), 14);
    EXPECT_TRUE(child->ParentFont());
    EXPECT_FALSE(panel->ParentFont());
    panel->SetColor(clYellow);
    EXPECT_EQ(child->Color(), clYellow);
    child->SetCaption("Hello");
    // The same text again is no change: the expected list has a single "child text".
    child->SetCaption("Hello");
    child->SetVisible(false);
    child->SetEnabled(false);
    // A font set on the child itself ends its following of the parent. When the panel then goes to
    // 20, the child still hears "parent font" but keeps 9 and reports no change.
    child->Font()->SetSize(9);
    panel->Font()->SetSize(20);
    EXPECT_EQ(child->Font()->Size(), 9);
    // Leaving the parent sends the panel two messages, the control change first and the list
    // change second.
    child->SetParent(nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"panel font", "child parent font", "child font",
                                             "panel color", "child parent color", "child color",
                                             "child text", "child visible", "child enabled",
                                             "child font", "panel font", "child parent font",
                                             "panel change", "panel list"}));
    child->Free();
}

TEST_F(ControlsTest, TheCaptionFollowsTheNameOfAControlMadeAtRunTime) {
    TForm* form = MakeForm();
    auto* shape = new TTestShape(form);
    shape->SetName("Shape1");
    // The new control had neither name nor caption, so the first name becomes its caption too.
    EXPECT_EQ(shape->Caption(), "Shape1");
    shape->SetCaption("Other");
    shape->SetName("Shape2");
    // Once the caption differs from the name, a new name leaves it alone.
    EXPECT_EQ(shape->Caption(), "Other");
    // Forms built in code set their names while loading: nothing follows.
    auto* built = NewForm<TProbeForm>(Application);
    EXPECT_EQ(built->Caption(), "Probe");
    EXPECT_EQ(built->Panel1->Caption(), "");
}

TEST_F(ControlsTest, FocusMovesInTabOrderWithEnterAndExit) {
    TForm* form = MakeForm();
    std::vector<std::string> log;
    std::vector<TTestButton*> b;
    for (int i = 0; i < 3; ++i) {
        auto* x = new TTestButton(form);
        x->SetName("B" + std::to_string(i));
        x->SetParent(form);
        x->SetBounds(10 + 80 * i, 10, 75, 25);
        // The number is captured by value, because the loop variable is gone by the time the event
        // fires.
        x->OnEnter = [&log, i](TObject*) { log.push_back("enter " + std::to_string(i)); };
        x->OnExit = [&log, i](TObject*) { log.push_back("exit " + std::to_string(i)); };
        b.push_back(x);
    }
    b[2]->SetTabOrder(0);
    // Moving the last button to the front pushes the others back by one, so the order is now 2, 0,
    // 1.
    EXPECT_EQ(b[0]->TabOrder(), 1);
    // Takes the button out of the round of the Tab key, though SetFocus can still reach it, as
    // shown below.
    b[1]->SetTabStop(false);
    form->Show();
    Drain();
    // The first control in tab order takes the focus when the form is activated.
    EXPECT_EQ(form->ActiveControl(), b[2]);
    EXPECT_TRUE(b[2]->Focused());
    screen_->Key(win::VK_TAB);
    Drain();
    EXPECT_TRUE(b[0]->Focused());
    // Next in order would be button 1, which is no tab stop, so the focus wraps round to button 2.
    screen_->Key(win::VK_TAB);
    Drain();
    EXPECT_TRUE(b[2]->Focused());
    b[1]->SetFocus();
    EXPECT_TRUE(b[1]->Focused());
    EXPECT_EQ(Screen->ActiveControl(), b[1]);
    // A focused control that is hidden gives the focus back to its form.
    b[1]->Hide();
    EXPECT_EQ(form->ActiveControl(), nullptr);
    // An exit comes before the enter of the next control. The final "exit 1" comes from hiding the
    // button, with no enter after it because no control takes over.
    EXPECT_EQ(log, (std::vector<std::string>{"enter 2", "exit 2", "enter 0", "exit 0", "enter 2",
                                             "exit 2", "enter 1", "exit 1"}));
    EXPECT_FALSE(b[1]->CanFocus());
    // A hidden control cannot take the focus, and asking for it by name is an error instead of
    // being ignored.
    EXPECT_THROW(form->SetActiveControl(b[1]), EInvalidOperation);
}

TEST_F(ControlsTest, ABorderWidthNarrowsTheClientAreaAndIsPaintedInTheControlsColour) {
    TForm* form = MakeForm(100, 100, 300, 200);
    form->SetColor(clWhite);
    auto* panel = new TTestPanel(form);
    panel->SetParent(form);
    panel->SetBounds(10, 10, 100, 80);
    panel->SetColor(TColor(0x00FF00));
    auto* inner = new TTestPanel(form);
    inner->SetParent(panel);
    inner->SetAlign(alClient);
    inner->SetColor(TColor(0x0000FF));
    panel->SetBorderWidth(6);
    // The border counts on both sides: 100 - 2 * 6 = 88 and 80 - 2 * 6 = 68. It holds before the
    // form is shown as well as after.
    EXPECT_EQ(panel->ClientRect(), Rect(0, 0, 88, 68));
    EXPECT_EQ(inner->BoundsRect(), Rect(0, 0, 88, 68));
    form->Show();
    Drain();
    EXPECT_EQ(panel->ClientRect(), Rect(0, 0, 88, 68));
    // The form's (12, 12) is 2 pixels inside the panel, within its border of 6, so it must show
    // the panel's green and not the red of the inner panel.
    const TPoint corner = form->ClientToScreen(TPoint{12, 12});
    EXPECT_EQ(screen_->Pixel(corner.X, corner.Y), RGB(0, 255, 0));
    const TPoint middle = form->ClientToScreen(TPoint{60, 50});
    EXPECT_EQ(screen_->Pixel(middle.X, middle.Y), RGB(255, 0, 0));
    panel->SetBorderWidth(0);
    Drain();
    // Changing the border of a visible panel aligns its children again, with no resize of the
    // panel needed.
    EXPECT_EQ(inner->BoundsRect(), Rect(0, 0, 100, 80));
}

TEST_F(ControlsTest, FormsPaintAndResizeThroughTheirEvents) {
    TForm* form = MakeForm(100, 100, 300, 200);
    int resized = 0;
    form->OnResize = [&](TObject*) { ++resized; };
    form->OnPaint = [&](TObject*) {
        // Blue 0x33, green 0x66 and red 0x99, which is RGB(0x99, 0x66, 0x33) in the check below.
        form->Canvas()->Brush()->SetColor(TColor(0x336699));
        form->Canvas()->FillRect(Rect(0, 0, 50, 50));
    };
    form->Show();
    Drain();
    const TPoint p = form->ClientToScreen(TPoint{10, 10});
    EXPECT_EQ(screen_->Pixel(p.X, p.Y), RGB(0x99, 0x66, 0x33));
    // Showing the form may already have raised the event, so just the difference made by the new
    // width is checked.
    const int before = resized;
    form->SetWidth(350);
    EXPECT_EQ(resized, before + 1);
}

TEST_F(ControlsTest, APressElsewhereCancelsTheFocusedControlsModeAndRightClicksAskForAPopup) {
    TForm* form = MakeForm();
    auto* focused = new TTestButton(form);
    focused->SetParent(form);
    focused->SetBounds(10, 10, 75, 25);
    int cancelled = 0;
    TWndMethod old = focused->WindowProc;
    // Counts the message and passes it on, so the button still behaves as usual.
    focused->WindowProc = [&](TMessage& m) {
        if (m.Msg == CM_CANCELMODE)
            ++cancelled;
        old(m);
    };
    auto* shape = new TTestShape(form);
    shape->SetParent(form);
    shape->SetBounds(100, 10, 40, 40);
    std::vector<std::string> popups;
    shape->OnContextPopup = [&](TObject* s, TPoint p, bool& handled) {
        popups.push_back((s == shape ? "shape " : "? ") + std::to_string(p.X) + "," +
                         std::to_string(p.Y));
        // Marks the request as answered, so it does not go on to the form, whose handler would add
        // a line of its own.
        handled = true;
    };
    form->OnContextPopup = [&](TObject*, TPoint p, bool&) {
        popups.push_back("form " + std::to_string(p.X) + "," + std::to_string(p.Y));
    };
    form->Show();
    Drain();
    ASSERT_TRUE(focused->Focused());
    ClickAt(shape, 3, 3);
    // The shape has no window and does not take the focus, so the button is still the focused
    // control when the press elsewhere reaches it as a cancel.
    EXPECT_EQ(cancelled, 1);
    // The non-windowed control under the pointer is asked first, at its own coordinates; a
    // click beside it reaches the form.
    ClickAt(shape, 7, 8);
    const win::POINT p = At(shape, 7, 8);
    screen_->Click(p.x, p.y, win::MouseButton::Right);
    // Clear of both the button and the shape, so the form itself is asked.
    const win::POINT q = At(form, 200, 100);
    screen_->Click(q.x, q.y, win::MouseButton::Right);
    Drain();
    // The two left clicks on the shape add nothing: the requests come from the right button alone.
    EXPECT_EQ(popups, (std::vector<std::string>{"shape 7,8", "form 200,100"}));
}
