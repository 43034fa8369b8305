/*
 * Corrects precipitation by a factor that depends on temperature and wind speed, either at the
 * stations before interpolation or in the grid cells afterwards. The constructor reads the factors
 * and settles the sources, the missing-value bounds and which of the two ways applies.
 * CorrectStations changes station values, the regression set or both, according to the
 * interpolation method, and needs SetHighestElevation to have run before it. CorrectGrid works on
 * the pool's grids row by row. Both overwrite their input, so using both for one step would apply
 * the factor twice.
 */
#include "meteo/precicorrclass.h"

#include <cstddef>
#include <limits>
#include <utility>

#include "app/diagnostics_log.h"
#include "config/configuration_settings.h"
#include "core/parallel_rows.h"
#include "meteo/meteointerpol.h"

namespace vandra {

// Failures in the body reach the caller through error, not as an exception, so error must be
// checked before the object is used. The base class is constructed outside the try block, and an
// exception from there still propagates.
precicorrclass::precicorrclass(int& error, diagnostics_log& log, const std::vector<meteointerpol*>& interpolators,
                               const std::vector<std::string>& names, std::string control_file_name,
                               const configuration_settings& settings, grid_pool* pool)
    : modelobject(log, std::move(control_file_name), settings.write_ascii_grids, settings.write_double_grids,
                  settings.initial_state_directory, settings.default_output_directory, pool, nullptr, nullptr,
                  nullptr) {
    error = 0;
    try {
        set_name("precipitation_correction");
        ncols = settings.ncols;
        nrows = settings.nrows;
        first_row = settings.first_row;
        last_row = settings.last_row;
        xllcorner = settings.xllcorner;
        yllcorner = settings.yllcorner;
        cellsize = settings.cellsize;
        nodata = settings.nodata;
        row_extent = settings.row_extent;
        // corrected_precipitation compares against this copy, so it has to follow the configured
        // nodata value; otherwise the default of -9999 would be tested.
        bounds.grid_nodata = nodata;
        read_section();
        // With the correction off, the source pointers stay null and the grid entries 0; both
        // correction methods return on the switch before using them.
        if (correction_switch > 0) find_sources(interpolators, names);
    } catch (int code) {
        error = code;
    } catch (...) {
        error = 103;
    }
}

// Leaves correction_switch at 0, so CorrectStations and CorrectGrid do nothing unless a derived
// class sets it.
precicorrclass::precicorrclass(diagnostics_log& log, grid_pool* pool)
    : modelobject(log, std::string(), false, false, std::string(), std::string(), pool, nullptr, nullptr, nullptr) {
    set_name("precipitation_correction");
}

// With the correction off, the factors keep their defaults of constant 1 and slope 0.
void precicorrclass::read_section() {
    open_control_file();
    find_section("[precipitation_correction]", true);
    read_value(correction_switch, "do_it fuer ");
    // A correction that is off needs nothing more.
    if (correction_switch > 0) {
        read_value(factors.threshold, "Grenztemperatur fuer ");
        read_value(factors.rain_constant, "Konstante Regen fuer ");
        read_value(factors.rain_slope, "Anstieg Regen fuer ");
        read_value(factors.snow_constant, "Konstante Schnee fuer ");
        read_value(factors.snow_slope, "Anstieg Schnee fuer ");
    }
    close_control_file();
}

void precicorrclass::find_sources(const std::vector<meteointerpol*>& interpolators,
                                  const std::vector<std::string>& names) {
    meteointerpol* first = nullptr;
    // A later interpolator of the same name replaces an earlier one. An index past the end of
    // names falls back on the interpolator's own name.
    for (std::size_t i = 1; i < interpolators.size(); ++i) {
        meteointerpol* m = interpolators[i];
        if (m == nullptr) continue;
        if (first == nullptr) first = m;
        const std::string& n = i < names.size() ? names[i] : m->name();
        if (n == "precipitation") precipitation = m;
        if (n == "temperature") temperature = m;
        if (n == "wind_speed") wind = m;
    }
    precipitation_grid = grid_index("precipitation");
    temperature_grid = find_grid("temperature", false);
    wind_grid = find_grid("wind_speed", false);

    // A grid without an interpolator of its name has no bound of its own:
    // that of the precipitation interpolator, or of the first one, stands in.
    meteointerpol* stand_in = precipitation != nullptr ? precipitation : first;
    // With no interpolator at all the bound is the largest double: no finite value lies below its
    // negative, so only the grid nodata value still marks a missing cell.
    const double fallback = stand_in != nullptr ? stand_in->nodata_bound : std::numeric_limits<double>::max();
    bounds.precipitation = precipitation != nullptr ? precipitation->nodata_bound : fallback;
    bounds.temperature = temperature != nullptr ? temperature->nodata_bound : fallback;
    bounds.wind = wind != nullptr ? wind->nodata_bound : fallback;

    const auto only_grid = [](meteointerpol* m, int index) { return m == nullptr && index > 0; };
    const auto reads_grids = [](meteointerpol* m) { return m != nullptr && m->GetMethod() == 9; };
    // One source that cannot be evaluated at a station is enough to move the whole correction to
    // the grid. A temperature or wind speed with neither interpolator nor grid does not, since the
    // factor has a default for it.
    correct_on_grid = precipitation == nullptr || only_grid(temperature, temperature_grid) ||
                      only_grid(wind, wind_grid) || reads_grids(precipitation) || reads_grids(temperature) ||
                      reads_grids(wind);
    log() << "INFO: precipitation correction " << (correct_on_grid ? "on the grid" : "at the stations")
          << ", temperature " << (temperature != nullptr ? "interpolated" : temperature_grid > 0 ? "as a grid" : "none")
          << ", wind speed " << (wind != nullptr ? "interpolated" : wind_grid > 0 ? "as a grid" : "none")
          << "[end-entry]";
}

double precicorrclass::SetHighestElevation(double z) {
    highest_elevation = z;
    return highest_elevation;
}

// Turns the numeric missing mark into an empty optional. With a bound of 9000, -9999 gives none
// while -12.5 is returned as a value.
std::optional<double> precicorrclass::value_of(meteointerpol* source, double bound, double x, double y, double z) {
    if (source == nullptr) return std::nullopt;
    const double v = source->ValueAtPoint(x, y, z);
    if (v < -bound) return std::nullopt;
    return v;
}

void precicorrclass::CorrectStations() {
    if (correction_switch <= 0 || correct_on_grid || precipitation == nullptr) return;
    meteointerpol& p = *precipitation;
    const int method = p.GetMethod();
    // Methods 2 and 10 leave the stations alone and have only their regression refitted below; 3
    // and 11 get both corrections; other methods that read stations get this one only.
    if (method != 2 && method != 10 && p.reads_stations() && !p.stations.empty()) {
        station_file& f = p.stations[0];
        // Stations are numbered from 1, so the arrays hold count + 1 elements.
        for (int i = 1; i <= f.count; ++i) {
            const auto k = static_cast<std::size_t>(i);
            if (f.values[k] < -bounds.precipitation) continue;
            const std::optional<double> t = value_of(temperature, bounds.temperature, f.x[k], f.y[k], f.altitude[k]);
            const std::optional<double> w = value_of(wind, bounds.wind, f.x[k], f.y[k], f.altitude[k]);
            // Overwrites the measured value. With a rain constant of 1.02, a rain slope of 0.05
            // and a wind speed of 4, the factor is 1.22 and 10 becomes 12.2.
            f.values[k] = corrected_precipitation(factors, bounds, f.values[k], t, w);
        }
        // Corrected values that differed in wind or phase are no longer alike.
        f.update_uniform(p.nodata_bound);
    }
    if (method == 2 || method == 3 || method == 10 || method == 11) refit_regression_set();
}

void precicorrclass::refit_regression_set() {
    meteointerpol& p = *precipitation;
    // The regression knows only elevation, so nodata is passed for both coordinates. A missing
    // temperature gives the rain factor and a missing wind speed counts as 0.
    const auto factor = [&](double e) {
        const std::optional<double> t = value_of(temperature, bounds.temperature, nodata, nodata, e);
        const std::optional<double> w = value_of(wind, bounds.wind, nodata, nodata, e);
        return correction_factor(factors, t, w.value_or(0.0));
    };
    refit_report report;
    const regression_coefficients set = regression_coefficients::from_record(p.regression.set);
    // Samples the factor along elevation: a lower break z1 of 400 gives samples at 0, 40, ... 400.
    // The upper segment is refitted only if z2 lies below highest_elevation, which is 0 until
    // SetHighestElevation is called.
    regression_coefficients refitted = refit_regression(set, bounds.precipitation, highest_elevation, factor, report);
    refitted.z1 = set.z1;
    refitted.c0 = set.c0;
    refitted.cx = set.cx;
    refitted.cy = set.cy;
    p.regression.set = refitted.record();
    if (report.lower_skipped || report.middle_skipped) {
        // Only the first such step is logged in full; later ones are just counted, and release()
        // reports the total. A step counts once even if both segments were skipped.
        if (skipped_refits == 0) {
            std::int64_t hour = 0, day = 0, month = 0, year = 0;
            p.GetCurrentDate(hour, day, month, year);
            log() << "WARNING: precipitation correction: the regression of " << p.name() << " on " << day << "."
                  << month << "." << year << " " << hour << " h has "
                  << (report.lower_skipped ? "no upper break above 0 (z2 = " : "its upper break not above the lower (z2 = ")
                  << set.z2 << ", z1 = " << set.z1 << "); that segment is kept as it is" << "[end-entry]";
        }
        ++skipped_refits;
    }
}

// Does not look at correct_on_grid: the caller decides whether the grid or the stations are
// corrected in a step.
void precicorrclass::CorrectGrid() {
    if (correction_switch <= 0 || precipitation_grid == 0) return;
    // 0 means not found yet, so the lookup is repeated at each call until the entry exists.
    if (regions_index == 0) regions_index = find_grid("MPIRegions", false);
    double** const p = grid(precipitation_grid).data;
    double** const t = temperature_grid > 0 ? grid(temperature_grid).data : nullptr;
    double** const w = wind_grid > 0 ? grid(wind_grid).data : nullptr;
    double** const regions = regions_index > 0 ? grid(regions_index).data : nullptr;
    if (p == nullptr) return;
    const correction_factors f = factors;
    const missing_bounds b = bounds;
    // Each row writes only its own cells of p and reads the other grids, so the result does not
    // depend on the order of the rows.
    for_each_row(&log(), {first_row, last_row, ncols}, [&](int i) {
        if (p[i] == nullptr) return;
        const std::size_t r = static_cast<std::size_t>(i);
        // Both column limits are inclusive, and a first above the last gives an empty row. Rows
        // beyond the table use 1 to ncols.
        const int j_first = r < row_extent.size() ? row_extent[r].first : 1;
        const int j_last = r < row_extent.size() ? row_extent[r].second : ncols;
        const bool with_t = t != nullptr && t[i] != nullptr;
        const bool with_w = w != nullptr && w[i] != nullptr;
        for (int j = j_first; j <= j_last; ++j) {
            // Cells with a nonzero region entry keep their value.
            if (regions != nullptr && regions[i] != nullptr && regions[i][j] != 0) continue;
            // An absent grid is passed as none. Missing marks inside a grid are recognised by
            // corrected_precipitation, which also returns a missing precipitation unchanged.
            p[i][j] = corrected_precipitation(f, b, p[i][j], with_t ? std::optional<double>(t[i][j]) : std::nullopt,
                                              with_w ? std::optional<double>(w[i][j]) : std::nullopt);
        }
    });
}

void precicorrclass::release() {
    if (skipped_refits > 0) {
        log() << "WARNING: precipitation correction: a segment of the precipitation regression could not be "
                 "refitted in "
              << skipped_refits << " steps (no range between its breaks); it was kept as it was" << "[end-entry]";
    }
    modelobject::release();
}

}  // namespace vandra
