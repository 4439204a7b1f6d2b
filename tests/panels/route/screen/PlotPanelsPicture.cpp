// Draws the plot list with free and warning plots and two of them selected beside the empty list, and the add-plot
// form once per geometry: a point style chosen, the line styles framed red for a missing choice, an area style
// chosen, and a circle whose blank name was refused; in the day, dusk and night display modes (see CMakeLists.txt).
//
//   plot-panels-picture <output folder>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "chart/PresentationLibraryLoader.h"
#include "overlays/UserMarkListStore.h"
#include "panels/route/AddObjectForm.h"
#include "panels/route/BkObjectList.h"
#include "render/Canvas.h"
#include "tests/panels/main/screen/ModePictures.h"
#include "tests/support/TempDir.h"
#include "ui/CompositeStyles.h"
#include "ui/uiEditView.h"
#include "ui/uiGroupList.h"
#include "ui/uiKeyboardState.h"
#include "ui/uiOptionList.h"
#include "ui/uiPointStyleList.h"
#include "ui/uiShelf.h"
#include "ui/uiSymbolList.h"
#include "ui/uiWindowHost.h"

using namespace Velkor;

namespace {

constexpr int kMargin = 20;
constexpr int kListWidth = 300;
constexpr int kFormHostWidth = 440;
constexpr int kHeight = 900;
// Two lists, four forms and seven margins, one between neighbours and one at each edge: 600 + 1760
// + 140 = 2500 pixels. A further column has to be added here as well as in the drawing callback in
// main.
constexpr int kWidth = 2 * kListWidth + 4 * kFormHostWidth + 7 * kMargin;
constexpr int kPictureHeight = kHeight + 2 * kMargin;

// The plot list alone in a tool shelf filling a root pack of its own.
struct ListPanel {
    // The block is built against whichever mark store is installed at that moment. Main relies on
    // this to get a filled list and an empty one from the same code.
    ListPanel()
    {
        host.Resize(kListWidth, kHeight);
        auto* shelf = new UI::TransShelf;
        shelf->id = 119;
        uiView::FillPack(shelf);
        host.root.AddToRoot(shelf);
        block = new UI::BkObjectList;
        shelf->Model().AddBlock(block);
        shelf->ReloadData();
        host.root.Layout();
    }
    uiWindowHost host;
    UI::BkObjectList* block = nullptr;
};

// The add-plot form over a root pack of its own, with the geometry chosen.
struct FormPanel {
    // The index is the option to tap: 1 for line, 2 for area, 3 for circle. With 0 nothing is
    // tapped and the form keeps the geometry it opens with, the point. The second layout places
    // the fields that the tap brought in.
    explicit FormPanel(int geometry)
    {
        host.Resize(kFormHostWidth, kHeight);
        form = new UI::AddObjectForm;
        host.root.ShowForm(form, 0x50000000, false);
        host.root.Layout();
        if (geometry != 0) {
            form->geometries->TapOption(geometry);
        }
        host.root.Layout();
    }
    uiWindowHost host;
    UI::AddObjectForm* form = nullptr;
};

// Stores one mark and returns its id. Coordinates are kept in hundredths as 32-bit integers:
// 13580000 becomes 1358000000, which fits, but values beyond about 21.4 million would overflow.
int32_t AddMark(UserMarkStore& store, int32_t prim, const std::string& name, int32_t type,
                std::vector<std::pair<double, double>> points)
{
    UserMark mark;
    mark.prim = prim;
    mark.markName = name;
    mark.markType = type;
    for (const auto& [x, y] : points) {
        mark.points.push_back(IntPoint{static_cast<int32_t>(x * 100), static_cast<int32_t>(y * 100)});
    }
    // Only points and areas have style lists of their own here; prim 2 and prim 4, the circle,
    // both take a line style. If the list is too short for the index, the mark gets an empty style
    // name.
    const CompositeStyleList& styles = MarkStyles(prim == 1 ? CompositeStyleKind::Point
                                                            : prim == 3 ? CompositeStyleKind::Area
                                                                        : CompositeStyleKind::Line);
    const CompositeStyle* style = styles.At(prim == 1 ? 4 : 1);
    return store.AddMark(mark, style != nullptr ? style->name : std::string());
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: plot-panels-picture <output folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    // The form's labels take the palette's grey when they are built, as in the program, where it is set at start.
    SetDisplayModePalette(0);
    LoadPresentationLibrary();
    for (CompositeStyleKind kind : {CompositeStyleKind::Point, CompositeStyleKind::Line, CompositeStyleKind::Area}) {
        // The presets have to be parsed before the first AddMark, which looks its style name up in
        // these lists, and before the forms, whose styles are selected by index.
        if (!ParseCompositeStyles(MarkStyles(kind), PresetCompositeStyles(kind))) {
            std::fprintf(stderr, "plot-panels-picture: no preset styles\n");
            return 1;
        }
    }
    TestSupport::TempDir temp;
    const std::string path = temp.MakeDir("userdb") + "/usermark.lst";
    // The store asks the function for its path and the lambda holds its own copy. The temporary
    // folder is declared earlier, so it outlives the store that has its file there.
    UserMarkListStore store([path] { return path; });
    InstallUserMarkStore(&store);
    if (!store.OpenFile(true)) {
        std::fprintf(stderr, "plot-panels-picture: cannot make the mark file\n");
        return 1;
    }
    const double x = 13580000.0;
    const double y = 3500000.0;
    AddMark(store, 1, "北锚地", 0, {{x, y}});
    // The ids of this line and of the shoal are kept because these two are selected in the list
    // further down.
    const int32_t line = AddMark(store, 2, "航道边线", 0, {{x, y}, {x + 900, y + 400}});
    AddMark(store, 3, "施工区", 0, {{x, y}, {x + 500, y}, {x + 500, y + 500}});
    const int32_t shoal = AddMark(store, 1, "浅滩", 1, {{x + 200, y + 300}});
    AddMark(store, 4, "回旋区", 1, {{x, y}});
    store.Reload();

    ListPanel plots;
    {
        // Acts as a held Ctrl key, so the second tap adds to the selection instead of replacing
        // it. The state is a local of this block and is uninstalled before it goes out of scope.
        FixedKeyboardState control(true, false);
        SetKeyboardState(&control);
        UI::GroupListModel& model = plots.block->list->Model();
        for (unsigned i = 0; i < model.rows.size(); ++i) {
            // Rows are found by mark id, so the order in which the list arranges its groups does
            // not matter.
            if (model.rows[i]->id == line || model.rows[i]->id == shoal) {
                model.TapRow(i);
            }
        }
        SetKeyboardState(nullptr);
    }
    // With no store installed the second list finds no marks and shows its empty state. The store
    // is put back straight afterwards for the forms.
    InstallUserMarkStore(nullptr);
    ListPanel empty;
    InstallUserMarkStore(&store);

    FormPanel point(0);
    point.form->pointStyles->Select(3);
    FormPanel lineForm(1);
    // The name is filled in so that the missing line style is the only reason for the refusal.
    // Confirming is what makes the form check itself and frame the style list.
    lineForm.form->nameField->SetText(L"航道边线");
    lineForm.form->OnConfirm();
    // Filled in but not confirmed, so the picture shows the form during entry.
    FormPanel area(2);
    area.form->plotKinds->TapOption(1);
    area.form->nameField->SetText(L"施工区");
    area.form->areaStyles->Select(1);
    FormPanel circle(3);
    circle.form->circleStyles->Select(0);
    // Three spaces rather than no text: the form must treat a name of blanks as missing. The style
    // is already chosen, so the name alone is refused.
    circle.form->nameField->SetText(L"   ");
    circle.form->OnConfirm();
    // The choices and refusals came after the layout in the constructor, so each form is laid out
    // again before it is drawn.
    for (FormPanel* panel : {&point, &lineForm, &area, &circle}) {
        panel->host.root.Layout();
    }

    // Runs once per display mode over the same six panels, which is why they are built outside it.
    // The columns start at 20, 340, 660, 1120, 1580 and 2040; the last ends at 2480, one margin
    // short of the picture's width.
    const int failures = TestSupport::WriteModePictures(folder, "plot-panels", kWidth, kPictureHeight, [&](Canvas& c) {
        float left = kMargin;
        TestSupport::DrawPackOverStandInChart(c, plots.host.root, left, kMargin, kListWidth, kHeight);
        left += kListWidth + kMargin;
        TestSupport::DrawPackOverStandInChart(c, empty.host.root, left, kMargin, kListWidth, kHeight);
        left += kListWidth + kMargin;
        for (FormPanel* panel : {&point, &lineForm, &area, &circle}) {
            TestSupport::DrawPackOverStandInChart(c, panel->host.root, left, kMargin, kFormHostWidth, kHeight);
            left += kFormHostWidth + kMargin;
        }
    });
    // The store is a local of main, so the process-wide pointer to it is cleared before it is
    // destroyed. The style lists are freed only now because the forms needed them through the last
    // drawing.
    InstallUserMarkStore(nullptr);
    FreeCompositeStyles(PointMarkStyles());
    FreeCompositeStyles(LineMarkStyles());
    FreeCompositeStyles(AreaMarkStyles());
    return failures == 0 ? 0 : 1;
}
