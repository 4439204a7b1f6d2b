// The light procedures. CsLights chooses a light's symbol (a floodlight or strip-light symbol, else a flare in the
// light's colour), a direction line for a directional light, a sector arc with its legs for a sector light (with a
// 25 mm arc where a wider sector of another light at the same position would hide a 20 mm one), and the text
// instructions of the light description. CsLitdsn assembles that description, "Dir Fl(2)(1)W 10s15.5m12M (occas)",
// from the light's attributes when its text instruction is drawn.
//
// Render thread only.
#pragma once

#include <string>

#include "chart/InstList.h"

namespace Velkor {

class CurrentFeature;

// The limit that marks an all-round light among the sector pairs of a light's value block.
constexpr double kAllRoundSectorLimit = 1.7e308;

// Appends the instructions of the light (object class LIGHTS) to the list; nothing without a dictionary.
void CsLights(const CurrentFeature& feature, InstList& out);

// The sector limits SECTR1 and SECTR2: each is its attribute's number when the attribute has a value (its missing
// flag then cleared), else 0 with the flag set.
void CsLightSectors(const CurrentFeature& feature, bool& firstMissing, double& first, bool& secondMissing,
                    double& second);

// The light description of the feature; text is replaced (empty without a dictionary).
void CsLitdsn(const CurrentFeature& feature, std::string& text);

}  // namespace Velkor
