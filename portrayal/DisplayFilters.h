// The mariner's display filters, asked before a pass portrays a feature group, a feature or an instruction that a
// conditional procedure made: the scale minimum (SCAMIN) against CurrentScaleDenominator, the display category,
// the viewing groups and text groups of the portrayal settings, and the validity dates of a feature. The cell's own
// hidden features are SuppressedFeatures::Contains and NearPoint (chart/ZNCFile.h).
//
// Render thread only; the settings change only while the render thread is paused.
#pragma once

#include <cstdint>
#include <string_view>

#include "chart/ZNCFile.h"

namespace Velkor {

class CurrentFeature;
struct PortrayalRecord;

// A scale minimum below 0 hides; one above 0 hides once CurrentScaleDenominator exceeds it by more than 1. Display
// category 1 (base) shows only category 1, 2 (standard) categories 1, 2 and 4, any other setting everything. A
// viewing group is hidden only when the settings hold it with false.
bool IsInstructionVisible(uint8_t displayCategory, int32_t scaleMinimum, int32_t viewingGroup);
// IsInstructionVisible with the record's category and viewing group and the group's scale minimum.
bool IsFeatureGroupVisible(const ZNCFile::FeatureGroup& group, const PortrayalRecord& record);
// A text group is shown only when the settings hold it with true (an absent one is not shown).
bool IsTextGroupShown(int32_t textGroup);

// A date of the S-57 date attributes: YYYYMMDD, --MMDD or --MM (year and day 0 when not given).
struct S57Date {
    int32_t year = 0;
    int32_t month = 0;
    int32_t day = 0;
};
// False for any other length, or a 6- or 4-character text not starting with two minus signs. The numbers are read
// like the C library's decimal conversion (leading blanks, a sign, the digits up to the first other character).
bool ParseS57Date(std::string_view text, S57Date& date);

// Whether the feature read last is outside its validity dates on the day given (a UTC calendar date): DATSTA and
// DATEND bound it by full or yearless dates, PERSTA and PEREND by a period that repeats each year and that crosses
// the year's end when its start lies after its end. The start and end days themselves are inside. Attributes that
// are missing or do not parse are passed over. False without a dictionary.
bool IsOutOfDateOn(const CurrentFeature& feature, int32_t year, int32_t month, int32_t day);

// Whether to hide the feature whose record lies at the offset for its dates, on the display date of the settings
// (the clock's date when it is negative). The record is read into feature first unless loaded is set (and loaded
// is set after a successful read); a record that cannot be read hides the feature. False without a dictionary.
bool IsFeatureOutOfDate(const ZNCFile& cell, int32_t recordOffset, CurrentFeature& feature, uint8_t& loaded);

// The date filter as the passes apply it: a feature whose flag byte has bit 4 set (the geometry block's feature
// flags, a point entry's flags) is tested unless the settings show all dates; true to hide it.
bool FailsDateFilter(uint8_t featureFlags, const ZNCFile& cell, int32_t recordOffset, CurrentFeature& feature,
                     uint8_t& loaded);

}  // namespace Velkor
