#include "tools/s52import/VectorDrawing.h"

namespace Velkor {

std::string PathText(const DrawingStroke& stroke)
{
    if (stroke.isCall) {
        return {};
    }
    std::string text;
    size_t next = 0;
    auto numbers = [&](size_t count) {
        for (size_t i = 0; i < count && next < stroke.coordinates.size(); ++i) {
            if (i > 0) {
                text += ',';
            }
            text += std::to_string(stroke.coordinates[next++]);
        }
    };
    const std::string& commands = stroke.commands;
    for (size_t i = 0; i < commands.size(); ++i) {
        if (!text.empty()) {
            text += ';';
        }
        char letter = commands[i];
        text += letter;
        switch (letter) {
        case 'M':
            numbers(2);
            break;
        case 'L':
            if (i + 1 < commands.size()) {
                numbers(2 * static_cast<uint8_t>(commands[++i]));
            }
            break;
        case 'E':
            numbers(4);
            break;
        case 'A':
            numbers(3);
            if (i + 2 < commands.size()) {
                text += ',' + std::to_string(static_cast<uint8_t>(commands[i + 1])) + ',' +
                        std::to_string(static_cast<uint8_t>(commands[i + 2]));
                i += 2;
            }
            break;
        default:
            break;
        }
    }
    return text;
}

}  // namespace Velkor
