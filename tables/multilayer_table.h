#pragma once
// Reader of the optional multilayer land-use table "[multilayer_landuse]".
// Without the section the table stays empty (no multilayer land use).
// Failures write their FATAL message and throw 110, 111 or 112.

#include <string>
#include <vector>

#include "tables/multilayer_landuse_entry.h"

namespace vandra {

class diagnostics_log;
class modelobject;

// Reads the section into N+1 records, or leaves `table` empty when the
// section is absent.  soilModelVariant is not used.
void readMultilayerLanduse(modelobject& mo, int soilModelVariant, std::vector<multilayer_landuse_entry>& table);

// One entry: code and name, "Landuse_Layers" (codes separated by "," or ";"),
// k_extinct and LAI_scale.
void readMultilayerEntry(multilayer_landuse_entry& e, diagnostics_log& log, const std::string& text);

}  // namespace vandra
