/*
 * Builds the settings main menu as a shelf of rows filled from the settings record, and runs what
 * a tap on a row does. A source or choice action changes the record, writes the key-value table if
 * it is open, then updates the live program and the row's text or marks. The position sources
 * share one order: the running input is stopped first and applied again once the record holds the
 * new choice. While playback runs they leave the input alone and count a new generation of it
 * instead. Replaceable functions in MainMenuServices are looked up when an action runs.
 */
#include "panels/settings/MainMenuPage.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <sstream>
#include <utility>
#include <vector>

#include "app/AppCore.h"
#include "app/MainWindow.h"
#include "app/SettingsApply.h"
#include "app/SettingsRecord.h"
#include "app/ShellState.h"
#include "base/KeyValueTable.h"
#include "base/Text.h"
#include "panels/main/InfoBlock.h"
#include "panels/main/ToolOthers.h"
#include "panels/route/PlaybackEntry.h"
#include "panels/settings/BkSettings.h"
#include "panels/settings/SettingsRows.h"
#include "panels/settings/SettingsTexts.h"
#include "panels/settings/SourceForms.h"
#include "panels/settings/SpaceActions.h"
#include "traffic/MeetingAnalysis.h"
#include "traffic/OwnShipState.h"
#include "traffic/ProgramTime.h"
#include "traffic/StoreOwner.h"
#include "traffic/TargetTable.h"
#include "ui/ConfirmForm.h"
#include "ui/UiTexts.h"
#include "ui/uiRootPack.h"
#include "ui/uiShelf.h"
#include "ui/uiSwitch.h"

namespace UI {

using namespace Velkor;

namespace {

constexpr uint32_t kFormMask = 0x50000000u;

// An unset function counts as not boarding, so the rows work when nothing has registered a
// boarding check.
bool BoardingActive()
{
    const std::function<bool()>& boarding = ToolOthers::BoardingActive();
    return boarding && boarding();
}

bool PlaybackOn()
{
    // A replacement in the services wins; otherwise the playback clock's own state answers.
    const MainMenuServices& services = MainMenuServicesInUse();
    return services.playbackActive ? services.playbackActive() : PlaybackActive();
}

// Runs the replacement from the services if one is set, never both it and the program's own reset.
void ResetMeetings()
{
    const MainMenuServices& services = MainMenuServicesInUse();
    if (services.resetMeetingTable) {
        services.resetMeetingTable();
    } else {
        ResetMeetingTable();
    }
}

// The toast takes UTF-8 while the settings texts are wide, so the text is converted here.
void Toast(uiRootPack* root, std::wstring_view text)
{
    ShowReplyToast(root, WideToUtf8(text));
}

// The row's root pack; null while the row is not shown (every action then does nothing).
uiRootPack* RootOf(const BkStItem& row)
{
    return row.Root();
}

// Refuses during virtual boarding with its toast.
bool RefusedWhileBoarding(uiRootPack* root)
{
    if (!BoardingActive()) {
        return false;
    }
    Toast(root, SettingsTexts::kLeaveBoardingFirst);
    return true;
}

// The marks of rows 1 to 3 with the active one given by its row index.
void MarkSource(BkStItem& row, int active)
{
    // A row that is on no shelf has no neighbours to mark.
    if (row.shelf == nullptr) {
        return;
    }
    const std::vector<uiBlock*>& blocks = row.shelf->Model().blocks;
    // These indices are positions in the shelf's block list, so the marks land on the right rows
    // only while CreateMainMenuPage adds its blocks in the MainMenuRow order.
    for (int index : {MainMenuRow::kCancelPositioning, MainMenuRow::kWifi, MainMenuRow::kSerial}) {
        const auto at = static_cast<size_t>(index);
        // A shelf with fewer blocks, or another block type at that index, is passed over instead
        // of being read as a source row.
        if (at < blocks.size()) {
            if (auto* item = dynamic_cast<BkStItem*>(blocks[at])) {
                item->MarkColor = index == active ? kActiveSourceMark : kInactiveSourceMark;
            }
        }
    }
    if (uiRootPack* root = row.Root()) {
        root->repaint = true;
    }
}

// Maps the stored device number to a row index: 1 gives the WIFI row, 2 the serial row, and any
// other value, 0 included, the cancel row. One of the three source rows is therefore marked
// whatever the record holds.
int ActiveSourceRow(int32_t posDev)
{
    return posDev == 1 ? MainMenuRow::kWifi : posDev == 2 ? MainMenuRow::kSerial : MainMenuRow::kCancelPositioning;
}

// Creates a row with the common look. The caller sets its value and tap handler and then adds it
// to the page's model.
template <typename Row>
Row* NewRow(std::wstring_view label, float gapUnits, bool arrow)
{
    auto* row = new Row;
    ApplyRowLook(*row);
    row->Label = label;
    // A gap of zero or less becomes exactly 0; only a positive gap is converted from units.
    row->SetTopGap(gapUnits > 0.0f ? Units(gapUnits) : 0.0f);
    row->ShowArrow = arrow;
    return row;
}

// Each item's float is the ROTSetting number itself. ChooseRotSource casts it back to an integer,
// so these values must agree with the cases in RotSourceText.
std::vector<PPU::SelectionItem> RotItems()
{
    return {{std::wstring(Texts::SettingsMenu::kAis), 0.0f},
            {std::wstring(SettingsTexts::kExternalDevice), 1.0f},
            {std::wstring(SettingsTexts::kFromTrack), 2.0f}};
}

// The floats are the DownMode numbers. The same list serves the choice and the row's text when the
// page is built, so both show the same wording.
std::vector<PPU::SelectionItem> DownModeItems()
{
    return {{std::wstring(Texts::SettingsMenu::kDownloadOff), 0.0f},
            {std::wstring(Texts::SettingsMenu::kDownloadVisibleArea), 1.0f},
            {std::wstring(Texts::SettingsMenu::kDownloadAll), 2.0f}};
}

// A source chosen while playback runs: the input stays stopped (the stores are the replay's) until playback is left
// and starts it as the settings then say. The change counts now as a new generation of the input, as a switch made
// while live does, so that the source started then takes up the decoders afresh: no fix, course or speed of the
// source before playback, and no first fragment that source left pending completed by a second one of the new.
void CountSourceChangeDuringPlayback()
{
    NewLiveGeneration(LiveInput::Position);
}

// --- The row actions ---

void CancelPositioning(BkStNormalItem& row)
{
    // Sets the source to none. A hidden row or virtual boarding ends the action before anything
    // has changed.
    uiRootPack* root = RootOf(row);
    if (root == nullptr || RefusedWhileBoarding(root)) {
        return;
    }
    SettingsRecord& record = CurrentSettings();
    // With no source chosen there is nothing to stop, so a repeated tap does not empty the own
    // ship or the meeting table again.
    if (record.PosDev == 0) {
        return;
    }
    // Read once, so that the three branches below agree on whether the live input may be touched.
    const bool playback = PlaybackOn();
    if (!playback) {
        // The old source is stopped before the record changes, which also empties the own ship of
        // its data.
        StopPositionInput();
    }
    record.PosDev = 0;
    KeyValueTable& store = KeyValueTable::Settings();
    // With the table closed the choice still takes effect, but it lives in the record alone.
    if (store.IsOpen()) {
        StoreInt(store, SettingsKey::PosDev, 0);
    }
    // The input is applied after the record holds 0; applied earlier, it would still find the old
    // device there.
    if (!playback) {
        AppCore::ApplyPositionInput();
    } else {
        CountSourceChangeDuringPlayback();
    }
    MarkSource(row, MainMenuRow::kCancelPositioning);
    // During playback the meeting table is left as it is, like the other data the replay is using.
    if (!playback) {
        ResetMeetings();
    }
}

void OpenWifiSource(BkStNormalItem& row)
{
    // Opens the network source form. Nothing about the input changes until the form reports a save
    // through OnSaved.
    uiRootPack* root = RootOf(row);
    if (root == nullptr || RefusedWhileBoarding(root)) {
        return;
    }
    auto* form = new ServerForm(&row);
    // The form can outlive the row, for example when the page is rebuilt, so the handler holds a
    // weak token of the row's life beside the plain reference.
    const std::weak_ptr<void> alive = row.LifeToken();
    form->OnSaved = [&row, alive]() {
        // Playback is asked about at the time of saving, not of opening, as it may have started or
        // ended while the form was up.
        if (!PlaybackOn()) {
            // Stopping comes first, so that the old source's position and the meetings worked out
            // with it are gone before the new source starts.
            StopPositionInput();
            ResetMeetings();
            AppCore::ApplyPositionInput();
        } else {
            CountSourceChangeDuringPlayback();
        }
        // The input is switched even if the row is gone; only the mark needs the row, and the
        // reference must not be used once the token has expired.
        if (!alive.expired()) {
            MarkSource(row, MainMenuRow::kWifi);
        }
    };
    // A null result means the root pack did not take the form, so it still belongs to this
    // function and is deleted.
    if (root->ShowForm(form, kFormMask, false) == nullptr) {
        delete form;
    }
    root->repaint = true;
}

void OpenSerialSource(BkStNormalItem& row)
{
    // Works like OpenWifiSource, except that this form hands the row's new text to OnSaved.
    uiRootPack* root = RootOf(row);
    if (root == nullptr || RefusedWhileBoarding(root)) {
        return;
    }
    // The input keeps running while the form is open: a cancelled form leaves the source as it was.
    auto* form = new COMSettingForm;
    const std::weak_ptr<void> alive = row.LifeToken();
    form->OnSaved = [&row, alive](const std::string& rowText) {
        if (!PlaybackOn()) {
            StopPositionInput();
            AppCore::ApplyPositionInput();
        } else {
            CountSourceChangeDuringPlayback();
        }
        // Both the mark and the text are written through the row reference, so they share the
        // check that the row still lives.
        if (!alive.expired()) {
            MarkSource(row, MainMenuRow::kSerial);
            row.ValueText = Utf8ToWide(rowText);
        }
    };
    if (root->ShowForm(form, kFormMask, false) == nullptr) {
        delete form;
    }
    root->repaint = true;
}

// Flips the setting in the record, not the switch's own state: the switch is given a getter that
// reads the record when the page is built.
void TogglePositionService(BkStSwitchItem& row)
{
    if (RootOf(row) == nullptr) {
        return;
    }
    SettingsRecord& record = CurrentSettings();
    record.AisEnabled = !record.AisEnabled;
    KeyValueTable& store = KeyValueTable::Settings();
    if (store.IsOpen()) {
        StoreSwitch(store, SettingsKey::AisEnabled, record.AisEnabled);
    }
    // During playback the new setting is kept but neither the target table nor the live service is
    // touched.
    if (PlaybackOn()) {
        return;
    }
    // Switching off empties the targets before the service is applied, so no ships of the stopped
    // service stay on the chart. Switching on goes straight to the apply.
    if (!record.AisEnabled) {
        const MainMenuServices& services = MainMenuServicesInUse();
        if (services.clearTargets) {
            services.clearTargets();
        } else {
            // Emptied for a new generation of the service: a batch of the feed's reads still under way is refused.
            TargetTable::Instance().ClearFor(NewLiveGeneration(LiveInput::AisService));
        }
        // The cards of the service's ships close with them, pinned ones too.
        CloseShipTips();
        AppCore::RequestRedraw();
    }
    AppCore::ApplyAisService();
}

void ChooseRotSource(BkStNormalItem& row)
{
    if (RootOf(row) == nullptr) {
        return;
    }
    // The current setting is passed as a float to match the items' values. Small whole numbers
    // survive this exactly: 2 goes in as 2.0 and comes back as 2.
    OpenChoice(row, RotItems(), static_cast<float>(CurrentSettings().ROTSetting),
               [](BkStNormalItem& chosenRow, const PPU::SelectionItem& chosen) {
                   const auto setting = static_cast<int32_t>(chosen.value);
                   KeyValueTable& store = KeyValueTable::Settings();
                   if (store.IsOpen()) {
                       StoreInt(store, SettingsKey::ROTSetting, setting);
                   }
                   // The items give only 0, 1 or 2, so the narrowing to eight bits loses nothing.
                   CurrentSettings().ROTSetting = static_cast<uint8_t>(setting);
                   // The same hand-over as the start-up apply's: the traffic sets the own ship's source under its
                   // mutex.
                   AppCore::Consumers().SetRotSource(CurrentSettings().ROTSetting);
                   chosenRow.ValueText = RotSourceText(setting);
               });
}

// Offers the three download modes. The choice goes to the record, to the table if it is open, and
// then to the running program.
void ChooseDownMode(BkStNormalItem& row)
{
    if (RootOf(row) == nullptr) {
        return;
    }
    OpenChoice(row, DownModeItems(), static_cast<float>(CurrentSettings().DownMode),
               [](BkStNormalItem& chosenRow, const PPU::SelectionItem& chosen) {
                   const auto mode = static_cast<int32_t>(chosen.value);
                   CurrentSettings().DownMode = mode;
                   KeyValueTable& store = KeyValueTable::Settings();
                   if (store.IsOpen()) {
                       StoreInt(store, SettingsKey::DownMode, mode);
                   }
                   // The range is checked before the cast to eight bits, where a number such as
                   // 256 would turn into 0 and pass for a real mode.
                   if (mode >= 0 && mode <= 2) {
                       const MainMenuServices& services = MainMenuServicesInUse();
                       if (services.setDownMode) {
                           services.setDownMode(static_cast<uint8_t>(mode));
                       } else {
                           AppCore::SetDownMode(static_cast<uint8_t>(mode));
                       }
                   }
                   // The chosen item's own text is shown, so no second lookup from number to text
                   // is needed.
                   chosenRow.ValueText = chosen.text;
               });
}

// Asks before resetting; the work starts in OnConfirm alone. The handler captures the root pack
// and not the row, so it does not depend on the row still existing.
void ConfirmReset(BkStNormalItem& row)
{
    uiRootPack* root = RootOf(row);
    if (root == nullptr) {
        return;
    }
    auto* form = new ConfirmForm;
    form->SetTitle(std::wstring(Texts::SettingsMenu::kResetData));
    form->SetMessage(std::wstring(Texts::SettingsMenu::kResetDataConfirm));
    form->OnConfirm = [root]() { StartDataReset(root); };
    if (root->ShowForm(form, kFormMask, false) == nullptr) {
        delete form;
    }
}

}  // namespace

// The one instance is created at the first call and returned by reference, so whoever assigns a
// member changes it for all later callers.
MainMenuServices& MainMenuServicesInUse()
{
    static MainMenuServices services;
    return services;
}

void StopPositionInput()
{
    SettingsConsumers& consumers = AppCore::Consumers();
    // Both kinds of source are stopped without asking which one is in use, so callers need not
    // know the old device.
    consumers.SetNmeaClientStopped(true);
    consumers.CloseSerialPort();
    // The sources stop at their own pace (a network client after the reads of its cycle under way): the own ship is
    // emptied for a new generation of the input, which refuses what they still hand on.
    OwnShipState& own = OwnShipState::Instance();
    // The lock covers both the new generation number and the reset, so a writer that takes the
    // same mutex cannot get in between the two.
    std::lock_guard<std::mutex> lock(own.Mutex());
    own.ResetFor(NewLiveGeneration(LiveInput::Position));
}

// Host "gps" with port 5000 gives "gps:5000".
std::wstring WifiRowText(const std::string& host, int32_t port)
{
    std::ostringstream text;
    text << host << ":" << port;
    return Utf8ToWide(text.str());
}

// Port 3 at 9600 baud gives "COM3:9600".
std::wstring SerialRowText(int32_t port, int32_t baudRate)
{
    std::ostringstream text;
    text << "COM" << port << ":" << baudRate;
    return Utf8ToWide(text.str());
}

// The default case takes 0 as well as any number outside the choices, so a stray stored value
// still gives the row a text.
std::wstring RotSourceText(int32_t setting)
{
    switch (setting) {
    case 1: return std::wstring(SettingsTexts::kExternalDevice);
    case 2: return std::wstring(SettingsTexts::kFromTrack);
    default: return std::wstring(Texts::SettingsMenu::kAis);
    }
}

// Creates the rows from top to bottom. The order of the AddBlock calls fixes their indices, which
// must stay equal to the MainMenuRow constants.
uiShelf* CreateMainMenuPage()
{
    const SettingsRecord& record = CurrentSettings();
    TransShelf* page = NewSettingsPage(SettingsPage::kMainMenu);
    uiShelfModel& model = page->Model();
    const int active = ActiveSourceRow(record.PosDev);
    auto mark = [active](BkStItem* row, int index) {
        row->MarkColor = index == active ? kActiveSourceMark : kInactiveSourceMark;
    };

    auto* cancel = NewRow<BkStNormalItem>(Texts::Common::kCancelPositioning, 0.0f, false);
    mark(cancel, MainMenuRow::kCancelPositioning);
    // The lambda keeps a plain pointer to the row. It is stored in that row's own pack, so it does
    // not outlast the row it points to.
    cancel->pack.rootGroup.OnTap = [cancel](uiView*, float, float) { CancelPositioning(*cancel); };
    model.AddBlock(cancel);

    auto* wifi = NewRow<BkStNormalItem>(Texts::SettingsMenu::kWifiDevice, kRowGapUnits, true);
    mark(wifi, MainMenuRow::kWifi);
    wifi->ValueText = WifiRowText(record.WifiHost, record.WifiPort);
    wifi->pack.rootGroup.OnTap = [wifi](uiView*, float, float) { OpenWifiSource(*wifi); };
    model.AddBlock(wifi);

    auto* serial = NewRow<BkStNormalItem>(Texts::SettingsMenu::kSerialDevice, kRowGapUnits, true);
    mark(serial, MainMenuRow::kSerial);
    serial->ValueText = SerialRowText(record.ComPort, record.ComBaudRate);
    serial->pack.rootGroup.OnTap = [serial](uiView*, float, float) { OpenSerialSource(*serial); };
    model.AddBlock(serial);

    auto* service = NewRow<BkStSwitchItem>(Texts::SettingsMenu::kPositionService, kGroupGapUnits, false);
    // The getter fetches the record at each call, so the switch follows the setting as
    // TogglePositionService leaves it.
    SetSwitchAction(*service, [] { return CurrentSettings().AisEnabled; }, &TogglePositionService);
    model.AddBlock(service);

    struct SubPage {
        std::wstring_view label;
        float gap;
        int page;
    };
    // The three page rows differ only in label, gap and target page, so one loop adds them. Their
    // order here gives them the indices 4, 5 and 6.
    for (const SubPage& sub : {SubPage{Texts::SettingsMenu::kDisplaySettings, kGroupGapUnits, SettingsPage::kDisplay},
                               SubPage{Texts::SettingsMenu::kChartSettings, kRowGapUnits, SettingsPage::kChartDisplay},
                               SubPage{Texts::SettingsMenu::kShipSettings, kGroupGapUnits,
                                       SettingsPage::kShipDisplay}}) {
        auto* row = NewRow<BkStNormalItem>(sub.label, sub.gap, true);
        SetSubPageAction(*row, sub.page);
        model.AddBlock(row);
    }

    auto* rot = NewRow<BkStNormalItem>(Texts::SettingsMenu::kRotSource, kGroupGapUnits, true);
    // The text is built from the record once; a later choice updates it through the row in
    // ChooseRotSource.
    rot->ValueText = RotSourceText(record.ROTSetting);
    rot->pack.rootGroup.OnTap = [rot](uiView*, float, float) { ChooseRotSource(*rot); };
    model.AddBlock(rot);

    auto* down = NewRow<BkStNormalItem>(Texts::SettingsMenu::kChartDownloadMode, kGroupGapUnits, true);
    down->ValueText = FindSelectionText(DownModeItems(), static_cast<float>(record.DownMode));
    down->pack.rootGroup.OnTap = [down](uiView*, float, float) { ChooseDownMode(*down); };
    model.AddBlock(down);

    auto* update = NewRow<BkStNormalItem>(Texts::SettingsMenu::kDataUpdate, kGroupGapUnits, true);
    // The root is checked so that a row no longer shown starts no listing.
    update->pack.rootGroup.OnTap = [update](uiView*, float, float) {
        if (update->Root() != nullptr) {
            SyncSpaceFileList();
        }
    };
    model.AddBlock(update);

    // The reset clears what came from the cloud: the shared routes, the notices, the corrections and the local
    // copies in "data". The user's own routes and marks in "userdb" are kept.
    auto* reset = NewRow<BkStNormalItem>(Texts::SettingsMenu::kResetData, kRowGapUnits, true);
    reset->pack.rootGroup.OnTap = [reset](uiView*, float, float) { ConfirmReset(*reset); };
    model.AddBlock(reset);

    auto* panels = NewRow<BkStNormalItem>(Texts::SettingsMenu::kPanelSettings, kGroupGapUnits, true);
    // The service is looked up at the tap and not when the page is built, so a function set later
    // still works. While none is set the tap does nothing.
    panels->pack.rootGroup.OnTap = [panels](uiView*, float, float) {
        const MainMenuServices& services = MainMenuServicesInUse();
        if (uiRootPack* root = panels->Root(); root != nullptr && services.openPanelSettings) {
            services.openPanelSettings(root);
        }
    };
    model.AddBlock(panels);

    auto* playback = NewRow<BkStNormalItem>(Texts::SettingsMenu::kHistoryPlayback, kGroupGapUnits, true);
    // The boarding check comes before the strip opens, so a refusal shows its toast and leaves
    // playback as it was.
    playback->pack.rootGroup.OnTap = [playback](uiView*, float, float) {
        uiRootPack* root = playback->Root();
        if (root == nullptr || RefusedWhileBoarding(root)) {
            return;
        }
        OpenPlaybackStrip();
    };
    model.AddBlock(playback);

    auto* about = NewRow<BkStNormalItem>(SettingsTexts::kAbout, kGroupGapUnits, true);
    // Follows the panel row's pattern: without a shown row or a registered function the tap has no
    // effect.
    about->pack.rootGroup.OnTap = [about](uiView*, float, float) {
        const MainMenuServices& services = MainMenuServicesInUse();
        if (uiRootPack* root = about->Root(); root != nullptr && services.openAbout) {
            services.openAbout(root);
        }
    };
    model.AddBlock(about);
    return page;
}

}  // namespace UI
