#include "snow/landuse_albedo_table.h"

#include <cmath>
#include <cstddef>

namespace vandra {

namespace {

// Any altitude gives the value of an entry without an altitude shift.
constexpr double any_altitude = 400.0;

// Neither the cell's phenology nor its altitude changes the entry's albedo:
// the old or fixed-day method, and monthly values or fix points without an
// altitude gradient (which shifts them by trunc(gradient · (altitude − 400))
// days, 0 for a finite altitude).
bool same_in_every_cell(const landuse_entry& e) {
    if (e.method != landuse_method_old && e.method != landuse_method_variable_days) return false;
    if (e.method == landuse_method_old && e.Albedo.monthly) return true;
    const int n = e.fixPointCount;
    if (n < 1 || e.AltDep.size() < static_cast<std::size_t>(n) + 1) return false;
    for (int i = 1; i <= n; ++i)
        if (e.AltDep[static_cast<std::size_t>(i)] != 0) return false;
    return true;
}

}  // namespace

void landuse_albedo_table::resolve(const std::vector<landuse_entry>* table, std::int64_t day, std::int64_t month,
                                   std::int64_t year) {
    table_ = table;
    day_ = day;
    month_ = month;
    year_ = year;
    values_.assign(table != nullptr ? table->size() : 0, resolved_value{});
    for (std::size_t k = 1; k < values_.size(); ++k) {
        const landuse_entry& e = (*table)[k];
        if (!same_in_every_cell(e)) continue;
        try {
            series_failure failure;
            values_[k].albedo =
                valueAtDate(failure, e, landuse_parameter::Albedo, day, month, year, 1, any_altitude, 0, 0);
            values_[k].resolved = true;
        } catch (...) {
            // Left to the cells, which report the failure themselves.
        }
    }
}

double landuse_albedo_table::at(series_failure& failure, double code, double altitude, int row, int col,
                                double nodata) const {
    if (!(code >= 1 && code < static_cast<double>(values_.size()))) return nodata;
    const auto k = static_cast<std::size_t>(code);
    const resolved_value& v = values_[k];
    if (v.resolved && std::isfinite(altitude)) return v.albedo;
    return valueAtDate(failure, (*table_)[k], landuse_parameter::Albedo, day_, month_, year_, 1, altitude, row, col);
}

}  // namespace vandra
