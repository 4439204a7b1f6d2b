// The add-plot form over a temporary "usermark.lst" and the preset styles: what it opens with and where, the style
// lists made once and kept, the chosen style dropped with the geometry, refused names and a missing style, the marks
// it stores, the edit it starts, and a store it cannot write.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "render/CanvasRecorder.h"
#include "tests/panels/route/PlotListFixture.h"
#include "ui/TextView.h"
#include "ui/uiOptionList.h"
#include "ui/uiPointStyleList.h"
#include "ui/uiSymbolList.h"

namespace Velkor {
namespace {

using PlotListTesting::PlotListScreen;
using PlotListTesting::PointMark;
using UI::AddObjectForm;

// The marks stored in the file now, read by a fresh store.
std::vector<UserMark> MarksInFile(const std::string& path)
{
    // The path goes in as a function, and this second store shares nothing in memory with the one
    // under test, so the result shows what really reached the disk. A file that fails to load
    // gives the same empty vector as a file without marks.
    UserMarkListStore fresh([path] { return path; });
    std::vector<UserMark> marks;
    if (fresh.Reload()) {
        for (const UserMark* mark : fresh.Marks()) {
            // Copied by value, because the records belong to the local store and the pointers
            // would not outlive this function.
            marks.push_back(*mark);
        }
    }
    return marks;
}

// The preset styles are loaded once for the whole suite, so tests can compare the form's
// ChosenStyle with an entry of the style tables by address. The helpers work through clicks and
// typed text on the screen instead of setting the form's fields.
class AddObjectFormTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { PlotListTesting::LoadPresetStyles(); }
    static void TearDownTestSuite() { PlotListTesting::FreePresetStyles(); }

    // The form opened by the list's "添加".
    static AddObjectForm* OpenForm(PlotListScreen& s)
    {
        // The check below is an EXPECT because a GoogleTest ASSERT cannot be used in a function
        // that returns a value. Callers therefore assert on the returned pointer themselves before
        // using it.
        s.Click(s.block->pack.FindView(UI::BkObjectList::kAddId));
        AddObjectForm* form = s.Form();
        EXPECT_NE(form, nullptr);
        return form;
    }

    // Empties the field first so that the typed text replaces the default name instead of joining
    // it. The edit is left open; a test that needs it ended sends the Enter key itself. A failed
    // ASSERT leaves only this helper, not the calling test.
    static void Type(PlotListScreen& s, AddObjectForm* form, const std::string& utf8)
    {
        form->nameField->SetText(L"");
        s.Click(form->nameField);
        ASSERT_TRUE(form->nameField->IsEditing());
        s.editWindow->TextInput(utf8);
    }

    // The index is the option's place in the list's model, counted from 0, and at() throws for one
    // that does not exist. The tests expect the list's selectedValue to equal this index.
    static void ChooseOption(PlotListScreen& s, UI::uiOptionList* list, size_t index)
    {
        s.Click(&list->Model().blocks.at(index)->pack.rootGroup);
    }

    // A tap on row index of the shown style list.
    static void PickStyle(PlotListScreen& s, AddObjectForm* form, unsigned index)
    {
        // The layout comes before the lookup, since a geometry chosen just before may have changed
        // which style list is shown.
        s.host->root.Layout();
        uiList* list = form->StyleList(form->StyleListKind);
        ASSERT_NE(list, nullptr);
        // Point styles share a grid, so one pack holds several of them under view ids that start
        // at 1: index 2 is the view with id 3. Only styles of the first grid row can be picked
        // this way. The other lists have one pack for each style.
        if (form->StyleListKind == AddObjectForm::PointStyles) {
            uiPack* grid = list->VisiblePack(0);
            ASSERT_NE(grid, nullptr);
            s.Click(grid->FindView(static_cast<uiViewId>(index + 1)));
        } else {
            ASSERT_NE(list->VisiblePack(index), nullptr);
            s.Click(&list->VisiblePack(index)->rootGroup);
        }
    }

    // After an accepted OK the form is gone, so a test asks s.Form() for the outcome and uses its
    // old form pointer again only where the OK was refused.
    static void Confirm(PlotListScreen& s, AddObjectForm* form)
    {
        s.Click(form->pack.FindView(AddObjectForm::kOkId));
    }
};

TEST_F(AddObjectFormTest, OpensWithTheDefaultsAndRefusesAnOkWithoutAStyle)
{
    // One mark is stored beforehand, so the refused OK further down must leave exactly one mark in
    // the file, not an empty file that could also mean a failed read.
    PlotListScreen s({PointMark("一", 0, 0)});
    AddObjectForm* form = OpenForm(s);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->titleRow->title, L"添加标绘");
    EXPECT_EQ(form->titleRow->id, 165);
    EXPECT_EQ(form->nameField->text, L"未命名");
    EXPECT_FLOAT_EQ(form->nameField->fontSize, 3.5f);
    EXPECT_EQ(form->geometries->selectedValue, 0);
    EXPECT_EQ(form->geometries->optionCount, 4);
    EXPECT_EQ(form->plotKinds->selectedValue, 0);
    EXPECT_EQ(form->plotKinds->optionCount, 2);
    ASSERT_NE(form->pointStyles, nullptr);
    EXPECT_EQ(form->pointStyles->id, 17);
    EXPECT_EQ(form->pointStyles->Model().selectedIndex, -1);
    // Only the list of the opening geometry exists at first; the line list is made when its
    // geometry is chosen.
    EXPECT_EQ(form->lineStyles, nullptr);
    EXPECT_EQ(form->ChosenStyle, nullptr);
    const struct {
        uiViewId id;
        const wchar_t* text;
    } labels[] = {{11, L"  名称"}, {13, L"  标绘类型"}, {15, L"  几何类型"}, {31, L"确定"}, {32, L"取消"}};
    for (const auto& l : labels) {
        auto* view = dynamic_cast<UI::TextView*>(form->pack.FindView(l.id));
        ASSERT_NE(view, nullptr) << l.id;
        EXPECT_EQ(view->text, l.text);
    }
    // 80 units wide and centred, from 0.3 to 0.75 of the 800-pixel screen.
    EXPECT_FLOAT_EQ(form->frame.Width(), 400.0f);
    // A unit is 5 pixels here, so 80 units make 400, and centring on 1280 pixels puts the left
    // edge at 440. The vertical limits are 0.3 × 800 = 240 and 0.75 × 800 = 600.
    EXPECT_FLOAT_EQ(form->frame.left, (1280.0f - 400.0f) / 2);
    EXPECT_FLOAT_EQ(form->frame.top, 240.0f);
    EXPECT_FLOAT_EQ(form->frame.bottom, 600.0f);
    // The option rows are drawn over the style list.
    const auto& order = form->pack.rootGroup.children;
    const auto at = [&](uiViewId id) {
        return std::find_if(order.begin(), order.end(), [id](const uiView* v) { return v->id == id; }) - order.begin();
    };
    // Later children are drawn over earlier ones, so the option rows 14 and 16 need a higher
    // position than the style list, whose id is 17.
    EXPECT_GT(at(14), at(17));
    EXPECT_GT(at(16), at(17));

    Confirm(s, form);
    // The default name is acceptable, so the missing style is the one reason for the refusal. The
    // same form stays open and its style list is marked.
    EXPECT_EQ(s.Form(), form);
    EXPECT_TRUE(form->pointStyles->attention);
    EXPECT_EQ(MarksInFile(s.path).size(), 1u);
    EXPECT_FALSE(CurrentChartEditState().editing);
}

TEST_F(AddObjectFormTest, AnotherGeometryDropsTheStyleAndTheListsAreKept)
{
    PlotListScreen s({});
    AddObjectForm* form = OpenForm(s);
    ASSERT_NE(form, nullptr);
    UI::uiOptionList* geometries = form->geometries;
    PickStyle(s, form, 2);
    ASSERT_EQ(form->ChosenStyle, PointMarkStyles().At(2));
    // Remembered to show later that coming back to points finds this very list again, not a new
    // one.
    Velkor::uiPointStyleList* points = form->pointStyles;

    ChooseOption(s, geometries, 1);
    EXPECT_EQ(form->StyleListKind, AddObjectForm::LineStyles);
    EXPECT_EQ(form->ChosenStyle, nullptr);
    ASSERT_NE(form->lineStyles, nullptr);
    EXPECT_EQ(form->lineStyles->id, 18);
    EXPECT_EQ(form->lineStyles->hiddenState, uiViewState::Shown);
    EXPECT_NE(points->hiddenState, uiViewState::Shown);
    // The OK without a line style marks only the list on show; the hidden point list must stay
    // unmarked.
    Confirm(s, form);
    EXPECT_TRUE(form->lineStyles->attention);
    EXPECT_FALSE(points->attention);
    EXPECT_EQ(s.Form(), form);

    ChooseOption(s, geometries, 0);
    // The list object is kept, but its selection is not: the row picked before the change of
    // geometry is back to -1. The mark on the line list is cleared by the switch as well.
    EXPECT_EQ(form->pointStyles, points);
    EXPECT_EQ(points->hiddenState, uiViewState::Shown);
    EXPECT_EQ(points->Model().selectedIndex, -1);
    EXPECT_FALSE(form->lineStyles->attention);
    EXPECT_NE(form->lineStyles->hiddenState, uiViewState::Shown);

    // Circles have a line list of their own; areas theirs.
    ChooseOption(s, geometries, 3);
    ASSERT_NE(form->circleStyles, nullptr);
    EXPECT_EQ(form->circleStyles->id, 30);
    EXPECT_EQ(form->circleStyles->Model().mode, uiSymbolMode::Lines);
    ChooseOption(s, geometries, 2);
    ASSERT_NE(form->areaStyles, nullptr);
    EXPECT_EQ(form->areaStyles->Model().mode, uiSymbolMode::Areas);
    PickStyle(s, form, 0);
    EXPECT_EQ(form->ChosenStyle, AreaMarkStyles().At(0));
}

TEST_F(AddObjectFormTest, ABlankNameIsClearedAndFramedRedUntilTheEditWindowStandsOverIt)
{
    PlotListScreen s({});
    AddObjectForm* form = OpenForm(s);
    ASSERT_NE(form, nullptr);
    PickStyle(s, form, 0);
    Type(s, form, "   ");
    // 0x0D is the Enter key, which ends the edit, so the OK meets a field holding nothing but
    // spaces.
    s.editWindow->KeyDown(0x0D, 0);
    ASSERT_FALSE(form->nameField->IsEditing());
    Confirm(s, form);
    EXPECT_TRUE(form->NameRejected);
    EXPECT_EQ(form->nameField->text, L"");
    EXPECT_TRUE(MarksInFile(s.path).empty());

    RecordingCanvas rc(1280, 800);
    // Called directly with a recording canvas, so exactly two operations are expected: the frame,
    // then the prompt shown in place of the missing name.
    AddObjectForm::DrawNameField(form, form->nameField, &rc.Canvas());
    ASSERT_EQ(rc.Log().Records().size(), 2u);
    EXPECT_EQ(rc.Log().Records()[0].op, CanvasOp::Rect);
    EXPECT_EQ(rc.Log().Records()[0].strokeColor, Color{0xFF0000E6u});
    EXPECT_EQ(rc.Log().Records()[1].text, L"请输入名称");
    EXPECT_EQ(rc.Log().Records()[1].color, Color{0xC8808080u});

    // An empty name is refused the same way.
    form->NameRejected = false;
    // The flag was reset by hand above, so it can be true again only if this second OK refuses the
    // empty text.
    Confirm(s, form);
    EXPECT_TRUE(form->NameRejected);

    s.Click(form->nameField);
    ASSERT_TRUE(form->nameField->IsEditing());
    RecordingCanvas editing(1280, 800);
    AddObjectForm::DrawNameField(form, form->nameField, &editing.Canvas());
    // Opening the edit and drawing the field once takes the refusal back, and no frame is drawn
    // while the edit window covers the field.
    EXPECT_FALSE(form->NameRejected);
    for (const CanvasRecord& record : editing.Log().Records()) {
        EXPECT_NE(record.op, CanvasOp::Rect);
    }
}

TEST_F(AddObjectFormTest, ANameWithSpacesAroundIsStoredAsTyped)
{
    PlotListScreen s({});
    AddObjectForm* form = OpenForm(s);
    ASSERT_NE(form, nullptr);
    Type(s, form, " a ");
    PickStyle(s, form, 3);
    const std::string style = PointMarkStyles().At(3)->name;
    Confirm(s, form);
    EXPECT_EQ(s.Form(), nullptr);
    const std::vector<UserMark> marks = MarksInFile(s.path);
    ASSERT_EQ(marks.size(), 1u);
    // Only a name made of nothing but blanks is refused; spaces around other text are not trimmed.
    EXPECT_EQ(marks[0].markName, " a ");
    EXPECT_EQ(marks[0].name, style);
    // The first geometry is stored as prim 1 and the first plot kind as markType 0. The new mark
    // has no points yet, because these come from the edit that the OK starts.
    EXPECT_EQ(marks[0].prim, 1);
    EXPECT_EQ(marks[0].markType, 0);
    EXPECT_FALSE(marks[0].active);
    EXPECT_TRUE(marks[0].points.empty());
}

TEST_F(AddObjectFormTest, ACirclePlotClosesTheFormListsThePlotAndWaitsForItsPoints)
{
    // Each round builds its own screen with one old mark, so the counts and row numbers below do
    // not depend on the round before.
    for (int kind : {0, 1}) {
        PlotListScreen s({PointMark("旧", 0, 0)});
        AddObjectForm* form = OpenForm(s);
        ASSERT_NE(form, nullptr);
        Type(s, form, "回旋区");
        ChooseOption(s, form->plotKinds, static_cast<size_t>(kind));
        ChooseOption(s, form->geometries, 3);
        PickStyle(s, form, 1);
        Confirm(s, form);
        EXPECT_EQ(s.Form(), nullptr) << kind;

        const std::vector<UserMark> marks = MarksInFile(s.path);
        ASSERT_EQ(marks.size(), 2u);
        const UserMark& made = marks[1];
        EXPECT_EQ(made.prim, 4);
        EXPECT_EQ(made.markType, kind);
        EXPECT_DOUBLE_EQ(made.toDistance, 500.0);
        // Circles have their own list view, yet the style comes from the same table as for lines.
        EXPECT_EQ(made.name, LineMarkStyles().At(1)->name);

        // The second plot kind gets a heading of its own and its numbering starts again at 1,
        // while a mark of the first kind continues the existing group as number 2.
        const std::vector<std::string> rows =
            kind == 0 ? std::vector<std::string>{"#自由标绘", "1 旧", "2 回旋区"}
                      : std::vector<std::string>{"#自由标绘", "1 旧", "#预警标绘", "1 回旋区"};
        EXPECT_EQ(s.Rows(), rows);
        const int row = s.RowOf(made.id);
        // Checked before the cast below, which would turn a negative row into a huge index.
        ASSERT_GE(row, 0);
        EXPECT_EQ(s.block->list->Model().rows[static_cast<size_t>(row)]->prim, 4);

        const ChartEditState& edit = CurrentChartEditState();
        EXPECT_TRUE(edit.editing);
        EXPECT_EQ(edit.objectId, made.id);
        EXPECT_EQ(edit.objectKind, 0);
        EXPECT_EQ(edit.mode, EditMode::AddingPoints);
        EXPECT_EQ(edit.geometry, EditGeometry::Circle);
        EXPECT_TRUE(edit.points.empty());

        // Selecting the new mark leaves the chart, and "编辑" on it does nothing.
        int made_editors = 0;
        // The maker is replaced by a counter, which shows that the tap stops before any editor is
        // asked for, not merely that none appears.
        UI::BkObjectList::CoordinateEditor().make = [&made_editors]() -> uiBlock* {
            ++made_editors;
            return nullptr;
        };
        s.ClickRow(row);
        EXPECT_TRUE(PlotListScreen::View().Equals(s.start));
        s.Click(s.block->pack.FindView(UI::BkObjectList::kEditId));
        EXPECT_EQ(made_editors, 0);
        EXPECT_EQ(s.Notice(), nullptr);
        EXPECT_EQ(edit.mode, EditMode::AddingPoints);
        EXPECT_TRUE(edit.points.empty());
    }
}

TEST_F(AddObjectFormTest, AStoreThatIsNotLoadedIsLoadedWithoutTheListReadingItsOldRecords)
{
    PlotListScreen s({PointMark("甲", 0, 0), PointMark("乙", 100, 0)});
    s.ClickRow(s.RowOf(s.ids[1]));
    AddObjectForm* form = OpenForm(s);
    ASSERT_NE(form, nullptr);
    Type(s, form, "丙");
    PickStyle(s, form, 0);
    // The records the rows point at go (as when the user folder's data is reset); the form's add loads the file.
    s.store.Clear();
    Confirm(s, form);
    EXPECT_EQ(s.Form(), nullptr);
    EXPECT_TRUE(s.store.Loaded());
    // The two old marks are still listed beside the new one, so the file was read before it was
    // written; adding to the emptied store would have lost them.
    EXPECT_EQ(s.Rows(), (std::vector<std::string>{"#自由标绘", "1 甲", "2 乙", "3 丙"}));
}

TEST_F(AddObjectFormTest, CancelAndTheTitlesCloseMakeNothing)
{
    PlotListScreen s({});
    for (uiViewId button : {AddObjectForm::kCancelId, UI::FormTitle::kCloseButtonId}) {
        AddObjectForm* form = OpenForm(s);
        ASSERT_NE(form, nullptr);
        // With a style picked and the default name in place an OK would succeed, so the empty file
        // at the end is due to the cancel and close buttons alone.
        PickStyle(s, form, 0);
        s.Click(form->pack.FindView(button));
        EXPECT_EQ(s.Form(), nullptr) << button;
    }
    EXPECT_TRUE(MarksInFile(s.path).empty());
    EXPECT_FALSE(CurrentChartEditState().editing);
}

TEST_F(AddObjectFormTest, AStoreThatCannotBeWrittenShowsTheNoticeOverTheFilledForm)
{
    PlotListScreen s({});
    // The path lies in a folder that does not exist, so writing the file fails.
    UserMarkListStore broken([&s] { return s.temp.Join("missing") + "/usermark.lst"; });
    InstallUserMarkStore(&broken);
    AddObjectForm* form = OpenForm(s);
    ASSERT_NE(form, nullptr);
    Type(s, form, "东锚地");
    ChooseOption(s, form->plotKinds, 1);
    ChooseOption(s, form->geometries, 1);
    PickStyle(s, form, 0);
    Confirm(s, form);
    EXPECT_EQ(s.NoticeTitle(), L"添加标绘");
    ASSERT_NE(s.Notice(), nullptr);
    EXPECT_EQ(s.Notice()->messageView->text, L"添加标绘失败");
    // The form survives the failed save with its name, kind, geometry and style, so the user can
    // try again without filling it in anew.
    EXPECT_EQ(s.Form(), form);
    EXPECT_EQ(form->nameField->text, L"东锚地");
    EXPECT_EQ(form->plotKinds->selectedValue, 1);
    EXPECT_EQ(form->geometries->selectedValue, 1);
    EXPECT_EQ(form->ChosenStyle, LineMarkStyles().At(0));
    EXPECT_FALSE(CurrentChartEditState().editing);
    // The notice closes over the form, which stays.
    s.Click(s.Notice()->pack.FindView(UI::ConfirmForm::kOkId));
    EXPECT_EQ(s.Notice(), nullptr);
    EXPECT_EQ(s.Form(), form);
    // The broken store is a local object, so the screen's own store is installed again before it
    // goes out of scope.
    InstallUserMarkStore(&s.store);
}

}  // namespace
}  // namespace Velkor
