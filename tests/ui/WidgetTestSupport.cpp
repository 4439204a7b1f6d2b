/*
 * Picks the one-line and in-rectangle text records out of a canvas log and turns each from wide
 * characters into UTF-8.
 */
#include "WidgetTestSupport.h"

#include "base/Text.h"

namespace Velkor::TestSupport {

std::vector<std::string> DrawnTexts(const CanvasRecorder& log)
{
    std::vector<std::string> texts;
    for (const CanvasRecord& record : log.Records()) {
        if (record.op == CanvasOp::Text || record.op == CanvasOp::TextInRect) {
            texts.push_back(WideToUtf8(record.text));
        }
    }
    return texts;
}

}  // namespace Velkor::TestSupport
