// The toolkit's shared constants other than colours (ui/UiColors.h) and texts (ui/UiTexts.h): the font families,
// the frozen half-millimetre width, the data-source style field, the style keys of a view's style object and the
// language code of the UI. Each is a constant of its own in every translation unit that includes this header;
// nothing writes them.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/FieldInfo.h"
#include "base/PixelSize.h"

namespace Velkor {

// The font family of every toolkit text that does not set another. The project's font configuration maps it to
// free fonts with Chinese coverage.
constexpr std::wstring_view kFontMain = L"Consolas";
// The font family of the target-ship card and the meeting list item.
constexpr std::wstring_view kFontNarrow = L"Arial Narrow";

// 0.5 mm in pixels at the pixel size the program starts with (0.2 mm): 2.5 for the whole run, whatever the pixel
// size becomes later. The connection-status block ends its background fill this many pixels above its bottom edge.
constexpr float kHalfMillimetreWidth = 0.5f / kDefaultPixelSizeMm;

// The field of a data-source layer that holds a feature's own style: its name and its value kind (a blob).
struct DataSourceStyleField {
    std::string_view name;
    uint8_t kind;
};
constexpr DataSourceStyleField kDataSourceStyleField{"VELKOR_STYLE", kFieldBlob};

// Keys of a view's style object (ui/uiStyle.h).
// The view has been made draggable once.
constexpr std::string_view kStyleDraggable = "VELKOR_DRAGGABLE";
// The colour the topmost popup mask paints (a colour word as an unsigned number).
constexpr std::string_view kStyleMaskColor = "VELKOR_MASKCOLOR";
// The view is a modeless popup, a root child without a mask.
constexpr std::string_view kStyleModeless = "VELKOR_MODALESS";
// A press outside the modeless popup closes it.
constexpr std::string_view kStyleOutClickToClose = "VELKOR_OUTCLICKTOCLOSE";

// The language code of the text table, copied into every root pack.
constexpr std::string_view kLanguageCode = "zh";

}  // namespace Velkor
