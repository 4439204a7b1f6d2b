// Reads arbitrary text as the screen's diagonal typed into the screen-size question. The reading must end with a
// result; an accepted text holds digits and at most one point, and gives a size above 0 and at most the largest
// screen size, leaving the size alone otherwise.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/ScreenSizeDialog.h"

namespace {

void Check(bool condition)
{
    if (!condition) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Velkor;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    float inches = -1.0f;
    if (!ParseScreenSizeText(text, inches)) {
        Check(inches == -1.0f);
        return 0;
    }
    Check(inches > 0.0f && inches <= kLargestScreenSize);
    int points = 0;
    for (char c : text) {
        Check(c == '.' || (c >= '0' && c <= '9'));
        points += c == '.' ? 1 : 0;
    }
    Check(points <= 1);
    return 0;
}
