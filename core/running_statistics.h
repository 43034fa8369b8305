#pragma once
// Weighted running statistics of a series of grid values, as the grid writers
// put them into binary grid headers.

#include <cstddef>

namespace vandra {

struct statistics_summary {
    double count = 0;               // sum of the weights
    double minimum = 0;
    double maximum = 0;
    double sum = 0;                 // sum of value * weight
    double mean = -9999;            // -9999 without values
    double standard_deviation = -9999;  // -9999 unless the weights sum to more than 2
};

// What one row of values adds to running statistics: measured on its own
// (by any thread), then joined in row order, which gives the same figures as
// adding the rows one after the other.
struct row_moments {
    bool any = false;        // a value above the nodata bound
    double weight_sum = 0;
    double weighted_sum = 0;
    double minimum = 0;
    double maximum = 0;
    double squares = 0;      // weighted squared deviations from the row's own mean
};

class running_statistics {
public:
    // Forgets every value; values at or below nodata + 1 are not added afterwards.
    void reset(double nodata);
    void add(double value, double weight);
    // The same as add() for each of n values, weights[i] each (weight 1 when
    // weights is null); the values are taken in two passes and joined to the
    // running figures (Chan's pairwise update), which a grid's row allows at a
    // fraction of the cost of a division per value.
    void add(const double* values, const double* weights, std::size_t n) { join(measure(values, weights, n)); }
    // The part of add(values, weights, n) that does not depend on what was added before.
    row_moments measure(const double* values, const double* weights, std::size_t n) const;
    void join(const row_moments& part);
    statistics_summary summary() const;

    double nodata() const { return nodata_; }
    double weight_sum() const { return weight_sum_; }

private:
    double nodata_ = 0;
    double weight_sum_ = 0;
    double minimum_ = 0;
    double maximum_ = 0;
    double weighted_sum_ = 0;
    // Weighted mean and sum of squared deviations from it, updated value by
    // value (West's weighted form of Welford's update): the textbook sum of
    // squares loses every digit when the mean is large against the spread.
    double mean_ = 0;
    double squared_deviations_ = 0;
    bool started_ = false;  // a value has been added since the reset
};

// Straight line through (x1, y1) and (x2, y2) at x; y1 when x1 equals x2.
double interpolate(double x1, double y1, double x2, double y2, double x);

}  // namespace vandra
