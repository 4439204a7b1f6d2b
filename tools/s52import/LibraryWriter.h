// Turns the importer's content into the program's own objects, whose writers make the "PSL" and "DIC" streams of
// the built-in resources.
#pragma once

#include <string>

#include "tools/s52import/LibraryContent.h"
#include "tools/s52import/S57Catalogue.h"

namespace Velkor {

class PresentationLibrary;
class S57Dictionary;

// The version both built-in streams carry.
constexpr int32_t kBuiltInLibraryVersion = 20170405;

// Fills an empty library with the tokens, palettes and the three drawing sets; false with a message when a name is
// repeated within a set. A pattern's box goes into its spacing: the library's spacing is the S-52 spacing plus the
// box less the painted drawing (its box with the pens), never below 0, so that the painter's cell (painted drawing
// plus spacing) is the S-52 cell (box plus spacing).
bool BuildPresentationLibrary(const LibraryContent& content, PresentationLibrary& library, std::string& error);

// Fills an empty dictionary with the catalogue's rows; false with a message on a repeated code or acronym.
bool BuildS57Dictionary(const S57Catalogue& catalogue, S57Dictionary& dictionary, std::string& error);

}  // namespace Velkor
