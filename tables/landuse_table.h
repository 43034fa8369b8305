#pragma once
// Reader of the land-use table "[landuse_table]" into an array of N+1
// land-use entries (record 0 is the header record).  Every failure writes its
// FATAL messages and throws 29; nothing of the table is kept then.

#include <string>
#include <string_view>
#include <vector>

#include "tables/landuse_entry.h"

namespace vandra {

class diagnostics_log;
class modelobject;

// Reads the whole section from the model object's control file.
// soilModelVariant 2 (layered soil model): old lines also carry RootDist and HReduDry.
void readLanduseTable(modelobject& mo, int soilModelVariant, std::vector<landuse_entry>& table);

// An old one-line entry (method 1): code, name, albedo, twelve monthly
// resistances, four fix-point days with LAI, Z0, VCF and RootDepth at them.
void readOldLanduseLine(landuse_entry& e, diagnostics_log& log, const std::string& line, int soilModelVariant);

// A block entry of the method named "VariableDayCount", "DynamicPhenology_1",
// "DynamicPhenology_2", "DynamicPhenology_3" or "DynamicPhenology_4".
void readLanduseEntry(landuse_entry& e, diagnostics_log& log, const std::string& text, std::string_view methodName);

// "JulDays" into julDays, julDaysWork and fixPointCount; returns the count.
int readFixPointDays(landuse_entry& e, std::string_view text);
// "SoilTillage" into tillageDays and tillageCount; returns the count.
int readTillageDays(landuse_entry& e, std::string_view text);

}  // namespace vandra
