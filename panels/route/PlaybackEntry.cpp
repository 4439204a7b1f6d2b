/*
 * Opens the playback strip on a root pack: a boarded ship ends the request with a toast, a strip
 * already there is raised, and otherwise a new one is added, styled and laid out.
 */
#include "panels/route/PlaybackEntry.h"

#include <functional>
#include <string>

#include "app/ShellState.h"
#include "panels/main/MainViewIds.h"
#include "panels/main/ToolOthers.h"
#include "panels/route/Playback.h"
#include "ui/UiConstants.h"
#include "ui/uiRootPack.h"
#include "ui/uiStyle.h"

namespace UI {

using namespace Velkor;

void OpenPlaybackStrip()
{
    if (uiRootPack* root = RootPack()) {
        OpenPlaybackStripOn(*root);
    }
}

void OpenPlaybackStripOn(uiRootPack& root)
{
    // An empty callback counts as not boarded.
    const std::function<bool()>& boarding = ToolOthers::BoardingActive();
    if (boarding && boarding()) {
        ShowReplyToast(&root, kLeaveBoardingFirst);
        return;
    }
    if (root.FindView(MainViewId::kPlaybackForm) != nullptr) {
        root.BringToFront(MainViewId::kPlaybackForm);
        root.Layout();
        root.repaint = true;
        return;
    }
    auto* strip = new Playback;
    // On failure the strip still belongs to this function, so it is deleted here.
    if (!root.AddToRoot(strip)) {
        delete strip;
        return;
    }
    strip->style[std::string(kStyleModeless)] = true;
    StyleRemoveOutClickToClose(strip->style);
    root.Layout();
    root.repaint = true;
    // The anchor refers to the shelf by id, hence the check first; the second layout applies the
    // new X.
    if (root.FindView(MainViewId::kToolShelf) != nullptr) {
        strip->SetX(uiDimension::Relative(0.0f, uiAnchor::OfId(1.0f, MainViewId::kToolShelf)));
        root.Layout();
    }
}

}  // namespace UI
