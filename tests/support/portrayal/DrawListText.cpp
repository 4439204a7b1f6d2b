#include "tests/support/portrayal/DrawListText.h"

#include <cstdio>
#include <map>
#include <vector>

#include "chart/InstructionText.h"
#include "chart/PortrayalRecords.h"
#include "chart/PresentationLibrary.h"
#include "portrayal/DrawItems.h"

namespace Velkor::TestSupport {

namespace {

std::string Name(const Symbols& set, int32_t index)
{
    const Symbol* drawing = index >= 0 ? set.At(index) : nullptr;
    return drawing != nullptr ? drawing->name : "?" + std::to_string(index);
}

std::string Colour(const PresentationLibrary& library, int32_t index)
{
    const auto& names = library.colorTokens.Names();
    return index >= 0 && static_cast<size_t>(index) < names.size() ? names[static_cast<size_t>(index)]
                                                                   : "?" + std::to_string(index);
}

std::string Number(double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%g", value);
    return buffer;
}

const char* PatternName(InstLinePattern pattern)
{
    switch (pattern) {
    case InstLinePattern::Dashed: return "DASH";
    case InstLinePattern::Dotted: return "DOTT";
    default: return "SOLD";
    }
}

std::string TextFields(const InstTX& text, const PresentationLibrary& library)
{
    return std::to_string(text.hjust) + "," + std::to_string(text.vjust) + "," + std::to_string(text.bodySize) + "," +
           Colour(library, text.colour) + ",group " + std::to_string(text.displayGroup);
}

const char* KindName(DrawItemKind kind)
{
    switch (kind) {
    case DrawItemKind::FeatureGroup: return "L";
    case DrawItemKind::AreaFeature: return "A";
    case DrawItemKind::PointFeature: return "P";
    case DrawItemKind::Symbols: return "SYS";
    case DrawItemKind::RotatedSymbols: return "SYSA";
    }
    return "?";
}

}  // namespace

std::string DescribeInstruction(const InstBS& instruction, const PresentationLibrary& library)
{
    switch (instruction.Kind()) {
    case InstKind::TX: {
        const auto& text = static_cast<const InstTX&>(instruction);
        return "TX(" + text.text + "," + TextFields(text, library) + ")";
    }
    case InstKind::TE: {
        const auto& text = static_cast<const InstTE&>(instruction);
        std::string attributes;
        for (const std::string& attribute : text.attributes) {
            attributes += (attributes.empty() ? "" : " ") + attribute;
        }
        return "TE(" + text.text + ",'" + attributes + "'," + TextFields(text, library) + ")";
    }
    case InstKind::SY: return "SY(" + Name(library.symbols, static_cast<const InstSY&>(instruction).symbol) + ")";
    case InstKind::SYA: {
        const auto& symbol = static_cast<const InstSYA&>(instruction);
        return "SY(" + Name(library.symbols, symbol.symbol) + "," + symbol.attribute + ")";
    }
    case InstKind::SYD: {
        const auto& symbol = static_cast<const InstSYD&>(instruction);
        return "SY(" + Name(library.symbols, symbol.symbol) + "," + Number(symbol.rotation) + ")";
    }
    case InstKind::SYS: {
        std::string names;
        for (uint16_t symbol : static_cast<const InstSYS&>(instruction).symbols) {
            names += (names.empty() ? "" : " ") + Name(library.symbols, symbol);
        }
        return "SYS(" + names + ")";
    }
    case InstKind::DIR: {
        const auto& direction = static_cast<const InstDIR&>(instruction);
        return "DIR(" + Number(direction.range) + "," + Number(direction.orientation) + ")";
    }
    case InstKind::SEC: {
        const auto& sector = static_cast<const InstSEC&>(instruction);
        return "SEC(" + Number(sector.sectorStart) + "," + Number(sector.sectorEnd) + "," +
               std::to_string(sector.arcRadius) + "," + Colour(library, sector.colour) + ")";
    }
    case InstKind::LS: {
        const auto& line = static_cast<const InstLS&>(instruction);
        return std::string("LS(") + PatternName(line.pattern) + "," + std::to_string(line.width) + "," +
               Colour(library, line.colour) + ")";
    }
    case InstKind::LC: return "LC(" + Name(library.linestyles, static_cast<const InstLC&>(instruction).linestyle) + ")";
    case InstKind::AC: {
        const auto& fill = static_cast<const InstAC&>(instruction);
        return "AC(" + Colour(library, fill.colour) + "," + std::to_string(fill.alpha) + ")";
    }
    case InstKind::AP: return "AP(" + Name(library.patterns, static_cast<const InstAP&>(instruction).pattern) + ")";
    case InstKind::CS: {
        const CsProcedure procedure = static_cast<const InstCS&>(instruction).procedure;
        const std::string_view name = CsProcedureName(procedure);
        return "CS(" + (name.empty() ? std::to_string(static_cast<int>(procedure)) : std::string(name)) + ")";
    }
    case InstKind::DP: return "DP(" + static_cast<const InstDP&>(instruction).text + ")";
    case InstKind::SL: {
        const auto& line = static_cast<const InstSL&>(instruction);
        return "SL(" + std::to_string(line.width) + "," + Colour(library, line.colour) + ")";
    }
    }
    return "?";
}

std::string DescribeList(const InstList& list, const PresentationLibrary& library)
{
    std::string text = "[";
    for (const auto& instruction : list) {
        text += (text.size() == 1 ? "" : ";") + DescribeInstruction(*instruction, library);
    }
    return text + "]";
}

std::string DescribeDrawList(const S57Draw& builder, const PresentationLibrary& library, const DrawListNames& names)
{
    std::string text;
    auto items = [&](const char* title, const S57Draw::ItemList& list) {
        text += std::string(title) + " items: " + std::to_string(list.size()) + "\n";
        for (const auto& item : list) {
            text += "  " + std::string(KindName(item->Kind())) + " geometry " + std::to_string(item->GeometryType()) +
                    " priority " + std::to_string(item->DisplayPriority());
            switch (item->Kind()) {
            case DrawItemKind::FeatureGroup: {
                const auto& group = static_cast<const S57Draw::DrawItemL&>(*item);
                text += " class " + std::to_string(group.Group().objectClass) + " scale " +
                        std::to_string(group.Group().scale);
                break;
            }
            case DrawItemKind::AreaFeature: {
                const auto& area = static_cast<const S57Draw::DrawItemA&>(*item);
                text += " record " + std::to_string(area.RecordOffset());
                break;
            }
            case DrawItemKind::PointFeature: {
                const auto& point = static_cast<const S57Draw::DrawItemP&>(*item);
                text += " at " + std::to_string(point.X()) + "," + std::to_string(point.Y());
                break;
            }
            case DrawItemKind::Symbols: {
                const auto& symbols = static_cast<const S57Draw::DrawItemSYS&>(*item);
                text += " at " + std::to_string(symbols.X()) + "," + std::to_string(symbols.Y()) + " symbols";
                for (uint16_t symbol : symbols.SymbolIndices()) {
                    text += " " + Name(library.symbols, symbol);
                }
                break;
            }
            case DrawItemKind::RotatedSymbols: {
                const auto& symbols = static_cast<const S57Draw::DrawItemSYSA&>(*item);
                text += " at " + std::to_string(symbols.X()) + "," + std::to_string(symbols.Y()) + " symbols";
                for (uint32_t entry : symbols.Entries()) {
                    text += " " + Name(library.symbols, S57Draw::DrawItemSYSA::EntrySymbol(entry)) + "@" +
                            std::to_string(S57Draw::DrawItemSYSA::EntryRotation(entry));
                }
                break;
            }
            }
            if (const InstList* instructions = item->Instructions()) {
                text += " " + DescribeList(*instructions, library);
            }
            text += "\n";
        }
    };
    items("area", builder.AreaItems());
    items("line", builder.LineItems());
    items("point", builder.PointItems());

    std::vector<EdgeRecord*> edges;
    builder.EdgeRecordsInDrawingOrder(edges);
    text += "edges in drawing order: " + std::to_string(edges.size()) + "\n";
    std::map<const InstList*, int> listNumbers;
    for (const EdgeRecord* edge : edges) {
        const std::string name = names.edge ? names.edge(edge->EdgeOffset) : "@" + std::to_string(edge->EdgeOffset);
        const bool interned = builder.FindInternedList(*edge->Instructions) == edge->Instructions;
        text += "  edge " + name + " priority " + std::to_string(edge->Priority) + " key " +
                std::to_string(edge->OrderKey) + (edge->SecondPassOnly != 0 ? " second-pass-only" : "") +
                (edge->Reversed != 0 ? " reversed" : "");
        if (interned) {
            auto [entry, added] = listNumbers.emplace(edge->Instructions, static_cast<int>(listNumbers.size()) + 1);
            text += " interned #" + std::to_string(entry->second);
        }
        text += " " + DescribeList(*edge->Instructions, library) + "\n";
    }
    text += "interned lists: " + std::to_string(builder.InternedListCount()) + "\n";
    if (const auto* first = dynamic_cast<const S57DrawC*>(&builder)) {
        text += "text items: " + std::to_string(first->TextItems().size()) + "\n";
        for (const TextItem* item : first->TextItems()) {
            text += "  at " + std::to_string(item->X) + "," + std::to_string(item->Y) + " record " +
                    std::to_string(item->RecordOffset) + " priority " + std::to_string(item->Priority) +
                    (item->Owned != 0 ? " owned " : " ") + DescribeInstruction(*item->Instruction, library) + "\n";
        }
    }
    return text;
}

}  // namespace Velkor::TestSupport
