// Draws the toolkit's widgets, shared forms, style pickers and coordinate list in one display mode per sheet, so a
// person can look at them:
//
//   ui-widgets [output folder]      (default: the current folder)
//
// writes ui-widgets-day.png, ui-widgets-dusk.png and ui-widgets-night.png. Each sheet is drawn at 0.2 mm per pixel
// over a ground of the mode, in panels that each hold a root pack of their own: switches, sliders, text views and
// buttons (plain, hovered and pressed), labelled rows, an option row and a title row; a confirm form and three
// selection forms over their masks; the point-style grid and the symbol lists of the preset styles, drawn with the
// built-in presentation library in the mode's palette; and the coordinate list with a selection.
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/MercatorProjection.h"
#include "chart/ChartPainter.h"
#include "chart/PresentationLibraryLoader.h"
#include "render/Canvas.h"
#include "render/Image.h"
#include "tools/support/SheetSupport.h"
#include "ui/CompositeStyles.h"
#include "ui/ConfirmForm.h"
#include "ui/CoordList.h"
#include "ui/DisplayModePalette.h"
#include "ui/EditPoints.h"
#include "ui/FormTitle.h"
#include "ui/LabelText.h"
#include "ui/SelectionForm.h"
#include "ui/TextView.h"
#include "ui/UiColors.h"
#include "ui/uiOptionList.h"
#include "ui/uiPointStyleList.h"
#include "ui/uiRootPack.h"
#include "ui/uiSliderView.h"
#include "ui/uiSwitch.h"
#include "ui/uiSymbolList.h"
#include "ui/uiTextView.h"

using namespace Velkor;

namespace {

// Four columns of 470 and five margins of 20 take 1980 of the 2000 pixels. The lowest panel, the
// line symbols, ends at 44 + 680 + 360 = 1084 of 1100. Check both sums before widening a column or
// adding a panel.
constexpr int kWidth = 2000;
constexpr int kHeight = 1100;
constexpr float kMargin = 20;
constexpr float kColumn = 470;
constexpr float kTitleHeight = 24;

// Offsets count from the start edge of the panel's own root group, found by its id, and not from
// the sheet. The same anchor serves for x and for y.
uiDimension At(float pixels)
{
    return uiDimension::RelativeOffset(0, uiAnchor::OfId(0, kRootGroupId), uiLength::Px(pixels));
}

uiDimension Px(float pixels)
{
    return uiDimension::Fixed(uiLength::Px(pixels));
}

// Returns the view with its own type, so callers can go on setting its fields. A view that could
// not be added is reported on stderr and still returned, and the sheet goes on without stopping.
template <typename View>
View* Place(uiRootPack& root, View* view, float x, float y, float width, float height)
{
    view->SetX(At(x))->SetWidth(Px(width))->SetY(At(y))->SetHeight(Px(height));
    if (!root.AddToRoot(view)) {
        std::fprintf(stderr, "ui-widgets: a view could not be added\n");
    }
    return view;
}

// A panel: a title over a root pack of its own, drawn at its place on the sheet.
struct Panel {
    // The root group starts at 0, 0 whatever the panel's place on the sheet, so the builders work
    // in panel coordinates and Draw moves them into place.
    Panel(float panelLeft, float panelTop, float width, float height, std::wstring panelTitle)
        : left(panelLeft), top(panelTop), title(std::move(panelTitle))
    {
        root.rootGroup.frame = RectF{0, 0, width, height};
    }
    void Draw(Canvas& canvas, Color titleColour)
    {
        // Layout runs here for every panel, because several builders only place their views or
        // show a form and leave the frames unsettled.
        root.Layout();
        canvas.SetTextColor(titleColour);
        canvas.SetFont(L"", 15, false, true);
        canvas.DrawText(left, top - kTitleHeight, title);
        // The title lies 24 pixels above the panel's top edge, so it has to be drawn before the
        // clip is set. Save and Restore keep the shift and the clip from reaching the next panel.
        canvas.Save();
        canvas.Translate(left, top);
        canvas.ClipRect(0, 0, root.rootGroup.frame.right, root.rootGroup.frame.bottom);
        root.Draw(&canvas);
        canvas.Restore();
    }

    float left;
    float top;
    std::wstring title;
    uiRootPack root;
};

// A small label of the sheet (not a widget) drawn into the panel at a point.
uiView* Caption(uiRootPack& root, float x, float y, const wchar_t* text)
{
    auto* view = new uiView;
    std::wstring copy = text;
    view->OnDraw = [copy](uiView* self, Canvas* canvas) {
        canvas->SetTextColor(Color{235, 235, 235, 255});
        canvas->SetFont(L"", 12, false, false);
        canvas->DrawText(self->frame.left, self->frame.top, copy);
    };
    return Place(root, view, x, y, 460, 16);
}

void BuildWidgets(Panel& p)
{
    uiRootPack& root = p.root;
    // The panel colour under the widgets, as the screens that hold them draw it.
    root.rootGroup.OnDraw = [](uiView* self, Canvas* canvas) {
        canvas->SetColor(ModeColorPanel());
        canvas->DrawRect(self->frame, PaintMode::Fill);
    };
    Caption(root, 0, 0, L"uiSwitch: off, on, on pressed");
    // The switches stand at x = 10, 70 and 130. They get a position but no size here, which is why
    // they do not go through Place.
    for (int i = 0; i < 3; ++i) {
        auto* toggle = new uiSwitch;
        toggle->on = i > 0;
        toggle->SetX(At(10 + 60.0f * static_cast<float>(i)))->SetY(At(20));
        root.AddToRoot(toggle);
        if (i == 2) {
            root.pressTarget = toggle;
            root.pressState = uiPressState::Pressed;
        }
    }

    Caption(root, 0, 60, L"uiSliderView: steps; integer; 8 mm high; no range");
    // Fields set after Place still count, because the root pack is laid out only at the end of
    // this function.
    auto* slider = Place(root, new uiSliderView, 0, 80, 440, 80);
    slider->value = 35.5f;
    slider->valueSuffix = L"kn";
    slider->caption = L"航速";
    auto* integer = Place(root, new uiSliderView, 0, 165, 440, 80);
    // A range that crosses zero: 3 lies (3 + 5) / 10, or eight tenths, of the way along it.
    integer->minimum = -5;
    integer->maximum = 5;
    integer->value = 3;
    integer->integerValues = true;
    integer->stepButtonsShown = false;
    // Forty pixels at 0.2 mm each give the 8 mm named in the caption. This slider and the next
    // share the row: 215 + 10 + 215 = 440.
    auto* small = Place(root, new uiSliderView, 0, 250, 215, 40);
    small->value = 80;
    auto* flat = Place(root, new uiSliderView, 225, 250, 215, 40);
    // Minimum and maximum are equal, so the range is zero and the value has no defined share of
    // it. This shows how the slider copes with that case.
    flat->minimum = 5;
    flat->maximum = 5;
    flat->value = 5;
    flat->stepButtonsShown = false;

    Caption(root, 0, 300, L"uiTextView: four shapes (circle hovered), text laid out");
    const uiTextShape shapes[] = {uiTextShape::Rectangle, uiTextShape::RoundedRectangle, uiTextShape::Ellipse,
                                  uiTextShape::Circle};
    // Left edges fall at 10, 100, 190 and 280, with 10 pixels between views, which leaves x = 370
    // for the wrapped text. The index also picks the shape, so the order of the array matters.
    for (int i = 0; i < 4; ++i) {
        auto* view = Place(root, new uiTextView, 10 + 90.0f * static_cast<float>(i), 320, 80, 40);
        view->shape = shapes[i];
        view->backgroundColor = Color(kColorPanel);
        view->borderColor = Color(kColorButtonBorder);
        view->textColor = Color(kColorButtonText);
        view->hoverColor = Color(kColorRowPressed);
        view->text = std::string(i == 3 ? "12" : "航速");
        if (i == 3) {
            root.mouse.x = 10 + 90.0f * 3 + 40;
            root.mouse.y = 340;
        }
    }
    auto* wrapped = Place(root, new uiTextView, 370, 320, 80, 40);
    wrapped->text = std::string("长文本自动换行 wrapped text");
    wrapped->wrap = true;
    wrapped->fontSize = 0.3f;
    // These two colours come from functions of the current mode, while the views above use fixed
    // constants. The palette must therefore be set before the widgets are built.
    wrapped->textColor = ModeColorText();
    wrapped->borderColor = ModeColorLabel();

    Caption(root, 0, 370, L"UI::TextView: plain, press state 1, pressed, rounded");
    const wchar_t* labels[] = {L"确定", L"取消", L"删除", L"添加"};
    // The pointers are kept so that single buttons can be given another look after the loop.
    UI::TextView* buttons[4] = {};
    for (int i = 0; i < 4; ++i) {
        auto* button = Place(root, new UI::TextView, 10 + 110.0f * static_cast<float>(i), 390, 100, 30);
        button->text = labels[i];
        button->background = kColorButtonFace;
        button->textColour = kColorButtonText;
        // Only the fourth button is rounded and has a border colour; the others get 0.
        button->border = i == 3 ? kColorButtonBorder : 0u;
        button->rounded = i == 3;
        button->pressColour1 = kColorButtonPressed1;
        button->pressColour2 = kColorButtonPressed2;
        buttons[i] = button;
    }
    // The second and third show their press colours: one root pack has one press target, so the third is drawn
    // with a look of its own.
    root.pressTarget = buttons[1];
    root.pressState = uiPressState::Hover;
    buttons[2]->background = kColorButtonPressed2;

    Caption(root, 0, 430, L"LabelText: read-only, editable, hint");
    const struct {
        int readOnly;
        const wchar_t* caption;
        const wchar_t* value;
        // The third row has an empty value, which is the case that brings up the hint. All three
        // rows are given the same placeholder.
        const wchar_t* unit;
    } rows[] = {{1, L"船长", L"225.0", L"m"}, {0, L"吃水", L"9.8", L"m"}, {0, L"船名", L"", L""}};
    for (int i = 0; i < 3; ++i) {
        auto* row = new LabelText(rows[i].readOnly);
        // The ids are 200, 210 and 220.
        row->id = 200 + 10 * i;
        row->captionText = rows[i].caption;
        row->valueText = rows[i].value;
        row->unitText = rows[i].unit;
        row->placeholder = L"请输入船名";
        Place(root, row, 0, 450 + 45.0f * static_cast<float>(i), 440, 40);
        // BuildChildren runs after the id, the texts and the place are set, so new settings for a
        // row belong above this call.
        row->BuildChildren();
    }

    Caption(root, 0, 590, L"UI::uiOptionList: second chosen, mouse over third");
    auto* options = new UI::uiOptionList;
    options->orientation = uiOrientation::Horizontal;
    Place(root, options, 0, 610, 440, 40);
    options->AddOption(L"点标绘");
    options->AddOption(L"线标绘");
    options->AddOption(L"面标绘");
    // Indices count from zero, so 1 is the second option.
    options->SetSelected(1);

    Caption(root, 0, 665, L"UI::FormTitle: back, close, centred; left-aligned");
    // Both title rows take their position and full width from this group. The second starts 10 mm
    // lower, which is 50 pixels at 0.2 mm per pixel.
    auto* titleGroup = Place(root, new uiGroup, 0, 685, 440, 95);
    auto* title = new UI::FormTitle;
    title->title = L"显示设置";
    title->showBack = true;
    title->showClose = true;
    title->SetX(uiDimension::Relative(0, uiAnchor::Of(0, titleGroup)));
    title->SetWidth(uiDimension::Relative(1, uiAnchor::Of(1, titleGroup)));
    title->SetY(uiDimension::Relative(0, uiAnchor::Of(0, titleGroup)));
    titleGroup->AddChild(title);
    title->Setup();
    auto* leftTitle = new UI::FormTitle;
    leftTitle->Reinit(165);
    leftTitle->title = L"左对齐标题";
    leftTitle->alignment = 0;
    leftTitle->SetX(uiDimension::Relative(0, uiAnchor::Of(0, titleGroup)));
    leftTitle->SetWidth(uiDimension::Relative(1, uiAnchor::Of(1, titleGroup)));
    leftTitle->SetY(uiDimension::RelativeOffset(0, uiAnchor::Of(0, titleGroup), uiLength::Mm(10)));
    titleGroup->AddChild(leftTitle);
    // The next lines read the frame of the option list, which is settled only by a layout.
    root.Layout();
    // Five sixths of the width is the middle of the last of three equal parts: 440 * 5 / 6 is
    // about 367, between 293 and 440. Half of the 40 pixel height is added for y.
    root.mouse.x = options->frame.left + 440.0f * 5 / 6;
    root.mouse.y = options->frame.top + 20;
}

void BuildConfirm(Panel& p)
{
    auto* form = new UI::ConfirmForm;
    form->SetTitle(L"删除航线");
    form->SetMessage(L"确定要删除航线“长江口北槽进港”吗? 删除后不能恢复。");
    p.root.ShowForm(form, 0x50000000, false);
}

// Each entry's value is its own index, so SelectByValue picks by position: with four entries, 2
// selects the third. Labels repeat after the seventh. The row is used only when ownerRow is true,
// and other callers pass null.
void BuildSelection(Panel& p, size_t count, int selected, bool ownerRow, UI::SelectionValueRow* row)
{
    const wchar_t* texts[] = {L"关闭", L"1分钟", L"3分钟", L"6分钟", L"12分钟", L"30分钟", L"60分钟"};
    std::vector<PPU::SelectionItem> entries;
    for (size_t i = 0; i < count; ++i) {
        entries.push_back({texts[i % 7], static_cast<float>(i)});
    }
    auto* form = ownerRow ? new UI::SelectionForm(row) : new UI::SelectionForm;
    form->SetItems(entries);
    form->SelectByValue(static_cast<float>(selected));
    p.root.ShowForm(form, 0x50000000, false);
    // For the empty case the form is handed an empty list once more after it has been shown.
    if (count == 0) {
        form->SetItems({});
    }
}

// Each picker follows the same order: place the view, set its state, lay out the panel, then
// reload. The reload comes after the layout so that the list already has its size when it fills
// itself.
void BuildPickers(Panel& grid, Panel& lines, Panel& areas, Panel& points)
{
    auto* styleGrid = Place(grid.root, new uiPointStyleList, 0, 0, 450, 640);
    styleGrid->Model().selectedIndex = 7;
    grid.root.Layout();
    styleGrid->ReloadData();

    auto* lineList = Place(lines.root, new uiSymbolList(uiSymbolMode::Lines), 0, 0, 450, 352);
    lineList->Model().selectedIndex = 2;
    lines.root.Layout();
    lineList->ReloadData();

    auto* areaList = Place(areas.root, new uiSymbolList(uiSymbolMode::Areas), 0, 0, 450, 302);
    // No index is chosen here, in contrast to the other three pickers; the list is asked to call
    // for a choice.
    areaList->attention = true;
    areas.root.Layout();
    areaList->ReloadData();

    auto* pointList = Place(points.root, new uiSymbolList(uiSymbolMode::Points), 0, 0, 450, 300);
    pointList->Model().selectedIndex = 0;
    points.root.Layout();
    pointList->ReloadData();
}

// The list is given no points here. They are the ones main installs with InstallEditPoints, which
// has to happen before a sheet is drawn.
void BuildCoordList(Panel& p)
{
    auto* list = Place(p.root, new UI::CCoordList, 0, 0, 450, 240);
    p.root.Layout();
    list->ReloadData();
}

// Mode 1 is dusk and 2 is night, in the order of the names in main. Day and any other value take
// the light ground.
Color GroundOf(int32_t mode)
{
    switch (mode) {
    case 1: return Color{58, 66, 74, 255};
    case 2: return Color{16, 18, 22, 255};
    default: return Color{212, 234, 238, 255};
    }
}

bool DrawSheet(int32_t mode, const std::string& path)
{
    // The mode is shared state, so the palette and the painter settings are switched before any
    // panel is built; the builders already read mode colours.
    SetDisplayModePalette(mode);
    StorePainterSettings(PainterSettings{1.0f, static_cast<uint8_t>(mode)});

    Image image;
    Canvas canvas;
    if (!image.Create(kWidth, kHeight) || !canvas.BeginImage(image)) {
        std::fprintf(stderr, "ui-widgets: cannot make a %d x %d image\n", kWidth, kHeight);
        return false;
    }
    canvas.BeginDraw();
    canvas.Clear(GroundOf(mode));
    const Color titleColour = mode == 0 ? Color{20, 40, 60, 255} : Color{220, 220, 220, 255};

    // The columns start at 20, 510, 1000 and 1490. The top is 44, which leaves the margin of 20
    // above the 24 pixel titles.
    const float x1 = kMargin;
    const float x2 = x1 + kColumn + kMargin;
    const float x3 = x2 + kColumn + kMargin;
    const float x4 = x3 + kColumn + kMargin;
    const float y0 = kMargin + kTitleHeight;

    Panel widgets(x1, y0, kColumn, 800, L"Widgets");
    BuildWidgets(widgets);
    Panel confirm(x2, y0, kColumn, 230, L"ConfirmForm");
    BuildConfirm(confirm);
    // Declared before its panel, so it is destroyed after it: the form in that panel is given a
    // pointer to this row.
    UI::SelectionValueRow row;
    // Stacked panels leave 30 pixels between them, 24 of which hold the next title. Here the panel
    // above ends at 230 and this one starts at 260.
    Panel selectThree(x2, y0 + 260, kColumn, 210, L"UI::SelectionForm (settings row), 4 entries");
    BuildSelection(selectThree, 4, 2, true, &row);
    Panel selectMany(x2, y0 + 500, kColumn, 240, L"UI::SelectionForm, 7 entries (the list scrolls)");
    BuildSelection(selectMany, 7, 5, false, nullptr);
    Panel selectNone(x2, y0 + 770, kColumn, 240, L"UI::SelectionForm without entries");
    BuildSelection(selectNone, 0, 0, false, nullptr);

    Panel grid(x3, y0, kColumn, 650, L"uiPointStyleList: 26 presets, the 8th chosen");
    Panel lines(x3, y0 + 680, kColumn, 360, L"uiSymbolList (lines), the third chosen");
    Panel areas(x4, y0, kColumn, 310, L"uiSymbolList (areas), asking for a choice");
    Panel points(x4, y0 + 340, kColumn, 310, L"uiSymbolList (points), the first chosen");
    BuildPickers(grid, lines, areas, points);
    Panel coords(x4, y0 + 680, kColumn, 250, L"UI::CCoordList: 8 points, the 2nd to 4th selected");
    BuildCoordList(coords);

    for (Panel* panel :
         {&widgets, &confirm, &selectThree, &selectMany, &selectNone, &grid, &lines, &areas, &points, &coords}) {
        panel->Draw(canvas, titleColour);
    }
    canvas.EndDraw();

    if (!ToolSupport::WritePngFile(image, path)) {
        std::fprintf(stderr, "ui-widgets: cannot write %s\n", path.c_str());
        return false;
    }
    std::printf("%s\n", path.c_str());
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    // An argument of "out" gives out/ui-widgets-day.png; without one the prefix is empty and the
    // files go to the current folder.
    const std::string folder = argc > 1 ? std::string(argv[1]) + "/" : std::string();
    LoadPresentationLibrary();
    if (!PresentationLibraryLoaded()) {
        std::fprintf(stderr, "ui-widgets: the built-in presentation library did not load\n");
        return 1;
    }
    for (CompositeStyleKind kind : {CompositeStyleKind::Point, CompositeStyleKind::Line, CompositeStyleKind::Area}) {
        if (!ParseCompositeStyles(MarkStyles(kind), PresetCompositeStyles(kind))) {
            std::fprintf(stderr, "ui-widgets: the preset styles did not parse\n");
            return 1;
        }
    }
    // Eight points along a pilot's track into a port, the 2nd to 4th selected.
    std::vector<DoublePoint> points;
    // The track runs from 121.8 east, 31.12 north to 122.017 east, 31.001 north, and is stored as
    // projected coordinates.
    for (int i = 0; i < 8; ++i) {
        DoublePoint p;
        DefaultProjection().Forward(121.8 + 0.031 * i, 31.12 - 0.017 * i, p.x, p.y);
        points.push_back(p);
    }
    std::set<int> selection = {1, 2, 3};
    // Only the addresses of these two locals are handed over, so both must stay alive until the
    // pointers are cleared after the last sheet.
    InstallEditPoints(&points, &selection);

    const char* const names[] = {"day", "dusk", "night"};
    bool ok = true;
    for (int32_t mode = 0; mode < 3; ++mode) {
        // DrawSheet stands to the left of &&, so a sheet that failed does not keep the later ones
        // from being drawn.
        ok = DrawSheet(mode, folder + "ui-widgets-" + names[mode] + ".png") && ok;
    }
    InstallEditPoints(nullptr, nullptr);
    for (CompositeStyleKind kind : {CompositeStyleKind::Point, CompositeStyleKind::Line, CompositeStyleKind::Area}) {
        FreeCompositeStyles(MarkStyles(kind));
    }
    FreePresentationLibraryGlobals();
    return ok ? 0 : 1;
}
