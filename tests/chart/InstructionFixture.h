// A small presentation library for the instruction tests: colour tokens, symbols, line styles and patterns with
// names only (instructions refer to them by name and index, never draw them).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "chart/InstList.h"
#include "chart/PresentationLibrary.h"

namespace Velkor::TestSupport {

// Tokens NODTA 0, DEPDW 1, CHBLK 2, CHMGD 3, DNGHL 4, LANDA 5; symbols ACHARE51 0, BOYCAN60 1, LOWACC01 2,
// DANGER01 3; line styles ACHARE51 0, CTYARE51 1; patterns AIRARE02 0, DIAMOND1 1.
inline std::unique_ptr<PresentationLibrary> MakeInstructionLibrary()
{
    auto library = std::make_unique<PresentationLibrary>();
    for (const char* token : {"NODTA", "DEPDW", "CHBLK", "CHMGD", "DNGHL", "LANDA"}) {
        library->colorTokens.AddToken(token);
    }
    auto add = [](Symbols& set, std::vector<std::string> names) {
        for (std::string& name : names) {
            std::unique_ptr<Symbol> drawing = set.CreateDrawing();
            drawing->name = std::move(name);
            set.Add(std::move(drawing));
        }
    };
    add(library->symbols, {"ACHARE51", "BOYCAN60", "LOWACC01", "DANGER01"});
    add(library->linestyles, {"ACHARE51", "CTYARE51"});
    add(library->patterns, {"AIRARE02", "DIAMOND1"});
    return library;
}

inline std::vector<uint8_t> EncodeList(const InstList& list, const PresentationLibrary& library)
{
    std::vector<uint8_t> bytes;
    list.Encode(bytes, library);
    return bytes;
}

}  // namespace Velkor::TestSupport
