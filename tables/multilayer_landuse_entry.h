#pragma once
// One type of the multilayer land-use table "[multilayer_landuse]": stacked
// land-use layers, each an ordinary class of the land-use table, with a light
// extinction coefficient and a scale of the leaf area index.  Record 0 of a
// table is its header record, whose code holds the number of entries.

#include <string>
#include <vector>

namespace vandra {

struct multilayer_landuse_entry {
    std::string name;
    int code = 0;  // header record: number of entries
    std::vector<int> landuseLayers;  // land-use codes in 1..count, element 0 = count
    int mlLayerCount = 1;
    std::vector<int> layerCodes;  // copy of landuseLayers
    int codeCopy = 0;
    double k_extinct = 0.3;
    double LAI_scale = 10.0;
};

inline void initMultilayerEntry(multilayer_landuse_entry& e) { e = multilayer_landuse_entry{}; }
inline void initMultilayerEntry(multilayer_landuse_entry& e, int code) {
    e = multilayer_landuse_entry{};
    e.code = code;
}
// Frees both lists and the name.
inline void releaseMultilayerEntry(multilayer_landuse_entry& e) {
    std::vector<int>().swap(e.landuseLayers);
    std::vector<int>().swap(e.layerCodes);
    std::string().swap(e.name);
}

}  // namespace vandra
