// The history playback strip: a modeless form (view 1019) 15 units high at the bottom of the main window, between
// the tool bar (or the tool shelf, when it is open) and the chart tools panel. It holds a play/pause button, a stop
// button, the speed ("倍速" and the chosen factor), the day button ("打开" until a day is chosen; the day being
// played while playing), the replayed clock, a close button and a progress slider that seeks when released.
//
// Building the strip enters playback mode and destroying it leaves it (panels/route/PlaybackMode.h). The player's
// thread reports only through the player's atomics and the stores: the strip reads the clock, the progress, the file
// being played and the ended flag when it paints, and handles the end of playback there (toast, buttons, stop); it
// closes there too the cards of the ships that left the table when the next listed day began.
//
// UI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ui/uiForm.h"

namespace PPU {
struct SelectionItem;
}

namespace Velkor {
class uiSliderView;
}

namespace UI {

class TextView;

class Playback : public Velkor::uiForm {
public:
    static constexpr Velkor::uiViewId kFormId = 1019;
    // Views of the strip's own pack.
    static constexpr Velkor::uiViewId kSliderId = 100;
    static constexpr Velkor::uiViewId kFileId = 101;
    static constexpr Velkor::uiViewId kPlayId = 102;
    static constexpr Velkor::uiViewId kStopId = 103;
    static constexpr Velkor::uiViewId kClockId = 104;
    static constexpr Velkor::uiViewId kSpeedLabelId = 105;
    static constexpr Velkor::uiViewId kSpeedId = 106;
    static constexpr Velkor::uiViewId kCloseId = 108;
    // Height of the strip, units.
    static constexpr float kHeight = 15.0f;
    static constexpr std::string_view kPaused = "历史回放暂停";
    static constexpr std::string_view kStopped = "历史回放停止";
    static constexpr std::wstring_view kOpen = L"打开";
    static constexpr std::wstring_view kSpeedLabel = L"倍速";
    static constexpr std::wstring_view kFirstSpeed = L"1x";
    // The strip's fill, 0xAABBGGRR.
    static constexpr uint32_t kFill = 0xE83B494Bu;

    // Enters playback mode, then places the strip and builds its views.
    Playback();
    // Leaves playback mode while it is on.
    ~Playback() override;

    // The handlers (see the top of this file).
    void OnPlay();
    void OnStop();
    void ChooseFile();
    void OnFileChosen(const std::string& name);
    void ChooseSpeed();
    void OnSpeedChosen(const PPU::SelectionItem& entry);
    void OnSeekDrag(float value);
    void OnSeek(float value);
    void DrawTime();
    void Close();

    // The player's speed byte for a chosen value: its integer part as an 8-bit count, 1 for 0.
    static uint8_t SpeedByte(float value);
    // The playback clock's time for a seek to the share of the day (0 to 100) from the start: a span that is
    // negative (a day without own rows ends at 0) counts as 0.
    static int64_t SeekTime(int64_t startTime, int64_t endTime, float value);

    // The speed value last chosen in this strip.
    std::optional<float> Speed;
    // The slider is being dragged.
    bool Seeking = false;
    // The arrangement and clock-format flags: nothing sets them; clear, the controls form one row and the clock
    // shows the full date.
    uint8_t twoRows = 0;
    uint8_t shortClock = 0;
    uint8_t shortClockAlso = 0;

    TextView* playButton = nullptr;
    TextView* stopButton = nullptr;
    TextView* speedLabel = nullptr;
    TextView* fileButton = nullptr;
    Velkor::uiView* closeButton = nullptr;
    TextView* clockLabel = nullptr;
    Velkor::uiSliderView* slider = nullptr;
    TextView* speedButton = nullptr;

private:
    void BuildViews();
    void Repaint() const;
};

}  // namespace UI
