/*
 * Turns a text or size value into a concrete string or pixel count on each call; nothing is
 * cached, so a provider's new result or a changed root pack language takes effect at the next
 * call.
 */
#include "ui/uiValues.h"

#include "ui/uiRootPack.h"

namespace Velkor {

uiTextTable& TextTable()
{
    static uiTextTable table;
    return table;
}

std::string ResolveText(const uiTextValue& value, const uiRootPack* rootPack)
{
    std::string text;
    if (const auto* literal = std::get_if<std::string>(&value)) {
        text = *literal;
    } else if (const auto* provider = std::get_if<std::function<std::string()>>(&value); provider && *provider) {
        text = (*provider)();
    }
    // Only a text with exactly one leading '@' is a key.
    if (text.empty() || text[0] != '@' || (text.size() > 1 && text[1] == '@')) {
        return text;
    }
    if (rootPack == nullptr) {
        return {};
    }
    const uiTextTable& table = TextTable();
    // The key leaves out the '@': "@ok" looks up "ok". Using find keeps a miss from adding an
    // entry to the shared table.
    auto entry = table.find(text.substr(1));
    if (entry == table.end()) {
        return {};
    }
    auto translated = entry->second.find(rootPack->language);
    return translated != entry->second.end() ? translated->second : std::string();
}

// Mm(10) at a scale of 0.2 gives 50 pixels; a callback receives the scale and must return pixels
// itself.
float ResolveSize(const uiSizeValue& value, float displayScale)
{
    if (const auto* length = std::get_if<uiLength>(&value)) {
        return length->Pixels(displayScale);
    }
    const auto& callback = std::get<std::function<float(float)>>(value);
    return callback ? callback(displayScale) : 0.0f;
}

}  // namespace Velkor
