#pragma once
// The snow model's section of the storage file: the per-subbasin glacier
// storages (ice, firn and snow), one line each, written with "%.17g" so a
// continued run takes them exactly.  Without glaciers they are 0.

#include <string>
#include <vector>

namespace vandra {

class storage_section_reader;

struct glacier_storage {
    double ice = 0, firn = 0, snow = 0;
};

inline constexpr const char* snow_section_header = "[snow_model]";

// The whole section, header and closing empty line included; storages 1..n
// (element 0 unused).
std::string snow_storage_section_text(const std::vector<glacier_storage>& storages);

// What reading the section found.  Nothing is taken unless ok.
struct snow_storage_reading {
    enum outcome { ok, mismatch, damaged } result = ok;
    std::string what;             // mismatch: "number of subbasins" or "subbasin code"; damaged: the line's content
    double expected = 0, found = 0;  // mismatch: the run's value and the file's
    int line = 0;                 // damaged: the line number where it broke off
    std::vector<glacier_storage> storages;  // 1..n
};

// Reads the section from a reader standing after its header, for a run of
// `subbasins` subbasins.
snow_storage_reading read_snow_storage_section(storage_section_reader& in, int subbasins);

}  // namespace vandra
