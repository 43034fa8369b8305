/*
 * Keeps weighted count, extremes, sum, mean and squared deviations up to date without storing the
 * values. Values enter singly through add, or as a block that measure condenses and join merges;
 * summary reads the figures at any point. reset sets the nodata bound that both ways in apply.
 */
#include "core/running_statistics.h"

#include <cmath>

namespace vandra {

void running_statistics::reset(double nodata) {
    nodata_ = nodata;
    weight_sum_ = minimum_ = maximum_ = weighted_sum_ = mean_ = squared_deviations_ = 0;
    started_ = false;
}

void running_statistics::add(double value, double weight) {
    // With nodata -9999, -9998 is dropped and -9997.5 is kept. The negated test also drops NaN.
    if (!(value > nodata_ + 1)) return;
    weighted_sum_ += value * weight;
    weight_sum_ += weight;
    if (weight_sum_ > 0) {
        const double deviation = value - mean_;
        mean_ += deviation * weight / weight_sum_;
        // Multiplies the deviations from the old and the new mean. For 2 then 4 with weight 1, the
        // mean goes from 2 to 3 and the squares grow by 2 * 1 = 2.
        squared_deviations_ += weight * deviation * (value - mean_);
    }
    // Without the flag, the initial 0 would count as an extreme.
    if (!started_) {
        minimum_ = maximum_ = value;
        started_ = true;
    } else if (value < minimum_) {
        minimum_ = value;
    } else if (value > maximum_) {
        maximum_ = value;
    }
}

// Reads only nodata_ from the object. The second pass needs the finished mean of the first;
// without a positive weight sum, squares stays 0.
row_moments running_statistics::measure(const double* values, const double* weights, std::size_t n) const {
    const double lowest = nodata_ + 1;
    row_moments m;
    double lo = 0, hi = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double v = values[i];
        if (!(v > lowest)) continue;
        const double w = weights != nullptr ? weights[i] : 1.0;
        m.weight_sum += w;
        m.weighted_sum += v * w;
        if (!m.any) {
            lo = hi = v;
            m.any = true;
        } else {
            lo = v < lo ? v : lo;
            hi = v > hi ? v : hi;
        }
    }
    m.minimum = lo;
    m.maximum = hi;
    if (!m.any || !(m.weight_sum > 0)) return m;
    const double mean = m.weighted_sum / m.weight_sum;
    for (std::size_t i = 0; i < n; ++i) {
        const double v = values[i];
        if (!(v > lowest)) continue;
        const double w = weights != nullptr ? weights[i] : 1.0;
        m.squares += w * (v - mean) * (v - mean);
    }
    return m;
}

void running_statistics::join(const row_moments& part) {
    if (!part.any) return;
    if (!started_) {
        minimum_ = part.minimum;
        maximum_ = part.maximum;
        started_ = true;
    } else {
        if (part.minimum < minimum_) minimum_ = part.minimum;
        if (part.maximum > maximum_) maximum_ = part.maximum;
    }
    weighted_sum_ += part.weighted_sum;
    const double w_sum = part.weight_sum;
    if (!(w_sum > 0)) {
        weight_sum_ += w_sum;
        return;
    }
    const double mean = part.weighted_sum / w_sum;
    // The weight before the merge scales the shift between the two means. Joining a lone 6 to 2
    // and 4 gives delta 3, mean 4 and squares 2 + 9 * 2 * 1 / 3 = 8.
    const double before = weight_sum_;
    weight_sum_ += w_sum;
    if (!(weight_sum_ > 0)) return;
    const double delta = mean - mean_;
    mean_ += delta * w_sum / weight_sum_;
    squared_deviations_ += part.squares + delta * delta * before * w_sum / weight_sum_;
}

statistics_summary running_statistics::summary() const {
    statistics_summary s;
    s.count = weight_sum_;
    s.minimum = minimum_;
    s.maximum = maximum_;
    s.sum = weighted_sum_;
    s.mean = weight_sum_ > 0 ? mean_ : -9999;
    // A weight sum of exactly 2 still yields -9999. For 2, 4 and 6 the result is sqrt(8 / 2) = 2.
    if (weight_sum_ > 2) {
        const double s2 = squared_deviations_ / (weight_sum_ - 1);
        s.standard_deviation = s2 > 0 ? std::sqrt(s2) : 0;
    } else {
        s.standard_deviation = -9999;
    }
    return s;
}

// An x outside x1..x2 extrapolates. From (0, 10) to (4, 30), x = 1 gives 0.25 * 30 + 0.75 * 10 =
// 15.
double interpolate(double x1, double y1, double x2, double y2, double x) {
    if (x2 == x1) return y1;
    return (x - x1) / (x2 - x1) * y2 + (x2 - x) / (x2 - x1) * y1;
}

}  // namespace vandra
