// Composite mark styles: named lists of S-52 presentation instructions with which user marks and chart corrections
// are drawn (a symbol for a point, a line style for a line or a circle, a fill and an outline for an area). They
// come in three process-wide lists, one per geometry kind, each filled from a JSON text: the program's presets
// below, or a text the user's settings hold ("CompositeStylesP", "CompositeStylesL", "CompositeStylesA").
//
// The JSON text is an array of objects, each with "name" (string) and "inst" (string of instructions in the extended
// style text form of chart/InstructionText.h: instructions separated by ";", arguments by ","). Marks refer to their
// style by name; the style pickers list the styles in order.
//
// Threads: the lists are filled on the UI thread during start-up, before the render thread draws any mark, and are
// read without a lock; whoever replaces a list while the render thread runs pauses it first.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "chart/InstList.h"

namespace Velkor {

class PresentationLibrary;

// The geometry a list of styles serves.
enum class CompositeStyleKind : uint8_t { Point = 1, Line = 2, Area = 3 };

// One named style: the instructions a mark of this style is drawn with.
struct CompositeStyle {
    // UTF-8.
    std::string name;
    InstList instructions;
};

// Why the last ParseCompositeStyles of a list failed.
enum class CompositeStyleError : uint8_t {
    None = 0,
    // No presentation library is loaded (or none was given).
    NoLibrary = 1,
    // The list's kind is not point, line or area.
    BadKind = 2,
    // The text is not JSON.
    NotJson = 3,
    // The JSON value is not an array.
    NotArray = 4,
};

class CompositeStyleList {
public:
    explicit CompositeStyleList(CompositeStyleKind listKind) : kind(listKind) {}
    ~CompositeStyleList() = default;
    CompositeStyleList(const CompositeStyleList&) = delete;
    CompositeStyleList& operator=(const CompositeStyleList&) = delete;

    // The style the name indexes (the later one of two that share a name), or null.
    const CompositeStyle* Find(std::string_view styleName) const;
    // The style at the position, or null for a position out of range or an empty slot.
    const CompositeStyle* At(size_t index) const;
    size_t Size() const { return styles.size(); }

    // In the order of the JSON array.
    std::vector<std::unique_ptr<CompositeStyle>> styles;
    // Name to style; when two styles share a name the later one is indexed (both stay in styles).
    std::map<std::string, CompositeStyle*, std::less<>> byName;
    const CompositeStyleKind kind;
    // Why the last parse failed; None after a successful one.
    CompositeStyleError lastError = CompositeStyleError::None;
};

// The three process-wide lists, empty until start-up fills them: point styles, line styles (circles use them too)
// and area styles.
CompositeStyleList& PointMarkStyles();
CompositeStyleList& LineMarkStyles();
CompositeStyleList& AreaMarkStyles();
// The process-wide list of the kind; the point list for any other value.
CompositeStyleList& MarkStyles(CompositeStyleKind kind);

// Replaces the list by the styles of the JSON text, with the instructions parsed against the current presentation
// library and those the list's kind does not keep dropped (points keep SY and SYD; lines LS, LC and SL; areas LS,
// LC, AC, AP and SL). False, with the list unchanged and the reason in lastError, when no library is loaded, the
// kind is not 1, 2 or 3, the text is not JSON or its value is not an array. Elements that are not objects with a
// string "name" and a string "inst" are skipped; instructions that do not parse are dropped; an empty "inst" gives
// a style without instructions.
bool ParseCompositeStyles(CompositeStyleList& list, std::string_view json);
// The same with a library of the caller's (null fails as when none is loaded).
bool ParseCompositeStyles(CompositeStyleList& list, std::string_view json, const PresentationLibrary* library);

// Deletes every style of the list with its instructions and leaves the list empty.
void FreeCompositeStyles(CompositeStyleList& list);

// Whether a list of the kind keeps instructions of the type.
bool CompositeStyleKeeps(CompositeStyleKind kind, InstKind instruction);

// The program's preset styles of the kind as their JSON text (UTF-8): 26 point styles, 7 line styles, 3 area
// styles; the text of the point list for any other value.
std::string_view PresetCompositeStyles(CompositeStyleKind kind);

}  // namespace Velkor
