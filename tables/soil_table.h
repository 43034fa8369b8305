#pragma once
// Reader of the soil table "[soil_table]" into an array of N+1 soil entries
// (record 0 is the header record), with the hydraulic tables of every layer.
// Failures write their FATAL messages and throw 29 (block entries) or 30 (old
// lines, unequal layer counts, end of file); nothing of the table is kept then.

#include <string>
#include <string_view>
#include <vector>

#include "tables/soil_entry.h"

namespace vandra {

class diagnostics_log;
class modelobject;

// Most layers a soil type may have.  Every layer costs its hydraulic and
// frost tables (some 24 kB) per soil type and a value per cell in each layer
// grid of the soil model: a thousand is more than any profile is divided
// into, and a larger count in a short entry only exhausts memory.
inline constexpr int max_soil_layers = 1000;

// Reads the whole section; all soil types must have the same number of layers.
void readSoilTable(modelobject& mo, int soilModelVariant, std::vector<soil_entry>& table);

// An old one-line entry: code, name, FCap, mSB, ksat_strovel, suction and,
// for soilModelVariant 2, method 1 with one set of van Genuchten parameters,
// the number of layers and their thickness, maxratio and kReduction.
void readOldSoilLine(soil_entry& e, diagnostics_log& log, const std::string& line, int soilModelVariant);

// A block entry of horizons ("MultipleHorizons").
void readSoilEntry(soil_entry& e, diagnostics_log& log, const std::string& text, std::string_view methodName);

// The per-horizon values of a key (its last occurrence in `text`).  For
// "layers" (target null) it sets horizonCount and horizonLayers and returns
// the number of layers (more than max_soil_layers is entry_unreadable, with
// nothing set); otherwise every layer of horizon h gets the h-th
// number (horizons beyond the list take its last number), element 0 =
// element 1, and it returns the numbers read.
int readHorizonList(soil_entry& e, std::string_view text, std::string_view key, std::vector<double>* target);

}  // namespace vandra
