/*
 * Composes a sounding as a row of symbols, decides whether it counts as swept or of low accuracy,
 * and merges the instructions written in a feature's SYMINS attribute into a list. The two flags
 * CsQuasou sets correspond to the swept and lowAccuracy inputs of SoundingSymbols, which puts
 * their marks before the digits. Symbol numbers are taken from the shared CsContext, where a
 * negative number means there is no symbol to add.
 */
#include "portrayal/CsSoundings.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <memory>

#include "chart/InstructionText.h"
#include "chart/PortrayalSettings.h"
#include "chart/PresentationLibrary.h"
#include "chart/PresentationLibraryLoader.h"
#include "chart/ZNCFeature.h"
#include "portrayal/CsContext.h"
#include "portrayal/CsMakers.h"

namespace Velkor {

namespace {

// Collects digit symbols of the families; one missing family spoils the row.
class DigitRow {
public:
    explicit DigitRow(std::vector<uint16_t>& out) : out_(out) {}

    // The ten digits of a family are consecutive symbol numbers, so digit 7 of a family starting
    // at 200 is symbol 207. After one failure Finish adds no digits at all, because a row with a
    // digit left out would read as another depth.
    void Digit(int16_t family, int32_t digit)
    {
        if (family < 0 || digit < 0 || digit > 9) {
            complete_ = false;
            return;
        }
        if (count_ < digits_.size()) {
            digits_[count_++] = static_cast<uint16_t>(family + digit);
        }
    }
    // Appends the digits when all were found.
    void Finish()
    {
        if (complete_) {
            out_.insert(out_.end(), digits_.begin(), digits_.begin() + static_cast<std::ptrdiff_t>(count_));
        }
    }

private:
    // Held by reference, so the vector must outlive the row; it is written only in Finish.
    std::vector<uint16_t>& out_;
    std::array<uint16_t, 5> digits_{};  // a row has at most five digits
    size_t count_ = 0;
    bool complete_ = true;
};

// A missing mark is simply left out and does not affect the digits, unlike a missing digit family.
void AppendSingle(std::vector<uint16_t>& out, int16_t symbol)
{
    if (symbol >= 0) {
        out.push_back(static_cast<uint16_t>(symbol));
    }
}

}  // namespace

void SoundingSymbols(double depth, bool swept, bool lowAccuracy, std::vector<uint16_t>& out)
{
    out.clear();
    const CsContext& context = TheCsContext();
    if (context.Settings == nullptr) {
        return;
    }
    // The signed depth is compared with a small tolerance, so a depth equal to the safety depth
    // takes the shallow symbols.
    const bool shallow = AtMost(depth, context.Settings->SafetyDepth);
    if (swept) {
        AppendSingle(out, shallow ? context.SOUNDSB1 : context.SOUNDGB1);
    }
    if (lowAccuracy) {
        AppendSingle(out, shallow ? context.SOUNDSC2 : context.SOUNDGC2);
    }
    if (depth < 0.0) {
        AppendSingle(out, context.SOUNDSA1);
    }
    // The position in the array matches the tens figure in the names: family[1] is SOUNDS10 or
    // SOUNDG10. The digit calls below rely on this order.
    const std::array<int16_t, 6> family =
        shallow ? std::array<int16_t, 6>{context.SOUNDS00, context.SOUNDS10, context.SOUNDS20,
                                         context.SOUNDS30, context.SOUNDS40, context.SOUNDS50}
                : std::array<int16_t, 6>{context.SOUNDG00, context.SOUNDG10, context.SOUNDG20,
                                         context.SOUNDG30, context.SOUNDG40, context.SOUNDG50};
    const double v = std::fabs(depth);
    DigitRow row(out);
    if (v < 10000.0) {
        const auto i = static_cast<int32_t>(v);
        // Rounding can reach 10, which is not a digit and would spoil the row, so tenths stops at
        // 9: 9.97 has i 9 and t 10 and is shown as 9 and 9. A depth of 4.26 gives 4 and 3, while
        // 5.04 rounds to t 0 and shows only the 5.
        const auto t = static_cast<int32_t>(std::lround((v - i) * 10.0));
        const int32_t tenths = std::min(t, 9);
        if (v < 10.0) {
            row.Digit(family[1], i);
            if (t > 0) {
                row.Digit(family[5], tenths);
            }
        } else if (v < 31.0 && t != 0) {
            // 12.4 becomes 1, 2 and 4 from families 2, 1 and 5. With t 0, or from 31 on, the next
            // branch drops the fraction and uses families 1 and 0, so 31.9 shows 3 and 1.
            row.Digit(family[2], i / 10);
            row.Digit(family[1], i % 10);
            row.Digit(family[5], tenths);
        } else if (v < 100.0) {
            row.Digit(family[1], i / 10);
            row.Digit(family[0], i % 10);
        } else if (v < 1000.0) {
            row.Digit(family[2], i / 100);
            row.Digit(family[1], (i % 100) / 10);
            row.Digit(family[0], i % 10);
        } else {
            row.Digit(family[2], i / 1000);
            row.Digit(family[1], (i % 1000) / 100);
            row.Digit(family[0], (i % 100) / 10);
            row.Digit(family[4], i % 10);
        }
    } else if (v >= 10000.0) {
        // The first five characters of the fixed-point text. Depths whose text does not fit the buffer (about
        // 1e24 and more) and infinities get no digits.
        char text[32];
        const int length = std::snprintf(text, sizeof text, "%f", v);
        if (length <= 0 || length >= static_cast<int>(sizeof text)) {
            // Leaving here skips Finish, so marks already added stay in out without digits.
            return;
        }
        // From 10000 on the text has at least five digits before its point, so the five characters
        // read below exist and hold digits.
        const int16_t order[5] = {family[3], family[2], family[1], family[0], family[4]};
        for (int k = 0; k < 5; ++k) {
            const char c = text[k];
            row.Digit(order[k], c >= '0' && c <= '9' ? c - '0' : -1);
        }
    }
    // NaN matches neither branch and gets no digits.
    row.Finish();
}

void CsQuasou(const CurrentFeature& feature, bool positionLowAccuracy, bool& swept, bool& lowAccuracy)
{
    swept = false;
    lowAccuracy = false;
    if (CurrentS57Dictionary() == nullptr) {
        return;
    }
    std::array<bool, 32> values{};
    FeatureIntList(feature, "TECSOU", values);
    swept = values[6];
    if (positionLowAccuracy) {
        lowAccuracy = true;
        return;
    }
    // The array is used again for each attribute, so swept had to be taken from it first. An
    // absent attribute comes back as all false, so no flags of the previous one linger.
    FeatureIntList(feature, "QUASOU", values);
    if (values[3] || values[4] || values[5] || values[8] || values[9]) {
        lowAccuracy = true;
        return;
    }
    FeatureIntList(feature, "STATUS", values);
    lowAccuracy = values[18];
}

void CsSymins(const CurrentFeature& feature, InstList& out)
{
    const PresentationLibrary* library = CurrentPresentationLibrary();
    if (library == nullptr || CurrentS57Dictionary() == nullptr) {
        return;
    }
    const int32_t code = AttributeCode("SYMINS");
    // Code 0 means the acronym could not be resolved, so the feature is not searched for it.
    const std::optional<std::string_view> text = code == 0 ? std::nullopt : feature.FindAttribute(code);
    if (!text || text->empty()) {
        return;
    }
    InstList parsed;
    ParseS52Instructions(*text, *library, parsed);
    std::vector<std::unique_ptr<InstBS>> all;
    all.reserve(out.Count() + parsed.Count());
    for (const auto& instruction : out) {
        all.push_back(instruction->Clone());
    }
    for (const auto& instruction : parsed) {
        // CS instructions in the text are dropped, so the attribute cannot bring in another
        // conditional procedure.
        if (instruction->Kind() != InstKind::CS) {
            all.push_back(instruction->Clone());
        }
    }
    // The sort must be stable: within one rank the instructions already in out stay ahead of those
    // from the text, and each group keeps its own order.
    std::stable_sort(all.begin(), all.end(),
                     [](const auto& a, const auto& b) { return InstSortRank(*a) < InstSortRank(*b); });
    // Cleared only now, after its instructions were cloned into all; the clones then refill it in
    // sorted order.
    out.Clear();
    for (auto& instruction : all) {
        out.Append(std::move(instruction));
    }
}

}  // namespace Velkor
