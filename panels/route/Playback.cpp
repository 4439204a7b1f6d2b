/*
 * Runs the controls with which a user picks a recorded day, plays, pauses, seeks and changes
 * speed. Taps go out to PlaybackMode and to the HistoryPlayer singleton; what the player reports
 * comes back by polling, when the clock label is painted and calls DrawTime. Choosing a day
 * enables the play button, and a successful play enables stop and the slider while locking the day
 * button. CurrentSettings() carries the chosen day and the flag saying that playback mode is on.
 * Seeking keeps that polling from moving the slider while the user drags it.
 */
#include "panels/route/Playback.h"

#include <ctime>
#include <limits>
#include <utility>
#include <vector>

#include "app/SettingsRecord.h"
#include "app/ShellState.h"
#include "base/Text.h"
#include "panels/main/FormParts.h"
#include "panels/main/MainViewIds.h"
#include "panels/route/HisDbForm.h"
#include "panels/route/PlaybackMode.h"
#include "render/Canvas.h"
#include "traffic/HistoryEntryPoints.h"
#include "traffic/HistoryPlayer.h"
#include "traffic/ProgramTime.h"
#include "ui/DisplayModePalette.h"
#include "ui/SelectionForm.h"
#include "ui/TextView.h"
#include "ui/UiConstants.h"
#include "ui/uiGlyphs.h"
#include "ui/uiRootPack.h"
#include "ui/uiSliderView.h"

namespace UI {

using namespace Velkor;

namespace {

constexpr float kButtonWidth = 10.0f;
constexpr float kButtonHeight = 4.0f;
constexpr float kLeftMargin = 1.5f;
constexpr float kTopMargin = 0.75f;
constexpr float kGap = 1.0f;
constexpr float kSpeedWidth = 8.0f;
constexpr float kFileWidth = 30.0f;
constexpr float kCloseSize = 4.0f;
constexpr float kCloseMargin = 0.75f;
constexpr float kSliderBelowBottom = 1.5f;
constexpr float kTextPart = 0.8f;
constexpr float kGlyphHalf = 1.0f;
constexpr float kPauseGlyphSize = 2.0f;
constexpr uint32_t kListMask = 0x50000000u;

// Each factor has to fit the player's 8-bit speed: 128 does, whereas 256 would wrap to 0 and come
// out of SpeedByte as 1.
constexpr float kSpeeds[] = {1, 2, 4, 8, 16, 32, 64, 128};

void DoNothing(uiView*, float, float) {}

// Converts units to canvas lengths by division: 1 unit at a scale of 0.2 is 5. The fallback also
// catches zero and NaN, so the division stays defined.
float ScaleOf(const uiView* view)
{
    const float scale = view->DisplayScale();
    return scale > 0.0f ? scale : 0.2f;
}

// No colours are set here; the OnDraw that BuildViews gives each view takes care of them, so that
// they follow the display mode.
TextView* MakeTextView(uiViewId viewId, std::wstring_view text)
{
    auto* view = new TextView;
    view->id = viewId;
    view->text = text;
    view->fontFactor = kTextPart;
    view->fontFamily = std::wstring(kFontMain);
    return view;
}

// The look of play/pause and stop: the button colour when enabled, grey when not.
void SetButtonLook(TextView* button)
{
    // The enabled flag is read at each draw, so the handlers only flip it and ask for a repaint.
    button->background = button->enabled ? ModeColorButton() : ModeColorInactive();
    button->textColour = ModeColorText();
    button->pressColour2 = ModeColorButton();
}

struct Point2 {
    float x = 0.0f;
    float y = 0.0f;
};

Point2 Centre(const uiView* view)
{
    return {(view->frame.left + view->frame.right) / 2, (view->frame.top + view->frame.bottom) / 2};
}

void DrawPlayTriangle(const uiView* button, Canvas* canvas)
{
    const Point2 c = Centre(button);
    const float u = kGlyphHalf / ScaleOf(button);
    canvas->SetColor(ModeColorText());
    // The tip points right and the base is on the left. With u = 5 the triangle fills a box of 10
    // by 10 around the centre.
    canvas->MoveTo(c.x + u, c.y);
    canvas->LineTo(c.x - u, c.y + u);
    canvas->LineTo(c.x - u, c.y - u);
    canvas->ClosePath();
    canvas->EndPath(PaintMode::Fill);
}

bool Playing()
{
    const HistoryPlayer& player = HistoryPlayer::Instance();
    // All three flags are needed: DrawTime finds ended set while running is still set, and a
    // paused player must show the play triangle. The atomics are read one after another, not as
    // one snapshot, which is enough for picking a glyph that the next paint picks again.
    return player.running.load() != 0 && player.paused.load() == 0 && player.ended.load() == 0;
}

std::wstring TwoDigits(int32_t value)
{
    std::wstring text = std::to_wstring(value);
    // 7 becomes "07" and 12 stays "12"; longer numbers and negative ones pass through unpadded.
    return text.size() == 1 ? L"0" + text : text;
}

}  // namespace

Playback::Playback()
{
    PlaybackMode::Enter();
    id = kFormId;
    // In these dimensions the first number is a point on the strip and the second a point on the
    // anchor, 0 being the near edge and 1 the far one. So the left edge meets the tool bar's right
    // edge, the right edge meets the panel's left edge, and the bottom edge sits on the root's
    // bottom with a fixed height above it.
    SetX(uiDimension::Relative(0.0f, uiAnchor::OfId(1.0f, MainViewId::kToolBar)));
    SetWidth(uiDimension::Relative(1.0f, uiAnchor::OfId(0.0f, MainViewId::kChartToolsPanel)));
    SetY(uiDimension::Relative(1.0f, uiAnchor::OfId(1.0f, kRootGroupId)));
    SetHeight(uiDimension::Fixed(uiLength::Mm(kHeight)));
    pack.rootGroup.OnDraw = [](uiView* content, Canvas* canvas) {
        if (canvas != nullptr && content->frame.Width() > 0 && content->frame.Height() > 0) {
            canvas->SetColor(ModeChrome(Color(kFill)));
            canvas->DrawRect(content->frame, PaintMode::Fill);
        }
    };
    pack.rootGroup.OnDoubleTap = &DoNothing;
    BuildViews();
}

Playback::~Playback()
{
    // The flag is tested so that a mode already left by another path is not left a second time.
    if (CurrentSettings().PlaybackActive) {
        PlaybackMode::Leave();
    }
}

void Playback::BuildViews()
{
    // Each block first looks for its id, so running the method again adds no second view. Several
    // views are anchored to ids that are added further down, such as the day button to the speed
    // button; the anchors are therefore resolved at layout, not when they are set.
    if (pack.FindView(kPlayId) == nullptr) {
        playButton = MakeTextView(kPlayId, L"");
        playButton->SetX(FormEdge(0, 0, kRootGroupId, kLeftMargin));
        playButton->SetWidth(uiDimension::Fixed(uiLength::Mm(kButtonWidth)));
        playButton->SetY(FormEdge(0, 0, kRootGroupId, kTopMargin));
        playButton->SetHeight(uiDimension::Fixed(uiLength::Mm(kButtonHeight)));
        // Stays disabled until OnFileChosen supplies a day.
        playButton->enabled = false;
        playButton->OnDoubleTap = &DoNothing;
        playButton->OnTap = [this](uiView*, float, float) { OnPlay(); };
        playButton->OnDraw = [](uiView* view, Canvas* canvas) {
            auto* button = static_cast<TextView*>(view);
            SetButtonLook(button);
            TextView::Draw(view, canvas);
            // The glyph is drawn after TextView::Draw, whose background would otherwise cover it.
            if (canvas == nullptr || !(view->frame.Width() > 0 && view->frame.Height() > 0)) {
                return;
            }
            if (Playing()) {
                const Point2 c = Centre(view);
                DrawPauseGlyph(canvas, c.x, c.y, kPauseGlyphSize / ScaleOf(view), ModeColorText());
            } else {
                DrawPlayTriangle(view, canvas);
            }
        };
        pack.AddToRoot(playButton);
    }
    if (pack.FindView(kStopId) == nullptr) {
        stopButton = MakeTextView(kStopId, L"");
        stopButton->SetX(FormEdge(0, 1, kPlayId, kGap));
        stopButton->SetWidth(uiDimension::Fixed(uiLength::Mm(kButtonWidth)));
        stopButton->SetY(FormEdge(0, 0, kPlayId));
        stopButton->SetHeight(uiDimension::Fixed(uiLength::Mm(kButtonHeight)));
        // Enabled by OnPlay once something is running, and disabled again by OnStop.
        stopButton->enabled = false;
        stopButton->OnDoubleTap = &DoNothing;
        stopButton->OnTap = [this](uiView*, float, float) { OnStop(); };
        stopButton->OnDraw = [](uiView* view, Canvas* canvas) {
            auto* button = static_cast<TextView*>(view);
            SetButtonLook(button);
            TextView::Draw(view, canvas);
            if (canvas == nullptr || !(view->frame.Width() > 0 && view->frame.Height() > 0)) {
                return;
            }
            const Point2 c = Centre(view);
            const float u = kGlyphHalf / ScaleOf(view);
            canvas->SetColor(ModeColorText());
            canvas->FillRect(c.x - u, c.y - u, c.x + u, c.y + u);
        };
        pack.AddToRoot(stopButton);
    }
    if (pack.FindView(kSpeedLabelId) == nullptr) {
        speedLabel = MakeTextView(kSpeedLabelId, kSpeedLabel);
        if (twoRows != 0) {
            speedLabel->SetX(FormEdge(0, 0, kPlayId));
            speedLabel->SetY(FormEdge(0, 1, kPlayId, kGap));
            speedLabel->SetHeight(uiDimension::Fixed(uiLength::Mm(kButtonHeight)));
        } else {
            // One row, in units from the strip's left edge: play 1.5 to 11.5, stop 12.5 to 22.5,
            // this label 23.5 to 31.5, then the speed button directly against it up to 39.5.
            speedLabel->SetX(FormEdge(0, 1, kStopId, kGap));
            speedLabel->SetY(FormEdge(0, 0, kPlayId));
            speedLabel->SetHeight(FormEdge(1, 1, kPlayId));
        }
        speedLabel->SetWidth(uiDimension::Fixed(uiLength::Mm(kSpeedWidth)));
        speedLabel->OnDoubleTap = &DoNothing;
        speedLabel->OnDraw = [](uiView* view, Canvas* canvas) {
            auto* label = static_cast<TextView*>(view);
            label->background = ModeColorInactive();
            label->textColour = ModeColorText();
            label->text = kSpeedLabel;
            TextView::Draw(view, canvas);
        };
        pack.AddToRoot(speedLabel);
    }
    if (pack.FindView(kFileId) == nullptr) {
        fileButton = MakeTextView(kFileId, kOpen);
        if (twoRows != 0) {
            fileButton->SetX(FormEdge(0, 1, kStopId, kGap));
            // The right edge stops 6.5 units short of the strip's. The close button takes 4 plus a
            // margin of 0.75 there, which leaves 1.75 units between the two.
            fileButton->SetWidth(FormEdge(1, 1, kRootGroupId, -6.5f));
        } else {
            fileButton->SetX(FormEdge(0, 1, kSpeedId, kGap));
            fileButton->SetWidth(uiDimension::Fixed(uiLength::Mm(kFileWidth)));
        }
        fileButton->SetY(FormEdge(0, 0, kPlayId));
        fileButton->SetHeight(FormEdge(1, 1, kPlayId));
        fileButton->OnDoubleTap = &DoNothing;
        fileButton->OnTap = [this](uiView*, float, float) { ChooseFile(); };
        fileButton->OnDraw = [](uiView* view, Canvas* canvas) {
            const RectF& f = view->frame;
            if (canvas == nullptr || !(f.Width() > 0 && f.Height() > 0)) {
                return;
            }
            canvas->SetColor(ModeColorButton());
            // The button paints itself instead of using TextView::Draw, so that a long day name is
            // cut with an ellipsis at the button's width.
            canvas->DrawRect(f, PaintMode::Fill);
            canvas->SetFont(kFontMain, kTextPart * f.Height(), false, false);
            canvas->SetTextColor(ModeColorText());
            canvas->SetTextAlign(1, 2);
            canvas->SetEllipsis(true);
            canvas->DrawTextInRect(f.left, f.top, f.Width(), f.Height(), static_cast<TextView*>(view)->text);
            canvas->SetEllipsis(false);
        };
        pack.AddToRoot(fileButton);
    }
    if (pack.FindView(kCloseId) == nullptr) {
        closeButton = new uiView;
        closeButton->id = kCloseId;
        closeButton->SetX(FormEdge(1, 1, kRootGroupId, -kCloseMargin));
        closeButton->SetWidth(uiDimension::Fixed(uiLength::Mm(kCloseSize)));
        closeButton->SetY(FormEdge(0, 0, kPlayId));
        closeButton->SetHeight(uiDimension::Fixed(uiLength::Mm(kCloseSize)));
        closeButton->OnTap = [this](uiView*, float, float) { Close(); };
        closeButton->OnDraw = [](uiView* view, Canvas* canvas) {
            if (canvas != nullptr && view->frame.Width() > 0 && view->frame.Height() > 0) {
                const Point2 c = Centre(view);
                DrawCrossGlyph(canvas, c.x, c.y);
            }
        };
        pack.AddToRoot(closeButton);
    }
    if (pack.FindView(kClockId) == nullptr) {
        clockLabel = MakeTextView(kClockId, L"00:00");
        clockLabel->hAlign = 2;
        clockLabel->SetX(FormEdge(0, 1, kSpeedId, kGap));
        clockLabel->SetWidth(FormEdge(1, 0, kCloseId));
        clockLabel->SetY(FormEdge(0, 0, kSpeedLabelId));
        clockLabel->SetHeight(FormEdge(1, 1, kSpeedLabelId));
        clockLabel->OnDraw = [this](uiView* view, Canvas* canvas) {
            // This paint drives the polling of the player: DrawTime runs before the text is drawn,
            // so the new clock shows in the same frame. If the label were not painted, the end of
            // playback would go unnoticed.
            DrawTime();
            TextView::Draw(view, canvas);
        };
        pack.AddToRoot(clockLabel);
    }
    if (pack.FindView(kSliderId) == nullptr) {
        slider = new uiSliderView;
        slider->id = kSliderId;
        // The slider counts whole percent of the day, the same scale as the player's progress and
        // the share SeekTime expects.
        slider->minimum = 0.0f;
        slider->maximum = 100.0f;
        slider->value = 0.0f;
        slider->integerValues = true;
        slider->stepButtonsShown = false;
        slider->rangeLabelsShown = false;
        slider->bubbleShown = false;
        slider->enabled = false;
        slider->SetX(FormEdge(0, 0, kRootGroupId));
        slider->SetWidth(FormEdge(1, 1, kRootGroupId));
        slider->SetY(FormEdge(0, 1, kPlayId));
        // The slider begins at the play button's lower edge, 4.75 units down, and reaches 1.5
        // below the strip's 15, so it is 11.75 units high.
        slider->SetHeight(FormEdge(1, 1, kRootGroupId, kSliderBelowBottom));
        // Dragging only marks the slider as held; the player is moved once, on release, and not
        // restarted for every step of the drag.
        slider->OnChange = [this](float value) { OnSeekDrag(value); };
        slider->OnRelease = [this](float value) { OnSeek(value); };
        pack.AddToRoot(slider);
    }
    if (pack.FindView(kSpeedId) == nullptr) {
        speedButton = MakeTextView(kSpeedId, kFirstSpeed);
        speedButton->SetX(FormEdge(0, 1, kSpeedLabelId));
        speedButton->SetWidth(uiDimension::Fixed(uiLength::Mm(kSpeedWidth)));
        speedButton->SetY(FormEdge(0, 0, kSpeedLabelId));
        speedButton->SetHeight(FormEdge(1, 1, kSpeedLabelId));
        speedButton->OnDoubleTap = &DoNothing;
        speedButton->OnTap = [this](uiView*, float, float) { ChooseSpeed(); };
        speedButton->OnDraw = [](uiView* view, Canvas* canvas) {
            auto* button = static_cast<TextView*>(view);
            button->background = ModeColorButton();
            button->textColour = ModeColorText();
            button->pressColour2 = ModeColorButton();
            TextView::Draw(view, canvas);
        };
        pack.AddToRoot(speedButton);
    }
}

void Playback::Repaint() const
{
    if (uiRootPack* root = RootPack()) {
        root->repaint = true;
    }
}

void Playback::OnPlay()
{
    // The root is checked before PlayPause, so a button in no pack never touches the player. When
    // PlayPause returns false the controls keep their state.
    if (playButton == nullptr || playButton->RootPack() == nullptr || !PlaybackMode::PlayPause(playButton)) {
        return;
    }
    // The day cannot be changed while playing; OnStop or the end of playback releases the button.
    fileButton->enabled = false;
    slider->enabled = true;
    // This also happens on a pause or a resume. DrawTime then puts the slider back at the player's
    // progress at the next paint.
    slider->value = 0.0f;
    stopButton->enabled = true;
    // Read after PlayPause, so it tells whether this tap paused the player; starting and resuming
    // give no toast.
    if (HistoryPlayer::Instance().paused.load() != 0) {
        ShowReplyToast(playButton->RootPack(), kPaused);
    }
    Repaint();
}

void Playback::OnStop()
{
    PlaybackMode::Stop();
    stopButton->enabled = false;
    // The play button is left as it is, so the same day can be started again without choosing it
    // anew.
    fileButton->enabled = true;
    slider->enabled = false;
    slider->value = 0.0f;
    if (uiRootPack* root = stopButton->RootPack()) {
        ShowReplyToast(root, kStopped);
    }
    Repaint();
}

void Playback::ChooseFile()
{
    // Playback is stopped before the list opens, and cancelling the list does not resume it.
    PlaybackMode::Stop();
    std::vector<std::string> names;
    AppCore::ListHistoryNames(names);
    uiRootPack* root = RootPack();
    if (root == nullptr) {
        return;
    }
    auto* form = new HisDbForm;
    if (root->ShowForm(form, kListMask, false) == nullptr) {
        // A form that was not shown has not been taken over by the root, so it is freed here;
        // after success this code must not delete it.
        delete form;
        return;
    }
    form->SetNames(names);
    // The button's text doubles as the memory of the current day. Before any choice it holds the
    // "open" caption, and a row is preselected only if its full name equals the text. Setting the
    // flag directly is enough, as no row of a new form is selected yet.
    const std::string current = WideToUtf8(fileButton->text);
    for (HisDbItem* row : form->Rows()) {
        if (row->Name() == current) {
            row->Selected = true;
            break;
        }
    }
    // The callback keeps this strip's address, so the strip has to outlive the list form.
    form->OnSelect = [this](const std::string& name) { OnFileChosen(name); };
    root->repaint = true;
}

void Playback::OnFileChosen(const std::string& name)
{
    fileButton->text = Utf8ToWide(name);
    // Nothing starts playing here: the name is left in the settings and the play button is enabled
    // for the next tap.
    CurrentSettings().PlaybackFile = name;
    playButton->enabled = true;
    slider->enabled = true;
    slider->value = 0.0f;
    Repaint();
}

void Playback::ChooseSpeed()
{
    uiRootPack* root = RootPack();
    if (root == nullptr) {
        return;
    }
    std::vector<PPU::SelectionItem> entries;
    for (float speed : kSpeeds) {
        // The cast to int gives "16x"; the float itself would print with six decimals.
        entries.push_back({std::to_wstring(static_cast<int>(speed)) + L"x", speed});
    }
    auto* form = new SelectionForm;
    form->SetItems(std::move(entries));
    // Until a speed has been chosen in this strip there is no value, and the list opens without a
    // preselected entry even though the button reads 1x.
    if (Speed.has_value()) {
        form->SelectByValue(*Speed);
    }
    form->OnConfirm = [this](PPU::SelectionItem entry) { OnSpeedChosen(entry); };
    if (root->ShowForm(form, 0u, true) == nullptr) {
        delete form;
        return;
    }
    root->repaint = true;
}

void Playback::OnSpeedChosen(const PPU::SelectionItem& entry)
{
    // "确定" without a chosen entry hands an empty entry: the speed stays as it is.
    if (entry.text.empty()) {
        return;
    }
    speedButton->text = entry.text;
    Speed = entry.value;
    HistoryPlayer::Instance().speed.store(SpeedByte(entry.value));
    Repaint();
}

uint8_t Playback::SpeedByte(float value)
{
    // The negated test sends NaN to 1 together with negative values. The upper limit rounds to
    // 2147483648 as a float, and stopping there keeps the conversion to uint32_t below within
    // range.
    if (!(value >= 0.0f) || value >= static_cast<float>(std::numeric_limits<int32_t>::max())) {
        return 1;
    }
    // The fraction is dropped and the low eight bits are kept: 2.9 gives 2, 300 gives 44, and both
    // 0.5 and 256 give 0, which the next line turns into 1 so that the player is never handed a
    // speed of 0.
    const auto count = static_cast<uint8_t>(static_cast<uint32_t>(value) & 0xFFu);
    return count == 0 ? uint8_t{1} : count;
}

int64_t Playback::SeekTime(int64_t startTime, int64_t endTime, float value)
{
    const int64_t span = endTime > startTime ? endTime - startTime : 0;
    int64_t share = 0;
    // The share is clamped to 0 to 100 and cut to a whole percent, so 33.7 counts as 33. NaN fails
    // both tests and stays 0, which seeks to the start.
    if (value >= 100.0f) {
        share = 100;
    } else if (value > 0.0f) {
        share = static_cast<int64_t>(value);
    }
    // Multiplying before dividing keeps the precision: from 1000 to 1250 at 33 percent, 250 * 33 /
    // 100 gives 82 and the result is 1082. Dividing first would give 2 * 33 = 66.
    return startTime + span * share / 100;
}

void Playback::OnSeekDrag(float /*value*/)
{
    // While this is set DrawTime leaves the slider alone; otherwise each paint would pull the knob
    // back to the player's progress under the user's finger.
    Seeking = true;
}

void Playback::OnSeek(float value)
{
    Seeking = false;
    HistoryPlayer& player = HistoryPlayer::Instance();
    // The thread restarts at the time sought, letting the ships of another time go first (their cards close at the
    // next paint, CloseCardsOfShipsGone).
    player.SeekTo(SeekTime(player.StartTime(), player.EndTime(), value));
    // Called with 0 and 100, SeekTime serves as the clamp to a whole percent: 37.9 is stored as
    // 37. Without this store the next paint could put the slider back where it was before the
    // seek.
    player.progress.store(static_cast<int32_t>(SeekTime(0, 100, value)));
    PlaybackMode::ResetOwnShip();
    Repaint();
}

void Playback::DrawTime()
{
    if (clockLabel == nullptr) {
        return;
    }
    // Set ahead of the early returns, so the clock follows the palette even when its text does not
    // change.
    clockLabel->textColour = ModeColorText();
    const SettingsRecord& record = CurrentSettings();
    if (!record.PlaybackActive) {
        return;
    }
    // The cards of the day before's ships that the next listed day left behind.
    PlaybackMode::CloseCardsOfShipsGone();
    HistoryPlayer& player = HistoryPlayer::Instance();
    // With no playback under way the clock shows the configured start, for example "07:05" for 7
    // and 5. Returning here also keeps the chosen day on its button, which would otherwise be
    // overwritten with the player's file name.
    if (player.running.load() == 0) {
        clockLabel->text = TwoDigits(record.PlaybackStartHour) + L":" + TwoDigits(record.PlaybackStartMinute);
        return;
    }
    bool endHandled = false;
    if (player.ended.load() != 0) {
        // Without a root the end is not handled in this paint, and a later one tries again as long
        // as the player still reports it.
        if (uiRootPack* root = clockLabel->RootPack()) {
            ShowReplyToast(root, PlaybackMode::EndedText());
            playButton->enabled = true;
            fileButton->enabled = true;
            PlaybackMode::Stop();
            slider->enabled = false;
            slider->value = 0.0f;
            // Keeps the last lines of this method from writing the player's progress over the
            // slider that was just reset to 0.
            endHandled = true;
            // Other views may already have been drawn in this frame with their old state, so
            // another frame is requested.
            root->repaint = true;
        }
    }
    // Taken from the player and not from the settings, because the player can move on to the next
    // listed day by itself.
    fileButton->text = Utf8ToWide(player.FileName());
    const auto now = static_cast<time_t>(ProgramNowSeconds());
    struct tm local = {};
    char buffer[64] = {};
    // The form without the year is used only when shortClock is clear and shortClockAlso is set;
    // the other three combinations give the full date, 19 characters for a four-digit year.
    const char* pattern = shortClock == 0 && shortClockAlso != 0 ? "%m-%d %H:%M:%S" : "%Y-%m-%d %H:%M:%S";
    // strftime returns 0 when the text does not fit and then leaves the buffer's content
    // unspecified, so the clock is emptied instead of showing it.
    if (localtime_r(&now, &local) != nullptr && std::strftime(buffer, sizeof buffer, pattern, &local) > 0) {
        clockLabel->text = Utf8ToWide(buffer);
    } else {
        clockLabel->text.clear();
    }
    if (!Seeking && !endHandled) {
        slider->value = static_cast<float>(player.progress.load());
    }
}

void Playback::Close()
{
    if (uiRootPack* root = RootPack()) {
        // Forms stacked above the strip go with it. Leaving playback mode is not done here but in
        // the destructor, so it happens however the strip is closed.
        root->CloseFormAndAbove(kFormId);
    }
}

}  // namespace UI
