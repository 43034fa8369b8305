// The control-file section of an interpolator: "[" + variable name + "]"
// followed by a fixed sequence of lines.

#include <cmath>
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>

#include "app/diagnostics_log.h"
#include "meteo/meteointerpol.h"
#include "meteo/record_fields.h"

namespace vandra {

namespace {

// Reads the settings of one variable from the control file, strictly by position: a line has a
// meaning only through its place in the sequence. ReadSection first reads the method, because it
// decides how many station file lines follow and how the line after them is parsed; the scenario
// settings likewise decide what is read at the end. whole_line and leading_numbers handle the
// lines with a variable number of entries. Invalid input is logged and thrown as an integer code,
// and the members read up to then keep their new values.
constexpr const char* method_prompt =
    "1 [idw], 2 [regress], [3] [idw+regr], 4 [thiessen] 5 [bilinear] 6 [BIGRES] 7 [bicubic spline] 8 "
    "[SPLINERES] 9 [ReadGrid] 10 [EDR from station data] 11 [IDW + EDR from station data] 12 [Thiessen "
    "combines with elevation gradient] for ";

// The next whole line of the file, without its line end; false at the end.
bool whole_line(std::istream& in, std::string& line) {
    if (!std::getline(in, line)) return false;
    // std::getline removes the line feed but leaves the carriage return of a CRLF file, which
    // would otherwise stick to the last word.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

// Leading numbers of a line, each a whole word; stops at the first other word.
// kinds: 'f' a real, 'd' an integer.  Returns the count converted.
int leading_numbers(std::string_view line, std::string_view kinds, double* out, record_fields* rest = nullptr) {
    // out needs room for as many numbers as kinds has letters. Entries from the returned count
    // onwards keep what the caller put there.
    record_fields f(line);
    int n = 0;
    for (char kind : kinds) {
        const std::size_t before = f.position();
        const std::string_view w = f.word();
        bool ok = false;
        if (kind == 'd') {
            std::int64_t v = 0;
            // The range check makes the caller's later cast from double back to int exact, since a
            // double holds every 32-bit integer.
            ok = whole_integer(w, v) && v >= INT32_MIN && v <= INT32_MAX;
            if (ok) out[n] = static_cast<double>(v);
        } else {
            double v = 0;
            ok = whole_real(w, v);
            if (ok) out[n] = v;
        }
        if (!ok) {
            // The rest starts before the word that failed, so the caller can still read it. For
            // "0.5 abc" with kinds "ff" the count is 1 and the rest still contains abc.
            if (rest != nullptr) *rest = record_fields(line.substr(before));
            return n;
        }
        ++n;
    }
    if (rest != nullptr) *rest = record_fields(line.substr(f.position()));
    return n;
}

}  // namespace

void meteointerpol::ReadSection() {
    std::istream& in = control_file();
    find_section("[" + name() + "]", true);
    const std::string& var = name();
    // Ends the open log entry before throwing, so the callers write their message without an end
    // mark.
    auto fatal = [&](int code) {
        log() << "[end-entry]";
        throw code;
    };

    // 1: the method, checked before any later line is read.
    read_value(method, method_prompt);
    if (method < 1 || method > method_count) {
        log() << "FATAL: error! interpolation method has to range from 1..12 (here: " << method << ")\n";
        fatal(53);
    }
    // Methods 6 and 8 work with a second station file, whose line must directly follow the first.
    station_file_count = (method == 6 || method == 8) ? 2 : 1;

    // 2: one whole line per station file (the grid list for method 9).
    stations.clear();
    for (int k = 0; k < station_file_count; ++k) {
        std::string line;
        const bool got = whole_line(in, line);
        record_fields f(line);
        // The view points into line, which lives for one pass of the loop; the name is copied into
        // a string when the station file is created.
        const std::string_view file = got ? f.word() : std::string_view();
        if (file.empty()) {
            log() << "FATAL: error reading station data file name nr. " << k << " for interpolation of " << var;
            fatal(49);
        }
        int columns = 0;
        const std::string key = "AdditionalColumns=";
        const std::size_t at = line.find(key);
        // The key may stand anywhere in the line and is optional; without it the file has 0
        // additional columns. A key followed by a missing, negative or fractional number is fatal
        // rather than read as 0.
        if (at != std::string::npos) {
            record_fields c(std::string_view(line).substr(at + key.size()));
            std::int64_t v = 0;
            const std::string_view w = c.word();
            if (!whole_integer(w, v) || v < 0 || v > INT32_MAX) {
                log() << "FATAL: error reading AdditionalColumns= of station data file nr. " << k
                      << " for interpolation of " << var << ": a whole number of 0 or more is needed, not \""
                      << std::string(w) << "\"";
                fatal(49);
            }
            columns = static_cast<int>(v);
        }
        stations.emplace_back(std::string(file), columns);
        stations.back().control_line = line;
    }
    // For method 9 the entry just read names a grid list, so its name and column count are handed
    // on.
    if (method == 9) grid_list = grid_list_file(stations[0].file_name, stations[0].additional_columns);

    // 3: the line of the method.
    if (method <= 8) {
        std::string file;
        // Methods 1 to 8 all consume this line. Leaving it out would shift every later value by
        // one line.
        read_value(file, "name of the regression file in ");
        regression = regression_file(file);
    } else if (method == 9) {
        std::string line;
        // The result need not be tested: a failed read leaves the line empty, no number is
        // converted and the count check below ends the run.
        whole_line(in, line);
        double v[5] = {};
        if (leading_numbers(line, "ffdff", v) < 5) {
            log() << "FATAL: error reading the required 5 GIF-Mapping parameters f1 (default=8.916787e-5), x1 "
                     "(0.0767528404), threshold (127), f2 (default=6.00e-006), x2 (0.098) for interpolation of "
                  << var;
            fatal(49);
        }
        gif_f1 = v[0];
        gif_x1 = v[1];
        gif_threshold = static_cast<int>(v[2]);
        gif_f2 = v[3];
        gif_x2 = v[4];
    } else if (method == 10 || method == 11) {
        std::string line;
        whole_line(in, line);
        double v[6] = {};
        // The sixth number is optional. If it is missing or not a number, the count is 5 and the
        // lapse rate above the upper inversion becomes -9999.
        const int n = leading_numbers(line, "fffdff", v);
        if (n < 5) {
            log() << "FATAL: error reading the required 5 or 6 regression parameters <lower inversion> <upper "
                     "inversion> <tolerance> <overlap> <clusterrange> [<lapse rate above upper inversion>] for "
                     "interpolation of "
                  << var;
            fatal(49);
        }
        lower_inversion = v[0];
        upper_inversion = v[1];
        regression_tolerance = v[2];
        regression_overlap = static_cast<int>(v[3]);
        cluster_range = v[4];
        lapse_above_upper_inversion = n == 6 ? v[5] : -9999;
        // The middle segment joins the two fixed breaks: they must not coincide or cross.
        if (!(lower_inversion < upper_inversion)) {
            log() << "FATAL: the lower inversion (" << lower_inversion << ") has to lie below the upper inversion ("
                  << upper_inversion << ") for interpolation of " << var;
            fatal(49);
        }
    } else {
        std::string line;
        whole_line(in, line);
        double v[3] = {};
        record_fields rest{std::string_view()};
        const int n = leading_numbers(line, "fff", v, &rest);
        // Either the lapse rate stands alone or all three numbers are given. "0.0065 800" converts
        // 2 and is refused, because an inversion height needs its upper lapse rate.
        if (n == 0 || n == 2) {
            log() << "FATAL: error reading the required parameter \"lapse rate\" and/or optional parameters "
                     "inversion_hight and fix upper lapse rate for interpolation of "
                  << var;
            fatal(49);
        }
        lapse_rate = v[0];
        inversion_height = n == 3 ? v[1] : -9999;
        fixed_upper_lapse_rate = n == 3 ? v[2] : -9999;
        // The marker counts only as the word after three numbers; after a single lapse rate it is
        // ignored.
        p_type = n == 3 && rest.word().find("P-type") != std::string_view::npos;
    }

    // 4 to 17.
    std::string rest;
    read_value(result_file_name, "name of the result grid in ");
    read_value(write_code, "grid write code for result grid in ");
    read_value(scaling_factor, "scaling factor for ");
    read_two_values(statistic_file_name, statistic_code, "name of the statistic result file in ", rest);
    // For the integer copy, 3e9 is held at INT32_MAX, while NaN fails both comparisons and ends at
    // INT32_MIN.
    read_value(nodata_bound, "nodata value in ");
    // Truncated; a bound beyond the int range (or NaN) is held at its ends.
    nodata_bound_int = nodata_bound >= INT32_MAX  ? INT32_MAX
                       : nodata_bound > INT32_MIN ? static_cast<int>(nodata_bound)
                                                  : INT32_MIN;
    read_value(idw_weight, "idw-weight in ");
    read_value(idw_fraction, "fraction of idw on weighted interpolation (method 3)");
    read_value(max_distance, "maximum distance in ");
    read_value(anisotropy_slope, "slope of the main axis of the anisotropy ellipse in ");
    read_value(anisotropy_ratio, "anisotropy b/a in ");
    read_value(lower_limit, "lower limit of results in ");
    read_value(lower_replacement, "upper limit of results in ");
    read_value(upper_limit, "lower replacement for limit-exceeding results in ");
    read_value(upper_replacement, "upper replacement for limit-exceeding results in ");

    // 18 to 21: scenarios.
    read_value(scenario_use, "SzenUse in ");
    // Cleared before the switch is tested, so a section without scenarios keeps no rows from an
    // earlier read.
    scenario_table.clear();
    scenario_count = 0;
    if (scenario_use == 1) {
        read_value(scenario_method, "SzenMeth in ");
        // Methods 5 and 6 take twelve grid names, one per line, and leave the point count at 0.
        // The names are stored at 1 to 12 to match the month number.
        if (scenario_method == 5 || scenario_method == 6) {
            for (int m = 1; m <= 12; ++m) {
                std::string line;
                const bool got = whole_line(in, line);
                record_fields f(line);
                const std::string_view file = got ? f.word() : std::string_view();
                if (file.empty()) {
                    log() << "FATAL: error in control file: scenario grid for month " << m << " in " << var
                          << " not found!\nThere have to be exactly 12 filenames after the sceario application "
                             "mode\nreferring to each of the 12 months if using scenario method 5.\nHowever, if "
                             "methods 0..4 are used, NO FILENAMES are allowed there\n (for backwards "
                             "compatibility reasons)";
                    fatal(17);
                }
                scenario_grid_names[static_cast<std::size_t>(m)] = std::string(file);
            }
        } else {
            read_value(scenario_count, "SzenNum in ");
            if (scenario_count < 1) {
                log() << "FATAL: error! the number of scenario points in " << var << " is " << scenario_count
                      << "; with scenarios in use (SzenUse 1) at least one point is needed";
                fatal(48);
            }
            // Row by row: the count alone must not reserve memory, a missing row fails.
            scenario_table.assign(1, {});
            for (int r = 1; r <= scenario_count; ++r) {
                std::string line;
                whole_line(in, line);
                record_fields f(line);
                auto& row = scenario_table.emplace_back();
                // Column 0 stays unused as well. For scenario method 3 the values from column 3 on
                // become factors: 10 is stored as 1.1 and -20 as 0.8, while columns 1 and 2 are
                // kept as read.
                for (int c = 1; c <= 14; ++c) {
                    double v = 0;
                    if (!whole_real(f.word(), v)) {
                        log() << "FATAL: error! scenario-data row " << r << ", column " << c << " in " << var
                              << ": read error!";
                        fatal(48);
                    }
                    // Scenario method 3 gives the monthly values as percentages.
                    row[static_cast<std::size_t>(c)] = (scenario_method == 3 && c >= 3) ? v / 100.0 + 1.0 : v;
                }
            }
        }
    }
    // With a weight of exactly 2 the member holds the squared distance from here on: 300 becomes
    // 90000. Code that reads max_distance must look at idw_weight to know which form it has. The
    // squaring comes last and must happen once per read.
    if (idw_weight == 2.0) max_distance *= max_distance;
}

}  // namespace vandra
