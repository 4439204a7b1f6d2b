// The two text grammars that build instruction lists.
//
// S-52 instruction texts, as the look-up tables and a feature's SYMINS attribute hold them:
//   SY(BOYCAN60);TX(OBJNAM,1,2,2,'15110',0,0,CHBLK,26);LS(DASH,1,CHBLK);AC(DEPDW,2);CS(DEPARE02)
// Extended style texts of the composite user-mark styles: the same commands with a longer TX and TE (every field
// given), an AC whose second argument is the alpha itself, and DP(text) and SL(width,colour,cap,join).
//
// Commands are separated by ";"; a command is its first two characters, its arguments the text between them plus
// "(" and the last character, split at the "," outside single quotes and trimmed (a quoted text keeps its commas
// and blanks; ";" inside quotes does not end a command either). Colour tokens and symbol, line-style and pattern names are
// resolved through the library: an unknown colour gives index -1 and the instruction is still made. An S-52 SY, LC
// or AP that names a drawing the library lacks becomes SY(QUESMRK1), so that the feature is not left invisible (it
// is skipped when the library lacks QUESMRK1 as well); any other unknown drawing name skips the instruction. Neither parser reports errors: a command that breaks its rule is skipped and
// the next one is parsed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "chart/Instructions.h"

namespace Velkor {

class InstList;
class PresentationLibrary;

// The symbol that stands in for a drawing the library lacks.
inline constexpr std::string_view kMissingDrawingSymbol = "QUESMRK1";

// Appends the instructions of an S-52 instruction text to the list (which is not cleared first). Every drawing the
// text names that the library lacks is appended to missing, when given, as its kind and name ("symbol WIMCOM01",
// "line style ...", "pattern ...").
void ParseS52Instructions(std::string_view text, const PresentationLibrary& library, InstList& list,
                          std::vector<std::string>* missing = nullptr);
// Appends the instructions of an extended style text to the list (which is not cleared first).
void ParseStyleInstructions(std::string_view text, const PresentationLibrary& library, InstList& list);

// The procedure of a CS argument, matched on its first six characters (DEPARE01 and DEPARE02 both give DEPARE);
// None for a shorter argument or an unknown name.
CsProcedure CsProcedureFromName(std::string_view name);
// The six-letter name of a procedure; empty for None and unknown numbers.
std::string_view CsProcedureName(CsProcedure procedure);

}  // namespace Velkor
