// The map-tips popup among the rest of the running program: the title of a ship that the ship search still lists by a
// name while the target table holds none for her (the table emptied at the end of a history playback keeps its name
// index, and her record comes back with her next position report, before her next static message): that name until
// her record has one; and where a popup stands against the mask of a modal form (the order of the root group's
// children, and the dimming that follows).
#include <algorithm>
#include <climits>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/ShellState.h"
#include "base/Clock.h"
#include "net/PlanPush.h"
#include "overlays/MapTipsPopup.h"
#include "panels/main/MapTips.h"
#include "panels/main/MapTipsHost.h"
#include "render/Canvas.h"
#include "render/ChartView.h"
#include "render/Image.h"
#include "tests/panels/main/MapTipsPopups.h"
#include "tests/support/AisWriter.h"
#include "tests/traffic/TrafficState.h"
#include "traffic/SentenceDispatch.h"
#include "traffic/TargetTable.h"
#include "traffic/TrafficInterface.h"
#include "ui/uiForm.h"
#include "ui/uiRootPack.h"
#include "ui/uiWindowHost.h"

namespace UI {
namespace {

using Velkor::uiView;

constexpr int kStackWidth = 1280;
constexpr int kStackHeight = 800;
constexpr int kStackViewportHeight = 700;
// The ground under the views: an opaque grey, so that a mask's dimming shows in every channel.
constexpr uint32_t kStackGround = 0xFFC0C0C0u;
// The dimming of the forms: black at alpha 0x50.
constexpr uint32_t kStackFormMask = 0x50000000u;

// A fictitious crossing ship: her static message (two fragments; name "CROSSER") and a position report, as a
// receiver sends them.
constexpr uint32_t kStackShip = 413000001;
constexpr const char* kStackShipStatic[] = {
    "!AIVDM,2,1,1,A,569oQ@@000008=9?400=8u=<E8000000000000167PD6600Ht=lj0CQj0B@0,0*72",
    "!AIVDM,2,2,1,A,00000000008,2*2D",
};
constexpr const char* kStackShipPosition = "!AIVDM,1,1,,A,169oQ@@01T8fSpTAgoD:S8L00000,0*7A";

struct StackPixel {
    int red = 0;
    int green = 0;
    int blue = 0;
};

struct MapTipsStackFixture : ::testing::Test {
    MapTipsStackFixture()
    {
        host.Resize(kStackWidth, kStackHeight);
        host.root.displayScale = 0.2f;
        Velkor::SetRootPack(&host.root);
        Velkor::SetMainViewSize(kStackWidth, kStackViewportHeight);
        Velkor::MainFollowState() = Velkor::FollowState{};
        Velkor::TestSupport::ResetTrafficState();
        Velkor::ApplyPlanText("[]");
        // The names come from the real target table; only the online search is recorded.
        CurrentMapTipsServices().startShipSearch = [this](uint32_t mmsi) { searches.push_back(mmsi); };
    }
    ~MapTipsStackFixture() override
    {
        std::vector<std::string> none;
        Velkor::SearchTargets("", none);
        Velkor::SetRootPack(nullptr);
        ResetMapTipsServices();
        Velkor::ApplyPlanText("[]");
        Velkor::TestSupport::ResetTrafficState();
        Velkor::MainFollowState() = Velkor::FollowState{};
    }

    std::vector<MapTips*> Popups() { return PopupsIn(host.root); }
    // The place of a view among the root group's children (drawn in this order), -1 when it is not one of them.
    int PlaceInRoot(const uiView* view) const
    {
        const auto& children = host.root.rootGroup.children;
        const auto found = std::find(children.begin(), children.end(), view);
        return found == children.end() ? -1 : static_cast<int>(found - children.begin());
    }
    // A modal form of 200 × 100 pixels at the window's top left corner (clear of the popups), over the forms' mask.
    uiView* ShowStackForm()
    {
        auto* form = new Velkor::uiForm;
        form->SetX(Velkor::uiDimension::Relative(0, Velkor::uiAnchor::OfId(0, Velkor::kRootGroupId)));
        form->SetY(Velkor::uiDimension::Relative(0, Velkor::uiAnchor::OfId(0, Velkor::kRootGroupId)));
        uiView::SetFixedSize(form, 200, 100);
        uiView* mask = host.root.ShowForm(form, kStackFormMask, false);
        if (mask == nullptr) {
            delete form;
        }
        return mask;
    }
    // Paints the window over the grey ground (the title bar looks the name up again while it shows the MMSI).
    void Paint()
    {
        host.root.Layout();
        ASSERT_TRUE(image.Create(kStackWidth, kStackHeight));
        Velkor::Canvas canvas;
        ASSERT_TRUE(canvas.BeginImage(image));
        canvas.BeginDraw();
        canvas.Clear(Velkor::Color(kStackGround));
        host.Paint(&canvas);
        canvas.EndDraw();
    }
    StackPixel PixelAt(float x, float y)
    {
        Velkor::ImagePixelLock lock;
        if (!lock.Lock(image)) {
            ADD_FAILURE() << "nothing painted";
            return {};
        }
        const int column = static_cast<int>(x);
        const int row = static_cast<int>(y);
        if (column < 0 || row < 0 || column >= kStackWidth || row >= kStackHeight) {
            ADD_FAILURE() << "outside the window: " << x << ", " << y;
            return {};
        }
        const uint8_t* pixel = lock.PixelAt(column, row);
        return {pixel[2], pixel[1], pixel[0]};
    }
    // Inside the popup, in its background under the title band, left of the card.
    static std::pair<float, float> InPopup(const MapTips* tips)
    {
        return {tips->frame.left + 1.0f, tips->frame.bottom - 2.0f};
    }

    Velkor::FakeClock clock;
    Velkor::ScopedClock scopedClock{clock};
    Velkor::uiWindowHost host;
    Velkor::Image image;
    std::vector<uint32_t> searches;
};

// How much of a channel the paint kept: dimmed / plain.
double StackKept(int dimmed, int plain)
{
    return plain == 0 ? 1.0 : static_cast<double>(dimmed) / plain;
}

TEST_F(MapTipsStackFixture, AShipTheSearchListsByANameTheTableLostIsTitledByThatNameUntilHerRecordHasOne)
{
    for (const char* sentence : kStackShipStatic) {
        Velkor::DispatchSentence(sentence);
    }
    Velkor::DispatchSentence(kStackShipPosition);
    ASSERT_EQ(Velkor::GetTargetName(kStackShip), "CROSSER");

    // Her record loses its name while the name index keeps it, as a server record with an empty name leaves them
    // (the server's records write the record's name alone). An emptied table, as at the end of a playback, empties
    // the index with it.
    {
        Velkor::TargetTable& table = Velkor::TargetTable::Instance();
        std::lock_guard lock(table.Mutex());
        table.Find(kStackShip)->name[0] = '\0';
    }
    EXPECT_EQ(Velkor::GetTargetName(kStackShip), "");
    // The search still finds her by the name in the index.
    std::vector<std::string> hits;
    Velkor::SearchTargets("crosser", hits);
    EXPECT_EQ(hits, (std::vector<std::string>{"413000001;CROSSER"}));

    // Picked: the popup is titled by the name the search lists her by, and one online search asks for what her
    // record lacks.
    ShowMainMapTips(static_cast<int32_t>(kStackShip), 400, 400);
    ASSERT_EQ(Popups().size(), 1u);
    MapTips* tips = Popups()[0];
    EXPECT_EQ(tips->title, L"CROSSER");
    EXPECT_EQ(searches, (std::vector<uint32_t>{kStackShip}));
    Paint();
    EXPECT_EQ(tips->title, L"CROSSER");

    // Her static message names her record (renamed meanwhile): the next paint of the title bar shows the record's
    // name, nothing else having changed (no new pick, no tick).
    Velkor::TestSupport::RawStaticVoyage renamed;
    renamed.mmsi = kStackShip;
    renamed.name = "CROSSER II";
    for (const std::string& sentence :
         Velkor::TestSupport::AisSentences(Velkor::TestSupport::EncodeStaticVoyage(renamed))) {
        Velkor::DispatchSentence(sentence);
    }
    EXPECT_EQ(Velkor::GetTargetName(kStackShip), "CROSSER II");
    Paint();
    EXPECT_EQ(tips->title, L"CROSSER II");
    EXPECT_EQ(searches.size(), 1u);
}

// A ship that neither her record nor the name index names: her MMSI until a name comes, then the name at the next
// paint.
TEST_F(MapTipsStackFixture, AShipNobodyNamesShowsHerMmsiUntilHerStaticMessageComes)
{
    Velkor::DispatchSentence(kStackShipPosition);
    ShowMainMapTips(static_cast<int32_t>(kStackShip), 400, 400);
    ASSERT_EQ(Popups().size(), 1u);
    MapTips* tips = Popups()[0];
    EXPECT_EQ(tips->title, L"MMSI：413000001");
    Paint();
    EXPECT_EQ(tips->title, L"MMSI：413000001");
    for (const char* sentence : kStackShipStatic) {
        Velkor::DispatchSentence(sentence);
    }
    Paint();
    EXPECT_EQ(tips->title, L"CROSSER");
    EXPECT_EQ(searches, (std::vector<uint32_t>{kStackShip}));
}

TEST_F(MapTipsStackFixture, APopupOpenBeforeAFormLiesUnderItsMaskDimmedAndStaysWhenTheFormCloses)
{
    ShowMainMapTips(1001, 400, 400);
    ASSERT_EQ(Popups().size(), 1u);
    MapTips* tips = Popups()[0];
    const auto [px, py] = InPopup(tips);
    Paint();
    const StackPixel plainPopup = PixelAt(px, py);
    const StackPixel plainGround = PixelAt(1000.0f, 700.0f);

    uiView* mask = ShowStackForm();
    ASSERT_NE(mask, nullptr);
    EXPECT_LT(PlaceInRoot(tips), PlaceInRoot(mask));
    Paint();
    const StackPixel dimmedPopup = PixelAt(px, py);
    const StackPixel dimmedGround = PixelAt(1000.0f, 700.0f);
    // The mask takes the same share off the popup as off the ground around it.
    const double groundKept = StackKept(dimmedGround.red, plainGround.red);
    EXPECT_LT(groundKept, 0.8);
    EXPECT_NEAR(StackKept(dimmedPopup.red, plainPopup.red), groundKept, 0.05);
    EXPECT_NEAR(StackKept(dimmedPopup.green, plainPopup.green), groundKept, 0.05);
    EXPECT_NEAR(StackKept(dimmedPopup.blue, plainPopup.blue), groundKept, 0.05);

    // Closing the form leaves the popup where it was, no longer dimmed.
    ASSERT_TRUE(host.root.CloseTopForm());
    ASSERT_EQ(Popups().size(), 1u);
    EXPECT_EQ(Popups()[0], tips);
    Paint();
    const StackPixel again = PixelAt(px, py);
    EXPECT_EQ(again.red, plainPopup.red);
    EXPECT_EQ(again.green, plainPopup.green);
    EXPECT_EQ(again.blue, plainPopup.blue);
}

// The root group is one stack in the order of showing: a popup opened, or a hidden one shown again, while a form is
// open goes to the front above that form's mask and is taken away with everything else above it when the form
// closes.
TEST_F(MapTipsStackFixture, APopupShownWhileAFormIsOpenStandsAboveItsMaskAndGoesWithTheForm)
{
    Paint();
    const StackPixel plainGround = PixelAt(1000.0f, 700.0f);
    uiView* mask = ShowStackForm();
    ASSERT_NE(mask, nullptr);
    ShowMainMapTips(1001, 400, 400);
    ASSERT_EQ(Popups().size(), 1u);
    MapTips* tips = Popups()[0];
    EXPECT_GT(PlaceInRoot(tips), PlaceInRoot(mask));
    const auto [px, py] = InPopup(tips);
    Paint();
    const StackPixel abovePopup = PixelAt(px, py);
    EXPECT_LT(StackKept(PixelAt(1000.0f, 700.0f).red, plainGround.red), 0.8);

    ASSERT_TRUE(host.root.CloseTopForm());
    EXPECT_TRUE(Popups().empty());

    // The same popup opened with no form: the one above the mask was not dimmed (only the dimmed ground shows a
    // little through its translucent background).
    ShowMainMapTips(1001, 400, 400);
    ASSERT_EQ(Popups().size(), 1u);
    MapTips* plain = Popups()[0];
    ASSERT_EQ(InPopup(plain), std::make_pair(px, py));
    Paint();
    const StackPixel plainPopup = PixelAt(px, py);
    EXPECT_GT(StackKept(abovePopup.red, plainPopup.red), 0.9);
    EXPECT_GT(StackKept(abovePopup.green, plainPopup.green), 0.9);
    EXPECT_GT(StackKept(abovePopup.blue, plainPopup.blue), 0.9);

    // A closed (hidden) popup shown again while a form is open is brought to the front, above the mask.
    Velkor::uiView* closeButton = plain->pack.FindView(MapTipsViewId::kClose);
    ASSERT_NE(closeButton, nullptr);
    closeButton->OnTap(closeButton, 0, 0);
    ASSERT_EQ(plain->hiddenState, Velkor::uiViewState::Hidden);
    uiView* secondMask = ShowStackForm();
    ASSERT_NE(secondMask, nullptr);
    EXPECT_LT(PlaceInRoot(plain), PlaceInRoot(secondMask));
    ShowMainMapTips(1002, 400, 400);
    ASSERT_EQ(Popups().size(), 1u);
    EXPECT_EQ(Popups()[0], plain);
    EXPECT_GT(PlaceInRoot(plain), PlaceInRoot(secondMask));
}

}  // namespace
}  // namespace UI
