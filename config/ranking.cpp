// Ranking of the zone codes (subbasins) and of the region codes of the
// regional regressions: codes become ranks 1..n in ascending order.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/diagnostics_log.h"
#include "config/defaultini.h"
#include "core/parallel_rows.h"

namespace vandra {

namespace {

// Rounds half up, so -1 stays -1 and is refused rather than taken for zone 0.
// Not a number gives a value outside every valid range.
long long code_of(double value) {
    const double r = std::floor(value + 0.5);
    if (!(r >= -1e15 && r <= 1e15)) return -1;
    return static_cast<long long>(r);
}

// Map from code to rank (0 for absent codes) for codes sorted ascending.
std::vector<int> rank_map(const std::vector<int>& sorted_codes) {
    const int largest = sorted_codes.empty() ? 0 : sorted_codes.back();
    std::vector<int> map(static_cast<std::size_t>(largest) + 1, 0);
    for (std::size_t r = 0; r < sorted_codes.size(); ++r) {
        map[static_cast<std::size_t>(sorted_codes[r])] = static_cast<int>(r) + 1;
    }
    return map;
}

// Cells of one row side by side with the same code.
struct code_run {
    int first = 0;
    int length = 0;
    long long code = 0;
    bool counted = true;  // the cells count for the code (region grid: not nodata)
};

// What a row holds, in column order: its runs of codes up to the first
// invalid code, and that code's column (0 when there is none).  The rows are
// scanned in parallel; their runs are then taken in row order, so the ranks and
// the first failure are those of a scan cell by cell.
struct row_codes {
    std::vector<code_run> runs;
    int invalid = 0;
    int first = 0, last = -1;  // columns of the first and last cell with data

    void add(int j, long long code, bool counted) {
        if (!runs.empty()) {
            code_run& r = runs.back();
            if (r.first + r.length == j && r.code == code && r.counted == counted) {
                ++r.length;
                return;
            }
        }
        runs.push_back({j, 1, code, counted});
    }
};

}  // namespace

double defaultini::rankZones(const grid_entry& zone_entry, double** weights, int columns, int rows,
                             double nodata_value) {
    if (instance_count > 1) return 0;
    log() << "ranking zones from " << zone_entry.file_name << " for " << name() << "[end-entry]";
    double** zones = zone_entry.data;
    const std::string& file = zone_entry.file_name;

    row_extent.assign(static_cast<std::size_t>(rows) + 1, {0, -1});
    std::vector<row_codes> scan(static_cast<std::size_t>(rows) + 1);
    for_each_row(nullptr, {1, rows, columns}, [&](int i) {
        row_codes& row = scan[static_cast<std::size_t>(i)];
        for (int j = 1; j <= columns; ++j) {
            const double z = zones[i][j];
            if (z == nodata_value) continue;
            if (row.first == 0) row.first = j;
            row.last = j;
            const long long code = code_of(z);
            if (code < 0 || code > max_zone_code) {
                row.invalid = j;
                return;
            }
            row.add(j, code, true);
        }
    });
    std::vector<int> codes;
    std::vector<char> seen(static_cast<std::size_t>(max_zone_code) + 1, 0);
    for (int i = 1; i <= rows; ++i) {
        const row_codes& row = scan[static_cast<std::size_t>(i)];
        if (row.first > 0) row_extent[static_cast<std::size_t>(i)] = {row.first, row.last};
        for (const code_run& run : row.runs) {
            if (seen[static_cast<std::size_t>(run.code)]) continue;
            if (static_cast<int>(codes.size()) == max_zone_count) {
                log() << "FATAL: too much zones in " << file << ", (max. " << max_zone_count << ")!"
                      << "[end-entry]";
                throw 4;
            }
            seen[static_cast<std::size_t>(run.code)] = 1;
            codes.push_back(static_cast<int>(run.code));
        }
        if (row.invalid > 0) {
            log() << "FATAL: invalid zone code in " << file << "!\n (codes has to be between 0 and " << max_zone_code
                  << ")!" << "[end-entry]";
            throw 3;
        }
    }
    std::sort(codes.begin(), codes.end());
    zoneMap = rank_map(codes);
    zoneCount = static_cast<int>(codes.size());
    maxZoneCode = codes.empty() ? 0 : codes.back();

    zoneTable.assign(static_cast<std::size_t>(zoneCount) + 1, zone_record{});
    for (int r = 1; r <= zoneCount; ++r) {
        zoneTable[static_cast<std::size_t>(r)][zone_field::number] = codes[static_cast<std::size_t>(r) - 1];
    }
    for (int i = 1; i <= rows; ++i) {
        for (const code_run& run : scan[static_cast<std::size_t>(i)].runs) {
            zone_record& rec = zoneTable[static_cast<std::size_t>(zoneMap[static_cast<std::size_t>(run.code)])];
            if (weights == nullptr) {
                // Whole cells: a run adds up to the same sums as its cells one by one.
                rec[zone_field::cell_count] += run.length;
                rec[zone_field::area] += run.length;
                rec[zone_field::weight] += run.length;
                continue;
            }
            for (int j = run.first; j < run.first + run.length; ++j) {
                const double w = weights[i][j];
                rec[zone_field::cell_count] += 1;
                rec[zone_field::area] += w;
                rec[zone_field::weight] += w;
            }
        }
    }

    double total = 0;
    for (int r = 1; r <= zoneCount; ++r) total += zoneTable[static_cast<std::size_t>(r)][zone_field::area];
    if (total == 0) {
        log() << "FATAL: all cells in the zone grid " << file << " are NODATA!" << "[end-entry]";
        throw 7;
    }
    for (int r = 1; r <= zoneCount; ++r) {
        zone_record& rec = zoneTable[static_cast<std::size_t>(r)];
        rec[zone_field::share] = rec[zone_field::area] / total;
    }
    zoneTable[0][zone_field::share] = total * cellsize * cellsize / 1000000.0;
    return zoneTable[0][zone_field::share];
}

void defaultini::rankRegions(int region_grid_index) {
    if (instance_count > 1) return;
    const grid_entry& entry = pool()[region_grid_index];
    log() << "ranking regions from " << entry.file_name << " for " << name() << "[end-entry]";
    double** regions = entry.data;
    double** zones = zoneGrid != nullptr ? zoneGrid : pool()[1].data;
    const std::string& file = entry.file_name;

    std::vector<row_codes> scan(static_cast<std::size_t>(nrows) + 1);
    for_each_row(nullptr, {1, nrows, ncols}, [&](int i) {
        row_codes& row = scan[static_cast<std::size_t>(i)];
        for (int j = 1; j <= ncols; ++j) {
            if (zones[i][j] == nodata) continue;
            const long long code = code_of(regions[i][j]);
            if (code < 1 || code > max_zone_code) {
                row.invalid = j;
                return;
            }
            row.add(j, code, regions[i][j] != nodata);
        }
    });
    std::vector<int> codes;
    std::vector<char> seen(static_cast<std::size_t>(max_zone_code) + 1, 0);
    for (int i = 1; i <= nrows; ++i) {
        const row_codes& row = scan[static_cast<std::size_t>(i)];
        for (const code_run& run : row.runs) {
            if (seen[static_cast<std::size_t>(run.code)]) continue;
            if (static_cast<int>(codes.size()) == max_region_count) {
                log() << "FATAL: too much zones in " << file << ", (max. " << max_region_count << ")!\n"
                      << "[end-entry]";
                throw 4;
            }
            seen[static_cast<std::size_t>(run.code)] = 1;
            codes.push_back(static_cast<int>(run.code));
        }
        if (row.invalid > 0) {
            log() << "FATAL: invalid region code in " << file << "!\n (codes has to be between 1 and "
                  << max_zone_code << ")!\n" << "[end-entry]";
            throw 3;
        }
    }
    std::sort(codes.begin(), codes.end());
    regionMap = rank_map(codes);
    regionCount = static_cast<int>(codes.size());
    regionLimit = max_region_count;

    regionTable.assign(static_cast<std::size_t>(regionCount) + 1, region_record{});
    for (int r = 1; r <= regionCount; ++r) regionTable[static_cast<std::size_t>(r)].code = codes[static_cast<std::size_t>(r) - 1];
    // Whole numbers: a run adds up to the same sums as its cells one by one.
    for (int i = 1; i <= nrows; ++i) {
        for (const code_run& run : scan[static_cast<std::size_t>(i)].runs) {
            if (!run.counted) continue;
            region_record& rec = regionTable[static_cast<std::size_t>(regionMap[static_cast<std::size_t>(run.code)])];
            const double n = run.length;
            rec.rowSum += n * i;
            rec.columnSum += n * run.first + n * (n - 1) / 2;
            rec.cellCount += n;
        }
    }
    for (int r = 1; r <= regionCount; ++r) {
        region_record& rec = regionTable[static_cast<std::size_t>(r)];
        rec.centreRowExact = rec.rowSum / rec.cellCount;
        rec.centreColumnExact = rec.columnSum / rec.cellCount;
        rec.centreRow = static_cast<int>(rec.centreRowExact);
        rec.centreColumn = static_cast<int>(rec.centreColumnExact);
    }
}

}  // namespace vandra
