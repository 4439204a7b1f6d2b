// A generic two-column readout row: each column a label above a value with an optional unit. The owner writes the
// members before every paint (it wraps the row's root OnDraw); the row only draws them. A right value marked signed
// is read back as a number and shown with one decimal and its sign, with a green right-pointing arrow for a positive
// and an alarm-coloured left-pointing one for a negative value.
//
// UI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "panels/main/InfoBlock.h"

namespace UI {

// Where a unit stands beside its value.
enum class UnitPlacement : int32_t { Top = 0, Middle = 1, Bottom = 2 };

class BkParallel : public Velkor::uiBlock {
public:
    // Installs Paint as the root group's OnDraw.
    BkParallel();

    int BlockId() const override { return kind; }
    // The host shelf's width, 0 without a host.
    float Width() const override;
    // height layout units in pixels.
    float Height() const override;

    // Draws the row from the members; nothing for an empty frame.
    void Paint(Velkor::Canvas* canvas);

    // The text a signed right value shows: "0.0" within 0.000001 of zero, else the number with one decimal and its
    // sign; v receives the number read.
    static std::string SignedValueText(const std::string& value, double& v);

    std::wstring leftLabel = L"---";
    std::wstring rightLabel = L"---";
    // Narrow texts in the system code page.
    std::string leftValue = "--.--";
    std::string rightValue = "--.--";
    std::string leftUnit;
    std::string rightUnit;
    // 0 top, 1 middle, 2 bottom; any other value draws no unit.
    int32_t leftUnitPlacement = 1;
    int32_t rightUnitPlacement = 1;
    bool rightValueSigned = false;
    int kind = 0;
    bool drawBackground = true;
    bool drawDivider = true;
    // Layout units.
    int32_t height = 18;
    float labelFontFactor = 0.6f;
    float valueFontFactor = 0.4f;
};

}  // namespace UI
