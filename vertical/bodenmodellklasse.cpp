/*
 * Computes the soil water balance of the model area: cell by cell for the storages, then subbasin
 * by subbasin for direct runoff, interflow, baseflow and the mean saturation deficit. The
 * constructor reads the control section and the parameter table, ranks the subbasins, converts
 * several input grids in place and sets the initial state, and its order of calls matters because
 * each stage uses what the one before left. ComputeStep then runs step(), the statistics and the
 * output of the grids. Within step() the rows are computed in parallel into sums per run of cells,
 * which the subbasins add up in row order, so results do not depend on the number of threads. The
 * mean deficit of a subbasin, updated at the end of a step, is the link to the next step.
 * release() writes the final storages and gives the grids back.
 */
#include "vertical/bodenmodellklasse.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <istream>
#include <limits>
#include <span>
#include <sstream>

#include "app/diagnostics_log.h"
#include "app/text_format.h"
#include "config/configuration_settings.h"
#include "core/grid_names.h"
#include "core/grid_reader.h"
#include "core/grid_statistics.h"
#include "core/parallel_rows.h"

namespace vandra {

namespace {

const char* const table_help =
    "\npossible error by using the same parameters\nfor groups of subbasins:\nat least the first AND the last "
    "subbasin code have\nto be specified with all their parameters like this:\n(if the smallest code is 1 and "
    "the largest code is 8)\n1\t8\n3\t3\n8\t8\n14\t14\n0.4\t0.4\n0.01\t0.01\n0.1\t0.1\n..\t..\nThen, to all "
    "subcatchments with zone-codes ranging from 1 to 7 the \nparameters of subbasin 1 will be assigned!";

const char* const table_head = "FATAL: \n-----------------error------------\n";

const char* const no_flow_time_text =
    "INFO: \n------------------------------------------------------------------------\n\nWarning! There was no "
    "flow travel time grid for surface runoff read in\nAll surface runoof will be routed immediately to the "
    "outlet of the sub-basin\n(except the effects of a linear reservoir).\nA flow travel time grid may be "
    "created by Relivo, writing the\nflow travel times for each grid cell to the sub basins outlet in "
    "secounds\nwhich are reclassified into model time steps in Vandra.\n\n"
    "------------------------------------------------------------------------\n";

// A null pointer here is a rule for read_section: without a file prompt the grid has no line in
// the section, and without a code prompt only its name is read. The position in the table is the
// grid's index in state, state_file, state_index and state_write_code, so entries cannot be
// reordered on their own.
struct grid_line {
    const char* name;
    const char* file_prompt;
    const char* code_prompt;
};

// The grids of the section, in the order of its lines and of registration.
constexpr grid_line grid_lines[] = {
    {"saturation_deficite", "Name des Saettigungsdefizit-Grids fuer ", "Writegrid Saettigungsdefizit in "},
    {"unsaturated_zone_storage", "Name des SUZ-Grids fuer ", "Writegrid Drainage in "},
    {"interflow_storage", "Name des SIF-Grids fuer ", "Writegrid Drainage in "},
    {"inaktive_soil_moisture", "Name des SBia-Grids fuer ", "Writegrid SBia-Grid in "},
    {"inaktive_field_capacity", "Name des nFKia-Grids fuer ", "Writegrid nFKia-Grid in "},
    {"saturated_soil_partition", "Name des SSP-Grids fuer ", "Writegrid SSP-Grid in "},
    {"soil_storage_old", nullptr, nullptr},
    {"directflow", "Name des QD-Grids fuer ", "Writegrid QD-Grid in "},
    {"interflow", "Name des QI-Grids fuer ", "Writegrid QI-Grid in "},
    {"peakflow", "Name des Peakflow-Grids fuer ", nullptr},
};

struct statistic_description {
    const char* prompt;
    const char* header;
};

// Indexed by the statistic kinds, in the order of the lines in the section. Moving an entry would
// give a statistic the file name and header of another one.
constexpr statistic_description statistic_lines[] = {
    {"Name des QDstatfiles fuer ", "gebildeter Direktabfluss in mm je Zone (QD)"},
    {"Name des QIstatfiles fuer ", "gebildeter Interflow in mm je Zone (Summe aus QBB, QB und QI)"},
    {"Name des QBstatfiles fuer ", "gebildeter schneller Basisabfluss in mm je Zone (Summe aus QBB und QB)"},
    {"Name des QBstatfiles fuer ", "gebildeter verzoegerter Basisabfluss in mm je Zone (QBB)"},
    {"Name des Qgstatfiles fuer ", "gebildeter Gesamtabfluss in mm je Zone (Summe aus QBB, QB, QI und QD)"},
    {"Name des SBstatfiles fuer ", "Bodenspeicher in 1/1 je Zone "},
    {"Name des SUZstatfiles fuer ", "Drainspeicher in mm je Zone "},
    {"Name des SIFstatfiles fuer ", "Interflowspeicher in mm je Zone "},
    {"Name des SDstatfiles fuer ", "Saettigungsdefizit in mm je Zone  "},
};

// The order is that of the lines in the parameter table and of the indices 0 to 13 in
// read_parameter_table. The names themselves appear only in error messages.
constexpr const char* parameter_names[] = {"m",     "Tkorr",  "Kkorr",  "k_ELS_QD", "SHmax",  "k_ELS_QI", "k_ELS_QBB",
                                           "alpha", "QBBini", "SUZini", "SDini",    "Pgrenz", "Rrueck",   "QDsnow"};

// A flow time the zones can hold: at least 0 s, not nodata, and fewer steps
// than a zone number can count.
bool usable_flow_time(double seconds, double nodata, double dt) {
    // The negated comparison also catches NaN, for which every comparison is false.
    if (!(seconds >= 0) || seconds == nodata || !std::isfinite(seconds)) return false;
    // Seconds become minutes and then steps: 7200 s at a step of 60 minutes are 7200 / 60 / 60 = 2
    // steps. The bound keeps the later conversion to int from overflowing.
    return !(seconds / 60 / dt > std::numeric_limits<int>::max() - 1);
}

// A number token as fscanf reads it: its longest valid prefix; false when there is none.
bool number_of(const std::string& token, double& value) {
    // "12abc" yields 12, while "x" consumes nothing and fails. strtod also accepts "inf" and
    // "nan", which the finite check refuses. value may have been changed even when the result is
    // false.
    if (token.empty()) return false;
    char* end = nullptr;
    value = std::strtod(token.c_str(), &end);
    return end != token.c_str() && std::isfinite(value);
}

}  // namespace

// The cells of the model area as runs of one subbasin, row by row, and the
// same runs subbasin by subbasin: the sums over the cells of a subbasin go
// through its runs cell by cell in row order, so that each sum is added in
// the order of the cells whatever thread adds it, and no cell's subbasin is
// looked up again.
struct soil_area_runs {
    // Both columns are inclusive, so a run covers last - first + 1 cells, all of them in the model
    // area.
    struct run {
        int first;
        int last;
        std::size_t subbasin;
    };
    struct piece {
        int row;
        int first;
        int last;
    };
    std::vector<std::vector<run>> rows;       // rows 1..n (element 0 unused)
    std::vector<piece> pieces;                // subbasin by subbasin, each in row order
    std::vector<std::size_t> subbasin_start;  // per subbasin 0..m, and one past the last
    std::int64_t cells = 0;

    // The start of j + 1 is the end of j, which is why subbasin_start has one entry past the last
    // subbasin. With starts {0, 0, 3, 5} subbasin 1 owns pieces 0 to 2 and subbasin 2 pieces 3 and
    // 4; equal neighbours give an empty span.
    std::span<const piece> of_subbasin(std::size_t j) const {
        return {pieces.data() + subbasin_start[j], subbasin_start[j + 1] - subbasin_start[j]};
    }
};

namespace {

// body(j, pieces of j) for every subbasin 0..subbasins, the subbasins shared among the threads.
template <class Body>
void for_each_subbasin(const soil_area_runs& runs, int subbasins, Body&& body) {
    // The average number of cells takes the place that the number of columns has in the loops over
    // rows, as the size of one item's work. With 1000 cells and subbasins 0 to 9 it is 100. The
    // added 1 counts subbasin 0 and keeps the divisor above zero.
    const std::int64_t cells_per_subbasin = runs.cells / (static_cast<std::int64_t>(std::max(subbasins, 0)) + 1);
    for_each_row(nullptr, row_range{0, subbasins, cells_per_subbasin}, [&](int j) {
        body(static_cast<std::size_t>(j), runs.of_subbasin(static_cast<std::size_t>(j)));
    });
}

}  // namespace

bodenmodellklasse::bodenmodellklasse(diagnostics_log& log, const module_setup& setup)
    : teilmodellklasse(log, setup) {
    // A module that is switched off stops here with empty vectors and null grids, so the public
    // methods test module_switch before they touch any of them.
    if (setup.zone_index == nullptr || module_switch == 0) return;
    layer_count = configuration != nullptr ? std::max(1, configuration->landuseLayerCount) : 1;
    std::array<statistic_line, statistic_count> lines;
    read_section(lines);

    // From here on a subbasin is known by its rank 1 to zone_count. zone_index translates the code
    // in the grid into the rank, and the check of the cells has to follow at once because the
    // lookups afterwards do not test for nodata.
    zone_ranking ranking = rank_zones();
    zone_grid = ranking.zone_grid;
    zone_table = std::move(ranking.zone_table);
    zone_index = std::move(ranking.zone_index);
    zone_count = ranking.zone_count;
    max_zone_id = ranking.max_zone_id;
    check_zone_cells();

    // One element more than there are subbasins: the ranks count from 1 and element 0 belongs to
    // none of them.
    const auto n = static_cast<std::size_t>(zone_count) + 1;
    subbasins.assign(n, soil_subbasin{});
    flows.assign(n, soil_subbasin_flows{});
    balance.assign(n, soil_balance{});
    subbasin_weight.assign(n, 0);
    qd_storage.assign(n, 0);
    qbb_storage.assign(n, 0);
    const soil_area_runs runs = area_runs();
    for_each_subbasin(runs, zone_count, [&](std::size_t j, std::span<const soil_area_runs::piece> pieces) {
        // The sum is kept in a local variable and stored once at the end, so threads working on
        // neighbouring subbasins do not keep writing to the same cache line.
        double sum = subbasin_weight[j];
        for (const soil_area_runs::piece& u : pieces) {
            const double* weight = weight_row(u.row);
            for (int c = u.first; c <= u.last; ++c) sum += weight != nullptr ? weight[c] : 1.0;
        }
        subbasin_weight[j] = sum;
    });

    // The flow times have to be turned into zone numbers before the segments are laid out, because
    // lay_out_segments reads the zone numbers from the same grid.
    build_flow_time_zones(runs);
    lay_out_segments(runs);
    make_statistics(lines);
    runoff_table = matrix(0, 1, 0, zone_count, 2);
    subbasin_runoff = runoff_table.rows();
    glacier_runoff = matrix(0, 0, 0, zone_count, 1);
    read_parameter_table();

    // The flag and the storage file name follow the parameter table in the control file, so they
    // can be read only after it, and the file is closed after them. The flag also reaches
    // register_state_grids through tracers.
    int read_flag = 0;
    read_value(read_flag, "read control parameter for storage grids for ");
    read_value(storage_file_name, "name of the storage content file ");
    tracers.read_initial_state = read_flag;
    close_control_file();

    // The state grids take start values from SB and nFK, so the cell grids are fetched first.
    // initial_state then rewrites the deficit, and a stored state is read last so that it has the
    // final word.
    take_cell_grids();
    register_state_grids();
    initial_state(runs);
    ConnectLakes("[lake_model]");
    if (read_flag != 0) ReadSoilStorage();
    deficit_as_read.reset();
}

bodenmodellklasse::~bodenmodellklasse() = default;

void bodenmodellklasse::read_section(std::array<statistic_line, statistic_count>& lines) {
    read_value(method, "Methode fuer ");
    for (int k = 0; k < grid_kinds; ++k) {
        const grid_line& g = grid_lines[k];
        if (g.file_prompt == nullptr) {
            // This grid takes no line from the section; reading one here would shift all names
            // that follow.
            state_file[static_cast<std::size_t>(k)] = "$$sbold_grid$$";
            continue;
        }
        read_value(state_file[static_cast<std::size_t>(k)], g.file_prompt);
        if (g.code_prompt != nullptr) {
            read_value(state_write_code[static_cast<std::size_t>(k)], g.code_prompt);
        } else {
            // The peak grid has no write code of its own in the section and gets a fixed one.
            state_write_code[static_cast<std::size_t>(k)] = 3;
        }
    }
    for (int k = 0; k < statistic_count; ++k) {
        std::string rest;
        // What remains of the line after the name and the code goes into rest and is dropped.
        read_two_values(lines[static_cast<std::size_t>(k)].file, lines[static_cast<std::size_t>(k)].code,
                        statistic_lines[k].prompt, rest);
    }
}

// Rows are scanned in parallel, each filling its own list, and the regrouping by subbasin is
// serial. It relies on check_zone_cells having passed, since it looks up the subbasin of every
// cell that is in the area.
soil_area_runs bodenmodellklasse::area_runs() const {
    soil_area_runs runs;
    const int rows = extent_rows();
    runs.rows.resize(static_cast<std::size_t>(std::max(rows, 0)) + 1);
    for_each_row(nullptr, row_range{1, rows, ncols}, [&](int r) {
        auto& list = runs.rows[static_cast<std::size_t>(r)];
        const auto& e = row_extent[static_cast<std::size_t>(r)];
        for (int c = e.first; c <= e.second; ++c) {
            if (reference_grid[r][c] == nodata) continue;
            const auto j = static_cast<std::size_t>(subbasin_at(r, c));
            // A run grows only while both the subbasin and the column continue. For the subbasins
            // 1 1 - 1 2, with - outside the area, the runs are columns 1 to 2, 4 to 4 and 5 to 5:
            // the gap splits subbasin 1.
            if (!list.empty() && list.back().subbasin == j && list.back().last == c - 1) {
                list.back().last = c;
            } else {
                list.push_back({c, c, j});
            }
        }
    });
    // Subbasin by subbasin, each in row order (a stable counting sort).
    const auto n = static_cast<std::size_t>(std::max(zone_count, 0)) + 1;
    runs.subbasin_start.assign(n + 1, 0);
    for (std::size_t r = 1; r < runs.rows.size(); ++r) {
        for (const soil_area_runs::run& u : runs.rows[r]) {
            // The pieces of subbasin j are counted one slot higher, at j + 1. After the running
            // sum below, slot j then holds the number of pieces of all lower subbasins, which is
            // where j starts: counts 0, 3, 2 become starts 0, 0, 3, 5.
            ++runs.subbasin_start[std::min(u.subbasin, n - 1) + 1];
            runs.cells += u.last - u.first + 1;
        }
    }
    for (std::size_t j = 1; j <= n; ++j) runs.subbasin_start[j] += runs.subbasin_start[j - 1];
    runs.pieces.resize(runs.subbasin_start[n]);
    // The write positions are a copy, so filling the pieces leaves subbasin_start untouched. Since
    // the rows are visited in ascending order, the pieces of a subbasin end up in row order, which
    // the reproducible sums depend on.
    std::vector<std::size_t> next(runs.subbasin_start.begin(), runs.subbasin_start.end() - 1);
    for (std::size_t r = 1; r < runs.rows.size(); ++r)
        for (const soil_area_runs::run& u : runs.rows[r])
            runs.pieces[next[std::min(u.subbasin, n - 1)]++] = {static_cast<int>(r), u.first, u.last};
    return runs;
}

// Null means that no cell areas were given, and callers then count each cell as 1.
const double* bodenmodellklasse::weight_row(int r) const {
    return rel_cell_area != nullptr ? rel_cell_area[r] : nullptr;
}

// The number of rows that exist in both the grid and row_extent. Element 0 of row_extent is not a
// row, hence the 1 subtracted, and an empty row_extent gives 0 rows.
int bodenmodellklasse::extent_rows() const {
    return static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(std::max(nrows, 0)),
                                                  row_extent.empty() ? 0 : row_extent.size() - 1));
}

double bodenmodellklasse::weight_at(int r, int c) const {
    return rel_cell_area != nullptr && rel_cell_area[r] != nullptr ? rel_cell_area[r][c] : 1.0;
}

// Adding 0.5 before the floor rounds to the nearest code, so 6.9999 in the grid finds subbasin 7.
// The code is used as an index without a test: call this only for cells inside the model area,
// after check_zone_cells.
int bodenmodellklasse::subbasin_at(int r, int c) const {
    return zone_index[static_cast<std::size_t>(std::floor(zone_grid[r][c] + 0.5))];
}

double** bodenmodellklasse::input_water() const { return input_index != 0 ? grid(input_index).data : nullptr; }

void bodenmodellklasse::check_zone_cells() const {
    const std::string& file = grid(grid_index(grid_names::zone_grid_soil_model)).file_name;
    // Each row keeps its first cell without a subbasin; the first in row order is reported.
    const int rows = extent_rows();
    // Column 0 marks a row without a fault, as the cells count from 1. Each thread writes only the
    // entry of its own row, and the throw waits for the serial loop below, so the reported cell is
    // the same for any number of threads.
    std::vector<int> bad_column(static_cast<std::size_t>(std::max(rows, 0)) + 1, 0);
    for_each_row(nullptr, row_range{1, rows, ncols}, [&](int r) {
        const auto& e = row_extent[static_cast<std::size_t>(r)];
        for (int c = e.first; c <= e.second; ++c) {
            if (reference_grid[r][c] == nodata) continue;
            if (zone_grid[r] == nullptr || zone_grid[r][c] == nodata) {
                bad_column[static_cast<std::size_t>(r)] = c;
                return;
            }
        }
    });
    for (int r = 1; r <= rows; ++r) {
        const int c = bad_column[static_cast<std::size_t>(r)];
        if (c == 0) continue;
        log() << "FATAL: the cell in row " << r << ", column " << c
              << " lies in the model area but has no subbasin in " << file << " ("
              << std::string(grid_names::zone_grid_soil_model) << ")" << "[end-entry]";
        throw 7;
    }
}

// Sorts the cells into flow-time zones and sums up the cell weights per subbasin and zone, from
// which flow_zones is built. It overwrites the flow time grid: afterwards the cells hold zone
// numbers and no longer seconds, so it must run just once per grid.
void bodenmodellklasse::build_flow_time_zones(const soil_area_runs& runs) {
    const int k = find_grid(grid_names::flow_times, false);
    if (k == 0) log() << no_flow_time_text << "[end-entry]";
    log() << "looking for longest flow travel time" << "[end-entry]";
    std::vector<std::vector<double>> weights(static_cast<std::size_t>(zone_count) + 1);
    // Two elements, so that zone 1 can be addressed even in a subbasin to which no cell is added.
    for (int j = 1; j <= zone_count; ++j) weights[static_cast<std::size_t>(j)].assign(2, 0.0);
    const double dt = time_step;
    if (k != 0) {
        flow_times = grid(k).data;
        const std::string& file = grid(k).file_name;
        // The zones of the cells are shared among the threads; a row stops at
        // its first cell without a usable flow time, and the first such cell
        // in row order is the one reported.
        const int rows = extent_rows();
        std::vector<int> bad_column(static_cast<std::size_t>(std::max(rows, 0)) + 1, 0);
        for_each_row(nullptr, row_range{1, rows, ncols}, [&](int r) {
            const auto& e = row_extent[static_cast<std::size_t>(r)];
            for (int c = e.first; c <= e.second; ++c) {
                if (reference_grid[r][c] == nodata) continue;
                const double seconds = flow_times[r] != nullptr ? flow_times[r][c] : nodata;
                if (!usable_flow_time(seconds, nodata, dt)) {
                    bad_column[static_cast<std::size_t>(r)] = c;
                    return;
                }
                // The seconds are replaced in place. A row stops before its faulty cell is
                // changed, so the message below can still print the original value.
                flow_times[r][c] = flow_time_zones::zone_of(seconds, dt);
            }
        });
        for (int r = 1; r <= rows; ++r) {
            const int c = bad_column[static_cast<std::size_t>(r)];
            if (c == 0) continue;
            const double seconds = flow_times[r] != nullptr ? flow_times[r][c] : nodata;
            // A missing or negative flow time has no zone to go to.
            if (!(seconds >= 0) || seconds == nodata || !std::isfinite(seconds)) {
                log() << "FATAL: the flow time grid " << file << " (" << std::string(grid_names::flow_times)
                      << ") has no flow time of at least 0 s in row " << r << ", column " << c << " ("
                      << seconds << ")" << "[end-entry]";
                throw 6;
            }
            // More steps than a zone number can hold is a broken grid, not a flow time.
            log() << "FATAL: the flow time grid " << file << " (" << std::string(grid_names::flow_times)
                  << ") has a flow time of more steps than can be counted in row " << r << ", column " << c
                  << " (" << seconds << ")" << "[end-entry]";
            throw 6;
        }
        // A subbasin's weights are summed cell by cell in row order, in a
        // vector its thread makes: the subbasins' small vectors made above lie
        // side by side on the heap, and adding into them would make the threads
        // fight over their cache lines.
        for_each_subbasin(runs, zone_count, [&](std::size_t j, std::span<const soil_area_runs::piece> pieces) {
            std::vector<double> wz = weights[j];
            for (const soil_area_runs::piece& u : pieces) {
                const double* weight = weight_row(u.row);
                const double* zone = flow_times[u.row];
                for (int c = u.first; c <= u.last; ++c) {
                    const auto t = static_cast<std::size_t>(zone[c]);
                    // The vector grows to the largest zone found, and the zones skipped in between
                    // keep the weight 0.
                    if (t >= wz.size()) wz.resize(t + 1, 0.0);
                    wz[t] += weight != nullptr ? weight[c] : 1.0;
                }
            }
            weights[j] = std::move(wz);
        });
        log() << "." << "[end-entry]";
    } else {
        // Without a grid the whole weight lies in zone 1, the same zone that lay_out_segments and
        // step() assume for every cell in that case.
        for (int j = 1; j <= zone_count; ++j) weights[static_cast<std::size_t>(j)][1] = 1;
    }
    flow_zones.build(weights);

    // Opened for appending, so existing content of the log stays. A failure to open it ends the
    // set-up with code 5.
    std::ofstream model_log("modell.log", std::ios::app);
    if (!model_log) {
        log() << "FATAL: logdatei laesst sich nicht oeffnen" << "[end-entry]";
        throw 5;
    }
    if (k == 0) {
        model_log << "Fliesszeitverteilung wird nicht berechnet (kein FZT-Grid eingelesen)\n";
        // The checks below concern weights taken from a grid; the ones set by hand above hold 1 in
        // zone 1.
        return;
    }
    std::vector<double> codes(static_cast<std::size_t>(zone_count) + 1, 0);
    for (int j = 1; j <= zone_count; ++j) codes[static_cast<std::size_t>(j)] = zone_table[static_cast<std::size_t>(j)][zone_field::number];
    model_log << "Fliesszeitverteilung:\n" << flow_zones.distribution_text(codes);
    model_log.flush();
    for (int j = 1; j <= zone_count; ++j) {
        double total = 0;
        for (int t = 1; t <= flow_zones.zones(j); ++t) total += weights[static_cast<std::size_t>(j)][static_cast<std::size_t>(t)];
        // Written as a negation so that a NaN total is refused as well as zero. Subbasins that
        // pass have some weight in their zones, and the next check asks for a share in the first
        // zone in particular.
        if (!(total > 0)) {
            log() << "FATAL: all cells in flow time grid " << grid(k).file_name << ", sub basin "
                  << static_cast<int>(codes[static_cast<std::size_t>(j)]) << " are NODATA!" << "[end-entry]";
            throw 6;
        }
        if (!(flow_zones.record(j, 1).rel > 0)) {
            log() << "FATAL: Error in flow-travel-time grid: the first time zone of subbasin " << j
                  << " has no cells!" << "[end-entry]";
            throw 61;
        }
    }
}

// Cuts the area into segments, the stretches of a row within one subbasin, and these into runs of
// equal flow-time zone. A run owns one slot in run_sums. step() cuts the runs again while it
// computes, so both must apply the same rule: a new run starts when the segment or the zone
// changes, and cells outside the area do not interrupt one.
void bodenmodellklasse::lay_out_segments(const soil_area_runs& runs) {
    // Each row is cut on its own, its runs numbered from 0; the numbers
    // continue over the rows in row order when the rows are put together.
    const int rows = static_cast<int>(runs.rows.size()) - 1;
    std::vector<std::vector<soil_segment>> row_lists(runs.rows.size());
    std::vector<std::size_t> row_runs(runs.rows.size(), 0);
    for_each_row(nullptr, row_range{1, rows, ncols}, [&](int r) {
        std::vector<soil_segment>& list = row_lists[static_cast<std::size_t>(r)];
        std::size_t run_count = 0;
        int zone = 0;
        for (const soil_area_runs::run& u : runs.rows[static_cast<std::size_t>(r)]) {
            const int j = static_cast<int>(u.subbasin);
            for (int c = u.first; c <= u.last; ++c) {
                const int t = flow_times != nullptr ? static_cast<int>(flow_times[r][c]) : 1;
                if (list.empty() || list.back().subbasin != j) {
                    // A segment starts with no cells and no runs and falls through to the code
                    // below, which enters its first cell and run. For zones 1 1 2 in subbasin 4
                    // followed by zone 2 in subbasin 5, the first segment has runs 0 and 1 and the
                    // second has run 2, although the zone did not change at the border.
                    list.push_back(soil_segment{r, c, c, j, 0, run_count, run_count});
                } else if (t == zone) {
                    list.back().last = c;
                    ++list.back().cells;
                    continue;
                }
                // A new run.
                zone = t;
                list.back().last = c;
                ++list.back().cells;
                list.back().run_end = ++run_count;
            }
        }
        row_runs[static_cast<std::size_t>(r)] = run_count;
    });
    std::vector<soil_segment> list;
    std::size_t run_count = 0;
    for (std::size_t r = 1; r < row_lists.size(); ++r) {
        // A copy is shifted here: the run numbers of the row began at 0, so the runs of all
        // earlier rows are added. If row 1 has 3 runs, the first run of row 2 becomes number 3.
        for (soil_segment s : row_lists[r]) {
            s.run_begin += run_count;
            s.run_end += run_count;
            list.push_back(s);
        }
        run_count += row_runs[r];
    }
    segments.build(list, nrows, zone_count);
    run_sums.assign(segments.runs(), run_sum{});
}

void bodenmodellklasse::make_statistics(const std::array<statistic_line, statistic_count>& lines) {
    for (int k = 0; k < statistic_count; ++k) {
        // Without the second baseflow there is no QBB statistic. Its pointer stays null, although
        // its line has been read from the section, and the users of statistics test for null.
        if (k == stat_QBB && method != 2) continue;
        const statistic_line& l = lines[static_cast<std::size_t>(k)];
        int error = 0;
        auto s = std::make_unique<zonalstatistic>(error, log(), output_files, output_file_count, rel_cell_area, nrows,
                                                  ncols, zone_table, zone_count, l.code, 5, l.file,
                                                  default_output_directory, output_list_count, output_list);
        if (error != 0) throw error;
        s->write_header(statistic_lines[k].header, name(), output_files, output_file_count);
        statistics[static_cast<std::size_t>(k)] = std::move(s);
    }
}

// Does not return: it logs and throws 10, so the callers can use the token's value after the call
// without another test.
void bodenmodellklasse::table_error(const std::string& what, double code) const {
    log() << table_head << "error reading " << what << "[" << printed("%.0f", code) << "] for " << name()
          << table_help << (what == "m" ? "\n" : "") << "[end-entry]";
    throw 10;
}

// Reads the line of subbasin codes and then one line per parameter with a column for each listed
// code. The codes must begin with the smallest, rise strictly and end with the largest, while
// those in between may be left out. The raw values are converted at the end for the length of the
// time step.
void bodenmodellklasse::read_parameter_table() {
    std::istream& in = control_file();
    std::vector<int> listed;  // subbasin indices in the order of the code line
    // Until a code has been read, an error message shows this number instead of a code.
    double last_code = zone_count + 1;
    const int smallest = static_cast<int>(zone_table[1][zone_field::number]);
    while (true) {
        std::string token;
        double v = 0;
        if (!(in >> token) || !number_of(token, v)) table_error("code", last_code);
        const int code = static_cast<int>(v);
        // The range is tested first because the code is used as an index into zone_index, where 0
        // stands for a code that no subbasin has.
        const bool known = code >= 1 && code <= max_zone_id && zone_index[static_cast<std::size_t>(code)] != 0;
        const bool ascending = listed.empty() ? code == smallest : code > static_cast<int>(last_code);
        if (!known || !ascending) {
            log() << table_head << "error! there is no code " << code << " (from " << control_file_name()
                  << ") for a subbasin in " << name();
            if (known && listed.empty()) {
                log() << "\nthe codes have to begin with the smallest subbasin code " << smallest;
            } else if (known) {
                log() << "\nthe codes have to be given in ascending order";
            }
            log() << table_help << "[end-entry]";
            throw 10;
        }
        last_code = code;
        listed.push_back(zone_index[static_cast<std::size_t>(code)]);
        // The largest code ends the list, not the end of the line. Anything behind it is dropped
        // by the getline below, which also moves on to the first parameter line.
        if (code == max_zone_id) break;
    }
    std::string rest;
    std::getline(in, rest);

    const auto n = static_cast<std::size_t>(zone_count) + 1;
    std::array<std::vector<double>, 14> values;
    for (std::size_t p = 0; p < values.size(); ++p) {
        values[p].assign(n, 0);
        // One line per parameter: a short line is that parameter's error,
        // never values taken from the next line.
        std::string line;
        // Blank lines between the parameters are skipped. At the end of the file the line stays
        // empty, and reading the first token from it leads to the error for this parameter.
        while (std::getline(in, line) && line.find_first_not_of(" \t\r") == std::string::npos) {
        }
        std::istringstream values_of_line(line);
        for (int j : listed) {
            std::string token;
            double v = 0;
            if (!(values_of_line >> token) || !number_of(token, v))
                table_error(parameter_names[p], zone_table[static_cast<std::size_t>(j)][zone_field::number]);
            values[p][static_cast<std::size_t>(j)] = v;
        }
        // An unlisted subbasin takes the values of the subbasin before it.
        std::vector<bool> is_listed(n, false);
        for (int j : listed) is_listed[static_cast<std::size_t>(j)] = true;
        // Starts at 2 because subbasin 1 has the smallest code and is therefore listed. With only
        // the codes 1, 3 and 8 of eight given, subbasin 2 takes the values of 1, and 4 to 7 take
        // those of 3, each through its predecessor.
        for (std::size_t j = 2; j < n; ++j)
            if (!is_listed[j]) values[p][j] = values[p][j - 1];
    }

    const double dt = time_step;
    for (std::size_t j = 1; j < n; ++j) {
        soil_subbasin& s = subbasins[j];
        s.code = zone_table[j][zone_field::number];
        // m divides the deficit in the exponent of the baseflow, so zero is refused together with
        // negative values.
        if (!(values[0][j] > 0)) {
            log() << "FATAL: recession parameter m for subbasin " << printed("%.0f", s.code) << " is negative! ("
                  << values[0][j] << ")" << "[end-entry]";
            throw 1;
        }
        s.cell.m = soil_conversion::recession_m(values[0][j]);
        s.Tkorr = values[1][j];
        s.cell.Kkorr = values[2][j];
        s.k_ELS_QD = soil_conversion::recession_minutes(values[3][j]);
        s.cell.SHmax = values[4][j];
        s.cell.interflow_factor = soil_conversion::storage_factor(values[5][j], dt);
        s.k_ELS_QBB = soil_conversion::recession_minutes(values[6][j]);
        s.cell.alpha = soil_conversion::per_step_alpha(values[7][j], dt);
        s.QBBini = values[8][j];
        s.SUZini = values[9][j];
        s.SDini = values[10][j];
        s.cell.Pgrenz = soil_conversion::per_step_threshold(values[11][j], dt);
        s.cell.Rrueck = values[12][j];
        s.cell.QDsnow = values[13][j];
        s.cell.second_baseflow = method == 2;
    }
}

// Keeps pointers to the pool's own rows and copies nothing. What this module writes through K,
// topo, SB or the input water is therefore seen by everyone who uses those grids.
void bodenmodellklasse::take_cell_grids() {
    K = grid(grid_index(grid_names::hydraulic_conductivity)).data;
    topo = grid(grid_index(grid_names::topographic_factor)).data;
    SB = grid(grid_index(grid_names::soil_storage)).data;
    nFK = grid(grid_index(grid_names::available_soil_moisture)).data;
    root_depth.assign(static_cast<std::size_t>(layer_count) + 1, nullptr);
    for (int l = 1; l <= layer_count; ++l)
        root_depth[static_cast<std::size_t>(l)] = grid(grid_index(grid_names::of_layer(grid_names::root_depth, l))).data;
    soil_types = grid(grid_index(grid_names::soil_types)).data;
    // Optional grid: find_grid gives 0 when there is none, and the null pointer then switches the
    // snow cover off in step().
    const int s = find_grid("snowstorage_solid", false);
    snow = s != 0 ? grid(s).data : nullptr;
    // The glacier grid of the dynamic glaciers (the share of the cell), else the ice/firn codes.
    int ice = find_grid(grid_names::glacierized_cells, false);
    if (ice == 0) ice = find_grid(grid_names::ice_firn, false);
    ice_firn = ice != 0 ? grid(ice).data : nullptr;

    // Entry 0 stays 0 and serves cells without a soil type. Without a soil table it is the only
    // entry.
    drainable_porosity.assign(1, 0);
    if (configuration != nullptr && configuration->soilTable != nullptr) {
        const auto& table = *configuration->soilTable;
        drainable_porosity.assign(std::max<std::size_t>(table.size(), 1), 0);
        for (std::size_t t = 1; t < table.size(); ++t) drainable_porosity[t] = table[t].capacityDifference;
    }

    const char* const stability_names[] = {"root_cohesion", "soil_cohesion", "wet_soil_density",
                                           "internal_friction_angle", "soil_depth", "soil_stability_index",
                                           "slope_angle"};
    // The stability index needs all seven grids, so one missing grid turns the calculation off.
    // The order of the names fixes the indices used in step(), where 5 is the grid the result is
    // written to.
    slope_stability = true;
    for (std::size_t k = 0; k < stability.size(); ++k) {
        const int g = find_grid(stability_names[k], false);
        stability[k] = g != 0 ? grid(g).data : nullptr;
        if (g == 0) slope_stability = false;
    }
}

void bodenmodellklasse::register_state_grids() {
    for (int k = 0; k < grid_kinds; ++k) {
        const int index = free_grid_index();
        if (index >= grid_pool::no_free_entry) {
            log() << "FATAL: no free grid left in memory at position " << grid_pool::reported_capacity << "[end-entry]";
            throw 12;
        }
        const auto i = static_cast<std::size_t>(k);
        // Only the first six grids can come from files, and only with flag 1. The old soil
        // storage, the flows and the peak start afresh in any case, whereas ReadSoilStorage is
        // called for every flag other than 0.
        if (k <= g_SSP && tracers.read_initial_state == 1) {
            read_state_grid(k);
            // The deficit as the last run left it, which the set-up
            // redistributes; the run state of the storage section takes it back.
            if (k == g_SD) {
                deficit_as_read = matrix(1, nrows, 1, ncols, nrows);
                for (int r = 1; r <= nrows; ++r) std::copy(state[i][r], state[i][r] + ncols + 1, deficit_as_read[r]);
            }
            register_grid(index, state_file[i], state[i].rows(), nullptr, 0, grid_lines[k].name, state_write_code[i],
                          1, nrows);
            state_index[i] = index;
            continue;
        }
        state[i] = matrix(1, nrows, 1, ncols, nrows);
        double** g = state[i].rows();
        for_each_row(nullptr, row_range{1, nrows, ncols}, [&](int r) {
            // The whole row becomes nodata first, so cells outside the area, and rows beyond
            // row_extent, keep it. The ncols + 1 elements include the unused column 0.
            std::fill(g[r], g[r] + ncols + 1, nodata);
            if (static_cast<std::size_t>(r) >= row_extent.size()) return;
            const auto& e = row_extent[static_cast<std::size_t>(r)];
            for (int c = e.first; c <= e.second; ++c) {
                if (reference_grid[r][c] == nodata) continue;
                const soil_subbasin& s = subbasins[static_cast<std::size_t>(subbasin_at(r, c))];
                double v = 0;
                switch (k) {
                    // The deficit starts as a share of the capacity: SDini 0.4 with an nFK of 150
                    // gives 60. A negative nFK counts as 0, so the start deficit cannot get the
                    // wrong sign from it.
                    case g_SD: v = s.SDini * std::max(nFK[r][c], 0.0); break;
                    case g_SIF: v = s.SUZini; break;
                    case g_SBia: v = 1; break;
                    // The old storage begins equal to the current one, so the first step does not
                    // see a change of storage that never took place.
                    case g_SBold: v = SB[r][c]; break;
                    default: v = 0; break;
                }
                g[r][c] = v;
            }
        });
        register_grid(index, state_file[i], g, nullptr, 0, grid_lines[k].name, state_write_code[i], 1, nrows);
        state_index[i] = index;
    }
}

// A state grid of the last run, from its file in the initial-state folder;
// a hole in the model area takes the value of the nearest cell with one.
void bodenmodellklasse::read_state_grid(int k) {
    const auto i = static_cast<std::size_t>(k);
    read_grid(*this, state_file[i], state[i], fill_from_neighbour_cells, true, true, 0.0, true, true, 0, false);
}

// Turns the start values into the state step() expects. It first sums up the original grids per
// subbasin, then converts K and topo in place and spreads the mean deficit over the cells. The
// sums must be taken before topo and the deficit are rewritten, and a second call would convert
// converted values.
void bodenmodellklasse::initial_state(const soil_area_runs& runs) {
    const double dt = time_step;
    const auto n = static_cast<std::size_t>(zone_count) + 1;
    std::vector<double> lambda_sum(n, 0), sd_sum(n, 0), sif_sum(n, 0);
    double** SD = state[g_SD].rows();
    double** SIF = state[g_SIF].rows();
    const int rows = extent_rows();
    // The sums over the cells of a subbasin are added cell by cell in row
    // order, before the cells change.
    for_each_subbasin(runs, zone_count, [&](std::size_t j, std::span<const soil_area_runs::piece> pieces) {
        // The part of the interflow storage that its factor does not keep. Its mean becomes the
        // interflow share of the runoff reported before the first step.
        const double f = 1 - subbasins[j].cell.interflow_factor;
        double lambda = lambda_sum[j], sd = sd_sum[j], sif = sif_sum[j];
        for (const soil_area_runs::piece& u : pieces) {
            const int r = u.row;
            const double* weight = weight_row(r);
            for (int c = u.first; c <= u.last; ++c) {
                const double w = weight != nullptr ? weight[c] : 1.0;
                lambda += w * topo[r][c];
                sd += w * SD[r][c];
                sif += w * f * SIF[r][c];
            }
        }
        lambda_sum[j] = lambda;
        sd_sum[j] = sd;
        sif_sum[j] = sif;
    });
    for_each_row(nullptr, row_range{1, nrows, ncols}, [&](int r) {
        const bool has_extent = r <= rows;
        for (int c = 1; c <= ncols; ++c) {
            const bool in_area = has_extent && c >= row_extent[static_cast<std::size_t>(r)].first &&
                                 c <= row_extent[static_cast<std::size_t>(r)].second && reference_grid[r][c] != nodata;
            // Afterwards K is an amount per time step. Cells outside the area are set to nodata
            // here, even where the input grid had a value.
            K[r][c] = in_area ? soil_conversion::conductivity_per_step(K[r][c], dt) : nodata;
        }
    });
    for (std::size_t j = 1; j < n; ++j) {
        soil_subbasin& s = subbasins[j];
        const double W = subbasin_weight[j];
        s.mean_lambda = W != 0 ? lambda_sum[j] / W : -9999;
        // A subbasin without weight has no saturated zone to drain: exp(+9999)
        // would hand the routing an infinite baseflow.
        s.QB0 = W != 0 ? soil_conversion::baseflow_at_zero_deficit(s.Tkorr, s.mean_lambda, dt) : 0;
        flows[j].SDmean = W != 0 ? sd_sum[j] / W : 0;
        // The baseflow falls exponentially with the mean deficit: at a deficit of 0 it is QB0, at
        // a deficit equal to m it is QB0 * exp(-1), about 0.37 QB0.
        flows[j].QB = s.QB0 * std::exp(-flows[j].SDmean / s.cell.m);
        flows[j].QBB = 0;
    }
    for_each_row(nullptr, row_range{1, rows, ncols}, [&](int r) {
        const auto& e = row_extent[static_cast<std::size_t>(r)];
        for (int c = e.first; c <= e.second; ++c) {
            if (reference_grid[r][c] == nodata) continue;
            const auto j = static_cast<std::size_t>(subbasin_at(r, c));
            const soil_subbasin& s = subbasins[j];
            // topo now holds how far the cell's deficit lies below the subbasin's mean. With m =
            // 10, a topographic factor of 9 and a mean of 8 the term is 10, and a mean deficit of
            // 30 leaves 20 in the cell. The weighted mean of the terms is 0, so the cells still
            // average to SDmean.
            topo[r][c] = s.cell.m * (topo[r][c] - s.mean_lambda);
            SD[r][c] = flows[j].SDmean - topo[r][c];
        }
    });
    for (std::size_t j = 1; j < n; ++j) {
        const double W = subbasin_weight[j];
        subbasin_runoff[0][j] = (W != 0 ? sif_sum[j] / W : 0) + flows[j].QB;
    }
}

void bodenmodellklasse::WriteStatistics() {
    if (module_switch == 0) return;
    for (auto& s : statistics)
        if (s) s->write_rows();
}

// The first call that finds a pool settles the input grid; later calls change only
// interception_first. The flag decides which name is offered first, the outflow of the snow cover
// or the throughfall, with precipitation last in both cases.
void bodenmodellklasse::SetWaterInputSource(bool flag) {
    if (module_switch <= 0) return;
    interception_first = flag;
    if (input_index != 0 || !has_pool()) return;
    input_index = flag ? grid_index_of_three("snowcover_outflow", "throughfall0", "precipitation")
                       : grid_index_of_three("throughfall0", "snowcover_outflow", "precipitation");
}

// The order is fixed: statistics_of_step uses the flows and the cell sums that step() has just
// produced. The peak grid is missing from the written ones because its maximum is complete only at
// the end of the run, when release() writes it.
void bodenmodellklasse::ComputeStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) {
    if (module_switch == 0) return;
    start_step(hour, day, month, year);
    step();
    statistics_of_step();
    const grid_kind written[] = {g_SUZ, g_SIF, g_SSP, g_SD, g_QD, g_QI, g_SBia, g_nFKia};
    for (grid_kind k : written) write_result_grids(state_index[k], 1, false);
}

namespace {

// Row r of the grids the soil step reads and writes; a null row for a grid that does not exist.
struct soil_step_rows {
    // Taking the row pointers once per segment spares the loop over the cells a second lookup per
    // grid. Null is passed on for the optional grids, so their values must be tested before use.
    const double *weight, *glacier, *lake, *snow, *soil, *root, *capacity, *K, *topo;
    double *rain, *excess, *SB, *SUZ, *SIF, *SBia, *nFKia, *SSP, *SBold, *SD, *QD, *QI, *peak;

    // The cell's storages of the state grids.
    void store(int c, const soil_cell_state& s) const {
        SB[c] = s.SB;
        SUZ[c] = s.SUZ;
        SIF[c] = s.SIF;
        SBia[c] = s.SBia;
        nFKia[c] = s.nFKia;
        SSP[c] = s.SSP;
        SBold[c] = s.SBold;
    }
};

}  // namespace

void bodenmodellklasse::step() {
    const double dt = time_step;
    // The inflow is cleared and the water in the flow-time zones moves on by one step before this
    // step's direct runoff is added, otherwise new runoff would be moved along with the old.
    for (std::size_t j = 1; j < flows.size(); ++j) flows[j].QD_inflow = 0;
    flow_zones.shift();

    double** P = input_index != 0 ? grid(input_index).data : nullptr;
    double** SD = state[g_SD].rows();
    double** SUZ = state[g_SUZ].rows();
    double** SIF = state[g_SIF].rows();
    double** SBia = state[g_SBia].rows();
    double** nFKia = state[g_nFKia].rows();
    double** SSP = state[g_SSP].rows();
    double** SBold = state[g_SBold].rows();
    double** QDg = state[g_QD].rows();
    double** QIg = state[g_QI].rows();
    double** peak = state[g_peak].rows();
    const auto rows_of = [&](int r) {
        const auto row = [r](double** g) { return g != nullptr ? g[r] : nullptr; };
        return soil_step_rows{row(rel_cell_area), row(ice_firn), row(lake), row(snow), row(soil_types),
                              row(root_depth[1]), row(nFK), row(K), row(topo), row(P), row(infiltration_excess),
                              row(SB), row(SUZ), row(SIF), row(SBia), row(nFKia), row(SSP), row(SBold), row(SD),
                              row(QDg), row(QIg), row(peak)};
    };
    const int lake_nodata = static_cast<int>(nodata);

    // The statistics of SUZ, SIF and SB take each piece of a row as a run of
    // their zone, summed in cell order as gather_zone_sums would (the pieces
    // of a row change their subbasin from one to the next).
    const std::vector<statistic_grid> grids = cell_statistic_grids();
    // The place of each of the three statistics in the list of active ones, or -1 when it is
    // switched off. If only SIF is active, the array is -1, 0, -1.
    int quantity[3] = {-1, -1, -1};  // of SUZ, SIF, SB
    constexpr statistic_kind kinds[3] = {stat_SUZ, stat_SIF, stat_SB};
    for (std::size_t q = 0; q < grids.size(); ++q)
        for (int k = 0; k < 3; ++k)
            if (grids[q].statistic == statistics[static_cast<std::size_t>(kinds[k])].get()) quantity[k] = static_cast<int>(q);
    // One statistic can supply the weights for all three, because make_statistics gives them the
    // same cell areas and the same zones.
    const zonalstatistic* statistic = grids.empty() ? nullptr : grids.front().statistic;
    cell_sums.reset(1, std::min(nrows, static_cast<int>(row_extent.size()) - 1), static_cast<int>(grids.size()));

    // The cells of one piece of a row: their state, and what they add to the
    // sums of their runs; end_run(sums) takes each run's sums once it is complete.
    const auto segment_cells = [&](const soil_segment& seg, auto end_run) {
        const int r = seg.row;
        const soil_step_rows x = rows_of(r);
        const double* ref = reference_grid[r];
        const double* zone_row = flow_times != nullptr ? flow_times[r] : nullptr;
        const auto j = static_cast<std::size_t>(seg.subbasin);
        const soil_subbasin_parameters& cell = subbasins[j].cell;
        const double SDmean = flows[j].SDmean;
        const double* statistic_weights = statistic != nullptr ? statistic->weight_row(r) : nullptr;
        int statistic_cells = 0;
        double statistic_weight = 0, sum_SUZ = 0, sum_SIF = 0, sum_SB = 0;
        const auto add_to_statistics = [&](int c, const soil_cell_state& s) {
            if (statistic == nullptr) return;
            const double sw = statistic->cell_weight_in(statistic_weights, c);
            ++statistic_cells;
            statistic_weight += sw;
            sum_SUZ += s.SUZ * sw;
            sum_SIF += s.SIF * sw;
            sum_SB += s.SB * sw;
        };
        run_sum acc;
        double reset = 0;
        bool open = false;
        for (int c = seg.first; c <= seg.last; ++c) {
            if (ref[c] == nodata) continue;
            const int t = zone_row != nullptr ? static_cast<int>(zone_row[c]) : 1;
            // A change of zone closes the run, by the same rule as in lay_out_segments. A
            // different rule here would write more or fewer sums than the segment has slots for,
            // into those of its neighbour.
            if (open && t != acc.zone) {
                end_run(acc, reset);
                acc = run_sum{};
                reset = 0;
            }
            open = true;
            acc.zone = t;
            const double w = x.weight != nullptr ? x.weight[c] : 1.0;
            const double rain = x.rain != nullptr ? x.rain[c] : 0;
            const double excess = x.excess != nullptr ? x.excess[c] : 0;
            // The old state is copied before store() overwrites the grids, since the soil step and
            // the water balance of a reset cell both start from it.
            const soil_cell_state old{x.SB[c], x.SUZ[c], x.SIF[c], x.SBia[c], x.nFKia[c], x.SSP[c], x.SBold[c]};
            const double capacity = x.capacity[c];
            ++acc.count;
            acc.w += w;
            acc.input += w * (rain + excess);

            const bool glacier = x.glacier != nullptr && x.glacier[c] > 0;
            const bool lake_cell = x.lake != nullptr && static_cast<int>(x.lake[c]) != lake_nodata;
            // Cells with ice or a lake are not computed but set to the saturated state. Their
            // weight and input still count in the run while they add no deficit and no flow, so
            // the subbasin's means refer to its whole area.
            if (glacier || lake_cell) {
                const soil_cell_state s = saturated_cell_state();
                const double sd_start = SDmean - x.topo[c];
                // Setting the cell to saturation creates or removes water, and this is the amount
                // the input does not explain. If its storages go from 100 to 120, the deficit of
                // 15 vanishes and 5 of rain fell, the reset is 120 - 100 + 15 - 5 = 30.
                reset += w * (cell_water(s, capacity) - cell_water(old, capacity) + sd_start - rain - excess);
                x.store(c, s);
                add_to_statistics(c, s);
                x.SD[c] = 0;
                x.QD[c] = 0;
                x.QI[c] = 0;
                x.peak[c] = 0;
                // The excess has been accounted for above and must not be used again in the next
                // step. The value is 0 when the grid does not exist, so the null row is not
                // written to.
                if (excess != 0) x.excess[c] = 0;
                if (slope_stability) stability[5][r][c] = 0;
                continue;
            }

            const double deepest = deepest_root(x.root, r, c);
            const double porosity = drainable_porosity_of(x.soil != nullptr ? soil_type_of(x.soil[c]) : 0);
            soil_cell_inputs in;
            in.SDmean = SDmean;
            // The cell's deficit at the start follows from the subbasin's mean and this term, as
            // in initial_state, and not from the SD grid of the last step.
            in.local_term = x.topo[c];
            in.P = rain;
            in.nFK = capacity;
            in.K = x.K[c];
            in.G = root_zone_threshold(porosity, deepest, cell.Rrueck);
            in.snow_covered = x.snow != nullptr && x.snow[c] > 10;
            in.infiltration_excess = excess;
            const soil_cell_result res = soil_cell_step(old, in, cell);
            const soil_cell_state& s = res.state;
            x.store(c, s);
            add_to_statistics(c, s);
            x.SD[c] = res.SD;
            // What the soil did not take stays in the input grid for whoever reads it afterwards.
            // Writing only a changed value leaves the other cells' memory alone.
            if (x.rain != nullptr && res.P_left != rain) x.rain[c] = res.P_left;
            x.QI[c] = res.QI;
            x.QD[c] = res.QD;
            // A running maximum since the start of the run, which began at 0 when the grid was
            // registered.
            if (res.QD > x.peak[c]) x.peak[c] = res.QD;
            acc.sd += w * res.SD;
            acc.qi += w * res.QI;
            acc.qv += w * res.QV;
            acc.qbb += w * res.QBB;
            acc.qd += w * res.QD;
            if (slope_stability) {
                stability[5][r][c] = soil_stability_index(res.SD, porosity, stability[4][r][c], stability[2][r][c],
                                                          stability[6][r][c], stability[3][r][c], stability[0][r][c],
                                                          stability[1][r][c]);
            }
        }
        // The last run has no following cell to close it. A segment without any cell in the area
        // reports none.
        if (open) end_run(acc, reset);
        if (statistic == nullptr || statistic_cells == 0 || seg.subbasin < 0 || seg.subbasin > statistic->zone_count())
            return;
        const double sums[3] = {sum_SUZ, sum_SIF, sum_SB};
        for (int k = 0; k < 3; ++k)
            if (quantity[k] >= 0)
                cell_sums.add_run(r, quantity[k], seg.subbasin, static_cast<double>(statistic_cells), statistic_weight,
                                  sums[k]);
    };
    // What a subbasin's runs add up to.
    struct subbasin_sum {
        double w = 0, sd = 0, qi = 0, qv = 0, qbb = 0, input = 0, reset = 0;
    };
    // A run's sums into its subbasin's, and its direct runoff into its flow-time zone.
    const auto add_run = [&](subbasin_sum& s, int subbasin, const run_sum& a) {
        s.w += a.w;
        s.sd += a.sd;
        s.qi += a.qi;
        s.qv += a.qv;
        s.qbb += a.qbb;
        s.input += a.input;
        // The direct runoff bypasses the subbasin's sums: it goes into the zone of the run, to
        // reach the outlet as many steps later as the zone demands.
        flow_zones.add(subbasin, a.zone, a.qd, static_cast<double>(a.count), a.w);
    };
    // The subbasin's flows of the step from the sums of its cells.
    const auto subbasin_flows = [&](int sj, const subbasin_sum& s) {
        const auto j = static_cast<std::size_t>(sj);
        const soil_subbasin& sub = subbasins[j];
        soil_subbasin_flows& f = flows[j];
        f.QD_inflow = flow_zones.outflow(sj);
        // A linear reservoir, with the step and the recession constant both in minutes. For 60 and
        // 60 minutes e is 0.368; an old outflow of 2 and an inflow of 1 then give 0.368 * 2 +
        // 0.632 * 1 = 1.368, and the storage changes by 1 - 1.368 = -0.368.
        const double e = std::exp(-dt / sub.k_ELS_QD);
        f.QD = e * f.QD + (1 - e) * f.QD_inflow;
        qd_storage[j] += f.QD_inflow - f.QD;
        const bool has_weight = s.w != 0;
        f.QI = has_weight ? s.qi / s.w : 0;
        f.QV = has_weight ? s.qv / s.w : 0;
        // Uses the mean deficit from the start of the step, so it has to stand before the line
        // that updates SDmean.
        f.QB = sub.QB0 * std::exp(-f.SDmean / sub.cell.m);
        if (method == 2) {
            f.QBB_inflow = has_weight ? s.qbb / s.w : 0;
            const double e2 = std::exp(-dt / sub.k_ELS_QBB);
            f.QBB = e2 * f.QBB + (1 - e2) * f.QBB_inflow;
            qbb_storage[j] += f.QBB_inflow - f.QBB;
        } else {
            f.QBB = f.QBB_inflow = 0;
        }
        // A subbasin without weight keeps its deficit: nothing flows there.
        if (has_weight) f.SDmean = s.sd / s.w + f.QB - f.QV + f.QBB_inflow;
        const double runoff = f.QD + f.QI + f.QB + f.QBB;
        subbasin_runoff[0][j] = runoff + glacier_runoff[0][j];
        soil_balance& b = balance[j];
        if (has_weight) {
            b.input += s.input / s.w;
            b.saturation_reset += s.reset / s.w;
        }
        // The balance takes the runoff without the glacier part, which is contained only in
        // subbasin_runoff.
        b.runoff += runoff;
    };

    // The rows keep each run's sums; each subbasin then adds its runs in row
    // order, so the sums are the same for any number of threads.  A subbasin
    // touches only its own flow-time zones and flows.
    const auto runs_per_subbasin = static_cast<std::int64_t>(segments.runs()) / std::max(zone_count, 1);
    // The reset of a run without lake or glacier cells is 0, which adds nothing to its subbasin's.
    const bool resets = ice_firn != nullptr || lake != nullptr;
    if (resets) run_resets.resize(run_sums.size());
    for_each_row(nullptr, row_range{1, nrows, ncols}, [&](int r) {
        for (const std::size_t k : segments.row(r)) {
            // Each segment fills only its own slots, from run_begin on, so the threads need no
            // lock. All slots are rewritten in every step and need no clearing.
            std::size_t next = segments[k].run_begin;
            segment_cells(segments[k], [&](const run_sum& a, double reset) {
                if (resets) run_resets[next] = reset;
                run_sums[next++] = a;
            });
        }
    });
    // Must wait until all rows are done, since a subbasin's segments lie in many rows. The sums
    // are added in a fixed order here, which matters because adding floating-point numbers in
    // another order can change the last bits.
    for_each_row(nullptr, row_range{1, zone_count, runs_per_subbasin}, [&](int sj) {
        subbasin_sum s;
        const std::size_t end = segments.subbasin_end(sj);
        for (std::size_t k = segments.subbasin_begin(sj); k < end; ++k) {
            // The next piece's runs lie a row further on: asked for while this piece's are added.
            if (k + 1 < end)
                for (std::size_t q = segments[k + 1].run_begin; q < segments[k + 1].run_end; ++q)
                    __builtin_prefetch(&run_sums[q]);
            for (std::size_t q = segments[k].run_begin; q < segments[k].run_end; ++q) add_run(s, sj, run_sums[q]);
            if (resets)
                for (std::size_t q = segments[k].run_begin; q < segments[k].run_end; ++q) s.reset += run_resets[q];
        }
        subbasin_flows(sj, s);
    });
}

// Called by step() and again by statistics_of_step(). Both use the position in this list to
// address cell_sums, so the two calls have to return the same statistics in the same order.
std::vector<statistic_grid> bodenmodellklasse::cell_statistic_grids() const {
    const auto of = [&](statistic_kind k) { return statistics[static_cast<std::size_t>(k)].get(); };
    return active_statistics({{of(stat_SUZ), state[g_SUZ].rows()}, {of(stat_SIF), state[g_SIF].rows()}, {of(stat_SB), SB}});
}

void bodenmodellklasse::statistics_of_step() {
    const auto per_subbasin = [&](statistic_kind k, auto value_of) {
        zonalstatistic* s = statistics[static_cast<std::size_t>(k)].get();
        if (s == nullptr || !s->ok() || s->mode() < 1) return;  // off: nothing to gather
        s->begin_step();
        for (int j = 1; j <= zone_count; ++j) {
            zone_record& z = zone_table[static_cast<std::size_t>(j)];
            // Each subbasin is entered as if it were one cell of weight 1, so its mean is the flow
            // value itself and needs no cell areas.
            z[zone_field::area] += 1;
            z[zone_field::cell_count] += value_of(flows[static_cast<std::size_t>(j)], j);
            z[zone_field::weight] += 1;
        }
        s->end_step(step_year, step_month, step_day, step_hour);
    };
    // The statistics of grids take the zone sums the step's pass over the cells gathered.
    const auto of = [&](statistic_kind k) { return statistics[static_cast<std::size_t>(k)].get(); };
    const std::vector<statistic_grid> grids = cell_statistic_grids();
    const row_zone_sums& sums = cell_sums;
    const auto per_cell = [&](statistic_kind k, double**) {
        for (std::size_t q = 0; q < grids.size(); ++q) {
            // A statistic that is switched off matches no entry of the list, so nothing is
            // gathered or written for it.
            if (grids[q].statistic != of(k)) continue;
            zonalstatistic& s = *grids[q].statistic;
            s.begin_step();
            s.add_row_sums(sums, static_cast<int>(q));
            s.end_step(step_year, step_month, step_day, step_hour);
        }
    };
    per_subbasin(stat_QD, [](const soil_subbasin_flows& f, int) { return f.QD; });
    // The interflow line includes both baseflows: with QI 0.3, QB 0.5 and QBB 0.1 it shows 0.9,
    // and the QB line below 0.6.
    per_subbasin(stat_QI, [](const soil_subbasin_flows& f, int) { return f.QI + f.QB + f.QBB; });
    per_subbasin(stat_QB, [](const soil_subbasin_flows& f, int) { return f.QB + f.QBB; });
    per_subbasin(stat_QBB, [](const soil_subbasin_flows& f, int) { return f.QBB; });
    per_subbasin(stat_Qg, [&](const soil_subbasin_flows&, int j) { return subbasin_runoff[0][j]; });
    per_cell(stat_SUZ, state[g_SUZ].rows());
    per_cell(stat_SIF, state[g_SIF].rows());
    per_subbasin(stat_SD, [](const soil_subbasin_flows& f, int) { return f.SDmean; });
    per_cell(stat_SB, SB);
}

// The water held per subbasin, for comparing the storage before and after with the input and
// runoff in balance. It changes nothing, and a module that is switched off returns only zeros.
std::vector<double> bodenmodellklasse::subbasin_storage() const {
    const auto n = static_cast<std::size_t>(zone_count) + 1;
    std::vector<double> sum(n, 0);
    if (module_switch == 0) return sum;
    for (int r = 1; r <= nrows; ++r) {
        if (static_cast<std::size_t>(r) >= row_extent.size()) break;
        const auto& e = row_extent[static_cast<std::size_t>(r)];
        for (int c = e.first; c <= e.second; ++c) {
            if (reference_grid[r][c] == nodata) continue;
            const soil_cell_state s{SB[r][c],
                                    state[g_SUZ][r][c],
                                    state[g_SIF][r][c],
                                    state[g_SBia][r][c],
                                    state[g_nFKia][r][c],
                                    state[g_SSP][r][c],
                                    state[g_SBold][r][c]};
            sum[static_cast<std::size_t>(subbasin_at(r, c))] += weight_at(r, c) * cell_water(s, nFK[r][c]);
        }
    }
    for (std::size_t j = 1; j < n; ++j) {
        const double W = subbasin_weight[j];
        // The deficit is water missing below saturation and is subtracted, while runoff still on
        // its way and the two linear reservoirs are added: 150 - 30 + 2 + 1 + 0.5 = 123.5.
        sum[j] = (W != 0 ? sum[j] / W : 0) - flows[j].SDmean + flow_zones.in_transit(static_cast<int>(j), W) +
                 qd_storage[j] + qbb_storage[j];
    }
    return sum;
}

void bodenmodellklasse::release() {
    if (module_switch > 0 && has_pool()) {
        // The final peaks and storages are written while the grids still exist; the loop below
        // frees them.
        if (initialised != 0 && state_index[g_peak] > 0) write_result_grids(state_index[g_peak], 1, false);
        if (initialised != 0) WriteSoilStorage();
        for (auto& s : statistics) {
            if (!s) continue;
            s->release_statistic();
            s.reset();
        }
        for (int k = 0; k < grid_kinds; ++k) {
            const auto i = static_cast<std::size_t>(k);
            // The pool entry is given back only while it still points to this module's memory.
            // This has to happen before the matrix is reset, or the pool would be left with a
            // pointer to freed rows.
            if (state_index[i] > 0 && grid(state_index[i]).data == state[i].rows()) release_grid(state_index[i]);
            state_index[i] = 0;
            state[i].reset();
        }
    }
    // The base class comes last because the calls above still need the pool.
    modelobject::release();
}

}  // namespace vandra
