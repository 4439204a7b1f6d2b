/*
 * Moves settings between stored text and typed fields, and converts between screen size and pixel
 * pitch. ReadSettings drives a SettingsReader, which asks the SettingsSource for one key at a time
 * and converts the text it finds to the type of the field; the Store functions go the other way,
 * straight to a KeyValueTable. A missing key leaves its field alone, so the record must hold its
 * defaults before a load. The readers report no errors: a text without a number simply counts as
 * 0.
 */
#include "app/SettingsRecord.h"

#include <cmath>
#include <limits>
#include <string>

#include "base/KeyValueTable.h"
#include "base/Text.h"

namespace Velkor {

namespace {

constexpr float kDefaultPitch = 0.2f;
constexpr float kSmallestPitch = 0.01f;
constexpr float kLargestPitch = 0.8f;
constexpr float kMillimetresPerInch = 25.4f;

// Reads one key after the other into their fields, keeping a field whose key is absent.
class SettingsReader {
public:
    explicit SettingsReader(SettingsSource& source) : source_(source) {}

    void Switch(std::string_view key, bool& field)
    {
        // The condition asks whether the optional holds a value, not whether the text is empty, so
        // a stored empty text still overwrites the field. The other reader methods rely on the
        // same test.
        if (std::optional<std::string> text = source_.Get(key)) {
            field = ReadStoredSwitch(*text);
        }
    }
    void Int(std::string_view key, int32_t& field)
    {
        if (std::optional<std::string> text = source_.Get(key)) {
            field = ReadStoredInt(*text);
        }
    }
    void Byte(std::string_view key, uint8_t& field)
    {
        if (std::optional<std::string> text = source_.Get(key)) {
            // Read as a 32-bit integer and then narrowed, which loses nothing for the documented
            // ROTSetting values 0 to 2.
            field = static_cast<uint8_t>(ReadStoredInt(*text));
        }
    }
    void Float(std::string_view key, float& field)
    {
        if (std::optional<std::string> text = source_.Get(key)) {
            field = ReadStoredFloat(*text);
        }
    }
    void Double(std::string_view key, double& field)
    {
        if (std::optional<std::string> text = source_.Get(key)) {
            field = ReadStoredDouble(*text);
        }
    }
    void Text(std::string_view key, std::string& field)
    {
        if (std::optional<std::string> text = source_.Get(key)) {
            // The text is this call's own string, so its buffer can be handed to the field without
            // copying.
            field = std::move(*text);
        }
    }
    void History(std::string_view key, SearchHistory& field)
    {
        if (std::optional<std::string> text = source_.Get(key)) {
            field.FromJson(*text);
        }
    }

private:
    SettingsSource& source_;
};

// Returns a new string. Used directly as an argument it lives until the reader call has finished,
// which is long enough for the string_view parameter; a view kept past that statement would
// dangle.
std::string Own(const char* base)
{
    return std::string(SettingsKey::OwnPrefix) + base;
}

std::string Other(const char* base)
{
    return std::string(SettingsKey::OtherPrefix) + base;
}

}  // namespace

SettingsRecord& CurrentSettings()
{
    // Built with its defaults on the first call; later calls return the same object, so callers
    // may keep the reference. The language guards only this construction against concurrent calls,
    // not later access to the fields.
    static SettingsRecord record;
    return record;
}

bool ReadStoredSwitch(std::string_view text)
{
    // Nothing is trimmed or parsed as a number: "01", "1 " and "true" are all off.
    return text == "1";
}

int32_t ReadStoredInt(std::string_view text)
{
    const long long value = LeadingInteger(text);
    // Clamped in the wider type, since a plain cast would wrap: 2147483648 would become
    // -2147483648, but here it gives 2147483647.
    if (value > std::numeric_limits<int32_t>::max()) {
        return std::numeric_limits<int32_t>::max();
    }
    if (value < std::numeric_limits<int32_t>::min()) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(value);
}

float ReadStoredFloat(std::string_view text)
{
    return static_cast<float>(LeadingDecimal(text));
}

double ReadStoredDouble(std::string_view text)
{
    return LeadingDecimal(text);
}

bool StoreSwitch(KeyValueTable& store, std::string_view key, bool value)
{
    // The && stops at a closed table, so no write is tried on it. All five Store functions share
    // this guard, and their false does not tell a closed table from a failed write.
    return store.IsOpen() && store.SetBool(key, value);
}

bool StoreInt(KeyValueTable& store, std::string_view key, int32_t value)
{
    return store.IsOpen() && store.Set(key, std::to_string(value));
}

bool StoreFloat(KeyValueTable& store, std::string_view key, float value)
{
    return store.IsOpen() && store.SetFloat(key, value);
}

bool StoreDouble(KeyValueTable& store, std::string_view key, double value)
{
    // Six decimals limit what comes back: a chart centre of 122.12345678 is read again as
    // 122.123457.
    return store.IsOpen() && store.SetDouble(key, value);
}

bool StoreText(KeyValueTable& store, std::string_view key, std::string_view value)
{
    return store.IsOpen() && store.Set(key, value);
}

std::optional<std::string> StoreSettingsSource::Get(std::string_view key)
{
    bool found = false;
    std::string text = store_.Get(key, &found);
    // Get hands back a string either way, so only the flag separates an absent key, which keeps
    // the default, from a stored empty text, which replaces it.
    if (!found) {
        return std::nullopt;
    }
    return text;
}

void ReadSettings(SettingsSource& source, SettingsRecord& record, OutsideSettings& outside)
{
    namespace K = SettingsKey;
    // Fields are filled in place and taken as stored, without range checks; limits such as those
    // on the port and the draught are tested when the values are applied. A second load does not
    // reset a field whose key has since disappeared.
    SettingsReader read(source);
    read.Double(K::ChartScale, record.ChartScale);
    read.Double(K::ChartCenterX, record.ChartCenterX);
    read.Double(K::ChartCenterY, record.ChartCenterY);
    read.Float(K::SymbolScale, record.SymbolScale);
    read.Float(K::FontScale, record.FontScale);
    read.Float(K::ScreenSize, record.ScreenSize);
    read.Switch(K::CheckDeviation, record.CheckDeviation);
    read.Switch(K::CheckCollision, record.CheckCollision);
    read.Float(K::MaxXTD, record.MaxXTD);
    read.Float(K::DCPA, record.DCPA);
    read.Int(K::TCPA, record.TCPA);
    read.Int(K::PosDev, record.PosDev);
    read.Text(K::WifiHost, record.WifiHost);
    read.Int(K::WifiPort, record.WifiPort);
    read.Int(K::ComPort, record.ComPort);
    read.Int(K::ComBaudRate, record.ComBaudRate);
    read.Switch(K::AisEnabled, record.AisEnabled);
    read.Int(K::Length, record.Length);
    read.Int(K::Width, record.Width);
    read.Int(K::Left, record.Left);
    read.Int(K::Trail, record.Trail);
    read.Int(K::Draught, record.Draught);
    read.Switch(K::Manual, record.Manual);
    // Both kinds of ship use the same five base names, so without the prefix their values would
    // meet under one key. The docking and sounding keys differ already and take none.
    read.Switch(Own(K::HeadLine), record.OwnHeadLine);
    read.Switch(Own(K::VecLine), record.OwnVecLine);
    read.Int(Own(K::VECPER), record.OwnVECPER);
    read.Switch(Own(K::PastTrack), record.OwnPastTrack);
    read.Int(Own(K::TrackRecordTime), record.OwnTrackRecordTime);
    read.Switch(K::BeamLine, record.BeamLine);
    read.Int(K::VECMRK, record.VECMRK);
    read.Switch(K::ShowFRM, record.ShowFRM);
    read.Int(K::FRMRadius, record.FRMRadius);
    read.Switch(K::ShowPreShip, record.ShowPreShip);
    read.Int(K::PreShipTime, record.PreShipTime);
    read.Int(K::PreShipCount, record.PreShipCount);
    read.Switch(K::OwnDockMode, record.OwnDockMode);
    read.Switch(K::OwnSoundingAlert, record.OwnSoundingAlert);
    read.Float(K::OwnSoundingDepth, record.OwnSoundingDepth);
    read.Float(K::OwnSoundingRange, record.OwnSoundingRange);
    // Goes to the outside values, which is why ApplySettings needs them as a separate argument.
    read.Switch(K::CurveVector, outside.CurveVector);
    read.Switch(Other(K::HeadLine), record.OtherHeadLine);
    read.Switch(Other(K::VecLine), record.OtherVecLine);
    read.Int(Other(K::VECPER), record.OtherVECPER);
    read.Switch(Other(K::PastTrack), record.OtherPastTrack);
    read.Int(Other(K::TrackRecordTime), record.OtherTrackRecordTime);
    read.Int(K::DeleteTime, record.DeleteTime);
    read.Int(K::LabelType, record.LabelType);
    read.Switch(K::AisDockMode, record.AisDockMode);
    read.Switch(K::AisSoundingAlert, record.AisSoundingAlert);
    read.Float(K::AisSoundingDepth, record.AisSoundingDepth);
    read.Float(K::AisSoundingRange, record.AisSoundingRange);
    read.Switch(K::TwoShades, record.TwoShades);
    read.Float(K::ShallowContour, record.ShallowContour);
    read.Float(K::SafetyContour, record.SafetyContour);
    read.Float(K::DeepContour, record.DeepContour);
    read.Switch(K::Simplified, record.Simplified);
    read.Switch(K::Symbolized, record.Symbolized);
    read.Switch(K::ImportantText, record.ImportantText);
    read.Switch(K::OtherText, record.OtherText);
    read.Switch(K::LightDescs, record.LightDescs);
    read.Switch(K::ShowNotice, record.ShowNotice);
    read.Switch(K::ShowBorder, record.ShowBorder);
    read.Text(K::RouteName, record.RouteName);
    read.Switch(K::RouteReverse, record.RouteReverse);
    read.Switch(K::RouteLocation, record.RouteLocation);
    read.Int(K::DownMode, record.DownMode);
    read.History(K::SearchHistory, record.SearchHistory);
    read.Int(K::ShowTrackline, record.ShowTrackline);
    read.Byte(K::ROTSetting, record.ROTSetting);
    read.Switch(K::MeetingPoint, outside.MeetingPoint);
    read.Double(K::MeetingRad, outside.MeetingRad);
    read.Text(K::TodayTide, outside.TodayTide);
    read.Text(K::TodayTideData, outside.TodayTideData);
}

float ComputePixelPitch(float screenSizeInches, int screenWidth, int screenHeight)
{
    // Written as a negated comparison so that NaN also takes the default; a test for 0 or less
    // would let it through.
    if (!(screenSizeInches > 0.0f)) {
        return kDefaultPitch;
    }
    // Converted before squaring, so the products are formed in float; as int they would overflow
    // from 46341 pixels on.
    const float width = static_cast<float>(screenWidth);
    const float height = static_cast<float>(screenHeight);
    const float diagonal = std::sqrt(width * width + height * height);
    const float pitch = screenSizeInches * kMillimetresPerInch / diagonal;
    // For 24 inches at 1920 x 1080 the diagonal is about 2203 pixels and the pitch 609.6 / 2203,
    // about 0.277, which is kept. At 100 inches it would be about 1.15, so 0.2 is returned. A
    // screen of 0 x 0 pixels divides by zero, and the resulting infinity fails the upper limit.
    return pitch >= kSmallestPitch && pitch <= kLargestPitch ? pitch : kDefaultPitch;
}

float ScreenSizeInches(float screenSizeInches, float pixelPitch, int screenWidth, int screenHeight)
{
    if (screenSizeInches > 0.0f) {
        return screenSizeInches;
    }
    const float width = static_cast<float>(screenWidth);
    const float height = static_cast<float>(screenHeight);
    // The inverse of ComputePixelPitch, used when no size is set: 1920 x 1080 at a pitch of 0.2
    // gives about 17.3 inches. The estimate is only returned, so the stored size stays unset.
    return std::sqrt(width * width + height * height) * pixelPitch / kMillimetresPerInch;
}

}  // namespace Velkor
