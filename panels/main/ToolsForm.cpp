/*
 * Builds the panel of six chart tools at the bottom of the screen and carries out their taps. The
 * taps change shared state, namely the portrayal settings, the own ship's orientation, the follow
 * flag and the chart edit, and the drawing code reads most of it back at each paint. Bearing line
 * and range ring start a new chart edit, and both close the editor blocks and the ruler before
 * they fill it in. The range ring takes two stages: OpenRangeRingForm shows a form, and the form's
 * onApply leads to AddOwnShipRangeMarker, which creates the marker and answers with a result code.
 */
#include "panels/main/ToolsForm.h"

#include <vector>

#include "app/AppCore.h"
#include "app/ChartEditState.h"
#include "app/MainWindow.h"
#include "app/ShellState.h"
#include "base/MercatorProjection.h"
#include "base/Text.h"
#include "chart/EngineServices.h"
#include "chart/PortrayalSettings.h"
#include "overlays/MeasuringTools.h"
#include "panels/main/ButtonLook.h"
#include "panels/main/CircleForm.h"
#include "panels/main/MainViewIds.h"
#include "panels/main/ToolShelfOperations.h"
#include "render/Canvas.h"
#include "render/ChartEngine.h"
#include "render/ChartView.h"
#include "traffic/OwnShipState.h"
#include "traffic/TrafficInterface.h"
#include "ui/DisplayModePalette.h"
#include "ui/UiColors.h"
#include "ui/UiConstants.h"
#include "ui/UiTexts.h"
#include "ui/uiDrawing.h"
#include "ui/uiGlyphs.h"
#include "ui/uiRootPack.h"

using namespace Velkor;

namespace UI {

namespace {

// Layout units (millimetres).
constexpr float kHeight = 32.9f;
constexpr float kRowGap = 2.0f;
constexpr float kLabelBand = 3.0f;
constexpr float kLabelFontPart = 0.8f;
constexpr float kIconAboveCentre = 5.0f;
constexpr float kIconHeight = 9.2f;

constexpr Color kFollowingFill = 0xE89A860F;

constexpr std::string_view kNoOwnFix = "本船未定位";

// The tool shelf's editor blocks, in the order they are closed: plot list, coordinates, route list, waypoints.
constexpr int kEditorBlockKinds[] = {11, 14, 12, 13};

struct ChartToolSpec {
    uiViewId id;
    int column;  // 0 .. 2
    int row;     // 0 upper, 1 lower
};

// In the order of creation.
constexpr ChartToolSpec kChartTools[] = {
    {MainViewId::kCategoryButton, 0, 0},    {MainViewId::kPaletteButton, 1, 0},
    {MainViewId::kOrientationButton, 2, 0}, {MainViewId::kBearingLineButton, 0, 1},
    {MainViewId::kRangeRingButton, 1, 1},   {MainViewId::kLockButton, 2, 1},
};

// Four edges for three columns, since a button reaches from its column's edge to the next one. The
// last column runs from 0.66 to 1.0 and is slightly wider than the others.
constexpr float kColumnEdges[] = {0.0f, 0.33f, 0.66f, 1.0f};

// The range-ring form's mask.
constexpr uint32_t kRangeRingMask = 0x50000000;

// The ruler off and its path emptied, as the bearing-line and range-ring buttons leave it.
void TurnRulerOff()
{
    if (RulerActive()) {
        SetRulerActive(false);
        // Emptied twice, as EndRuler of the tool bar does it, and only when the ruler was on.
        AppCore::ClearToolPoints();
        AppCore::ClearToolPoints();
    }
}

ToolsForm* PanelOf(uiView* button)
{
    return button != nullptr ? dynamic_cast<ToolsForm*>(button->parent) : nullptr;
}

void MarkRepaint(uiView* button)
{
    if (uiRootPack* root = button != nullptr ? button->RootPack() : nullptr) {
        root->repaint = true;
    }
}

}  // namespace

// Every mode but 2 and 3 counts as true north. OrientationToast uses the same numbers, so the two
// must change together.
std::wstring_view OrientationLabel(int mode)
{
    switch (mode) {
    case 2: return L"船首";
    case 3: return L"航向";
    default: return L"真北";
    }
}

std::string_view OrientationToast(int mode)
{
    switch (mode) {
    case 2: return "船首向上";
    case 3: return "航向向上";
    default: return "真北向上";
    }
}

ToolsForm::ToolsForm()
{
    id = MainViewId::kChartToolsPanel;
    SetX(uiDimension::Relative(0.0f, uiAnchor::OfId(0.0f, MainViewId::kTitleBar)));
    SetWidth(uiDimension::Relative(1.0f, uiAnchor::OfId(1.0f, MainViewId::kTitleBar)));
    // The rule fixes the bottom edge on the root's bottom, so the fixed height extends upwards
    // from there.
    SetY(uiDimension::Relative(1.0f, uiAnchor::OfId(1.0f, kRootGroupId)));
    SetHeight(uiDimension::Fixed(uiLength::Mm(kHeight)));
    OnDraw = [](uiView* view, Canvas* canvas) {
        if (view->frame.Width() > 0.0f && view->frame.Height() > 0.0f) {
            canvas->SetColor(ModeChrome(kColorPanel));
            canvas->DrawRect(view->frame, PaintMode::Fill);
        }
    };
}

ToolsForm::~ToolsForm() = default;

void ToolsForm::BuildChartTools(ToolsForm* panel)
{
    if (panel == nullptr) {
        return;
    }
    const uiViewId panelId = MainViewId::kChartToolsPanel;
    for (const ChartToolSpec& spec : kChartTools) {
        auto* button = new uiView;
        button->id = spec.id;
        button->SetX(uiDimension::Relative(0.0f, uiAnchor::OfId(kColumnEdges[spec.column], panelId)));
        button->SetWidth(uiDimension::Span(uiAnchor::OfId(kColumnEdges[spec.column], panelId),
                                           uiAnchor::OfId(kColumnEdges[spec.column + 1], panelId), 1.0f, uiLength{},
                                           uiLength{}));
        // The upper row from the panel's top, the lower from its middle, each ending 2 above the next edge.
        button->SetY(uiDimension::Relative(0.0f, uiAnchor::OfId(spec.row == 0 ? 0.0f : 0.5f, panelId)));
        // 32.9 / 2 - 2 is 14.45: the upper row covers 0 to 14.45 of the panel, the lower one 16.45
        // to 30.9.
        button->SetHeight(uiDimension::Fixed(uiLength::Mm(kHeight / 2.0f - kRowGap)));
        button->OnDraw = &ToolsForm::DrawButton;
        button->OnDoubleTap = [](uiView*, float, float) {};
        switch (spec.id) {
        case MainViewId::kCategoryButton:
            button->OnTap = [](uiView* v, float, float) { NextDisplayCategory(v); };
            break;
        case MainViewId::kPaletteButton: button->OnTap = [](uiView* v, float, float) { NextPalette(v); }; break;
        case MainViewId::kOrientationButton:
            button->OnTap = [](uiView* v, float, float) {
                // Handlers that need the panel's own members look it up through the parent; for a
                // button under another parent the tap does nothing.
                if (ToolsForm* form = PanelOf(v)) {
                    form->CycleOrientation();
                }
            };
            break;
        case MainViewId::kLockButton:
            button->OnTap = [](uiView* v, float, float) {
                if (ToolsForm* form = PanelOf(v)) {
                    form->ToggleLock();
                }
            };
            break;
        case MainViewId::kBearingLineButton:
            button->OnTap = [](uiView* v, float, float) { StartBearingLine(v); };
            break;
        case MainViewId::kRangeRingButton:
            button->OnTap = [](uiView* v, float, float) {
                if (ToolsForm* form = PanelOf(v)) {
                    form->OpenRangeRingForm();
                }
            };
            break;
        default: button->OnTap = [](uiView*, float, float) {}; break;
        }
        panel->AddChild(button);
    }
}

// Removes the first block of each editor kind and leaves other blocks, such as the settings,
// alone. Each removal also clears the chart edit's points, so code that starts a new edit must
// call this before it sets the edit up. A null root is accepted, as no shelf is found for it.
void ToolsForm::CloseEditorBlocks(uiRootPack* root)
{
    uiShelf* shelf = FindToolShelf(root);
    if (shelf == nullptr) {
        return;
    }
    for (int kind : kEditorBlockKinds) {
        RemoveShelfBlock(shelf, kind);
    }
}

void ToolsForm::NextDisplayCategory(uiView* button)
{
    EndChartToolEdit();
    PortrayalSettings& settings = CurrentPortrayalSettings();
    const uint8_t current = settings.DisplayCategory;
    // Steps 1, 2, 3 and back to 1; a stored 0 becomes 1, and a value above 3 does too.
    settings.SetDisplayCategory(current < 3 ? static_cast<uint8_t>(current + 1) : 1);
    MarkRepaint(button);
}

void ToolsForm::NextPalette(uiView* button)
{
    EndChartToolEdit();
    const uint8_t current = CurrentPortrayalSettings().PaletteKey;
    // Steps 0, 1, 2 and back to 0, which is also where a value above 2 ends up.
    const uint8_t next = current < 2 ? static_cast<uint8_t>(current + 1) : 0;
    SetDisplayModePalette(next);
    if (next != current) {
        ApplySettingChange(SettingChange::Palette(next));
    }
    MarkRepaint(button);
}

void ToolsForm::CycleOrientation()
{
    EndChartToolEdit();
    OwnShipState& own = OwnShipState::Instance();
    const auto old = static_cast<int>(own.orientationMode.load());
    // The old mode is saved before the new one replaces it, and the chart is centred only
    // afterwards, with the new mode already in force. The result of the centring is not looked at,
    // so the mode changes without a position fix as well.
    own.previousOrientationMode.exchange(static_cast<OrientationMode>(old));
    // Steps 1, 2, 3 and back to 1.
    const int next = old + 1 <= 3 ? old + 1 : 1;
    own.orientationMode.exchange(static_cast<OrientationMode>(next));
    AppCore::CenterOnOwnShip();
    uiRootPack* root = RootPack();
    if (root != nullptr) {
        root->repaint = true;
    }
    // ButtonLabel shows this stored text while ButtonIcon reads the mode itself, so label and mode
    // must be changed together.
    orientationLabel = OrientationLabel(next);
    if (root != nullptr) {
        ShowReplyToast(root, OrientationToast(next));
    }
}

void ToolsForm::ToggleLock()
{
    EndChartToolEdit();
    FollowState& follow = MainFollowState();
    // The flag is already on while CenterOnOwnShip runs. If that fails, the toast tells the user
    // and the flag is taken back at the end, so the lock does not stay on without a position.
    follow.FollowingOwnShip = !follow.FollowingOwnShip;
    if (!follow.FollowingOwnShip) {
        // A drag that is under way ends together with the lock.
        follow.ChartDragging = false;
        return;
    }
    if (AppCore::CenterOnOwnShip()) {
        RefreshFollowAnchor();
        return;
    }
    if (uiRootPack* root = RootPack()) {
        ShowReplyToast(root, kNoOwnFix);
    }
    follow.FollowingOwnShip = false;
}

void ToolsForm::StartBearingLine(uiView* button)
{
    // Checked before anything is changed: without a root pack the ruler, the blocks and the edit
    // stay as they are.
    uiRootPack* root = button != nullptr ? button->RootPack() : nullptr;
    if (root == nullptr) {
        return;
    }
    CloseEditorBlocks(root);
    TurnRulerOff();
    ChartEditState& edit = CurrentChartEditState();
    // Only one of the two tools may be on, as both use the same edit state.
    edit.rangeMarkerTool = false;
    edit.bearingLineTool = true;
    edit.points.clear();
    edit.selected.clear();
    edit.geometry = EditGeometry::Line;
    edit.toolShown = true;
    edit.editing = true;
    edit.mode = EditMode::AddingPoints;
    // The line's record is made at once, before it has a point; the edit keeps its id so that the
    // points added later can be matched to it.
    edit.objectId = EBLs::Instance().AddEbl();
    root->repaint = true;
}

void ToolsForm::OpenRangeRingForm()
{
    uiRootPack* root = RootPack();
    if (root == nullptr) {
        return;
    }
    for (const auto& marker : FRMs::Instance().records) {
        // The own ship gets one ring only. The refusal comes before the blocks are closed and the
        // ruler goes off, so it disturbs nothing.
        if (marker->onOwnShip) {
            ShowReplyToast(root, WideToUtf8(Texts::ShipDisplaySettings::kOwnShipHasFixedRing));
            return;
        }
    }
    CloseEditorBlocks(root);
    TurnRulerOff();
    ChartEditState& edit = CurrentChartEditState();
    // The range marker flag is not set yet: that happens in AddOwnShipRangeMarker, once the user
    // applies the form.
    edit.bearingLineTool = false;
    edit.points.clear();
    edit.selected.clear();
    edit.geometry = EditGeometry::Point;
    edit.toolShown = true;
    auto* form = new CircleForm;
    form->onApply = &AddOwnShipRangeMarker;
    // A null result means the form was not taken over, so it is still owned here and must be
    // deleted.
    if (root->ShowForm(form, kRangeRingMask, false) == nullptr) {
        delete form;
    }
    root->repaint = true;
}

// Creates the marker the form asks for and tells the outcome by number: 1 for a count outside 1 to
// 10, 2 for a spacing outside 0.1 to 2.0, 3 for a ring placed on the own ship, 4 for a stored
// marker that still needs a position, and kRangeMarkerNotStored when storing failed. The count is
// tested first, so a count of 0 with a spacing of 5 gives 1.
int32_t ToolsForm::AddOwnShipRangeMarker(int32_t count, float spacing)
{
    std::vector<int32_t> status;
    GetOwnShipStatus(status);
    // The size is tested before the first value is read; a short list or a negative first value
    // counts as no fix.
    const bool fix = status.size() >= 3 && status[0] >= 0;
    ChartEditState& edit = CurrentChartEditState();
    edit.rangeMarkerTool = true;
    edit.points.clear();
    edit.selected.clear();
    edit.geometry = EditGeometry::Point;
    edit.toolShown = true;
    if (count < 1 || count > 10) {
        return 1;
    }
    // Written as a negated range so that a NaN, for which both comparisons are false, is refused
    // as well.
    if (!(spacing >= 0.1f && spacing <= 2.0f)) {
        return 2;
    }
    FRMs& markers = FRMs::Instance();
    const int32_t id = markers.AddFrm(count, spacing);
    // A failed AddFrm gives -1 and is not looked up; a marker that cannot be found again is
    // treated the same way.
    FRM* marker = id != -1 ? markers.Find(id) : nullptr;
    if (marker == nullptr) {
        // Nothing was stored: no tool is left waiting for a marker that does not exist.
        edit.rangeMarkerTool = false;
        edit.toolShown = false;
        edit.editing = false;
        edit.mode = EditMode::Idle;
        return kRangeMarkerNotStored;
    }
    edit.objectId = id;
    edit.editing = true;
    if (!fix) {
        // Without a fix the marker exists but has no centre, so the edit stays open and waits for
        // a point.
        edit.mode = EditMode::AddingPoints;
        return 4;
    }
    double x = 0.0;
    double y = 0.0;
    // The status holds whole numbers in millionths, so 31230000 becomes 31.23 before the
    // projection turns the pair into metres.
    ChartSetProjection().Forward(status[1] / 1e6, status[2] / 1e6, x, y);
    edit.mode = EditMode::Idle;
    marker->onOwnShip = true;
    // The marker keeps its centre in centimetres, while the edit's point further down takes the
    // same centre in metres.
    MetresToCentimetres(x, y, marker->centreX, marker->centreY);
    // Save is tried only after Load has returned true, and only its failure undoes the marker.
    if (markers.Load() && !marker->Save(1)) {
        // The marker is in the file without its centre: it goes again, and nothing is left on.
        markers.DeleteSelected(id);
        // The mode needs no reset here, as it was set to Idle above. The marker pointer must not
        // be used after the deletion.
        edit.rangeMarkerTool = false;
        edit.toolShown = false;
        edit.editing = false;
        return kRangeMarkerNotStored;
    }
    edit.points.push_back(DoublePoint{x, y});
    edit.rangeMarkerTool = true;
    edit.bearingLineTool = false;
    if (MainChartView().Enabled()) {
        AppCore::RequestRedraw();
    }
    return 3;
}

// The text under a button, built from the current settings at each paint. A category or palette
// number outside the known ones gives an empty label, while ButtonIcon still falls back to a
// picture.
std::wstring ToolsForm::ButtonLabel(uiViewId buttonId) const
{
    switch (buttonId) {
    case MainViewId::kCategoryButton:
        switch (CurrentPortrayalSettings().DisplayCategory) {
        case 1: return L"基本";
        case 2: return L"标准";
        case 3: return L"全部";
        default: return {};
        }
    case MainViewId::kPaletteButton:
        switch (CurrentPortrayalSettings().PaletteKey) {
        case 0: return L"白天";
        case 1: return L"晨昏";
        case 2: return L"夜晚";
        default: return {};
        }
    case MainViewId::kOrientationButton: return orientationLabel;
    case MainViewId::kBearingLineButton: return L"EBL";
    case MainViewId::kRangeRingButton: return L"距标圈";
    case MainViewId::kLockButton: return L"锁定";
    default: return {};
    }
}

int ToolsForm::ButtonIcon(uiViewId buttonId)
{
    switch (buttonId) {
    case MainViewId::kCategoryButton: {
        const uint8_t category = CurrentPortrayalSettings().DisplayCategory;
        // 157 serves category 2 and any unexpected value; the palette and the orientation below
        // have such a fallback too, 138 and 146.
        return category == 1 ? 136 : category == 3 ? 141 : 157;
    }
    case MainViewId::kPaletteButton: {
        const uint8_t key = CurrentPortrayalSettings().PaletteKey;
        return key == 1 ? 139 : key == 2 ? 145 : 138;
    }
    case MainViewId::kOrientationButton: {
        const auto mode = OwnShipState::Instance().orientationMode.load();
        return mode == OrientationMode::RouteUp ? 137 : mode == OrientationMode::HeadUp ? 142 : 146;
    }
    case MainViewId::kBearingLineButton: return 188;
    case MainViewId::kRangeRingButton: return 205;
    case MainViewId::kLockButton: return 143;
    default: return 0;
    }
}

void ToolsForm::DrawButton(uiView* button, Canvas* canvas)
{
    const RectF& f = button->frame;
    if (button->id == MainViewId::kLockButton && MainFollowState().FollowingOwnShip) {
        canvas->SetColor(kFollowingFill);
        canvas->DrawRect(f, PaintMode::Fill);
    }
    const float scale = button->DisplayScale();
    const float band = kLabelBand / scale;
    // The label needs the panel because the orientation text is stored there; a button without it
    // is still drawn, only without its label.
    if (const ToolsForm* panel = PanelOf(button)) {
        canvas->SetFont(kFontMain, kLabelFontPart * band, false, false);
        canvas->SetTextColor(ModeColorText());
        DrawTextAligned(canvas, panel->ButtonLabel(button->id), RectF{f.left, f.bottom - band, f.right, f.bottom}, 1,
                        2, false);
    }
    if (!(f.Width() > 0.0f && f.Height() > 0.0f)) {
        return;
    }
    DrawPressedFill(button, canvas);
    const float centreY = (f.top + f.bottom) / 2.0f;
    // On a button 14.45 high the centre is at 7.225, so the icon runs from 2.225 to 11.425 and
    // just clears the label band, which begins at 11.45. A taller icon or a larger label would
    // make them overlap.
    const float top = centreY - kIconAboveCentre / scale;
    const float height = kIconHeight / scale;
    DrawDimmedIcon(canvas, RectF{f.left, top, f.right, top + height}, ButtonIcon(button->id), height);
}

}  // namespace UI
