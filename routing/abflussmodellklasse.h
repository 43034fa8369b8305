#pragma once
// The routing ("[routing_model]"): routes the runoff of every subbasin
// through channels, lakes and reservoirs and compares it with observed
// discharge.  When it is released it writes "[routing_model]" to the storage
// file first (with truncation); the soil and snow models append after it.
//
// This header is the interface the driver works with; the computation comes
// in a later build.  A section that switches the module on is refused with
// the not-built code (core/not_built.h); without the section it is off.

#include <cstdint>
#include <string>
#include <vector>

#include "core/teilmodellklasse.h"

namespace vandra {

// What the routing takes from the soil model at construction.
struct soil_model_values {
    const zone_records* zone_table = nullptr;  // the subbasins of "zonegrid_soilmodel"
    const std::vector<int>* zone_index = nullptr;
    int subbasin_count = 0;
    int max_subbasin_code = 0;
    int storage_flag = 0;
};

class abflussmodellklasse : public teilmodellklasse {
public:
    // The routing has no tracers.  error: 0 on success, else the code after
    // its FATAL entry; 103 for anything unexpected.
    abflussmodellklasse(int& error, diagnostics_log& log, const module_setup& setup, const soil_model_values& soil);
    ~abflussmodellklasse() override = default;

    // With lakes: the lake section and the lake, pond and input grids, the
    // input chosen by the order of interception and snow.
    virtual void LinkLakeGrids(bool interception_first);
    // When on, keeps the soil model's runoff table; a null table is FATAL 43.
    virtual void BindSubbasinRunoff(read_only_grid table);
    // When on, the first copy of the inflows from the runoff table.
    virtual void InitialiseRouting();
    // When on, keeps the table of external river flows (or none) for every element.
    virtual void BindRiverflowTable(read_only_grid table);
    // Keeps the name; unless the flag is 0, 2 or 4 reads "[routing_model]" of the file.
    virtual void ReadStorageSection(const std::string& file_name, int storage_flag);
    virtual void ComputeStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year);
    // Writes the buffered lines of the routing statistic and of every element's files.
    virtual void FinishRun();

    soil_model_values soil;
    read_only_grid subbasin_runoff = nullptr;  // the soil model's
    read_only_grid riverflow_table = nullptr;
    bool interception_first = false;
    std::string storage_file_name;
};

}  // namespace vandra
