// The parameter tables of the configuration object: the multilayer land-use,
// land-use and soil tables, read from the open control file by the readers of
// the tables library.  A table that fails to read leaves its member empty, so
// nothing of a refused table is used later.

#include "config/defaultini.h"
#include "tables/landuse_table.h"
#include "tables/multilayer_table.h"
#include "tables/soil_table.h"

namespace vandra {

void defaultini::readMultilayerLanduse(int soil_model_variant) {
    multilayerTable.clear();
    vandra::readMultilayerLanduse(*this, soil_model_variant, multilayerTable);
}

void defaultini::readLanduseTable(int soil_model_variant) {
    landuseTable.clear();
    vandra::readLanduseTable(*this, soil_model_variant, landuseTable);
}

void defaultini::readSoilTable(int soil_model_variant) {
    soilTable.clear();
    vandra::readSoilTable(*this, soil_model_variant, soilTable);
}

}  // namespace vandra
