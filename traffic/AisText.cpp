#include "traffic/AisText.h"

namespace Velkor {

namespace {

bool IsKept(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ';
}

// Length of the text up to its terminator, or capacity when none lies inside.
size_t BoundedLength(const char* text, size_t capacity)
{
    size_t length = 0;
    while (length < capacity && text[length] != '\0') {
        ++length;
    }
    return length;
}

}  // namespace

void CleanAisText(char* text, size_t capacity)
{
    if (text == nullptr || capacity == 0) {
        return;
    }
    size_t length = BoundedLength(text, capacity);
    size_t written = 0;
    bool pendingSpace = false;
    for (size_t read = 0; read < length; ++read) {
        char c = text[read];
        if (c == '@') {
            break;
        }
        if (!IsKept(c)) {
            continue;
        }
        if (c == ' ') {
            // Leading spaces vanish; a run becomes one space, written only when a character follows.
            pendingSpace = written > 0;
            continue;
        }
        if (pendingSpace) {
            text[written++] = ' ';
            pendingSpace = false;
        }
        text[written++] = c;
    }
    for (size_t i = written; i < length; ++i) {
        text[i] = '\0';
    }
}

void CutAtAtSign(char* text, size_t capacity)
{
    if (text == nullptr) {
        return;
    }
    size_t length = BoundedLength(text, capacity);
    bool cut = false;
    for (size_t i = 0; i < length; ++i) {
        cut = cut || text[i] == '@';
        if (cut) {
            text[i] = '\0';
        }
    }
}

}  // namespace Velkor
