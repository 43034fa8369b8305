/*
 * Splits each cell's input water into infiltration excess and the part that enters the soil, and
 * then runs the soil model it derives from. The constructor sets up the soil model from its own
 * section first and then reads the infiltration section, which relies on the soil model's switch
 * and time step. In a step, infiltration_step() lowers the input water in place, stores excess and
 * saturation marker, and adds to balance and statistic before the base class computes the soil.
 * The marker carries over to the next step. The base class holds pointers to both grids from
 * register_grids() until release().
 */
#include "vertical/infiltrationsmodellklasse.h"

#include <algorithm>

#include "app/diagnostics_log.h"
#include "config/configuration_settings.h"
#include "core/grid_names.h"
#include "core/grid_statistics.h"
#include "core/parallel_rows.h"
#include "vertical/green_ampt.h"

namespace vandra {

namespace {

constexpr const char* soil_section_name = "soil_model";

// The base class must read the soil section, so it gets a copy of the setup with that name; the
// infiltration's own name is kept in infiltration_name.
module_setup soil_setup(module_setup s) {
    s.module_name = soil_section_name;
    return s;
}

}  // namespace

// The function try block also covers the base constructor. C++ throws such an exception again when
// the handler ends, so a failure of the base sets error and still reaches the caller, whereas a
// failure in the infiltration section is caught in the body and just sets the code.
infiltrationsmodellklasse::infiltrationsmodellklasse(int& error, diagnostics_log& log, const module_setup& setup) try
    : bodenmodellklasse(log, soil_setup(setup)), infiltration_name(setup.module_name) {
    error = 0;
    initialised = 0;  // the driver sets it once the run is wired
    if (setup.zone_index == nullptr) return;  // a bare object
    try {
        read_infiltration_section();
    } catch (int code) {
        error = code;
    } catch (...) {
        error = 103;
    }
    // A failed section leaves nothing open.
    if (error != 0 && control_file_is_open()) {
        // A failure to close is swallowed so that error keeps the code of the first failure.
        try {
            close_control_file();
        } catch (int) {
        }
    }
} catch (int code) {
    error = code;
} catch (...) {
    error = 103;
}

// Reads the section and sets up suction table, grids and statistic. Problems are reported by
// throwing an int, which the constructor turns into error.
void infiltrationsmodellklasse::read_infiltration_section() {
    log() << "initialisieren " << infiltration_name << "[end-entry]";
    open_control_file();
    find_section("[" + infiltration_name + "]", true);
    read_value(infiltration_switch, "ignoranzparameter fuer Infiltrationsmodell, dem Vorfahr vom ");
    // Just the value 1 is refused without the soil model. Another non-zero switch ends quietly
    // below in that case; with the soil model it gets its grids and statistic, but ComputeStep()
    // runs the infiltration for 1 alone.
    if (module_switch == 0 && infiltration_switch == 1) {
        close_control_file();
        log() << "ERROR: ------------ Fehler in der Steuerdatei! ----------------\n"
                 "Das Infiltrationsmodell kann nur ausgefuehrt werden, wenn\n"
                 "auch das Bodenmodell ausgefuehrt wird. Da hier das Bodenmodell\n"
                 "nicht ausgefuehrt werden soll, kann das Modell nicht ordentlich\n"
                 "abgearbeitet werden. Ende..."
              << "[end-entry]";
        throw 47;
    }
    // Without the soil model there are no subbasins and no soil step for
    // the infiltration's grids: nothing more of the section is used.
    if (infiltration_switch == 0 || module_switch == 0) {
        close_control_file();
        return;
    }
    std::string excess_file, marker_file, statistic_file, rest;
    int excess_code = 0, marker_code = 0, statistic_code = 0;
    read_value(interval, "Intervall fuer ");
    read_value(excess_file, "Name des Infiltrations-Ueberschuss-Grids fuer ");
    read_value(excess_code, "Writegrid INFEX in ");
    read_two_values(statistic_file, statistic_code, "Name des INFEXstatfiles fuer ", rest);
    read_value(marker_file, "Name des Saettigungs-Merker-Grids fuer ");
    read_value(marker_code, "Writegrid Satt-Merker in ");
    read_value(macropore_share, "Durch Makroporen versickernder Anteil P fuer ");
    // The soil model converted its parameters and the conductivity for its
    // own step; the infiltration works in the same units.
    if (interval != time_step) {
        close_control_file();
        log() << "FATAL: the time interval of " << infiltration_name << " (" << interval
              << " minutes) differs from the time interval of " << name() << " (" << time_step
              << " minutes): both sections have to give the same time step" << "[end-entry]";
        throw 47;
    }
    steps_per_day = 1440.0 / interval;
    if (infiltration_switch == 1) check_soil_table();

    fillable = grid(grid_index(grid_names::fillable_porosity)).data;
    register_grids(excess_file, excess_code, marker_file, marker_code);
    int status = 0;
    excess_statistic = std::make_unique<zonalstatistic>(status, log(), output_files, output_file_count, rel_cell_area,
                                                        nrows, ncols, zone_table, zone_count, statistic_code, 5,
                                                        statistic_file, default_output_directory, output_list_count,
                                                        output_list);
    // The statistic reports failure through status; thrown here, it becomes the constructor's
    // error.
    if (status != 0) throw status;
    excess_statistic->write_header("Infiltrationueberschuss in mm je Zone  ", infiltration_name, output_files,
                                   output_file_count);
    close_control_file();
}

// A negative suction would give a negative time to ponding.
void infiltrationsmodellklasse::check_soil_table() {
    // Element 0 stands for cells without a valid soil type. Without a soil table it is the sole
    // entry, so infiltration_step() uses a suction of 0 everywhere.
    suction.assign(1, 0);
    if (configuration == nullptr || configuration->soilTable == nullptr) return;
    const auto& table = *configuration->soilTable;
    suction.assign(std::max<std::size_t>(table.size(), 1), 0);
    for (std::size_t t = 1; t < table.size(); ++t) {
        // The negated comparison also refuses a suction that is not a number.
        if (!(table[t].suction >= 0)) {
            close_control_file();
            log() << "FATAL: the suction of soil type " << table[t].code << " (" << table[t].name
                  << ") in [soil_table] is " << table[t].suction << " mm; " << infiltration_name
                  << " needs a suction of at least 0" << "[end-entry]";
            throw 47;
        }
        suction[t] = table[t].suction;
    }
}

// Creates and registers the two grids in turn, asking for a pool entry in each pass, and passes
// their rows to the base class at the end. The matrices stay owned by this object.
void infiltrationsmodellklasse::register_grids(const std::string& excess_file, int excess_code,
                                               const std::string& marker_file, int marker_code) {
    matrix_2d* grids[] = {&excess, &marker};
    int* indices[] = {&excess_index, &marker_index};
    const std::string* files[] = {&excess_file, &marker_file};
    const int codes[] = {excess_code, marker_code};
    const char* names[] = {"infiltration_excess", "infiltration_saturation"};
    for (int k = 0; k < 2; ++k) {
        const int index = free_grid_index();
        if (index >= grid_pool::no_free_entry) {
            log() << "ERROR: no free grid in memeory at " << grid_pool::reported_capacity << "[end-entry]";
            throw 12;
        }
        matrix_2d& m = *grids[k];
        m = matrix(1, nrows, 1, ncols, nrows);
        for_each_row(nullptr, row_range{1, nrows, ncols}, [&](int r) {
            // Fills columns 0..ncols, hence the + 1. Zeros then go just to cells with data inside
            // the row's extent, and rows without an extent stay nodata.
            std::fill(m[r], m[r] + ncols + 1, nodata);
            if (static_cast<std::size_t>(r) >= row_extent.size()) return;
            const auto& e = row_extent[static_cast<std::size_t>(r)];
            for (int c = e.first; c <= e.second; ++c)
                if (reference_grid[r][c] != nodata) m[r][c] = 0;
        });
        register_grid(index, *files[k], m.rows(), nullptr, 0, names[k], codes[k], 1, nrows);
        *indices[k] = index;
    }
    // A warm start continues with the marker of the last run.
    if (!stored_marker.empty()) {
        for_each_row(nullptr, row_range{1, nrows, ncols}, [&](int r) {
            for (int c = 1; c <= ncols; ++c) marker[r][c] = stored_marker[r][c];
        });
        // The copy is done, so the stored grid's memory can go.
        stored_marker.reset();
    }
    use_infiltration_grids(excess.rows(), marker.rows());
}

// The infiltration has to come first, because it reduces the input water and updates the fillable
// porosity before the soil model's step. The date is set before both, as the statistic asks for
// it.
void infiltrationsmodellklasse::ComputeStep(std::int64_t hour, std::int64_t day, std::int64_t month,
                                            std::int64_t year) {
    set_date(year, month, day, hour);
    if (infiltration_switch == 1 && module_switch != 0) {
        write_step_line(infiltration_name, hour, day, month, year);
        infiltration_step();
    }
    bodenmodellklasse::ComputeStep(hour, day, month, year);
}

// Works in three parts: a parallel pass over the rows computes the cells and gathers the
// statistic's partial sums, a second pass adds the excess to the balance by subbasin, and then
// statistic and grids are written.
void infiltrationsmodellklasse::infiltration_step() {
    double** P = input_water();
    double** Kg = conductivity();
    double** SBg = relative_soil_storage();
    double** nFKg = field_capacity();
    double** SD = state[g_SD].rows();
    double** SUZ = state[g_SUZ].rows();
    double** X = excess.rows();
    double** M = marker.rows();
    double** glacier = glacier_cells();
    double** soil = soil_type_codes();
    double** root = root_depths()[1];
    // Highest soil type that has a suction; the vector's element 0 is not counted.
    const int soil_count = static_cast<int>(suction.size()) - 1;
    const soil_segment_layout& segments = cell_segments();
    // The statistic takes each piece of a row as a run of its zone, summed in
    // cell order as gather_zone_sums would (the pieces of a row change their
    // subbasin from one to the next).
    const std::vector<statistic_grid> grids = active_statistics({{excess_statistic.get(), X}});
    const zonalstatistic* statistic = grids.empty() ? nullptr : grids.front().statistic;
    row_zone_sums sums;
    sums.reset(1, std::min(nrows, static_cast<int>(row_extent.size()) - 1), static_cast<int>(grids.size()));
    for_each_row(&log(), row_range{1, nrows, ncols}, [&](int r) {
        if (static_cast<std::size_t>(r) >= row_extent.size()) return;
        const double* ref = reference_grid[r];
        const double* glacier_row = glacier != nullptr ? glacier[r] : nullptr;
        double* X_row = X[r];
        double* M_row = M[r];
        double* P_row = P != nullptr ? P[r] : nullptr;
        const double* K_row = Kg[r];
        const double* SB_row = SBg[r];
        const double* nFK_row = nFKg[r];
        const double* SD_row = SD[r];
        const double* SUZ_row = SUZ[r];
        const double* soil_row = soil[r];
        const double* root_row = root[r];
        double* fillable_row = fillable[r];
        const double* statistic_weights = statistic != nullptr ? statistic->weight_row(r) : nullptr;
        for (const std::size_t k : segments.row(r)) {
            const soil_segment& seg = segments[k];
            int statistic_cells = 0;
            double statistic_weight = 0, statistic_sum = 0;
            for (int c = seg.first; c <= seg.last; ++c) {
                if (ref[c] == nodata) continue;
                // Without input water, or on glacier cells, there is no excess and the marker is
                // cleared, so the cell starts unsaturated next time. Input water and fillable
                // porosity are left as they are.
                if (P_row == nullptr || (glacier_row != nullptr && glacier_row[c] > 0)) {
                    X_row[c] = 0;
                    M_row[c] = 0;
                } else {
                    const int type = soil_row != nullptr ? soil_type_of(soil_row[c]) : 0;
                    const double phi = fillable_porosity(SD_row[c], SUZ_row[c], drainable_porosity_of(type),
                                                         SB_row[c], nFK_row[c], deepest_root(root_row, r, c));
                    fillable_row[c] = phi;
                    // Types outside the table get suction 0. With phi above 0 and P above K the
                    // surface then ponds at once and F comes out as K, leaving P - K to be split
                    // between macropores and excess.
                    const double s = type >= 1 && type <= soil_count ? suction[static_cast<std::size_t>(type)] : 0;
                    const green_ampt_result g =
                        green_ampt_step(P_row[c], K_row[c], phi, s, macropore_share, M_row[c] >= 0.5);
                    X_row[c] = g.excess;
                    M_row[c] = g.saturated ? 1 : 0;
                    // Excess and input_left add up to the old input, so no water is lost. With 20
                    // mm, F = 17.88 and a macropore share of 0.4, the excess is 1.27 and 18.73 mm
                    // go on. An unsaturated cell passes its input on unchanged, so nothing needs
                    // writing.
                    if (g.saturated) P_row[c] = g.input_left;
                }
                if (statistic != nullptr) {
                    const double sw = statistic->cell_weight_in(statistic_weights, c);
                    ++statistic_cells;
                    statistic_weight += sw;
                    // Uses X_row after both branches have set it, so glacier cells enter the mean
                    // with an excess of 0.
                    statistic_sum += X_row[c] * sw;
                }
            }
            if (statistic != nullptr && statistic_cells > 0 && seg.subbasin >= 0 &&
                seg.subbasin <= statistic->zone_count())
                sums.add_run(r, 0, seg.subbasin, static_cast<double>(statistic_cells), statistic_weight, statistic_sum);
        }
    });
    // The balance sums each subbasin's cells in row order, the subbasins in parallel.
    const auto cells_per_subbasin = static_cast<std::int64_t>(segments.cells()) / std::max(zone_count, 1);
    // Limited by the shorter of the two vectors, whose element 0 is not used.
    const int subbasins = static_cast<int>(std::min(balance.size(), subbasin_weight.size())) - 1;
    // A subbasin's cells are spread over many rows, so adding to the balance in the row pass would
    // let threads write to the same entry. Here one loop index owns each entry, and the fixed
    // order of the pieces keeps the rounding independent of the number of threads.
    for_each_row(nullptr, row_range{1, subbasins, cells_per_subbasin}, [&](int sj) {
        double sum = 0;
        const std::size_t end = segments.subbasin_end(sj);
        for (std::size_t k = segments.subbasin_begin(sj); k < end; ++k) {
            const soil_segment& seg = segments[k];
            // The next piece lies a row further on: its cells are asked for while these are added.
            if (k + 1 < end) {
                const soil_segment& next = segments[k + 1];
                const double* rows[] = {reference_grid[next.row], X[next.row],
                                        rel_cell_area != nullptr ? rel_cell_area[next.row] : nullptr};
                for (const double* row : rows)
                    if (row != nullptr)
                        for (int c = next.first; c <= next.last; c += 8) __builtin_prefetch(row + c);
            }
            const double* ref = reference_grid[seg.row];
            const double* weight = rel_cell_area != nullptr ? rel_cell_area[seg.row] : nullptr;
            const double* X_row = X[seg.row];
            // Without cell areas each cell weighs 1.
            for (int c = seg.first; c <= seg.last; ++c)
                if (ref[c] != nodata) sum += (weight != nullptr ? weight[c] : 1.0) * X_row[c];
        }
        const auto j = static_cast<std::size_t>(sj);
        // The weighted mean in mm is added to what the balance already holds; a subbasin of weight
        // 0 is left out to avoid dividing by zero.
        if (subbasin_weight[j] != 0) balance[j].infiltration_excess += sum / subbasin_weight[j];
    });
    // Runs after the parallel pass, when the sums of the rows are complete.
    if (statistic != nullptr) {
        excess_statistic->begin_step();
        excess_statistic->add_row_sums(sums, 0);
        excess_statistic->end_step(year(), month(), day(), hour());
    }
    write_result_grids(excess_index, 1, false);
    write_result_grids(marker_index, 1, false);
}

void infiltrationsmodellklasse::WriteStatistics() {
    // The statistic exists only if the section was read to that point, so the pointer is tested
    // along with the switch.
    if (infiltration_switch > 0 && excess_statistic) excess_statistic->write_rows();
    bodenmodellklasse::WriteStatistics();
}

// Whatever the switch, grids and statistic that exist are released: the
// pool must not keep grids this object frees.
void infiltrationsmodellklasse::release() {
    if (excess_statistic) {
        excess_statistic->release_statistic();
        excess_statistic.reset();
    }
    // The soil model's storage section carries the marker: it goes first.
    bodenmodellklasse::release();
    if (has_pool()) {
        // The entries leave the pool while the matrices still exist, and the zeroed indices make a
        // repeated call harmless.
        for (int* index : {&excess_index, &marker_index}) {
            if (*index > 0) release_grid(*index);
            *index = 0;
        }
    }
    // Takes back the pointers given in register_grids() before the matrices are freed, so that the
    // base class is not left with dangling rows.
    use_infiltration_grids(nullptr, nullptr);
    excess.reset();
    marker.reset();
}

}  // namespace vandra
