/*
 * Looks up a land-use entry by its table position and has the date-dependent series code evaluate
 * one parameter of it. Both public methods pass through the same range check, the albedo being a
 * call with the layer fixed at 1.
 */
#include "config/landuse_by_date.h"

#include "app/diagnostics_log.h"
#include "config/landuse_series.h"

namespace vandra {

const landuse_entry& landuse_by_date::entry(int code) const {
    // Element 0 is refused too: a table of 5 elements accepts codes 1 to 4.
    if (code < 1 || static_cast<std::size_t>(code) >= table_.size()) {
        log_ << "FATAL: land use " << code << " is not present in the land use table in the control file"
             << "[end-entry]";
        throw 31;
    }
    return table_[static_cast<std::size_t>(code)];
}

double landuse_by_date::LanduseValue(int code, landuse_parameter p, std::int64_t day, std::int64_t month,
                                     std::int64_t year, int layer, double elevation, int row, int column) const {
    return valueAtDate(log_, entry(code), p, day, month, year, layer, elevation, row, column);
}

double landuse_by_date::LanduseAlbedo(int code, std::int64_t day, std::int64_t month, std::int64_t year,
                                      double elevation, int row, int column) const {
    return LanduseValue(code, landuse_parameter::Albedo, day, month, year, 1, elevation, row, column);
}

}  // namespace vandra
