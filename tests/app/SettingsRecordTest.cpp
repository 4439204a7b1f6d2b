// The settings record: the defaults, every stored form read by its rule (a switch only for "1", integers by their
// leading digits, an empty text as 0 rather than the default, an absent key keeps the default), the load's fixed
// read order, the own-ship and other-ship keys kept apart, and the values the load keeps outside the record.
#include "app/SettingsRecord.h"

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/KeyValueTable.h"
#include "tests/support/TempDir.h"

namespace Velkor {
namespace {

// A store in memory that records the order in which keys are asked for.
class RecordingSource : public SettingsSource {
public:
    std::optional<std::string> Get(std::string_view key) override
    {
        // Noted before the lookup, so that keys with no stored value are listed too; the load
        // order test asks an empty store and depends on this.
        asked.emplace_back(key);
        const auto found = values.find(std::string(key));
        if (found == values.end()) {
            // No value means absent, and the field keeps its default. An empty stored text is
            // returned as a value instead, and the load reads it by the field's own rule.
            return std::nullopt;
        }
        return found->second;
    }

    std::map<std::string, std::string> values;
    std::vector<std::string> asked;
};

// Each call starts from a new record, so a field holds either what was stored or its default, with
// nothing left from an earlier load.
SettingsRecord Load(const std::map<std::string, std::string>& values, OutsideSettings* outside = nullptr)
{
    RecordingSource source;
    source.values = values;
    SettingsRecord record;
    // ReadSettings always needs somewhere to put the outside values; callers that don't ask for
    // them get this one, which is thrown away.
    OutsideSettings ignored;
    // Both branches are existing objects of the same type, so the expression refers to one of them
    // and copies neither: what is read lands in the caller's object.
    ReadSettings(source, record, outside != nullptr ? *outside : ignored);
    return record;
}

// An absent key leaves its field at the value checked here, so changing a default changes what
// users with nothing stored get. The expected calls in the tests of applying the settings are
// built on these values as well.
TEST(SettingsRecordTest, TheDefaultsAreThoseOfTheRecord)
{
    const SettingsRecord r;
    EXPECT_DOUBLE_EQ(r.ChartScale, 30000000.0);
    EXPECT_DOUBLE_EQ(r.ChartCenterX, 122.0);
    EXPECT_DOUBLE_EQ(r.ChartCenterY, 31.0);
    EXPECT_FLOAT_EQ(r.SymbolScale, 0.6f);
    EXPECT_FLOAT_EQ(r.FontScale, 0.7f);
    // Zero means that no screen size is stored; ScreenSizeInches then works the diagonal out from
    // the pitch.
    EXPECT_FLOAT_EQ(r.ScreenSize, 0.0f);
    // The load asks for no key for the pitch, so it starts at this value until ApplySettings
    // computes it.
    EXPECT_FLOAT_EQ(r.PixelPitch, 0.2f);
    EXPECT_TRUE(r.CheckDeviation);
    EXPECT_TRUE(r.CheckCollision);
    EXPECT_FLOAT_EQ(r.MaxXTD, 100.0f);
    EXPECT_FLOAT_EQ(r.DCPA, 800.0f);
    EXPECT_EQ(r.TCPA, 600);
    EXPECT_EQ(r.PosDev, 1);
    EXPECT_EQ(r.WifiHost, "192.168.1.1");
    EXPECT_EQ(r.WifiPort, 2000);
    EXPECT_EQ(r.ComPort, 1);
    EXPECT_EQ(r.ComBaudRate, 38400);
    EXPECT_TRUE(r.AisEnabled);
    EXPECT_FALSE(r.Manual);
    EXPECT_EQ(r.OwnVECPER, 600);
    EXPECT_EQ(r.OwnTrackRecordTime, 600);
    EXPECT_EQ(r.VECMRK, 1);
    EXPECT_EQ(r.FRMRadius, 10);
    EXPECT_FLOAT_EQ(r.OwnSoundingDepth, 80.0f);
    EXPECT_FLOAT_EQ(r.OwnSoundingRange, 200.0f);
    EXPECT_EQ(r.PreShipTime, 30);
    EXPECT_EQ(r.PreShipCount, 3);
    // The own ship's times are 600 and the other ships' 360, so a value taken from the wrong group
    // can be noticed.
    EXPECT_EQ(r.OtherVECPER, 360);
    EXPECT_EQ(r.OtherTrackRecordTime, 360);
    EXPECT_EQ(r.DeleteTime, 1200);
    EXPECT_EQ(r.LabelType, 1);
    EXPECT_FLOAT_EQ(r.ShallowContour, 5.0f);
    EXPECT_FLOAT_EQ(r.SafetyContour, 8.0f);
    EXPECT_FLOAT_EQ(r.DeepContour, 20.0f);
    EXPECT_TRUE(r.Simplified);
    EXPECT_FALSE(r.LightDescs);
    EXPECT_TRUE(r.ShowNotice);
    EXPECT_TRUE(r.ShowBorder);
    EXPECT_TRUE(r.RouteName.empty());
    EXPECT_EQ(r.DownMode, 1);
    EXPECT_EQ(r.SearchHistory.Size(), 0u);
    EXPECT_EQ(r.ROTSetting, 0);
    EXPECT_EQ(r.ShowTrackline, 2);
    const OutsideSettings outside;
    EXPECT_FALSE(outside.MeetingPoint);
    EXPECT_DOUBLE_EQ(outside.MeetingRad, 0.5);
}

// The text must match exactly. Spaces are not skipped, as they are for integers, so " 1" and "1 "
// are off. The field tested is on by default, which proves that an empty or unknown text really
// switches it off and does not just leave it unchanged.
TEST(SettingsRecordTest, ASwitchIsOnOnlyForTheTextOne)
{
    struct Case {
        const char* stored;  // null: absent
        bool expected;
    };
    const Case cases[] = {
        {"1", true}, {"0", false},  {"true", false}, {" 1", false},   {"1 ", false},
        {"", false}, {"01", false}, {"2", false},    {nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored == nullptr ? "(absent)" : c.stored);
        std::map<std::string, std::string> values;
        if (c.stored != nullptr) {
            // A null row stores no key at all, which is a different case from the row that stores
            // an empty text.
            values[SettingsKey::CheckCollision] = c.stored;
        }
        EXPECT_EQ(Load(values).CheckCollision, c.expected);
    }
}

// Leading spaces are skipped and a sign is taken, then reading stops at the first character that
// is no digit: "90.75" gives 90 and "600 seconds" gives 600. Text without leading digits gives 0,
// and the default of 600 returns only for an absent key. A number too large for the field stops at
// its maximum, so 99999999999 becomes 2147483647.
TEST(SettingsRecordTest, AnIntegerIsReadByItsLeadingDigits)
{
    struct Case {
        const char* stored;
        int32_t expected;
    };
    const Case cases[] = {
        {"120", 120},         {"  45", 45}, {"-30", -30}, {"+7", 7}, {"90.75", 90},
        {"600 seconds", 600}, {"x600", 0},  {"", 0},      {" ", 0},  {"99999999999", 2147483647},
        {nullptr, 600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored == nullptr ? "(absent)" : c.stored);
        std::map<std::string, std::string> values;
        if (c.stored != nullptr) {
            values[SettingsKey::TCPA] = c.stored;
        }
        EXPECT_EQ(Load(values).TCPA, c.expected);
    }
}

// The same text goes into a float and a double field, to show that the double isn't read through a
// float: 121.123456789 keeps its digits in ChartCenterX, while DCPA holds only the nearest float.
// An exponent counts as part of the number, so "1e3" is 1000. Neither default is 0, so the zeros
// for "abc" and the empty text must come from reading them.
TEST(SettingsRecordTest, NumbersWithAPointAreReadByTheirLeadingNumber)
{
    struct Case {
        const char* stored;
        float single;    // "DCPA", a float field, default 800
        double precise;  // "ChartCenterX", a double field, default 122
    };
    const Case cases[] = {
        {"1852.5", 1852.5f, 1852.5},
        {"121.123456789", 121.123456789f, 121.123456789},
        {"-0.5", -0.5f, -0.5},
        {"1e3", 1000.0f, 1000.0},
        {" 12.5 m", 12.5f, 12.5},
        {"abc", 0.0f, 0.0},
        {"", 0.0f, 0.0},
        {nullptr, 800.0f, 122.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored == nullptr ? "(absent)" : c.stored);
        std::map<std::string, std::string> values;
        if (c.stored != nullptr) {
            values[SettingsKey::DCPA] = c.stored;
            values[SettingsKey::ChartCenterX] = c.stored;
        }
        const SettingsRecord record = Load(values);
        EXPECT_FLOAT_EQ(record.DCPA, c.single);
        EXPECT_DOUBLE_EQ(record.ChartCenterX, c.precise);
    }
}

// Nothing is trimmed, and an empty text replaces the default host. ApplySettings registers no
// network client for an empty host, so storing one is not the same as removing the key.
TEST(SettingsRecordTest, ATextIsTakenAsStoredEvenWhenEmpty)
{
    struct Case {
        const char* stored;
        const char* expected;
    };
    const Case cases[] = {
        {"10.0.0.7", "10.0.0.7"}, {"", ""}, {" host ", " host "}, {"船", "船"}, {nullptr, "192.168.1.1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored == nullptr ? "(absent)" : c.stored);
        std::map<std::string, std::string> values;
        if (c.stored != nullptr) {
            values[SettingsKey::WifiHost] = c.stored;
        }
        EXPECT_EQ(Load(values).WifiHost, c.expected);
    }
}

// The store is empty, which shows that every key is asked for once whether or not it has a value.
// A new setting has to be added to the list at the place where the load reads it.
TEST(SettingsRecordTest, TheKeysAreReadInTheLoadOrder)
{
    RecordingSource source;
    SettingsRecord record;
    OutsideSettings outside;
    ReadSettings(source, record, outside);
    // CurveVector is asked for among the own ship's keys although its value is kept outside the
    // record. The other outside values come at the very end, after ROTSetting.
    const std::vector<std::string> expected = {
        "ChartScale",
        "ChartCenterX",
        "ChartCenterY",
        "SymbolScale",
        "FontScale",
        "ScreenSize",
        "CheckDeviation",
        "CheckCollision",
        "MaxXTD",
        "DCPA",
        "TCPA",
        "PosDev",
        "WifiHost",
        "WifiPort",
        "ComPort",
        "ComBaudRate",
        "AisEnabled",
        "Length",
        "Width",
        "Left",
        "Trail",
        "Draught",
        "Manual",
        "Own.HeadLine",
        "Own.VecLine",
        "Own.VECPER",
        "Own.PastTrack",
        "Own.TrackRecordTime",
        "BeamLine",
        "VECMRK",
        "ShowFRM",
        "FRMRadius",
        "ShowPreShip",
        "PreShipTime",
        "PreShipCount",
        "OwnDockMode",
        "OwnSoundingAlert",
        "OwnSoundingDepth",
        "OwnSoundingRange",
        "CurveVector",
        "Other.HeadLine",
        "Other.VecLine",
        "Other.VECPER",
        "Other.PastTrack",
        "Other.TrackRecordTime",
        "DeleteTime",
        "LabelType",
        "AisDockMode",
        "AisSoundingAlert",
        "AisSoundingDepth",
        "AisSoundingRange",
        "TwoShades",
        "ShallowContour",
        "SafetyContour",
        "DeepContour",
        "Simplified",
        "Symbolized",
        "ImportantText",
        "OtherText",
        "LightDescs",
        "ShowNotice",
        "ShowBorder",
        "RouteName",
        "RouteReverse",
        "RouteLocation",
        "DownMode",
        "SearchHistory",
        "ShowTrackline",
        "ROTSetting",
        "MeetingPoint",
        "MeetingRad",
        "TodayTide",
        "TodayTideData",
    };
    EXPECT_EQ(source.asked, expected);
    // Nothing stored: nothing changed.
    EXPECT_EQ(record.WifiHost, SettingsRecord{}.WifiHost);
    EXPECT_DOUBLE_EQ(record.ChartScale, SettingsRecord{}.ChartScale);
}

// One key of a pair is stored at a time and the field of the other group is checked too:
// "Own.VECPER" at 300 must leave the other ships' 360 alone.
TEST(SettingsRecordTest, OwnAndOtherShipKeysAreIndependent)
{
    const SettingsRecord record = Load({{"Own.VECPER", "300"}, {"Other.HeadLine", "0"}, {"Own.PastTrack", "1"}});
    EXPECT_EQ(record.OwnVECPER, 300);
    EXPECT_EQ(record.OtherVECPER, 360);
    EXPECT_TRUE(record.OwnHeadLine);
    EXPECT_FALSE(record.OtherHeadLine);
    EXPECT_TRUE(record.OwnPastTrack);
}

TEST(SettingsRecordTest, TheOutsideValuesAndTheLateKeysKeepTheirOwnDefaults)
{
    OutsideSettings outside;
    // With nothing stored, the outside object must come back with its own defaults. It is passed
    // again to the second load below, which writes its values into the same object.
    SettingsRecord record = Load({}, &outside);
    EXPECT_EQ(record.ShowTrackline, 2);
    EXPECT_EQ(record.ROTSetting, 0);
    EXPECT_DOUBLE_EQ(outside.MeetingRad, 0.5);
    EXPECT_FALSE(outside.CurveVector);

    record = Load({{"ShowTrackline", "3"},
                   {"ROTSetting", "2"},
                   {"MeetingPoint", "1"},
                   {"MeetingRad", "1.25"},
                   {"CurveVector", "1"},
                   {"TodayTide", "2026121210"},
                   {"TodayTideData", "[]"},
                   {"RouteName", "东航道"},
                   {"RouteReverse", "1"},
                   {"RouteLocation", "1"},
                   {"SearchHistory", R"([{"mmsi":1,"name":"x"},{"mmsi":2,"name":"y"}])"}},
                  &outside);
    EXPECT_EQ(record.ShowTrackline, 3);
    EXPECT_EQ(record.ROTSetting, 2);
    EXPECT_TRUE(outside.MeetingPoint);
    EXPECT_DOUBLE_EQ(outside.MeetingRad, 1.25);
    EXPECT_TRUE(outside.CurveVector);
    // The tide values are kept as the stored text, although they look like a number and a JSON
    // list.
    EXPECT_EQ(outside.TodayTide, "2026121210");
    EXPECT_EQ(outside.TodayTideData, "[]");
    EXPECT_EQ(record.RouteName, "东航道");
    EXPECT_TRUE(record.RouteReverse);
    EXPECT_TRUE(record.RouteLocation);
    ASSERT_EQ(record.SearchHistory.Size(), 2u);
    // The first element of the stored list is also the first entry after the load; the order isn't
    // turned round.
    EXPECT_EQ(record.SearchHistory.Entries()[0].mmsi, 1);
}

// The same rules have to hold when the values come through the real table and not the map above,
// including the difference between an empty value and an absent key.
TEST(SettingsRecordTest, TheSettingsStoreIsASource)
{
    // Declared before the table, so it is destroyed after it: the table is gone before the
    // directory's destructor runs.
    TestSupport::TempDir temp;
    KeyValueTable store;
    ASSERT_TRUE(store.OpenFile(temp.Join(".velkor.cfg"), "config"));
    ASSERT_TRUE(store.SetFloat(SettingsKey::DCPA, 1500.0f));
    // An empty text written on purpose: it must be read as 0 and not as the default of 100.
    ASSERT_TRUE(store.Set(SettingsKey::MaxXTD, ""));
    ASSERT_TRUE(store.SetBool(SettingsKey::CheckDeviation, false));
    StoreSettingsSource source(store);
    SettingsRecord record;
    OutsideSettings outside;
    ReadSettings(source, record, outside);
    EXPECT_FLOAT_EQ(record.DCPA, 1500.0f);
    EXPECT_FLOAT_EQ(record.MaxXTD, 0.0f);
    EXPECT_FALSE(record.CheckDeviation);
    // This key was never written, so the table has to report it as absent; an empty text in its
    // place would switch the setting off.
    EXPECT_TRUE(record.CheckCollision);
}

// A value goes through its Store function, the table and ReadSettings, and must come out
// unchanged. The written values differ from the defaults, so a value that was lost on the way
// could not pass unnoticed.
TEST(SettingsRecordTest, EveryStoredFormReadsBackAsWritten)
{
    TestSupport::TempDir temp;
    KeyValueTable store;
    // Closed: nothing is written.
    EXPECT_FALSE(StoreSwitch(store, SettingsKey::Manual, true));
    ASSERT_TRUE(store.OpenFile(temp.Join(".velkor.cfg"), "config"));
    SettingsRecord written;
    written.Manual = true;
    written.CheckCollision = false;
    written.TCPA = -720;
    written.DCPA = 1234.5f;
    written.ChartCenterX = 121.123456;
    written.WifiHost = "";
    written.RouteName = "东航道";
    ASSERT_TRUE(StoreSwitch(store, SettingsKey::Manual, written.Manual));
    ASSERT_TRUE(StoreSwitch(store, SettingsKey::CheckCollision, written.CheckCollision));
    ASSERT_TRUE(StoreInt(store, SettingsKey::TCPA, written.TCPA));
    ASSERT_TRUE(StoreFloat(store, SettingsKey::DCPA, written.DCPA));
    ASSERT_TRUE(StoreDouble(store, SettingsKey::ChartCenterX, written.ChartCenterX));
    ASSERT_TRUE(StoreText(store, SettingsKey::WifiHost, written.WifiHost));
    ASSERT_TRUE(StoreText(store, SettingsKey::RouteName, written.RouteName));
    // These three pin the stored text itself. Writing and reading could change together and still
    // agree, but values already in a user's file would then be read differently.
    EXPECT_EQ(store.Get(SettingsKey::Manual), "1");
    EXPECT_EQ(store.Get(SettingsKey::TCPA), "-720");
    // A float is written with six decimals; 1234.5 has an exact binary form, so the text has no
    // rounding in it.
    EXPECT_EQ(store.Get(SettingsKey::DCPA), "1234.500000");
    StoreSettingsSource source(store);
    SettingsRecord read;
    OutsideSettings outside;
    ReadSettings(source, read, outside);
    EXPECT_TRUE(read.Manual);
    EXPECT_FALSE(read.CheckCollision);
    EXPECT_EQ(read.TCPA, -720);
    EXPECT_FLOAT_EQ(read.DCPA, 1234.5f);
    EXPECT_DOUBLE_EQ(read.ChartCenterX, 121.123456);
    EXPECT_EQ(read.WifiHost, "");
    EXPECT_EQ(read.RouteName, "东航道");
}

TEST(SettingsRecordTest, TheScreenDiagonalComesFromTheStoredSizeOrThePitch)
{
    EXPECT_FLOAT_EQ(ScreenSizeInches(13.3f, 0.2f, 1920, 1080), 13.3f);
    EXPECT_NEAR(ScreenSizeInches(0.0f, 0.2f, 1920, 1080), 17.35f, 0.01f);
}

}  // namespace
}  // namespace Velkor
