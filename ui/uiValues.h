// Text and size values that views resolve when they draw or measure: a literal or a provider callback, and the
// process-wide text table that texts starting with one '@' are looked up in.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <variant>

#include "ui/uiTypes.h"

namespace Velkor {

class uiRootPack;

// A literal UTF-8 text or a callback that provides one.
using uiTextValue = std::variant<std::string, std::function<std::string()>>;
// A length or a callback of the display scale (millimetres per pixel) that gives pixels.
using uiSizeValue = std::variant<uiLength, std::function<float(float)>>;

// Text key → language code → text. Created empty; the program registers no entries, so every key resolves to an
// empty text, but the lookup stays for localisation. UI thread only.
using uiTextTable = std::map<std::string, std::map<std::string, std::string>>;
uiTextTable& TextTable();

// The text: a literal or the provider's result (an empty provider gives an empty text). A text that starts with
// exactly one '@' is a key: it gives the table's text for the rest of the text in the root pack's language, or an
// empty text without a root pack or an entry. A text starting with "@@" is returned unchanged.
std::string ResolveText(const uiTextValue& value, const uiRootPack* rootPack);
// A length in pixels at the scale, or the callback's result (0 for an empty callback).
float ResolveSize(const uiSizeValue& value, float displayScale);

}  // namespace Velkor
