// The soil model's section of the storage file and its lake option.
//
// The section holds the parameters (to check that a continued run uses the
// same subbasins and parameters), the direct runoff in transit through the
// flow-time zones and the output of the direct-runoff storage, and after
// them, under "run state:", what a continued run needs besides: the mean
// deficit and the second baseflow with its inflow of every subbasin, the old
// soil storage and the infiltration's saturation marker of every cell.
// Values are written with "%.17g", so a continued run takes them exactly.

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "app/diagnostics_log.h"
#include "app/platform.h"
#include "app/text_format.h"
#include "core/grid_file.h"
#include "core/grid_names.h"
#include "core/grid_reader.h"
#include "core/storage_section_reader.h"
#include "vertical/bodenmodellklasse.h"

namespace vandra {

namespace {

constexpr const char* section_header = "[soil_model]";
constexpr const char* state_label = "run state:";

// The parameter lines: the name a mismatch is reported under, and the label.
struct parameter_line {
    const char* name;
    const char* label;
};
constexpr parameter_line parameter_lines[] = {
    {"m", "(m:\trecession constant)"},
    {"Tkorr", "(Tkorr:\ttransmissivity scaling for saturated zone)"},
    {"Kkorr", "(Kkorr:\ttransmissivity scaling for unsaturated zone)"},
    {"k_ELS_QD", "(k_ELS_QD:\trecession constant surface flow)"},
    {"SD_QI_lim", "(SD_QI_lim:\tmaximum interflow storage capacity)"},
    {"k_ELS_QI", "(k_ELS_QI:\trecession constant interflow)"},
    {"anffuell", "(anffuell:\tinitial interflow storage content)"},
    {"anfdefi", "(anfdefi:\tinitial saturation deficit)"},
    {"Pgrenz", "(Pgrenz:\tthreshold precipitation intensity for starting macropore flow)"},
    {"rueck", "(rueck:\treinfiltrating fraction of infiltration excess)"},
    {"SR_Anteil", "(SR_Anteil:\tsurface runoff fraction of snowmelt)"},
};
constexpr std::size_t parameter_count = std::size(parameter_lines);

// The parameters of a subbasin as stored after the conversions, in line order.
std::array<double, parameter_count> stored_parameters(const soil_subbasin& s) {
    return {s.cell.m, s.Tkorr, s.cell.Kkorr, s.k_ELS_QD, s.cell.SHmax, s.cell.interflow_factor,
            s.SUZini, s.SDini, s.cell.Pgrenz, s.cell.Rrueck, s.cell.QDsnow};
}

std::string exact(double v) { return printed("%.17g", v); }

// A row of cell values, tab-separated, and its label.
void append_cell_row(std::string& text, const double* row, int ncols, double nodata, const std::string& label) {
    for (int c = 1; c <= ncols; ++c) {
        text += exact(row != nullptr ? row[c] : nodata);
        text += '\t';
    }
    text += label;
    text += '\n';
}

}  // namespace

void bodenmodellklasse::ReadCheckedValue(double a, double v, const std::string& what) const {
    const bool differ = v != 0 ? std::fabs((v - a) / v) > 1e-5 : a != 0;
    if (differ) StorageMismatch(what, a, v);
}

void bodenmodellklasse::StorageMismatch(const std::string& what, double a, double v) const {
    log() << "FATAL: error in storage file content reading " << what << ":\nvalue in actual control is:   " << a
          << "\nbut value in storage file is: " << v << "\nVandra throws..." << "[end-entry]";
    throw 71;
}

void bodenmodellklasse::WriteSoilStorage() {
    if (storage_writer == nullptr || module_switch == 0) return;
    const auto n = static_cast<std::size_t>(zone_count);
    std::string t = std::string(section_header) + "\n";
    t += std::to_string(zone_count) + " (number of subasins)\n";
    for (std::size_t j = 1; j <= n; ++j) t += printed("%.0f\t", subbasins[j].code);
    t += "(code)\n";
    for (std::size_t p = 0; p < parameter_count; ++p) {
        for (std::size_t j = 1; j <= n; ++j) t += exact(stored_parameters(subbasins[j])[p]) + "\t";
        t += parameter_lines[p].label;
        t += '\n';
    }
    for (int i = 1; i <= zone_count; ++i) {
        const int zones = flow_zones.zones(i);
        append_printed(t, "%d %d (zone %d and maxzeit)\n", i, zones, i);
        for (int z = 1; z <= zones; ++z) {
            const flow_time_record& f = flow_zones.record(i, z);
            t += exact(f.n) + " " + exact(f.sx) + " " + exact(f.zonenwert) + " " + exact(f.rel) + " " +
                 exact(f.RelCellSum) + " (zoneFZT.n/.sx/.zonenwert/.rel/.RelCellSum)\n";
        }
        t += exact(flows[static_cast<std::size_t>(i)].QD) + printed(" (QD[%d])\n", i);
    }

    t += std::string(state_label) +
         "\tSDmean/QBBinflow/QBB per subbasin, then soil_storage_old and infiltration_saturation per cell\n";
    for (int i = 1; i <= zone_count; ++i) {
        const soil_subbasin_flows& f = flows[static_cast<std::size_t>(i)];
        t += exact(f.SDmean) + "\t" + exact(f.QBB_inflow) + "\t" + exact(f.QBB) +
             printed("\t(SDmean/QBBinflow/QBB[%d])\n", i);
    }
    append_printed(t, "%d %d (rows and columns of the cell values)\n", nrows, ncols);
    double** SBold = state[g_SBold].rows();
    for (int r = 1; r <= nrows; ++r) append_cell_row(t, SBold[r], ncols, nodata, printed("(soil_storage_old row %d)", r));
    append_printed(t, "%d (rows of infiltration_saturation)\n", saturation_marker != nullptr ? nrows : 0);
    if (saturation_marker != nullptr) {
        for (int r = 1; r <= nrows; ++r)
            append_cell_row(t, saturation_marker[r], ncols, nodata, printed("(infiltration_saturation row %d)", r));
    }
    t += "\n";
    storage_writer->hand_in(storage_file_writer::section::soil, std::move(t));
}

void bodenmodellklasse::ReadSoilStorage() {
    const std::string file = prefix_directory(initial_state_directory, storage_file_name);
    storage_section_reader in;
    if (!in.open(file)) {
        log() << "FATAL: error opening storage content file " << file << file_failure_text(file, in.open_error())
              << "[end-entry]";
        throw 64;
    }
    if (!in.find_header(section_header)) {
        log() << "FATAL: error locking for the section soil_model in " << file << "[end-entry]";
        throw 71;
    }
    std::string line;
    const auto damaged = [&](const std::string& what, bool line_read) {
        log() << "FATAL: error in storage file content reading " << what << ":\nthe section " << section_header
              << " of " << file << file_failure_text(file, 0)
              << (line_read ? " has too few values in line " : " ends after line ") << in.line_number()
              << "\nVandra throws..." << "[end-entry]";
        throw 71;
    };
    // The next line with at least `count` leading values; anything less is a damaged section.
    const auto values = [&](std::size_t count, const std::string& what) {
        const bool have = in.next_line(line);
        std::vector<double> v = have ? storage_section_reader::leading_numbers(line, count) : std::vector<double>();
        if (v.size() < count) damaged(what, have);
        return v;
    };

    const auto n = static_cast<std::size_t>(zone_count);
    const double count = values(1, "number of subbasins")[0];
    if (count != zone_count) StorageMismatch("number of subbasins", zone_count, count);
    const std::vector<double> codes = values(n, "subbasin code");
    for (std::size_t j = 1; j <= n; ++j)
        if (codes[j - 1] != subbasins[j].code) StorageMismatch("subbasin code", subbasins[j].code, codes[j - 1]);
    for (std::size_t p = 0; p < parameter_count; ++p) {
        const std::vector<double> v = values(n, parameter_lines[p].name);
        for (std::size_t j = 1; j <= n; ++j)
            ReadCheckedValue(stored_parameters(subbasins[j])[p], v[j - 1], parameter_lines[p].name);
    }

    // What is taken once the whole section has been read.
    std::vector<std::vector<flow_time_record>> zones(n + 1);
    std::vector<double> QD(n + 1, 0);
    for (int i = 1; i <= zone_count; ++i) {
        const std::vector<double> head = values(2, "actual zone");
        if (head[0] != i) StorageMismatch("actual zone", i, head[0]);
        const int maxzeit = flow_zones.zones(i);
        if (head[1] != maxzeit) StorageMismatch("maxzeit of actual subbasin", maxzeit, head[1]);
        auto& z = zones[static_cast<std::size_t>(i)];
        z.assign(static_cast<std::size_t>(maxzeit) + 1, flow_time_record{});
        for (int t = 1; t <= maxzeit; ++t) {
            const std::string what = "number of fields for zonal statistics QD";
            if (!in.next_line(line)) damaged(what, false);
            const std::vector<double> f = storage_section_reader::leading_numbers(line, 5);
            if (f.size() < 5) StorageMismatch(what, 5, static_cast<double>(f.size()));
            z[static_cast<std::size_t>(t)] = flow_time_record{f[0], f[1], f[2], f[3], f[4]};
        }
        QD[static_cast<std::size_t>(i)] = values(1, printed("QD[%d]", i))[0];
    }

    // The state of the run, when the section carries it.
    bool has_state = false;
    std::vector<std::array<double, 3>> sub(n + 1, std::array<double, 3>{});
    matrix_2d sbold, marker;
    // A section written without it ends here, or another section follows;
    // any other line is a damaged run state (a label cut short, say).
    if (in.next_filled_line(line)) {
        const std::size_t first = line.find_first_not_of(" \t");
        if (line.rfind(state_label, 0) == 0) {
            has_state = true;
        } else if (first == std::string::npos || line[first] != '[') {
            log() << "FATAL: error in storage file content reading run state:\nthe section " << section_header
                  << " of " << file << " has neither the run state nor the next section in line "
                  << in.line_number() << "\nVandra throws..." << "[end-entry]";
            throw 71;
        }
    }
    if (has_state) {
        for (int i = 1; i <= zone_count; ++i) {
            const std::vector<double> v = values(3, printed("SDmean/QBBinflow/QBB[%d]", i));
            sub[static_cast<std::size_t>(i)] = {v[0], v[1], v[2]};
        }
        const std::vector<double> size = values(2, "rows and columns of the cell values");
        if (size[0] != nrows) StorageMismatch("rows of the cell values", nrows, size[0]);
        if (size[1] != ncols) StorageMismatch("columns of the cell values", ncols, size[1]);
        const auto read_rows = [&](matrix_2d& m, const char* name) {
            m = matrix(1, nrows, 1, ncols, nrows);
            for (int r = 1; r <= nrows; ++r) {
                const std::vector<double> v = values(static_cast<std::size_t>(ncols), printed("%s row %d", name, r));
                for (int c = 1; c <= ncols; ++c) m[r][c] = v[static_cast<std::size_t>(c - 1)];
            }
        };
        read_rows(sbold, "soil_storage_old");
        const double marker_rows = values(1, "rows of infiltration_saturation")[0];
        if (marker_rows != 0 && marker_rows != nrows) StorageMismatch("rows of infiltration_saturation", nrows, marker_rows);
        if (marker_rows != 0) read_rows(marker, "infiltration_saturation");
    }

    // The whole section is sound: take it.
    for (int i = 1; i <= zone_count; ++i) {
        const auto& z = zones[static_cast<std::size_t>(i)];
        for (int t = 1; t <= flow_zones.zones(i); ++t) flow_zones.record(i, t) = z[static_cast<std::size_t>(t)];
        flows[static_cast<std::size_t>(i)].QD = QD[static_cast<std::size_t>(i)];
    }
    if (!has_state) return;
    for (std::size_t j = 1; j <= n; ++j) {
        soil_subbasin_flows& f = flows[j];
        f.SDmean = sub[j][0];
        if (method == 2) {
            f.QBB_inflow = sub[j][1];
            f.QBB = sub[j][2];
        }
        f.QB = subbasin_weight[j] != 0 ? subbasins[j].QB0 * std::exp(-f.SDmean / subbasins[j].cell.m) : 0;
    }
    double** SD = state[g_SD].rows();
    double** SBold = state[g_SBold].rows();
    double** SIF = state[g_SIF].rows();
    std::vector<double> sif_sum(n + 1, 0);
    for (int r = 1; r <= nrows; ++r) {
        for (int c = 1; c <= ncols; ++c) SBold[r][c] = sbold[r][c];
        if (static_cast<std::size_t>(r) >= row_extent.size()) continue;
        const auto& e = row_extent[static_cast<std::size_t>(r)];
        for (int c = e.first; c <= e.second; ++c) {
            if (reference_grid[r][c] == nodata) continue;
            const auto j = static_cast<std::size_t>(subbasin_at(r, c));
            // The infiltration of the next step sees the deficit the last
            // step left; without its grid it is formed from the mean.
            SD[r][c] = deficit_as_read.empty() ? flows[j].SDmean - topo[r][c] : deficit_as_read[r][c];
            sif_sum[j] += weight_at(r, c) * (1 - subbasins[j].cell.interflow_factor) * SIF[r][c];
        }
    }
    for (std::size_t j = 1; j <= n; ++j) {
        const double W = subbasin_weight[j];
        subbasin_runoff[0][j] = (W != 0 ? sif_sum[j] / W : 0) + flows[j].QB;
    }
    stored_marker = std::move(marker);
}

void bodenmodellklasse::ConnectLakes(const std::string& section) {
    if (find_grid(grid_names::lake_codes, false) == 0) {
        log() << "INFO: --> no LAKE-grid was found in " << name() << "\n"
              << "Lake modelling is switched off for " << name() << "[end-entry]";
        return;
    }
    open_control_file();
    find_section(section, true);
    read_value(lake_switch, "flow control parameter for ");
    if (lake_switch == 0) {
        close_control_file();
        return;
    }
    read_value(lake_method, "initialization method for ");
    close_control_file();
    lake = grid(grid_index(grid_names::lake_codes)).data;
    if (lake_method != 1 && lake_method != 2) {
        log() << "\n\n=======================================\n"
              << "!!!! ERROR !!!! \n\n "
              << "Error in initialization method for " << section << ".\n"
              << "Allowed values are 1 (no change of grids) or 2 (adjust DEM, SLOPE, DRAIN).\n"
              << "In either case, theta_soil will be set to saturation,\n"
              << "if the cell is marked as lake and POND is > 0. Also, the groudwater level\n"
              << "will be set to 0."
              << "\n\n=======================================\n"
              << "[end-entry]";
        throw 211;
    }
    ponding_top = grid(grid_index(grid_names::ponding_storage_top)).data;
    max_ponding = grid(grid_index(grid_names::max_ponding_storage)).data;
    double** dem = lake_method == 2 ? grid(2).data : nullptr;
    for (int r = 1; r <= nrows; ++r) {
        if (static_cast<std::size_t>(r) >= row_extent.size()) break;
        const auto& e = row_extent[static_cast<std::size_t>(r)];
        for (int c = e.first; c <= e.second; ++c) {
            if (zone_grid[r] == nullptr || zone_grid[r][c] == nodata) continue;
            max_ponding[r][c] *= 1000;  // m to mm
            if (dem != nullptr && lake[r][c] >= 0) dem[r][c] -= max_ponding[r][c] / 1000;
        }
    }
}

}  // namespace vandra
