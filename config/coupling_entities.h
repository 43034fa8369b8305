#pragma once
// What the configuration object keeps of the external coupling: the settings
// of "[ExternalCoupling]", the grids read from and written for the external
// model, the zonal statistics written for it and the steps of the current
// exchange period.

#include <string>
#include <string_view>
#include <vector>

#include "app/memory_handling.h"
#include "core/zone_record.h"

namespace vandra {

// A grid the external model writes: read into the pool grid of that name.
struct coupling_read_grid {
    std::string fileName;
    std::string internalName;
    int fillCode = 0;
    int renameCode = 0;  // 1 rename after reading, 0 delete, any other value leave in place
    int poolIndex = 0;   // 0 until resolved
};

// A grid written for the external model.
struct coupling_write_grid {
    std::string fileName;
    std::string internalName;
    std::string writeCode;
    int poolIndex = 0;  // 0 until resolved
    // Rows 1..nrows, columns 1..ncols; only for the codes that accumulate.
    matrix_2d accumulation;
};

// A zonal statistic written for the external model.  The current values are
// those of the entity's statistic table (one zone slot per record, slot 0
// unused); the accumulation is this output's own, so two outputs of one
// entity never add into each other.
struct coupling_statistic {
    std::string fileName;
    std::string entity;
    std::string writeCode;
    const zone_records* zones = nullptr;  // null until resolved
    std::vector<double> accumulated;      // per zone slot

    int slotCount() const { return zones == nullptr ? 0 : static_cast<int>(zones->size()); }
    // The step's mean of the zone in slot k; 0 while the zone has no weight.
    double current(int slot) const {
        const zone_record& r = (*zones)[static_cast<std::size_t>(slot)];
        return r[zone_field::weight] > 0 ? r[zone_field::cell_count] / r[zone_field::weight] : 0.0;
    }
    unsigned zoneNumber(int slot) const {
        return static_cast<unsigned>((*zones)[static_cast<std::size_t>(slot)][zone_field::number]);
    }
};

struct coupling_settings {
    int mode = 0;  // 1: coupled
    std::string semaphoreFileName;
    int externalTimeStep = 0;  // minutes
    std::vector<coupling_read_grid> readGrids;
    std::vector<coupling_write_grid> writeGrids;
    std::vector<coupling_statistic> statistics;
    std::string informSemaphoreName;
    std::string informSemaphoreContent;
    int stepCounter = 0;  // steps of the current exchange period
    bool resolved = false;
};

// Write codes: "Sum" and "Mean" exactly, and every code beginning with
// "SumTotal", accumulate; the comparisons are case-sensitive.
inline bool is_sum_total_code(std::string_view code) { return code.substr(0, 8) == "SumTotal"; }
inline bool is_period_code(std::string_view code) { return code == "Sum" || code == "Mean"; }
inline bool is_accumulating_code(std::string_view code) { return is_period_code(code) || is_sum_total_code(code); }

}  // namespace vandra
