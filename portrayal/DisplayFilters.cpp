#include "portrayal/DisplayFilters.h"

#include <ctime>
#include <optional>

#include "base/Clock.h"
#include "chart/PortrayalRecords.h"
#include "chart/PortrayalSettings.h"
#include "chart/PresentationLibraryLoader.h"
#include "chart/S57Dictionary.h"
#include "chart/ZNCFeature.h"
#include "portrayal/PassGlobals.h"

namespace Velkor {

namespace {

// The C library's decimal conversion of a short text: leading blanks, an optional sign, then digits up to the first
// other character; 0 when there are none.
int32_t LeadingInteger(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int32_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

// The date attribute of that acronym, when the feature has it and it parses.
std::optional<S57Date> DateAttribute(const CurrentFeature& feature, const S57Dictionary& dictionary,
                                     std::string_view acronym)
{
    const S57Attribute* attribute = dictionary.FindAttribute(acronym);
    if (attribute == nullptr || attribute->code == 0) {
        return std::nullopt;
    }
    std::optional<std::string_view> text = feature.FindAttribute(attribute->code);
    S57Date date;
    if (!text || !ParseS57Date(*text, date)) {
        return std::nullopt;
    }
    return date;
}

// The month and day comparisons of a start and an end date within one year.
bool BeforeStart(const S57Date& start, int32_t month, int32_t day)
{
    return month < start.month || (month == start.month && start.day != 0 && day < start.day);
}

bool AfterEnd(const S57Date& end, int32_t month, int32_t day)
{
    return month > end.month || (month == end.month && end.day != 0 && day > end.day);
}

// A start date test: true hides. A start in a later year hides, one in an earlier year passes; otherwise the month
// and day decide.
bool HiddenByStart(const S57Date& start, int32_t year, int32_t month, int32_t day)
{
    if (start.year != 0 && year < start.year) {
        return true;
    }
    if (start.year != 0 && start.year < year) {
        return false;
    }
    return BeforeStart(start, month, day);
}

bool HiddenByEnd(const S57Date& end, int32_t year, int32_t month, int32_t day)
{
    if (end.year != 0 && year < end.year) {
        return false;
    }
    if (end.year != 0 && end.year < year) {
        return true;
    }
    return AfterEnd(end, month, day);
}

// A yearly period whose start (a missing day counting as the month's first) lies after its end (a missing day
// counting as the month's last) runs over the year's end.
bool CrossesYearEnd(const S57Date& start, const S57Date& end)
{
    const int32_t from = start.month * 100 + (start.day != 0 ? start.day : 1);
    const int32_t to = end.month * 100 + (end.day != 0 ? end.day : 31);
    return from > to;
}

}  // namespace

bool IsInstructionVisible(uint8_t displayCategory, int32_t scaleMinimum, int32_t viewingGroup)
{
    if (scaleMinimum < 0) {
        return false;
    }
    const double scale = CurrentScaleDenominator();
    if (scaleMinimum > 0 && scale > static_cast<double>(scaleMinimum) + 1.0) {
        return false;
    }
    const PortrayalSettings& settings = CurrentPortrayalSettings();
    switch (settings.DisplayCategory) {
    case 1:
        if (displayCategory != 1) {
            return false;
        }
        break;
    case 2:
        if (displayCategory != 1 && displayCategory != 2 && displayCategory != 4) {
            return false;
        }
        break;
    default: break;
    }
    const auto group = settings.ViewingGroupMap.find(viewingGroup);
    return group == settings.ViewingGroupMap.end() || group->second;
}

bool IsFeatureGroupVisible(const ZNCFile::FeatureGroup& group, const PortrayalRecord& record)
{
    return IsInstructionVisible(record.displayCategory, group.scale, record.viewingGroup);
}

bool IsTextGroupShown(int32_t textGroup)
{
    const PortrayalSettings& settings = CurrentPortrayalSettings();
    const auto group = settings.TextGroupMap.find(textGroup);
    return group != settings.TextGroupMap.end() && group->second;
}

bool ParseS57Date(std::string_view text, S57Date& date)
{
    date = {};
    switch (text.size()) {
    case 8:
        date.year = LeadingInteger(text.substr(0, 4));
        date.month = LeadingInteger(text.substr(4, 2));
        date.day = LeadingInteger(text.substr(6, 2));
        return true;
    case 6:
        if (text[0] != '-' || text[1] != '-') {
            return false;
        }
        date.month = LeadingInteger(text.substr(2, 2));
        date.day = LeadingInteger(text.substr(4, 2));
        return true;
    case 4:
        if (text[0] != '-' || text[1] != '-') {
            return false;
        }
        date.month = LeadingInteger(text.substr(2, 2));
        return true;
    default: return false;
    }
}

bool IsOutOfDateOn(const CurrentFeature& feature, int32_t year, int32_t month, int32_t day)
{
    const S57Dictionary* dictionary = CurrentS57Dictionary();
    if (dictionary == nullptr) {
        return false;
    }
    if (std::optional<S57Date> start = DateAttribute(feature, *dictionary, "DATSTA")) {
        if (HiddenByStart(*start, year, month, day)) {
            return true;
        }
    }
    if (std::optional<S57Date> end = DateAttribute(feature, *dictionary, "DATEND")) {
        if (HiddenByEnd(*end, year, month, day)) {
            return true;
        }
    }
    const std::optional<S57Date> periodStart = DateAttribute(feature, *dictionary, "PERSTA");
    const std::optional<S57Date> periodEnd = DateAttribute(feature, *dictionary, "PEREND");
    if (periodStart && periodEnd && periodStart->year == 0 && periodEnd->year == 0 &&
        CrossesYearEnd(*periodStart, *periodEnd)) {
        // November to March: hidden only between the end and the start.
        return BeforeStart(*periodStart, month, day) && AfterEnd(*periodEnd, month, day);
    }
    if (periodStart && HiddenByStart(*periodStart, year, month, day)) {
        return true;
    }
    return periodEnd && HiddenByEnd(*periodEnd, year, month, day);
}

bool IsFeatureOutOfDate(const ZNCFile& cell, int32_t recordOffset, CurrentFeature& feature, uint8_t& loaded)
{
    if (CurrentS57Dictionary() == nullptr) {
        return false;
    }
    if (loaded == 0) {
        if (!cell.ReadFeatureRecord(recordOffset, feature)) {
            return true;
        }
        loaded = 1;
    }
    int64_t seconds = CurrentPortrayalSettings().DisplayDate;
    if (seconds < 0) {
        seconds = CurrentClock().CalendarSeconds();
    }
    const auto time = static_cast<std::time_t>(seconds);
    std::tm calendar{};
    if (gmtime_r(&time, &calendar) == nullptr) {
        return false;
    }
    return IsOutOfDateOn(feature, calendar.tm_year + 1900, calendar.tm_mon + 1, calendar.tm_mday);
}

bool FailsDateFilter(uint8_t featureFlags, const ZNCFile& cell, int32_t recordOffset, CurrentFeature& feature,
                     uint8_t& loaded)
{
    return !CurrentPortrayalSettings().ShowAllDates && (featureFlags & ZNCFile::LineData::kFeatureHasDates) != 0 &&
           IsFeatureOutOfDate(cell, recordOffset, feature, loaded);
}

}  // namespace Velkor
