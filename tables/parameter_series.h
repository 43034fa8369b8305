#pragma once
// A vegetation parameter of a land-use class over the year: values at the
// Julian-day fix points of its entry, or twelve monthly values (old form).

#include <cstddef>
#include <vector>

namespace vandra {

struct parameter_series {
    // Fix points: elements 1..n, element 0 = element n (the last fix point of
    // the previous year).  Monthly: elements 1..12 January..December, element
    // 0 = December and element 13 = January, so both ends wrap over the year.
    std::vector<double> values;
    bool monthly = false;

    double operator[](std::size_t i) const { return values[i]; }
    std::size_t size() const { return values.size(); }
    bool empty() const { return values.empty(); }
};

// The series of a land-use entry that can be evaluated for a day.
enum class landuse_parameter {
    rsc,
    rs_interception,
    rs_evaporation,
    Albedo,
    LAI,
    Z0,
    VCF,
    RootDepth,
    SR_StemDiameter,
    SR_ResidCovrg,
    nFactor,
    ForcingThreshold,
};

}  // namespace vandra
