#include "ui/uiAutoHide.h"

#include "ui/uiPack.h"
#include "ui/uiRootPack.h"

namespace Velkor {

uiAutoHide::uiAutoHide()
{
    OnTick = &uiAutoHide::CheckExpiry;
    tickInterval = 0;
}

uiAutoHide::~uiAutoHide() = default;

void uiAutoHide::Hide()
{
    hideDelay = 0;
    if (hostPack == nullptr) {
        return;
    }
    hostPack->SetViewState(id, uiViewState::Gone);
    hostPack->Layout();
    if (uiRootPack* root = RootPack()) {
        root->repaint = true;
    }
}

void uiAutoHide::CheckExpiry(uiView* view)
{
    auto* self = dynamic_cast<uiAutoHide*>(view);
    if (self == nullptr || self->hideDelay == 0) {
        return;
    }
    const int64_t shownFor = (static_cast<int64_t>(uiNowNanoseconds()) - self->shownAt) / 1000000;
    if (shownFor >= self->hideDelay) {
        self->Hide();
    }
}

}  // namespace Velkor
