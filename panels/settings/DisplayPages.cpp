/*
 * Builds three settings pages from the current settings record and carries each change made on
 * them outward. A row's handler changes the record first, then writes the store if it is open, and
 * then calls the DisplayPagesApply in use, whose own methods forward to AppCore and the main chart
 * view. The order matters because several apply steps read the record again instead of taking the
 * new value as an argument. Editors, switches and choice lists are set up from small row
 * descriptions, so rows of one kind share their commit code. ChainDisplayPages puts these pages in
 * front of the page maker already set.
 */
#include "panels/settings/DisplayPages.h"

#include <cstdint>
#include <iomanip>
#include <locale>
#include <sstream>
#include <string>
#include <utility>

#include "app/AppCore.h"
#include "app/SettingsRecord.h"
#include "base/KeyValueTable.h"
#include "panels/main/InfoBlock.h"
#include "panels/main/InputForm.h"
#include "panels/settings/BkSettings.h"
#include "panels/settings/SettingsRows.h"
#include "render/ChartView.h"
#include "ui/UiTexts.h"
#include "ui/uiEditView.h"
#include "ui/uiRootPack.h"
#include "ui/uiShelf.h"

namespace UI {

using namespace Velkor;

// --- The program's apply steps -------------------------------------------------------------------------------

void DisplayPagesApply::SetSymbolScale(float scale)
{
    // The forwards here keep no state and check no range; the editors test an entry before it is
    // committed.
    AppCore::SetSymbolScale(scale);
}

void DisplayPagesApply::SetFontScale(float scale)
{
    AppCore::SetFontScale(scale);
}

void DisplayPagesApply::ComputePixelPitch()
{
    AppCore::ComputePixelPitch();
}

void DisplayPagesApply::SetPixelPitch(float millimetres)
{
    AppCore::SetPixelPitch(millimetres);
}

float DisplayPagesApply::ScreenSizeInches()
{
    return AppCore::GetScreenSizeInches();
}

void DisplayPagesApply::SetDepthContours(bool twoShades, float safetyDepth, float shallow, float safety, float deep)
{
    AppCore::SetDepthContours(twoShades, safetyDepth, shallow, safety, deep);
}

void DisplayPagesApply::SetSymbolStyles(bool simplified, bool symbolized)
{
    AppCore::SetSymbolStyles(simplified, symbolized);
}

void DisplayPagesApply::SetImportantTextShown(bool shown)
{
    AppCore::Consumers().SetImportantTextShown(shown);
}

void DisplayPagesApply::SetOtherTextShown(bool shown)
{
    AppCore::Consumers().SetOtherTextShown(shown);
}

void DisplayPagesApply::SetLightDescriptions(bool shown)
{
    AppCore::SetLightDescriptions(shown);
}

void DisplayPagesApply::SetShowBorder(bool hide)
{
    // The flag keeps its hide sense on the way to AppCore; the chart page's switch has already
    // turned it over.
    AppCore::SetShowBorder(hide);
}

void DisplayPagesApply::SetNoticesHidden(bool hidden)
{
    AppCore::Consumers().SetNoticesHidden(hidden);
}

void DisplayPagesApply::PublishOwnShip(const ShipDisplayValues& values)
{
    AppCore::Consumers().SetOwnShipDisplay(values);
}

void DisplayPagesApply::PublishOtherShips(const ShipDisplayValues& values)
{
    AppCore::Consumers().SetOtherShipDisplay(values);
}

void DisplayPagesApply::PublishVectorMarks(uint8_t marks)
{
    AppCore::Consumers().SetVectorMarks(marks);
}

bool DisplayPagesApply::MainViewEnabled()
{
    return MainChartView().Enabled();
}

void DisplayPagesApply::RequestRedraw()
{
    AppCore::RequestRedraw();
}

namespace {

// Returns a reference to the pointer so that one static serves both the setter and the lookup.
// Null means that the program's own object is used.
DisplayPagesApply*& ApplyOverride()
{
    static DisplayPagesApply* apply = nullptr;
    return apply;
}

// Looked up at each use and not kept in the rows, so a replacement set while a page is open takes
// effect with the next change.
DisplayPagesApply& Apply()
{
    return DisplayPagesApplyInUse();
}

KeyValueTable& Store()
{
    return KeyValueTable::Settings();
}

std::string Own(const char* key)
{
    return std::string(SettingsKey::OwnPrefix) + key;
}

std::string Other(const char* key)
{
    return std::string(SettingsKey::OtherPrefix) + key;
}

// Fixed-point text of the value with the decimals, C locale.
std::wstring Fixed(double value, int decimals)
{
    std::wostringstream text;
    // The classic locale writes a point as the decimal sign and no group marks, whatever the
    // global locale is. ScaleToHundredths depends on this when it reads the text back.
    text.imbue(std::locale::classic());
    text << std::fixed << std::setprecision(decimals) << value;
    return text.str();
}

// Makes a row with the shared look. The gap is in layout units and is converted by Units; zero or
// less gives no gap. The callers add the row to their page's model.
template <typename Row>
Row* NewRow(std::wstring_view label, float gapUnits, bool arrow)
{
    auto* row = new Row;
    ApplyRowLook(*row);
    row->Label = label;
    row->SetTopGap(gapUnits > 0.0f ? Units(gapUnits) : 0.0f);
    row->ShowArrow = arrow;
    return row;
}

// Opens the editor and puts the text in its field (the row's value text may carry a unit).
void OpenEditorWithText(BkStNormalItem& row, ValueEditorSetup setup, const std::wstring& fieldText)
{
    if (!OpenValueEditor(row, std::move(setup))) {
        return;
    }
    uiRootPack* root = row.Root();
    // The editor's form is found by its id in the row's root pack. If the pack, the form or its
    // field is missing, the editor keeps the text it was opened with.
    auto* form = root != nullptr ? dynamic_cast<InputForm*>(root->FindView(InputForm::kFormId)) : nullptr;
    if (form != nullptr && form->editView != nullptr) {
        form->editView->SetText(fieldText);
    }
}

// --- Display page ---

std::wstring ScreenSizeText()
{
    return Fixed(static_cast<double>(Apply().ScreenSizeInches()), 1) + std::wstring(Texts::DisplaySettings::kUnitInch);
}

// What differs between the two scale rows: their texts, the record's member, the store key and the
// apply step. One editor function serves both through the member pointers.
struct ScaleRow {
    std::wstring_view label;
    float gap;
    std::wstring_view title;
    std::wstring_view hint;
    std::wstring_view range;
    float SettingsRecord::*field;
    const char* key;
    // Points to a virtual method, so a call through it on the object in use still reaches that
    // object's override.
    void (DisplayPagesApply::*setter)(float);
};

// A scale's text carries no unit, so the editor is opened directly, without putting a separate
// text in its field as the depth and screen size editors do.
void OpenScaleEditor(BkStNormalItem& row, const ScaleRow& scale)
{
    ValueEditorSetup setup;
    setup.title = scale.title;
    setup.hint = scale.hint;
    setup.rangeText = scale.range;
    setup.kind = EditorValueKind::Float;
    // The range is tested on the rounded number, the one that will be used: 0.004 becomes 0.00 and
    // is refused, 5.004 becomes 5.00 and is accepted, 5.006 becomes 5.01 and is refused.
    setup.inRange = [](double value) {
        const double taken = ScaleToHundredths(value);
        return taken > 0.0 && taken <= 5.0;
    };
    // Copies the member pointer, the key and the setter, so the commit does not depend on the row
    // description still existing when the entry is confirmed.
    setup.commit = [field = scale.field, key = scale.key, setter = scale.setter](double value) {
        std::wstring text;
        // An entry of 1.236 gives the text "1.24", and the record, the store and the setter all
        // take the number read from that text. The same text is returned for the row.
        const auto taken = static_cast<float>(ScaleToHundredths(value, &text));
        SettingsRecord& record = CurrentSettings();
        record.*field = taken;
        if (Store().IsOpen()) {
            Store().SetDouble(key, static_cast<double>(taken));
        }
        (Apply().*setter)(taken);
        return text;
    };
    OpenValueEditor(row, std::move(setup));
}

void OpenScreenSizeEditor(BkStNormalItem& row)
{
    ValueEditorSetup setup;
    setup.title = Texts::DisplaySettings::kSetScreenSize;
    setup.hint = Texts::DisplaySettings::kScreenSizeCaption;
    setup.rangeText = DisplayPagesTexts::kScreenSizeRange;
    setup.kind = EditorValueKind::Float;
    // Both ends are accepted. The entry is narrowed to float first, so the test sees the same
    // number that the record will hold.
    setup.inRange = [](double value) {
        const auto inches = static_cast<float>(value);
        return inches >= 13.0f && inches <= 200.0f;
    };
    // The commit runs after this function has returned and reaches the root pack through the row,
    // so the row must still exist then.
    BkStNormalItem* shown = &row;
    setup.commit = [shown](double value) {
        SettingsRecord& record = CurrentSettings();
        record.ScreenSize = static_cast<float>(value);
        if (Store().IsOpen()) {
            Store().SetDouble(SettingsKey::ScreenSize, static_cast<double>(record.ScreenSize));
        }
        DisplayPagesApply& apply = Apply();
        // This step works from the screen size in the record and leaves its result in PixelPitch.
        // The size must therefore be set before it and the pitch read after it; the symbol scale
        // is then applied again on top of the new pitch.
        apply.ComputePixelPitch();
        apply.SetPixelPitch(record.PixelPitch);
        apply.SetSymbolScale(record.SymbolScale);
        // Every view takes its size in millimetres of screen from the root pack's scale.
        if (uiRootPack* root = shown->Root()) {
            // A pitch that is zero or negative cannot serve as a display scale, so 0.2 millimetres
            // stands in for it. The scale must be set before Layout, which would otherwise work
            // with the old one.
            root->displayScale = record.PixelPitch > 0.0f ? record.PixelPitch : 0.2f;
            root->Layout();
            root->repaint = true;
        }
        // The text comes from the apply object's screen size and not from the entry, so the row
        // shows the size that is reported after the change.
        return ScreenSizeText();
    };
    // The field gets the bare number, since the row's own text ends with the inch unit.
    OpenEditorWithText(row, std::move(setup), Fixed(static_cast<double>(Apply().ScreenSizeInches()), 1));
}

// --- Chart display page ---

void ApplyDepths()
{
    // The values are sent together from the record, so a change to the shade switch or to one
    // contour sends the others again as they stand. Contours of 5, 10 and 30 metres go out as
    // safety depth 10, shallow 5, safety 10 and deep 30.
    const SettingsRecord& r = CurrentSettings();
    // The safety contour is the safety depth as well.
    Apply().SetDepthContours(r.TwoShades, r.SafetyContour, r.ShallowContour, r.SafetyContour, r.DeepContour);
}

std::wstring DepthText(float metres)
{
    return Fixed(static_cast<double>(metres), 1) + std::wstring(Texts::Units::kMetre);
}

// What differs between the three contour rows. There is no setter here, unlike in ScaleRow,
// because ApplyDepths sends all the depths at once; limit is the highest depth accepted, in
// metres.
struct ContourRow {
    std::wstring_view label;
    float gap;
    std::wstring_view title;
    std::wstring_view hint;
    std::wstring_view range;
    float limit;
    float SettingsRecord::*field;
    const char* key;
};

void OpenContourEditor(BkStNormalItem& row, const ContourRow& contour)
{
    ValueEditorSetup setup;
    setup.title = contour.title;
    setup.hint = contour.hint;
    setup.rangeText = contour.range;
    setup.kind = EditorValueKind::Float;
    // Zero and the limit itself are accepted: with a limit of 30, an entry of 30 passes and 30.5
    // is refused.
    setup.inRange = [limit = contour.limit](double value) {
        const auto metres = static_cast<float>(value);
        return metres >= 0.0f && metres <= limit;
    };
    // The three depths are not compared with each other; a repeated value is written and applied again.
    setup.commit = [field = contour.field, key = contour.key](double value) {
        SettingsRecord& record = CurrentSettings();
        record.*field = static_cast<float>(value);
        if (Store().IsOpen()) {
            Store().SetDouble(key, static_cast<double>(record.*field));
        }
        ApplyDepths();
        // Only the row's text is rounded. An entry of 5.27 stays 5.27 in the record, within float
        // precision, and is shown as 5.3 with the unit.
        return DepthText(record.*field);
    };
    OpenEditorWithText(row, std::move(setup), Fixed(static_cast<double>(CurrentSettings().*(contour.field)), 1));
}

// Describes one switch row of the chart page. The apply step is a plain function pointer, so a
// lambda given for it cannot capture anything; it receives the record after the flag has been
// flipped.
struct SwitchRow {
    std::wstring_view label;
    float gap;
    bool SettingsRecord::*field;
    const char* key;
    void (*apply)(const SettingsRecord& record);
};

// The setter takes both flags together, so the simplified and the symbolized switch share this
// step and each sends the other's present state along.
void ApplySymbolStyles(const SettingsRecord& r)
{
    Apply().SetSymbolStyles(r.Simplified, r.Symbolized);
}

// --- Ship display page ---

ShipDisplayValues OwnValues(const SettingsRecord& r)
{
    // The values are matched by position, so this order must follow ShipDisplayValues, and
    // OtherValues must keep the same one. A swap of the two switches or of the two lengths would
    // still compile.
    return ShipDisplayValues{r.OwnHeadLine, r.OwnVecLine, r.OwnVECPER, r.OwnPastTrack, r.OwnTrackRecordTime};
}

ShipDisplayValues OtherValues(const SettingsRecord& r)
{
    return ShipDisplayValues{r.OtherHeadLine, r.OtherVecLine, r.OtherVECPER, r.OtherPastTrack, r.OtherTrackRecordTime};
}

void Redraw()
{
    DisplayPagesApply& apply = Apply();
    if (apply.MainViewEnabled()) {
        apply.RequestRedraw();
    }
}

// Takes everything from the record, so callers must update it first. Both groups go out whole,
// even when a single field has changed.
void PublishBothGroups()
{
    const SettingsRecord& r = CurrentSettings();
    Apply().PublishOwnShip(OwnValues(r));
    Redraw();
    Apply().PublishOtherShips(OtherValues(r));
    Redraw();
}

void ToggleVectorLines()
{
    SettingsRecord& r = CurrentSettings();
    // The other ships follow the own value, whatever they had.
    const bool on = !r.OwnVecLine;
    // With the own lines off and the others on, one tap turns both on and the next turns both off,
    // so the two flags are equal after any tap.
    r.OwnVecLine = on;
    r.OtherVecLine = on;
    if (Store().IsOpen()) {
        StoreSwitch(Store(), Own(SettingsKey::VecLine), on);
        StoreSwitch(Store(), Other(SettingsKey::VecLine), on);
    }
    PublishBothGroups();
}

// Both copies of a length to the value; the value text before the publishing when textFirst.
void CommitBothLengths(BkStNormalItem& row, const PPU::SelectionItem& chosen, int32_t SettingsRecord::*own,
                       int32_t SettingsRecord::*other, const char* key, bool textFirst)
{
    // The items carry seconds, not minutes: choosing 6 minutes sets both members to 360.
    const auto seconds = static_cast<int32_t>(chosen.value);
    SettingsRecord& r = CurrentSettings();
    r.*own = seconds;
    r.*other = seconds;
    if (Store().IsOpen()) {
        StoreInt(Store(), Own(key), seconds);
        StoreInt(Store(), Other(key), seconds);
    }
    // With textFirst the row already has its new text when publishing asks for a redraw. Otherwise
    // the text changes only after both groups are out; the end state is the same.
    if (textFirst) {
        row.ValueText = chosen.text;
    }
    PublishBothGroups();
    row.ValueText = chosen.text;
}

void CommitTimeMarks(BkStNormalItem& row, const PPU::SelectionItem& chosen)
{
    SettingsRecord& r = CurrentSettings();
    r.VECMRK = static_cast<int32_t>(chosen.value);
    if (Store().IsOpen()) {
        StoreInt(Store(), SettingsKey::VECMRK, r.VECMRK);
    }
    row.ValueText = chosen.text;
    // The publisher takes one byte, so only the low eight bits are sent. The values of
    // TimeMarkItems, 0 to 2, pass unchanged.
    Apply().PublishVectorMarks(static_cast<uint8_t>(static_cast<uint32_t>(r.VECMRK) & 0xFFu));
    Redraw();
}

// The track-line row's text by the choice's number; another number leaves the text as it is.
void SetTrackLineText(BkStNormalItem& row, int32_t choice)
{
    const std::vector<PPU::SelectionItem> items = TrackLineItems();
    // The choice serves as an index into the list, which works because each item's value equals
    // its position. The check keeps an unknown number, such as 7 from the store, from reading past
    // the end.
    if (choice >= 0 && static_cast<size_t>(choice) < items.size()) {
        row.ValueText = items[static_cast<size_t>(choice)].text;
    }
}

void CommitTrackLines(BkStNormalItem& row, const PPU::SelectionItem& chosen)
{
    SettingsRecord& r = CurrentSettings();
    const auto choice = static_cast<int32_t>(chosen.value);
    r.ShowTrackline = choice;
    // Splits the one choice into the two flags that the ship layers use, in the order of
    // TrackLineItems: own only, others only, both, neither. Another number leaves both flags as
    // they were, though it has already been put in ShowTrackline.
    switch (choice) {
    case 0: r.OwnPastTrack = true, r.OtherPastTrack = false; break;
    case 1: r.OwnPastTrack = false, r.OtherPastTrack = true; break;
    case 2: r.OwnPastTrack = true, r.OtherPastTrack = true; break;
    case 3: r.OwnPastTrack = false, r.OtherPastTrack = false; break;
    default: break;
    }
    if (Store().IsOpen()) {
        // The flags are stored along with the choice, since publishing reads the flags while the
        // row's text and list read the choice; saving one without the other could leave them in
        // disagreement.
        StoreSwitch(Store(), Own(SettingsKey::PastTrack), r.OwnPastTrack);
        StoreSwitch(Store(), Other(SettingsKey::PastTrack), r.OtherPastTrack);
        StoreInt(Store(), SettingsKey::ShowTrackline, choice);
    }
    PublishBothGroups();
    SetTrackLineText(row, choice);
}

}  // namespace

DisplayPagesApply& DisplayPagesApplyInUse()
{
    static DisplayPagesApply program;
    // The override is checked at each call, so the returned reference should not be kept across a
    // call of SetDisplayPagesApply.
    DisplayPagesApply* set = ApplyOverride();
    return set != nullptr ? *set : program;
}

void SetDisplayPagesApply(DisplayPagesApply* apply)
{
    // Only the pointer is kept and nothing here deletes the object, so it must exist until null or
    // another object is set.
    ApplyOverride() = apply;
}

double ScaleToHundredths(double value, std::wstring* text)
{
    // Rounding goes through the text and not through arithmetic, so the number used is the one the
    // user reads: 0.996 is written as "1.00" and taken as 1.
    const std::wstring written = Fixed(value, 2);
    std::wistringstream in(written);
    // The reading side needs the classic locale too. Under a global locale with a comma as decimal
    // sign, "1.24" would not be read as 1.24.
    in.imbue(std::locale::classic());
    double taken = 0.0;
    in >> taken;
    if (text != nullptr) {
        *text = written;
    }
    return taken;
}

std::vector<PPU::SelectionItem> MinuteItems()
{
    std::vector<PPU::SelectionItem> items;
    // The label shows minutes and the value holds seconds, the unit of the record's vector and
    // track lengths: 3 minutes is 180 and 20 minutes is 1200.
    for (int minutes : {3, 6, 10, 15, 20}) {
        items.push_back(
            {std::to_wstring(minutes) + std::wstring(Texts::Units::kMinute), static_cast<float>(minutes * 60)});
    }
    return items;
}

std::vector<PPU::SelectionItem> TimeMarkItems()
{
    namespace T = Texts::ShipDisplaySettings;
    // These values are what VECMRK holds in the record and the store, so renumbering them would
    // change the meaning of settings already saved.
    return {{std::wstring(T::kTimeMarkNone), 0.0f},
            {std::wstring(T::kTimeMarkOneAndSix), 1.0f},
            {std::wstring(T::kTimeMarkSixOnly), 2.0f}};
}

std::vector<PPU::SelectionItem> TrackLineItems()
{
    namespace T = Texts::ShipDisplaySettings;
    // Each value must equal the item's position, because SetTrackLineText uses it as an index. The
    // cases in CommitTrackLines rely on the same numbers.
    return {{std::wstring(T::kShowOwnShip), 0.0f},
            {std::wstring(T::kShowOtherShips), 1.0f},
            {std::wstring(T::kShowAll), 2.0f},
            {std::wstring(T::kHideAll), 3.0f}};
}

uiShelf* CreateDisplayPage()
{
    namespace T = Texts::DisplaySettings;
    const SettingsRecord& record = CurrentSettings();
    TransShelf* page = NewSettingsPage(SettingsPage::kDisplay);
    uiShelfModel& model = page->Model();
    // Rows get their index from the order in which they are added, so that order must stay in step
    // with DisplayRow.
    for (const ScaleRow& scale :
         {ScaleRow{T::kSymbolScale, 0.0f, T::kSetSymbolScale, T::kSymbolScaleCaption, T::kSymbolScaleRange,
                   &SettingsRecord::SymbolScale, SettingsKey::SymbolScale, &DisplayPagesApply::SetSymbolScale},
          ScaleRow{T::kTextScale, kRowGapUnits, T::kSetTextScale, T::kTextScaleCaption, T::kTextScaleRange,
                   &SettingsRecord::FontScale, SettingsKey::FontScale, &DisplayPagesApply::SetFontScale}}) {
        auto* row = NewRow<BkStNormalItem>(scale.label, scale.gap, true);
        row->ValueText = Fixed(static_cast<double>(record.*(scale.field)), 1);
        // The handler is held in the row's own pack, so its row pointer is good whenever a tap
        // calls it. The description is copied because the loop's list is gone by then.
        row->pack.rootGroup.OnTap = [row, scale](uiView*, float, float) { OpenScaleEditor(*row, scale); };
        model.AddBlock(row);
    }
    auto* screen = NewRow<BkStNormalItem>(T::kScreenSize, kRowGapUnits, true);
    screen->ValueText = ScreenSizeText();
    screen->pack.rootGroup.OnTap = [screen](uiView*, float, float) { OpenScreenSizeEditor(*screen); };
    model.AddBlock(screen);
    return page;
}

uiShelf* CreateChartPage()
{
    namespace T = Texts::ChartSettings;
    TransShelf* page = NewSettingsPage(SettingsPage::kChartDisplay);
    uiShelfModel& model = page->Model();
    // Adds one switch row. Its state is read from the current record through a getter, and a tap
    // flips the record's flag, stores it and then runs the row's apply step with the changed
    // record.
    auto addSwitch = [&model](const SwitchRow& sw) {
        auto* row = NewRow<BkStSwitchItem>(sw.label, sw.gap, false);
        SetSwitchAction(
            *row, [field = sw.field] { return CurrentSettings().*field; },
            [sw](BkStSwitchItem&) {
                SettingsRecord& record = CurrentSettings();
                record.*(sw.field) = !(record.*(sw.field));
                if (Store().IsOpen()) {
                    StoreSwitch(Store(), sw.key, record.*(sw.field));
                }
                sw.apply(record);
            });
        model.AddBlock(row);
    };

    // The record passed in is not needed, since ApplyDepths reads the current one itself and sends
    // the contours along with the switch.
    addSwitch({T::kTwoDepthShades, 0.0f, &SettingsRecord::TwoShades, SettingsKey::TwoShades,
               [](const SettingsRecord&) { ApplyDepths(); }});
    // The numeric limit is what the editor checks, while the range text is only shown to the user,
    // so the two must be changed together.
    for (const ContourRow& contour :
         {ContourRow{T::kShallowContour, 0.0f, T::kShallowContourTitle, T::kShallowContourCaption,
                     T::kShallowContourRange, 20.0f, &SettingsRecord::ShallowContour, SettingsKey::ShallowContour},
          ContourRow{T::kSafetyContour, kRowGapUnits, T::kSafetyContourTitle, T::kSafetyContourCaption,
                     T::kSafetyContourRange, 30.0f, &SettingsRecord::SafetyContour, SettingsKey::SafetyContour},
          ContourRow{T::kDeepContour, kRowGapUnits, T::kDeepContourTitle, T::kDeepContourCaption, T::kDeepContourRange,
                     100.0f, &SettingsRecord::DeepContour, SettingsKey::DeepContour}}) {
        auto* row = NewRow<BkStNormalItem>(contour.label, contour.gap, true);
        row->ValueText = DepthText(CurrentSettings().*(contour.field));
        row->pack.rootGroup.OnTap = [row, contour](uiView*, float, float) { OpenContourEditor(*row, contour); };
        model.AddBlock(row);
    }
    addSwitch({T::kSimplifiedSymbols, kGroupGapUnits, &SettingsRecord::Simplified, SettingsKey::Simplified,
               &ApplySymbolStyles});
    addSwitch({T::kSymbolizedBoundaries, kRowGapUnits, &SettingsRecord::Symbolized, SettingsKey::Symbolized,
               &ApplySymbolStyles});
    addSwitch({T::kShowImportantText, kGroupGapUnits, &SettingsRecord::ImportantText, SettingsKey::ImportantText,
               [](const SettingsRecord& r) { Apply().SetImportantTextShown(r.ImportantText); }});
    addSwitch({T::kShowOtherText, kRowGapUnits, &SettingsRecord::OtherText, SettingsKey::OtherText,
               [](const SettingsRecord& r) { Apply().SetOtherTextShown(r.OtherText); }});
    addSwitch({T::kShowLightDescriptions, kRowGapUnits, &SettingsRecord::LightDescs, SettingsKey::LightDescs,
               [](const SettingsRecord& r) { Apply().SetLightDescriptions(r.LightDescs); }});
    // The border setter takes the hide sense.
    addSwitch({T::kShowChartBorders, kGroupGapUnits, &SettingsRecord::ShowBorder, SettingsKey::ShowBorder,
               [](const SettingsRecord& r) { Apply().SetShowBorder(!r.ShowBorder); }});
    // This setter also takes the hide sense: turning the switch on sends false.
    addSwitch({T::kShowNotices, kGroupGapUnits, &SettingsRecord::ShowNotice, SettingsKey::ShowNotice,
               [](const SettingsRecord& r) { Apply().SetNoticesHidden(!r.ShowNotice); }});
    return page;
}

// Adds the rows in the order of ShipDisplayRow. The vector and track length rows show the own
// ship's copy, so a different value held for the other ships is not visible here and is replaced
// at the next change.
uiShelf* CreateShipDisplayPage()
{
    namespace T = Texts::ShipDisplaySettings;
    namespace M = Texts::SettingsMenu;
    const SettingsRecord& record = CurrentSettings();
    TransShelf* page = NewSettingsPage(SettingsPage::kShipDisplay);
    uiShelfModel& model = page->Model();

    auto addSubPage = [&model](std::wstring_view label, float gap, int number) {
        auto* row = NewRow<BkStNormalItem>(label, gap, true);
        SetSubPageAction(*row, number);
        model.AddBlock(row);
    };
    addSubPage(M::kOwnShipSettings, kRowGapUnits, SettingsPage::kOwnShip);
    addSubPage(M::kOtherShipSettings, kRowGapUnits, SettingsPage::kOtherShips);

    auto* vectors = NewRow<BkStSwitchItem>(T::kShowVector, kGroupGapUnits, false);
    SetSwitchAction(
        *vectors, [] { return CurrentSettings().OwnVecLine; }, [](BkStSwitchItem&) { ToggleVectorLines(); });
    model.AddBlock(vectors);

    auto* vectorLength = NewRow<BkStNormalItem>(T::kVectorLength, kRowGapUnits, true);
    // The record holds whole seconds and the items hold floats. The list's values, 180 to 1200,
    // convert exactly, so the lookup loses nothing by the cast.
    vectorLength->ValueText = FindSelectionText(MinuteItems(), static_cast<float>(record.OwnVECPER));
    vectorLength->pack.rootGroup.OnTap = [vectorLength, items = MinuteItems()](uiView*, float, float) {
        // The present value is read at the tap and not when the page is built, so the list opens
        // with the last choice made.
        OpenChoice(*vectorLength, items, static_cast<float>(CurrentSettings().OwnVECPER),
                   [](BkStNormalItem& row, const PPU::SelectionItem& chosen) {
                       CommitBothLengths(row, chosen, &SettingsRecord::OwnVECPER, &SettingsRecord::OtherVECPER,
                                         SettingsKey::VECPER, false);
                   });
    };
    model.AddBlock(vectorLength);

    auto* marks = NewRow<BkStNormalItem>(T::kTimeMarkType, kRowGapUnits, true);
    marks->ValueText = FindSelectionText(TimeMarkItems(), static_cast<float>(record.VECMRK));
    marks->pack.rootGroup.OnTap = [marks, items = TimeMarkItems()](uiView*, float, float) {
        OpenChoice(*marks, items, static_cast<float>(CurrentSettings().VECMRK), &CommitTimeMarks);
    };
    model.AddBlock(marks);

    auto* tracks = NewRow<BkStNormalItem>(T::kShowTrack, kGroupGapUnits, true);
    SetTrackLineText(*tracks, record.ShowTrackline);
    tracks->pack.rootGroup.OnTap = [tracks, items = TrackLineItems()](uiView*, float, float) {
        // The text is set again from the record before the list opens, so the row agrees with the
        // choice handed to the list even if it changed after the page was built.
        SetTrackLineText(*tracks, CurrentSettings().ShowTrackline);
        OpenChoice(*tracks, items, static_cast<float>(CurrentSettings().ShowTrackline), &CommitTrackLines);
    };
    model.AddBlock(tracks);

    auto* trackLength = NewRow<BkStNormalItem>(T::kTrackLength, kRowGapUnits, true);
    trackLength->ValueText = FindSelectionText(MinuteItems(), static_cast<float>(record.OwnTrackRecordTime));
    trackLength->pack.rootGroup.OnTap = [trackLength, items = MinuteItems()](uiView*, float, float) {
        OpenChoice(*trackLength, items, static_cast<float>(CurrentSettings().OwnTrackRecordTime),
                   [](BkStNormalItem& row, const PPU::SelectionItem& chosen) {
                       CommitBothLengths(row, chosen, &SettingsRecord::OwnTrackRecordTime,
                                         &SettingsRecord::OtherTrackRecordTime, SettingsKey::TrackRecordTime, true);
                   });
    };
    model.AddBlock(trackLength);

    addSubPage(M::kSafetySettings, kGroupGapUnits, SettingsPage::kSafety);
    return page;
}

// Each call builds a new page. Null tells ChainDisplayPages that the number belongs to another
// maker.
uiShelf* MakeDisplayPages(int page)
{
    switch (page) {
    case SettingsPage::kDisplay: return CreateDisplayPage();
    case SettingsPage::kChartDisplay: return CreateChartPage();
    case SettingsPage::kShipDisplay: return CreateShipDisplayPage();
    default: return nullptr;
    }
}

void ChainDisplayPages()
{
    // This is a copy of the maker, taken before the slot is overwritten. Held by reference, it
    // would be the new maker itself, and an unknown page number would make it call itself without
    // end.
    auto previous = SettingsPageMaker();
    SettingsPageMaker() = [previous](int page) -> uiShelf* {
        if (uiShelf* made = MakeDisplayPages(page)) {
            return made;
        }
        // With no earlier maker set, an unknown number gives null, as calling an empty
        // std::function would throw.
        return previous ? previous(page) : nullptr;
    };
}

}  // namespace UI
