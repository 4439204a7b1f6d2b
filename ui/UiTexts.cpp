#include "ui/UiTexts.h"

#include "base/Text.h"

namespace Velkor::Texts {

namespace {

// The narrow texts in code page 936, converted together from their UTF-8 form on the first call.
struct GbkTexts {
    std::string degree;
    std::string morning;
    std::string afternoon;
    std::string today;
    std::string hourOClock;
};

std::string ToGbk(std::string_view utf8)
{
    return WideToUtf8(Utf8ToWide(utf8), kCodePageGbk);
}

const GbkTexts& Gbk()
{
    static const GbkTexts texts{ToGbk("°"), ToGbk("上午"), ToGbk("下午"), ToGbk("今天"), ToGbk("点")};
    return texts;
}

// Converted while the program starts, before any screen asks for them.
[[maybe_unused]] const GbkTexts& convertedAtStart = Gbk();

}  // namespace

const std::string& Units::DegreeGbk()
{
    return Gbk().degree;
}

const std::string& Units::MorningGbk()
{
    return Gbk().morning;
}

const std::string& Units::AfternoonGbk()
{
    return Gbk().afternoon;
}

const std::string& TideAndMap::TodayGbk()
{
    return Gbk().today;
}

const std::string& TideAndMap::HourOClockGbk()
{
    return Gbk().hourOClock;
}

}  // namespace Velkor::Texts
