// Text forms of instructions, instruction lists and a builder's draw lists, for golden files that a person can read:
// instructions in the S-52 text form with the library's names (SY(BOYCAN60), LS(DASH,2,CHMGD), CS(DEPARE)), a draw
// list as its items, edge records and interned lists, one per line.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "chart/InstList.h"
#include "portrayal/S57Draw.h"

namespace Velkor {
class PresentationLibrary;
}

namespace Velkor::TestSupport {

std::string DescribeInstruction(const InstBS& instruction, const PresentationLibrary& library);
// The instructions separated by ";", in brackets.
std::string DescribeList(const InstList& list, const PresentationLibrary& library);

// How a dump names an edge (by its point-array offset) and a feature group (by its descriptor).
struct DrawListNames {
    std::function<std::string(int32_t edgeOffset)> edge;
};

// The builder's area, line and point items in list order, its edge records in drawing order with the interned list
// each carries numbered as the dump meets it, and the count of interned lists; a first-pass builder adds its text
// items.
std::string DescribeDrawList(const S57Draw& builder, const PresentationLibrary& library,
                             const DrawListNames& names = {});

}  // namespace Velkor::TestSupport
