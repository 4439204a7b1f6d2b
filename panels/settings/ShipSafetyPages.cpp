/*
 * Builds the own ship, other ships and safety pages of the settings. Nearly all rows follow one
 * path: a tap flips, chooses or edits a value, the value goes into the shared settings record,
 * then under its key into the store if that is open, and last to the consumers through Apply. The
 * record is therefore changed before a consumer call is made from it. Related settings share one
 * apply step that passes the whole group, so changing one sends the others at their current
 * values. The dimension rows and the manual switch also reread the record when drawn, because it
 * can change elsewhere.
 */
#include "panels/settings/ShipSafetyPages.h"

#include <array>
#include <cmath>
#include <functional>
#include <locale>
#include <sstream>
#include <string>
#include <utility>

#include "app/AppCore.h"
#include "app/SettingsApply.h"
#include "app/SettingsRecord.h"
#include "base/KeyValueTable.h"
#include "base/Text.h"
#include "base/ValueText.h"
#include "panels/main/InfoBlock.h"
#include "panels/settings/BkSettings.h"
#include "panels/settings/SettingsRows.h"
#include "panels/settings/ShipSafetyTexts.h"
#include "traffic/EngineRenderParameters.h"
#include "ui/UiTexts.h"
#include "ui/uiShelf.h"
#include "ui/uiSwitch.h"

namespace UI {

using namespace Velkor;

namespace {

namespace Own = Texts::OwnShipSettings;
namespace Ships = Texts::ShipDisplaySettings;
namespace Safety = Texts::SafetySettings;

// --- Writing a change -------------------------------------------------------------------------------------------

KeyValueTable* OpenStore()
{
    KeyValueTable& store = KeyValueTable::Settings();
    // A closed store gives null and the Store...Key helpers then skip the write. The change still
    // reaches the record and the consumers, but it is not kept in the store.
    return store.IsOpen() ? &store : nullptr;
}

void StoreSwitchKey(const std::string& key, bool on)
{
    if (KeyValueTable* store = OpenStore()) {
        StoreSwitch(*store, key, on);
    }
}

void StoreIntKey(const std::string& key, int32_t value)
{
    if (KeyValueTable* store = OpenStore()) {
        StoreInt(*store, key, value);
    }
}

void StoreFloatKey(const std::string& key, float value)
{
    if (KeyValueTable* store = OpenStore()) {
        StoreFloat(*store, key, value);
    }
}

SettingsConsumers& Apply()
{
    return AppCore::Consumers();
}

// The main chart view redrawn while it is enabled (its image is kept until the new one is ready).
void Redraw()
{
    AppCore::RequestRedraw();
}

std::string JoinedKey(const char* prefix, const char* base)
{
    // The own and the other ships share a base key such as HeadLine and differ only in the prefix,
    // so the prefix must match the record field that is stored.
    return std::string(prefix) + base;
}

ShipDisplayValues OwnDisplay(const SettingsRecord& r)
{
    // The values are matched by position, so their order has to follow the fields of
    // ShipDisplayValues. OtherDisplay relies on the same order.
    return {r.OwnHeadLine, r.OwnVecLine, r.OwnVECPER, r.OwnPastTrack, r.OwnTrackRecordTime};
}

ShipDisplayValues OtherDisplay(const SettingsRecord& r)
{
    return {r.OtherHeadLine, r.OtherVecLine, r.OtherVECPER, r.OtherPastTrack, r.OtherTrackRecordTime};
}

void ApplyPrediction(const SettingsRecord& r)
{
    // The switch, the time and the count go out in one call, so each of their three rows can use
    // this step after changing its own field.
    Apply().SetPredictedOutlines(r.ShowPreShip, r.PreShipTime, r.PreShipCount);
}

void ApplyAlarms(const SettingsRecord& r)
{
    // Both alarms and their three limits travel together. Any row of the safety page can call this
    // once its field is written.
    Apply().SetAlarmSettings(r.CheckDeviation, r.CheckCollision, r.MaxXTD, r.DCPA, r.TCPA);
}

// The four dimensions, then the draught (0 when it is not one the own ship takes, as at start-up): only while manual
// mode is on.
void ApplyManualDimensions(const SettingsRecord& r)
{
    if (!r.Manual) {
        return;
    }
    Apply().SetOwnShipDimensions(r.Length, r.Width, r.Left, r.Trail);
    // Tested before the conversion, since a negative draught would wrap in 16 bits: -1 would
    // become 65535. The draught comes straight from the record here and need not have passed the
    // editor's range test.
    const bool fits = r.Draught >= 0 && r.Draught <= kLargestDraught;
    Apply().SetOwnDraught(fits ? static_cast<uint16_t>(r.Draught) : uint16_t{0});
}

std::string Fixed(double value, int decimals)
{
    std::ostringstream text;
    // The classic locale gives a point as decimal separator and no digit grouping, which is the
    // form ParseEditorValue reads back from an editor field. For example, 12.34 with one decimal
    // gives "12.3".
    text.imbue(std::locale::classic());
    text.setf(std::ios::fixed, std::ios::floatfield);
    text.precision(decimals);
    text << value;
    return text.str();
}

std::wstring WithUnit(const std::string& number, std::wstring_view unit)
{
    return Utf8ToWide(number) + std::wstring(unit);
}

std::vector<PPU::SelectionItem> Entries(std::initializer_list<int> values, std::wstring_view unit)
{
    std::vector<PPU::SelectionItem> items;
    for (int value : values) {
        // The number appears twice: in the text with its unit, and as the float that the row hands
        // on when the entry is chosen.
        items.push_back({WithUnit(std::to_string(value), unit), static_cast<float>(value)});
    }
    return items;
}

// --- Rows -------------------------------------------------------------------------------------------------------

template <typename Row>
Row* NewRow(uiShelfModel& model, std::wstring_view label, float gapUnits)
{
    auto* row = new Row;
    ApplyRowLook(*row);
    row->Label = label;
    // Pages give gaps in layout units but a row keeps pixels, so the conversion happens once, when
    // the row is made.
    row->SetTopGap(gapUnits > 0.0f ? Units(gapUnits) : 0.0f);
    model.AddBlock(row);
    return row;
}

// A switch over a record field: the field flipped, its key stored, then the apply step with the changed record.
BkStSwitchItem* AddSwitch(uiShelfModel& model, std::wstring_view label, float gapUnits, bool SettingsRecord::*field,
                          std::string key, std::function<void(const SettingsRecord&)> apply)
{
    auto* row = NewRow<BkStSwitchItem>(model, label, gapUnits);
    // The field is read through the member pointer on each call, so the switch shows the live
    // record and not the value from when the page was built. The action flips only the record;
    // SetSwitchAction then reads the field back into the switch.
    SetSwitchAction(
        *row, [field] { return CurrentSettings().*field; },
        [field, key = std::move(key), apply = std::move(apply)](BkStSwitchItem&) {
            SettingsRecord& r = CurrentSettings();
            r.*field = !(r.*field);
            StoreSwitchKey(key, r.*field);
            if (apply) {
                apply(r);
            }
        });
    return row;
}

// A choice row: its value text the entry of the current value; a chosen entry goes to take, then becomes the text.
BkStNormalItem* AddChoice(uiShelfModel& model, std::wstring_view label, float gapUnits,
                          std::vector<PPU::SelectionItem> items, std::function<float()> current,
                          std::function<void(const PPU::SelectionItem&)> take)
{
    auto* row = NewRow<BkStNormalItem>(model, label, gapUnits);
    row->ShowArrow = true;
    // Has to come before the handler below, which moves items and current away. A record value
    // that matches no entry leaves the value text empty.
    row->ValueText = FindSelectionText(items, current());
    row->pack.rootGroup.OnTap = [row, items = std::move(items), current = std::move(current),
                                 take = std::move(take)](uiView*, float, float) {
        // The entries are copied for each form, so the row can be tapped again. The current value
        // is asked for at the tap, and the form preselects what the record holds then.
        OpenChoice(*row, items, current(), [take](BkStNormalItem& chosenRow, const PPU::SelectionItem& chosen) {
            take(chosen);
            chosenRow.ValueText = chosen.text;
        });
    };
    return row;
}

// The value editor with the given text in its field instead of the row's value text (the pages edit the record's
// value in the unit it is entered in).
bool OpenEditorWithText(BkStNormalItem& row, ValueEditorSetup setup, const std::wstring& editText)
{
    // OpenValueEditor copies the row's value text into the field while it opens, so the text is
    // exchanged just for that call and put back whether or not the form appeared. A DCPA row can
    // thus show a distance text while its field holds plain metres. The confirm callback runs
    // later and sets the value text itself.
    std::wstring shown = std::move(row.ValueText);
    row.ValueText = editText;
    const bool opened = OpenValueEditor(row, std::move(setup));
    row.ValueText = std::move(shown);
    return opened;
}

// An editor row: tapped, the editor of setup opens with editText; locked rows (Disabled) ignore the tap.
BkStNormalItem* AddEditor(uiShelfModel& model, std::wstring_view label, float gapUnits, std::wstring valueText,
                          std::function<ValueEditorSetup()> setup, std::function<std::wstring()> editText)
{
    auto* row = NewRow<BkStNormalItem>(model, label, gapUnits);
    row->ShowArrow = true;
    row->ValueText = std::move(valueText);
    // Both functions are called at the tap, not when the page is built, so the field starts from
    // the record's current value. Disabled is also read at the tap, so a lock changed after
    // building takes effect.
    row->pack.rootGroup.OnTap = [row, setup = std::move(setup), editText = std::move(editText)](uiView*, float,
                                                                                                   float) {
        if (!row->Disabled) {
            OpenEditorWithText(*row, setup(), editText());
        }
    };
    return row;
}

// A depth margin editor (centimetres, -2000 to 2000 after the conversion to float).
ValueEditorSetup DepthMarginSetup(float SettingsRecord::*field, std::string key,
                                  std::function<void(const SettingsRecord&)> apply)
{
    ValueEditorSetup setup;
    setup.title = Ships::kUnderKeelClearanceTitle;
    setup.hint = Ships::kUnderKeelClearanceCaption;
    setup.rangeText = Ships::kUnderKeelClearanceRange;
    setup.kind = EditorValueKind::Float;
    setup.inRange = [](double value) {
        // The test is made on the float that will be stored. An entry of 2000.00001 becomes 2000
        // as a float and is accepted.
        const auto centimetres = static_cast<float>(value);
        return centimetres >= -2000.0f && centimetres <= 2000.0f;
    };
    // The apply function is called without a test, so it must not be empty. The record keeps the
    // full float while the row shows one decimal: 12.34 is stored and 12.3 is shown.
    setup.commit = [field, key = std::move(key), apply = std::move(apply)](double value) {
        SettingsRecord& r = CurrentSettings();
        r.*field = static_cast<float>(value);
        StoreFloatKey(key, r.*field);
        apply(r);
        return DepthMarginText(r.*field);
    };
    return setup;
}

// --- The own ship's dimensions ----------------------------------------------------------------------------------

struct Dimension {
    std::wstring_view label;
    float gapUnits;
    // The record holds tenths of the unit shown: 123 stands for 12.3 metres, or 12.3 centimetres
    // for the draught.
    int32_t SettingsRecord::*field;
    const char* key;
    // In tenths like the field, and exclusive: the largest value accepted is the one just below
    // it.
    int32_t bound;
    std::wstring_view unit;
    std::wstring_view title;
    std::wstring_view hint;
    std::wstring_view rangeText;
    // Selects the consumer call after an edit: the draught has its own, the other four dimensions
    // go out together.
    bool draught;
};

const std::array<Dimension, 5>& Dimensions()
{
    // Built at the first call and kept from then on. The order is the order of the rows on the
    // page, and CreateOwnShipPage holds its row pointers in an array of the same size, so a sixth
    // dimension needs both sizes changed.
    static const std::array<Dimension, 5> dimensions = {{
        {Own::kLength, kGroupGapUnits, &SettingsRecord::Length, SettingsKey::Length, kLengthBound,
         ShipSafetyTexts::kMetres, Own::kLengthTitle, ShipSafetyTexts::kLengthHint, ShipSafetyTexts::kLengthRange,
         false},
        {Own::kBeam, kRowGapUnits, &SettingsRecord::Width, SettingsKey::Width, kBeamBound, ShipSafetyTexts::kMetres,
         Own::kBeamTitle, Own::kBeamCaption, ShipSafetyTexts::kBeamRange, false},
        {Own::kPortDistance, kRowGapUnits, &SettingsRecord::Left, SettingsKey::Left, kPortDistanceBound,
         ShipSafetyTexts::kMetres, Own::kPortDistanceTitle, Own::kPortDistanceCaption,
         ShipSafetyTexts::kPortDistanceRange, false},
        {Own::kSternDistance, kRowGapUnits, &SettingsRecord::Trail, SettingsKey::Trail, kSternDistanceBound,
         ShipSafetyTexts::kMetres, Own::kSternDistanceTitle, Own::kSternDistanceCaption,
         ShipSafetyTexts::kSternDistanceRange, false},
        {Own::kDraught, kRowGapUnits, &SettingsRecord::Draught, SettingsKey::Draught, kDraughtBound,
         ShipSafetyTexts::kCentimetres, Own::kDraughtTitle, Own::kDraughtCaption, ShipSafetyTexts::kDraughtRange,
         true},
    }};
    return dimensions;
}

// The entry in metres (centimetres) is taken when ten times it is at least 0 and below the bound: the own ship keeps
// nothing at or above the bound, so a larger entry is refused rather than cut down to a value it would not keep.
ValueEditorSetup DimensionSetup(const Dimension& d)
{
    ValueEditorSetup setup;
    setup.title = d.title;
    setup.hint = d.hint;
    setup.rangeText = d.rangeText;
    setup.kind = EditorValueKind::Double;
    const auto bound = static_cast<double>(d.bound);
    setup.inRange = [bound](double value) {
        // The product is tested before it is truncated. With a bound of 1000, an entry of 99.9
        // gives 999 and passes while 100 is refused, and -0.05 is refused although it would
        // truncate to 0.
        const double tenths = value * 10.0;
        return tenths >= 0.0 && tenths < bound;
    };
    setup.commit = [d](double value) {
        SettingsRecord& r = CurrentSettings();
        // Digits beyond the tenths are cut off, not rounded: 12.34 becomes 123.4 and is stored as
        // 123.
        r.*d.field = static_cast<int32_t>(value * 10.0);
        StoreIntKey(d.key, r.*d.field);
        // Manual mode is tested again because it may have changed between the tap that opened the
        // form and this confirmation. When it is off, the value is kept in the record and the
        // store but not sent to the own ship.
        if (r.Manual) {
            if (d.draught) {
                Apply().SetOwnDraught(static_cast<uint16_t>(r.Draught));
            } else {
                Apply().SetOwnShipDimensions(r.Length, r.Width, r.Left, r.Trail);
            }
        }
        return TenthsText(r.*d.field, d.unit);
    };
    return setup;
}

BkStNormalItem* AddDimension(uiShelfModel& model, const Dimension& d)
{
    const SettingsRecord& r = CurrentSettings();
    // The handlers capture the dimension by value and read the record anew at each call, so they
    // do not depend on the references used while the page is built.
    BkStNormalItem* row = AddEditor(
        model, d.label, d.gapUnits, TenthsText(r.*d.field, d.unit), [d] { return DimensionSetup(d); },
        [d] { return std::to_wstring(CurrentSettings().*d.field / 10); });
    // Locked while manual mode is off.
    row->Disabled = !r.Manual;
    // While manual mode is on the text follows the record at every draw: the virtual boarding writes the same fields,
    // and switches manual mode too, which the lock follows.
    auto drawRow = row->pack.rootGroup.OnDraw;
    row->pack.rootGroup.OnDraw = [row, d, drawRow](uiView* content, Canvas* canvas) {
        const SettingsRecord& now = CurrentSettings();
        // Lock and text are set before the row is painted, so a change made elsewhere shows in the
        // same draw. While manual mode is off the text is left as it was.
        row->Disabled = !now.Manual;
        if (now.Manual) {
            row->ValueText = TenthsText(now.*d.field, d.unit);
        }
        if (drawRow) {
            drawRow(content, canvas);
        }
    };
    return row;
}

}  // namespace

// --- Choices and texts ------------------------------------------------------------------------------------------

std::vector<PPU::SelectionItem> AlarmRangeItems()
{
    return Entries({50, 100, 200, 500}, ShipSafetyTexts::kMetres);
}

std::vector<PPU::SelectionItem> PredictionTimeItems()
{
    return Entries({30, 60}, ShipSafetyTexts::kSeconds);
}

std::vector<PPU::SelectionItem> PredictionCountItems()
{
    return Entries({1, 2, 3, 4, 5, 6}, ShipSafetyTexts::kCountUnit);
}

std::vector<PPU::SelectionItem> LostTimeItems()
{
    std::vector<PPU::SelectionItem> items;
    for (int minutes : {10, 20, 30, 60}) {
        // The text is in minutes but the value in seconds, the unit DeleteTime is compared in: the
        // entry for 30 minutes carries 1800.
        items.push_back({WithUnit(std::to_string(minutes), ShipSafetyTexts::kMinutes), static_cast<float>(minutes * 60)});
    }
    return items;
}

std::wstring TenthsText(int32_t tenths, std::wstring_view unit)
{
    // The division drops the tenths toward zero: 1239 shows as 123 with the unit, and 9 shows as
    // 0.
    return WithUnit(std::to_string(tenths / 10), unit);
}

std::wstring DepthMarginText(float centimetres)
{
    return WithUnit(Fixed(static_cast<double>(centimetres), 1), ShipSafetyTexts::kCentimetres);
}

std::wstring TcpaText(int32_t seconds)
{
    // Only whole minutes are shown: 90 seconds gives 1 and 59 seconds gives 0, although the record
    // keeps the seconds.
    return WithUnit(std::to_string(seconds / 60), ShipSafetyTexts::kMinutes);
}

double WholeMetres(double metres)
{
    // Rounds by printing without decimals and reading the text back, so the result agrees with
    // what WholeMetresEditText puts into the field. For example, 49.6 gives 50, and -0.4 prints as
    // "-0" and ends as 0.
    std::istringstream in(Fixed(metres, 0));
    in.imbue(std::locale::classic());
    double whole = 0.0;
    in >> whole;
    // "-0" is 0.
    return whole + 0.0;
}

// --- Page 3: the own ship ---------------------------------------------------------------------------------------

uiShelf* CreateOwnShipPage()
{
    // This reference serves only the texts shown when the page is built. The callbacks fetch the
    // record again each time they run.
    const SettingsRecord& record = CurrentSettings();
    TransShelf* page = NewSettingsPage(SettingsPage::kOwnShip);
    uiShelfModel& model = page->Model();

    // The pointers are kept so that the manual switch further down can lock and unlock these rows.
    // The dimension rows are therefore made first, and the switch's action takes a copy of the
    // filled array.
    std::array<BkStNormalItem*, 5> dimensionRows{};
    for (size_t i = 0; i < dimensionRows.size(); ++i) {
        dimensionRows[i] = AddDimension(model, Dimensions()[i]);
    }

    auto* manual = NewRow<BkStSwitchItem>(model, Own::kUseManualSettings, kRowGapUnits);
    SetSwitchAction(
        *manual, [] { return CurrentSettings().Manual; },
        [dimensionRows](BkStSwitchItem&) {
            SettingsRecord& r = CurrentSettings();
            r.Manual = !r.Manual;
            StoreSwitchKey(SettingsKey::Manual, r.Manual);
            // The mode goes out before the dimensions that depend on it. When it has just been
            // switched off, ApplyManualDimensions returns without sending anything.
            Apply().SetManualDimensions(r.Manual);
            ApplyManualDimensions(r);
            // The rows also set their lock when drawn. Setting it here makes it hold at once, for
            // a tap that arrives before the next draw.
            for (BkStNormalItem* row : dimensionRows) {
                row->Disabled = !r.Manual;
            }
        });
    // The switch follows the record at every draw: the virtual boarding switches manual mode too.
    auto drawManual = manual->pack.rootGroup.OnDraw;
    manual->pack.rootGroup.OnDraw = [manual, drawManual](uiView* content, Canvas* canvas) {
        // Set in the content's draw handler and followed by the row's own drawing, so the switch
        // state is renewed with the row and not only after a tap on it.
        manual->Switch->on = CurrentSettings().Manual;
        if (drawManual) {
            drawManual(content, canvas);
        }
    };

    AddSwitch(model, Ships::kShowHeadingLine, kGroupGapUnits, &SettingsRecord::OwnHeadLine,
              JoinedKey(SettingsKey::OwnPrefix, SettingsKey::HeadLine), [](const SettingsRecord& r) {
                  // The consumer takes all five display values of the own ship, so the heading
                  // line is sent with the other four unchanged.
                  Apply().SetOwnShipDisplay(OwnDisplay(r));
                  Redraw();
              });
    AddSwitch(model, Ships::kShowBeamLine, kRowGapUnits, &SettingsRecord::BeamLine, SettingsKey::BeamLine,
              [](const SettingsRecord& r) {
                  Apply().SetBeamLine(r.BeamLine);
                  Redraw();
              });
    AddSwitch(model, Ships::kEnableBerthingMode, kGroupGapUnits, &SettingsRecord::OwnDockMode, SettingsKey::OwnDockMode,
              [](const SettingsRecord& r) { Apply().SetOwnDockMode(r.OwnDockMode); });
    // Shared by the alarm switch, the depth margin editor and the range choice below. Each writes
    // its own field first, then this step sends all three from the record. It captures nothing, so
    // the rows can keep copies of it.
    const auto ownAlert = [](const SettingsRecord& r) {
        Apply().SetOwnSoundingAlert(r.OwnSoundingAlert, r.OwnSoundingDepth, r.OwnSoundingRange);
    };
    AddSwitch(model, Ships::kEnableDepthAlarm, kGroupGapUnits, &SettingsRecord::OwnSoundingAlert,
              SettingsKey::OwnSoundingAlert, ownAlert);
    // The row shows the margin with its unit, while the edit text further down leaves the unit
    // out, so the field holds only a number.
    AddEditor(
        model, Ships::kUnderKeelClearance, kRowGapUnits, DepthMarginText(record.OwnSoundingDepth),
        [ownAlert] {
            return DepthMarginSetup(&SettingsRecord::OwnSoundingDepth, SettingsKey::OwnSoundingDepth, ownAlert);
        },
        [] { return Utf8ToWide(Fixed(static_cast<double>(CurrentSettings().OwnSoundingDepth), 1)); });
    AddChoice(
        model, Ships::kAlarmRange, kRowGapUnits, AlarmRangeItems(), [] { return CurrentSettings().OwnSoundingRange; },
        [ownAlert](const PPU::SelectionItem& chosen) {
            SettingsRecord& r = CurrentSettings();
            // The entry's value is the range in metres and goes into the float field unchanged, so
            // the same entry is found again when the page is next built.
            r.OwnSoundingRange = chosen.value;
            StoreFloatKey(SettingsKey::OwnSoundingRange, r.OwnSoundingRange);
            ownAlert(r);
        });

    // Used by the switch and both choices below. The consumer receives the new values before the
    // redraw is requested.
    const auto prediction = [](const SettingsRecord& r) {
        ApplyPrediction(r);
        Redraw();
    };
    AddSwitch(model, Ships::kPositionPrediction, kGroupGapUnits, &SettingsRecord::ShowPreShip, SettingsKey::ShowPreShip,
              prediction);
    AddChoice(
        model, Ships::kPredictionTime, kRowGapUnits, PredictionTimeItems(),
        [] { return static_cast<float>(CurrentSettings().PreShipTime); },
        [prediction](const PPU::SelectionItem& chosen) {
            SettingsRecord& r = CurrentSettings();
            // Entries carry floats while the record keeps an integer. The conversion loses
            // nothing, because the entries are made from the whole numbers 30 and 60.
            r.PreShipTime = static_cast<int32_t>(chosen.value);
            StoreIntKey(SettingsKey::PreShipTime, r.PreShipTime);
            prediction(r);
        });
    AddChoice(
        model, Ships::kPredictionCount, kRowGapUnits, PredictionCountItems(),
        [] { return static_cast<float>(CurrentSettings().PreShipCount); },
        [prediction](const PPU::SelectionItem& chosen) {
            SettingsRecord& r = CurrentSettings();
            r.PreShipCount = static_cast<int32_t>(chosen.value);
            StoreIntKey(SettingsKey::PreShipCount, r.PreShipCount);
            prediction(r);
        });

    // The curved vector lives only in the render parameters; it shows at the next redraw.
    auto* curved = NewRow<BkStSwitchItem>(model, Ships::kShowCurvedVector, kGroupGapUnits);
    SetSwitchAction(
        *curved, [] { return EngineRenderParameters::Instance().curveVector.load() != 0; },
        [](BkStSwitchItem&) {
            std::atomic<uint8_t>& flag = EngineRenderParameters::Instance().curveVector;
            // A non-zero byte counts as on, so a flag of 3 becomes 0 and 0 becomes 1. The stored
            // value is therefore 0 or 1, and neither the settings record nor a consumer call is
            // involved.
            const uint8_t now = flag.load() != 0 ? uint8_t{0} : uint8_t{1};
            flag.exchange(now);
            StoreIntKey(SettingsKey::CurveVector, now);
        });
    return page;
}

// --- Page 4: the other ships ------------------------------------------------------------------------------------

uiShelf* CreateOtherShipsPage()
{
    // Used only for the first text of the depth margin row; later texts come from the editor's
    // commit.
    const SettingsRecord& record = CurrentSettings();
    TransShelf* page = NewSettingsPage(SettingsPage::kOtherShips);
    uiShelfModel& model = page->Model();

    AddSwitch(model, Ships::kShowHeadingLine, 0.0f, &SettingsRecord::OtherHeadLine,
              JoinedKey(SettingsKey::OtherPrefix, SettingsKey::HeadLine), [](const SettingsRecord& r) {
                  // Works like the own ship's heading line, but with the fields and the key prefix
                  // of the other ships, so the two switches do not affect each other.
                  Apply().SetOtherShipDisplay(OtherDisplay(r));
                  Redraw();
              });

    // LabelType: any non-zero value shows on; a tap gives 1 from 0 and 0 from anything else.
    auto* names = NewRow<BkStSwitchItem>(model, Ships::kShowShipName, kRowGapUnits);
    SetSwitchAction(
        *names, [] { return CurrentSettings().LabelType != 0; },
        [](BkStSwitchItem&) {
            SettingsRecord& r = CurrentSettings();
            r.LabelType = r.LabelType == 0 ? 1 : 0;
            StoreIntKey(SettingsKey::LabelType, r.LabelType);
            // After a tap the value is 0 or 1, so taking the low byte changes nothing here.
            Apply().SetLabelChoice(static_cast<uint8_t>(r.LabelType & 0xFF));
            Redraw();
        });

    AddChoice(
        model, Ships::kShipLostTime, kGroupGapUnits, LostTimeItems(),
        [] { return static_cast<float>(CurrentSettings().DeleteTime); },
        [](const PPU::SelectionItem& chosen) {
            SettingsRecord& r = CurrentSettings();
            // The chosen value is already in seconds: the entry for 20 minutes stores 1200, and
            // the consumer gets the same number.
            r.DeleteTime = static_cast<int32_t>(chosen.value);
            StoreIntKey(SettingsKey::DeleteTime, r.DeleteTime);
            Apply().SetTargetDropTime(r.DeleteTime);
        });
    AddSwitch(model, Ships::kEnableBerthingMode, kGroupGapUnits, &SettingsRecord::AisDockMode, SettingsKey::AisDockMode,
              [](const SettingsRecord& r) { Apply().SetAisDockMode(r.AisDockMode); });
    // The counterpart of the own ship's alert step, with separate fields and keys. The three rows
    // below share it and send switch, margin and range together.
    const auto aisAlert = [](const SettingsRecord& r) {
        Apply().SetAisSoundingAlert(r.AisSoundingAlert, r.AisSoundingDepth, r.AisSoundingRange);
    };
    AddSwitch(model, Ships::kEnableDepthAlarm, kGroupGapUnits, &SettingsRecord::AisSoundingAlert,
              SettingsKey::AisSoundingAlert, aisAlert);
    AddEditor(
        model, Ships::kUnderKeelClearance, kRowGapUnits, DepthMarginText(record.AisSoundingDepth),
        [aisAlert] {
            return DepthMarginSetup(&SettingsRecord::AisSoundingDepth, SettingsKey::AisSoundingDepth, aisAlert);
        },
        [] { return Utf8ToWide(Fixed(static_cast<double>(CurrentSettings().AisSoundingDepth), 1)); });
    AddChoice(
        model, Ships::kAlarmRange, kRowGapUnits, AlarmRangeItems(), [] { return CurrentSettings().AisSoundingRange; },
        [aisAlert](const PPU::SelectionItem& chosen) {
            SettingsRecord& r = CurrentSettings();
            // Written before aisAlert runs, because that step takes the range from the record and
            // not from the chosen entry.
            r.AisSoundingRange = chosen.value;
            StoreFloatKey(SettingsKey::AisSoundingRange, r.AisSoundingRange);
            aisAlert(r);
        });
    return page;
}

// --- Page 5: safety ---------------------------------------------------------------------------------------------

namespace {

// A limit in whole metres (the entry rounded first), 0 to largest; the row then shows FormatDistanceNm.
ValueEditorSetup MetresLimitSetup(std::wstring_view title, std::wstring_view hint, std::wstring_view rangeText,
                                  float SettingsRecord::*field, const char* key, double largest)
{
    ValueEditorSetup setup;
    setup.title = title;
    setup.hint = hint;
    setup.rangeText = rangeText;
    setup.kind = EditorValueKind::Double;
    setup.inRange = [largest](double value) {
        // The limit applies to the rounded entry. With a largest value of 500, an entry of 500.4
        // is accepted as 500 and 500.6 is refused; -0.4 is accepted as 0.
        const double metres = WholeMetres(value);
        return metres >= 0.0 && metres <= largest;
    };
    setup.commit = [field, key](double value) {
        SettingsRecord& r = CurrentSettings();
        // Rounded in the same way as in the range test, so the number stored is the number that
        // was tested. The store key must belong to the same field, since the two are passed
        // separately.
        r.*field = static_cast<float>(WholeMetres(value));
        StoreFloatKey(key, r.*field);
        ApplyAlarms(r);
        return FormatDistanceNm(static_cast<double>(r.*field));
    };
    return setup;
}

std::wstring WholeMetresEditText(float metres)
{
    // The field takes plain metres without a unit, although the row itself may show the limit as a
    // distance text.
    return Utf8ToWide(Fixed(static_cast<double>(metres), 0));
}

}  // namespace

uiShelf* CreateSafetyPage()
{
    const SettingsRecord& record = CurrentSettings();
    TransShelf* page = NewSettingsPage(SettingsPage::kSafety);
    uiShelfModel& model = page->Model();

    // Both alarm switches on this page pass ApplyAlarms directly. It sends both switches and all
    // limits, so neither alarm needs a step of its own.
    AddSwitch(model, Safety::kOffRouteAlarm, 0.0f, &SettingsRecord::CheckDeviation, SettingsKey::CheckDeviation,
              &ApplyAlarms);
    AddEditor(
        model, Safety::kOffRoute, kRowGapUnits,
        WithUnit(Fixed(static_cast<double>(record.MaxXTD), 1), ShipSafetyTexts::kMetres),
        [] {
            return MetresLimitSetup(Safety::kOffRouteTitle, Safety::kOffRouteCaption, Safety::kOffRouteRange,
                                    &SettingsRecord::MaxXTD, SettingsKey::MaxXTD, kLargestDeviation);
        },
        [] { return WholeMetresEditText(CurrentSettings().MaxXTD); });
    AddSwitch(model, Safety::kCollisionAlarm, kGroupGapUnits, &SettingsRecord::CheckCollision,
              SettingsKey::CheckCollision, &ApplyAlarms);
    // The row shows the text of FormatDistanceNm, while its editor takes and offers whole metres.
    // OpenEditorWithText makes the two differ.
    AddEditor(
        model, Safety::kDcpa, kRowGapUnits, FormatDistanceNm(static_cast<double>(record.DCPA)),
        [] {
            return MetresLimitSetup(Safety::kDcpa, Safety::kDcpaCaption, Safety::kDcpaRange, &SettingsRecord::DCPA,
                                    SettingsKey::DCPA, kLargestDcpa);
        },
        [] { return WholeMetresEditText(CurrentSettings().DCPA); });
    AddEditor(
        model, Safety::kTcpa, kRowGapUnits, TcpaText(record.TCPA),
        [] {
            ValueEditorSetup setup;
            setup.title = Safety::kTcpaTitle;
            setup.hint = Safety::kTcpaCaption;
            setup.rangeText = Safety::kTcpaRange;
            setup.kind = EditorValueKind::Double;
            // Whole seconds of the minutes entered, truncated toward zero.
            setup.inRange = [](double minutes) {
                // An entry of 1.5 minutes gives 90 seconds. The test is made on the truncated
                // seconds, so -0.01 minutes, which is -0.6 seconds, counts as 0 and is accepted.
                // The upper limit is inclusive and in seconds.
                const double seconds = std::trunc(minutes * 60.0);
                return seconds >= 0.0 && seconds <= static_cast<double>(kLargestTcpa);
            };
            setup.commit = [](double minutes) {
                SettingsRecord& r = CurrentSettings();
                // The same truncation as in the range test, so the stored seconds are the ones
                // that were tested. With 90 stored, the row shows 1 minute.
                r.TCPA = static_cast<int32_t>(std::trunc(minutes * 60.0));
                StoreIntKey(SettingsKey::TCPA, r.TCPA);
                ApplyAlarms(r);
                return TcpaText(r.TCPA);
            };
            return setup;
        },
        [] { return std::to_wstring(CurrentSettings().TCPA / 60); });
    return page;
}

uiShelf* MakeShipSafetyPages(int page)
{
    switch (page) {
    case SettingsPage::kOwnShip: return CreateOwnShipPage();
    case SettingsPage::kOtherShips: return CreateOtherShipsPage();
    case SettingsPage::kSafety: return CreateSafetyPage();
    // Null tells the caller that the page is not made here; the page maker chained in front of the
    // earlier ones then asks the previous one.
    default: return nullptr;
    }
}

}  // namespace UI
