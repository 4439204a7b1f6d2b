#include "ui/uiToast.h"

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

#include "base/Text.h"
#include "render/Canvas.h"
#include "render/OffscreenLayer.h"
#include "ui/uiDrawing.h"
#include "ui/uiRootPack.h"

namespace Velkor {

namespace {

// The margin a toast keeps around its text: 1.5 mm on every side.
constexpr float kMarginMm = 3.0f;

// The mailboxes of the living root packs, and the lock that posters and a mailbox's destruction take. Never
// destroyed, so a root pack that outlives static destruction can still leave it.
struct MailboxRegistry {
    std::mutex mutex;
    std::vector<std::pair<const uiRootPack*, uiToast*>> entries;
};

MailboxRegistry& Registry()
{
    static auto* registry = new MailboxRegistry;
    return *registry;
}

// Runs the action on the mailbox of the living root pack, under the registry lock; nothing when it is not living.
template <typename Action>
void WithMailbox(const uiRootPack* rootPack, Action action)
{
    if (rootPack == nullptr) {
        return;
    }
    MailboxRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    for (const auto& [root, mailbox] : registry.entries) {
        if (root == rootPack) {
            action(*mailbox);
            return;
        }
    }
}

bool MeasureToast(uiView* view, float& out, bool horizontal)
{
    auto* toast = dynamic_cast<uiToast*>(view);
    const float text = toast == nullptr ? 0.0f : horizontal ? toast->textWidth : toast->textHeight;
    out = kMarginMm / view->DisplayScale() + text;
    return true;
}

}  // namespace

uiToast::uiToast()
{
    id = kToastId;
    clampMode = uiClampMode::KeepInside;
    SetWidth(uiDimension::Measured());
    SetHeight(uiDimension::Measured());
    OnDraw = &uiToast::Draw;
    MeasureWidth = [](uiView* view, const uiIdSet&, const uiIdSet&, const uiIdSet&, float& out) {
        return MeasureToast(view, out, true);
    };
    MeasureHeight = [](uiView* view, const uiIdSet&, const uiIdSet&, const uiIdSet&, float& out) {
        return MeasureToast(view, out, false);
    };
}

uiToast::uiToast(uiRootPack* mailboxOf) : uiToast()
{
    if (mailboxOf == nullptr) {
        return;
    }
    mailboxOf_ = mailboxOf;
    MailboxRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    registry.entries.emplace_back(mailboxOf, this);
}

uiToast::~uiToast()
{
    if (mailboxOf_ == nullptr) {
        return;
    }
    // After this no poster can reach the mailbox; one that is posting now finishes first.
    MailboxRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    auto& entries = registry.entries;
    entries.erase(
        std::remove_if(entries.begin(), entries.end(), [this](const auto& entry) { return entry.second == this; }),
        entries.end());
}

void uiToast::Show(const ToastStyle& toastStyle)
{
    std::lock_guard lock(mailboxMutex_);
    pendingStyle_ = toastStyle;
    pendingDuration_ = kShowMilliseconds;
    // Published only once the message is complete.
    state_.exchange(Request::Show, std::memory_order_acq_rel);
}

void uiToast::RequestHide()
{
    state_.exchange(Request::Hide, std::memory_order_acq_rel);
}

void uiToast::ApplyPending(uiRootPack* rootPack)
{
    if (state_.load(std::memory_order_acquire) == Request::None) {
        return;
    }
    // The request and its message are taken together: whatever is posted from here on waits for the next tick.
    Request request = Request::None;
    ToastStyle message;
    int32_t duration = 0;
    {
        std::lock_guard lock(mailboxMutex_);
        request = state_.exchange(Request::None, std::memory_order_acq_rel);
        if (request == Request::Show) {
            message = std::move(pendingStyle_);
            pendingStyle_ = ToastStyle{};
            duration = pendingDuration_;
        }
    }
    if (rootPack == nullptr) {
        return;
    }
    uiView* existing = rootPack->FindView(kToastId);
    auto* toast = dynamic_cast<uiToast*>(existing);
    if (request == Request::Hide) {
        if (toast != nullptr) {
            toast->Hide();
        }
        return;
    }
    if (request != Request::Show) {
        return;
    }
    if (toast == nullptr) {
        if (existing != nullptr) {
            // Another view holds the toast's id: the message is dropped.
            return;
        }
        toast = new (std::nothrow) uiToast;
        if (toast == nullptr) {
            return;
        }
        toast->hiddenState = uiViewState::Gone;
        if (!rootPack->rootGroup.AddChild(toast)) {
            delete toast;
            return;
        }
    }
    toast->style = std::move(message);

    Canvas& scratch = SharedScratchImage().Canvas();
    scratch.SetFont(L"", toast->style.fontSize / rootPack->displayScale, false, false);
    const RectF box = scratch.MeasureText(0, 0, toast->style.text);
    toast->textWidth = box.Width();
    toast->textHeight = box.Height();

    toast->SetX(toast->style.xRule);
    toast->SetY(toast->style.yRule);
    if (uiPack* pack = toast->hostPack) {
        pack->SetViewState(toast->id, uiViewState::Shown);
        pack->BringToFront(toast->id);
        pack->Layout();
        rootPack->repaint = true;
    }
    toast->hideDelay = duration;
    toast->shownAt = static_cast<int64_t>(uiNowNanoseconds());
}

void uiToast::Draw(uiView* view, Canvas* canvas)
{
    auto* toast = dynamic_cast<uiToast*>(view);
    if (toast == nullptr || canvas == nullptr) {
        return;
    }
    const float scale = toast->DisplayScale();
    const RectF& frame = toast->frame;
    canvas->SetColor(toast->style.backgroundColor);
    canvas->DrawRect(frame, PaintMode::Fill);
    canvas->SetFont(L"", toast->style.fontSize / scale, false, false);
    canvas->SetTextColor(toast->style.textColor);
    const RectF box = canvas->MeasureText(0, 0, toast->style.text);
    canvas->DrawText(frame.left + (frame.Width() - box.Width()) / 2 - box.left,
                     frame.top + (frame.Height() - box.Height()) / 2 - box.top, toast->style.text);
}

void ShowToast(uiRootPack* rootPack, std::string_view text)
{
    if (rootPack == nullptr) {
        return;
    }
    ToastStyle toastStyle;
    toastStyle.text = Utf8ToWide(text);
    WithMailbox(rootPack, [&toastStyle](uiToast& mailbox) { mailbox.Show(toastStyle); });
}

void HideToast(uiRootPack* rootPack)
{
    WithMailbox(rootPack, [](uiToast& mailbox) { mailbox.RequestHide(); });
}

}  // namespace Velkor
