// The exchange with the external model: the grids it wrote are read once its
// semaphore file is there; the grids and zonal statistics for it are
// accumulated over the exchange period, written whole, and only then is the
// informing semaphore written, so the external model never finds an output
// that is missing or half written.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>

#include "app/diagnostics_log.h"
#include "app/interrupt_handling.h"
#include "app/platform.h"
#include "app/text_format.h"
#include "config/defaultini.h"
#include "core/grid_file.h"
#include "core/grid_reader.h"
#include "core/grid_writer.h"
#include "core/parallel_rows.h"

namespace vandra {

namespace {

bool file_exists(const std::string& name) {
    std::error_code ec;
    return std::filesystem::exists(name, ec);
}

// Text written whole under a temporary name and renamed into place.
// 15: not opened; 16: not closed or not renamed into place.
void write_whole_file(diagnostics_log& log, const std::string& name, const std::string& text) {
    atomic_file target(name);
    std::ofstream out(target.temp_path(), std::ios::out | std::ios::trunc | std::ios::binary);
    if (!out.is_open()) {
        const int err = errno;
        log << "FATAL: error opening \n" << name << file_failure_text(name, err) << "[end-entry]";
        throw 15;
    }
    out << text;
    out.close();
    if (out.fail() || !target.commit()) {
        const int err = errno;
        log << "FATAL: cannot close " << name << file_failure_text(name, err) << "[end-entry]";
        throw 16;
    }
}

// Directory part of a file name (up to and including the last "/" or "\"),
// and the rest.
std::pair<std::string, std::string> split_directory(const std::string& name) {
    const std::size_t at = name.find_last_of("/\\");
    if (at == std::string::npos) return {std::string(), name};
    return {name.substr(0, at + 1), name.substr(at + 1)};
}

}  // namespace

void defaultini::readExternalGrids(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) {
    if (!coupling.resolved) resolveCouplingEntities();
    const std::string& semaphore = coupling.semaphoreFileName;
    // The external model writes its semaphore once all its grids are complete.
    if (!semaphore.empty()) {
        const auto wait = std::chrono::milliseconds(std::max(couplingScanWaitInterval, 1));
        while (!file_exists(semaphore)) sleep_for(wait);
    }

    for (const coupling_read_grid& g : coupling.readGrids) {
        const std::string file = prefix_directory(initial_state_directory, g.fileName);
        // Read whole into a grid of its own first: a failed read leaves the
        // pool grid as it was.
        matrix_2d read;
        try {
            read_grid(*this, g.fileName, read, g.fillCode, true, false, 0.0, true, true, 0, true);
        } catch (int) {
            log() << "FATAL: error reading external grid " << file << file_failure_text(file, 0) << "[end-entry]";
            throw 1001;
        }
        double** target = pool()[g.poolIndex].data;
        for (int i = 1; i <= nrows; ++i) {
            if (target[i] == nullptr || read[i] == nullptr) continue;
            std::copy(read[i] + 1, read[i] + ncols + 1, target[i] + 1);
        }

        if (g.renameCode == 1) {
            const std::string renamed =
                printed("%s_%.4ld_%.2ld_%.2ld_%.2ld_%ld", file.c_str(), static_cast<long>(hour), static_cast<long>(day),
                        static_cast<long>(month), static_cast<long>(year), static_cast<long>(std::clock()));
            // Never over a file of that name: that would lose an earlier exchange.
            if (!rename_no_replace(file, renamed)) {
                const int err = errno;
                log() << "FATAL: error renaming external grid " << file << " nach " << renamed
                      << file_failure_text(file, err) << "[end-entry]";
                throw 1002;
            }
        } else if (g.renameCode == 0) {
            if (!remove_file(file)) {
                const int err = errno;
                log() << "FATAL: error deleting external grid " << file << file_failure_text(file, err) << "[end-entry]";
                throw 1002;
            }
        }
    }

    if (!semaphore.empty() && !remove_file(semaphore)) {
        const int err = errno;
        log() << "FATAL: error deleting semaphore file " << semaphore << file_failure_text(semaphore, err)
              << "[end-entry]";
        throw 1001;
    }
}

namespace {

// The zone grid's cells that are nodata lie outside the model domain.
double** domain_grid(defaultini& d) {
    double** zones = d.zoneGrid != nullptr ? d.zoneGrid : d.pool()[1].data;
    if (zones == nullptr) {
        d.log() << "FATAL: the external coupling needs the zone grid, which does not exist" << "[end-entry]";
        throw 33;
    }
    return zones;
}

// acc = acc + current in the domain, nodata elsewhere; with divisor, the sum
// divided by it.
void add_grid(defaultini& d, double** zones, double** acc, double** current, double divisor) {
    const int rows = d.nrows, cols = d.ncols;
    const double nodata = d.nodata;
    for_each_row(nullptr, row_range{1, rows, cols}, [&](int i) {
        if (zones[i] == nullptr || current[i] == nullptr) return;
        for (int j = 1; j <= cols; ++j) {
            acc[i][j] = zones[i][j] == nodata ? nodata : (acc[i][j] + current[i][j]) / divisor;
        }
    });
}

void reset_grid(defaultini& d, double** zones, double** acc) {
    const int rows = d.nrows, cols = d.ncols;
    const double nodata = d.nodata;
    for_each_row(nullptr, row_range{1, rows, cols}, [&](int i) {
        if (zones[i] == nullptr) return;
        for (int j = 1; j <= cols; ++j) acc[i][j] = zones[i][j] == nodata ? nodata : 0.0;
    });
}

}  // namespace

void defaultini::accumulateCouplingGrids() {
    if (!coupling.resolved) resolveCouplingEntities();
    double** zones = coupling.writeGrids.empty() ? nullptr : domain_grid(*this);
    // Totals over the whole run take every step, like the statistics do.
    for (coupling_write_grid& g : coupling.writeGrids) {
        if (!g.accumulation) continue;
        add_grid(*this, zones, g.accumulation.rows(), pool()[g.poolIndex].data, 1.0);
    }
    for (coupling_statistic& s : coupling.statistics) {
        if (!is_accumulating_code(s.writeCode)) continue;
        for (int k = 1; k < s.slotCount(); ++k) s.accumulated[static_cast<std::size_t>(k)] += s.current(k);
    }
    ++coupling.stepCounter;
}

void defaultini::writeCouplingOutputs(int day, int month, int year, bool end_of_day, bool end_of_month,
                                      bool end_of_year) {
    if (!coupling.resolved) resolveCouplingEntities();
    ++coupling.stepCounter;
    double** zones = coupling.writeGrids.empty() ? nullptr : domain_grid(*this);

    for (coupling_write_grid& g : coupling.writeGrids) {
        double** current = pool()[g.poolIndex].data;
        const std::string& code = g.writeCode;
        if (!g.accumulation) {
            write_grid(*this, g.fileName, current, write_ascii_grids, write_double_grids);
            continue;
        }
        double** acc = g.accumulation.rows();
        add_grid(*this, zones, acc, current, code == "Mean" ? static_cast<double>(coupling.stepCounter) : 1.0);
        write_grid(*this, g.fileName, acc, write_ascii_grids, write_double_grids);

        if (is_sum_total_code(code)) {
            const auto [directory, rest] = split_directory(g.fileName);
            const std::string_view c = code;
            if (end_of_day && c.substr(0, 10) == "SumTotal_D") {
                write_grid(*this,
                           printed("%sSumTotal_EndOf_Day_%.04d_%.02d_%.02d_%s", directory.c_str(), year, month, day,
                                   rest.c_str()),
                           acc, write_ascii_grids, write_double_grids);
            }
            if (end_of_month && (c.substr(0, 10) == "SumTotal_M" || c.substr(0, 11) == "SumTotal_DM")) {
                write_grid(*this,
                           printed("%sSumTotal_EndOf_Month_%.04d_%.02d_%s", directory.c_str(), year, month,
                                   rest.c_str()),
                           acc, write_ascii_grids, write_double_grids);
            }
            if (end_of_year && (c == "SumTotal_Y" || c == "SumTotal_MY" || c == "SumTotal_DMY")) {
                write_grid(*this, printed("%sSumTotal_EndOf_Year_%.04d_%s", directory.c_str(), year, rest.c_str()),
                           acc, write_ascii_grids, write_double_grids);
            }
        } else {
            // A new period starts; totals over the run are never reset.
            reset_grid(*this, zones, acc);
        }
    }

    for (coupling_statistic& s : coupling.statistics) {
        std::ostringstream text;
        if (s.entity.size() > 100) {
            text << s.entity.substr(0, 100) << "..." << "; " << zoneCount << " Gebiete\n";
        } else {
            text << s.entity << "; " << zoneCount << " zones\n";
        }
        for (int k = 1; k < s.slotCount(); ++k) {
            double& acc = s.accumulated[static_cast<std::size_t>(k)];
            const double current = s.current(k);
            double value = current;
            if (s.writeCode == "Sum") {
                value = acc + current;
                acc = 0;
            } else if (is_sum_total_code(s.writeCode)) {
                acc += current;
                value = acc;
            } else if (s.writeCode == "Mean") {
                acc += current;
                value = acc / coupling.stepCounter;
                acc = 0;
            }
            text << s.zoneNumber(k) << '\t' << value << '\n';
        }
        const sigint_guard hold_off_ctrl_c;
        write_whole_file(log(), prefix_directory(default_output_directory, s.fileName), text.str());
    }

    // Last: the external model may take everything once it sees this file.
    if (!coupling.informSemaphoreName.empty()) {
        const sigint_guard hold_off_ctrl_c;
        write_whole_file(log(), coupling.informSemaphoreName, coupling.informSemaphoreContent + "\n");
    }
    coupling.stepCounter = 0;
}

}  // namespace vandra
