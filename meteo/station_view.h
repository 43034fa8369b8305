#pragma once
// The stations of one station file as the per-cell kernels see them: the
// current value, altitude and plain coordinates of every station, in file
// order.  A value below -nodata is missing.

#include <cstddef>
#include <span>

namespace vandra {

struct station_view {
    std::span<const double> value;
    std::span<const double> altitude;
    std::span<const double> x;
    std::span<const double> y;

    std::size_t count() const { return value.size(); }
};

}  // namespace vandra
