#include "core/running_statistics.h"

#include <cmath>

namespace vandra {

void running_statistics::reset(double nodata) {
    nodata_ = nodata;
    weight_sum_ = minimum_ = maximum_ = weighted_sum_ = mean_ = squared_deviations_ = 0;
    started_ = false;
}

void running_statistics::add(double value, double weight) {
    if (!(value > nodata_ + 1)) return;
    weighted_sum_ += value * weight;
    weight_sum_ += weight;
    if (weight_sum_ > 0) {
        const double deviation = value - mean_;
        mean_ += deviation * weight / weight_sum_;
        squared_deviations_ += weight * deviation * (value - mean_);
    }
    if (!started_) {
        minimum_ = maximum_ = value;
        started_ = true;
    } else if (value < minimum_) {
        minimum_ = value;
    } else if (value > maximum_) {
        maximum_ = value;
    }
}

statistics_summary running_statistics::summary() const {
    statistics_summary s;
    s.count = weight_sum_;
    s.minimum = minimum_;
    s.maximum = maximum_;
    s.sum = weighted_sum_;
    s.mean = weight_sum_ > 0 ? mean_ : -9999;
    if (weight_sum_ > 2) {
        const double s2 = squared_deviations_ / (weight_sum_ - 1);
        s.standard_deviation = s2 > 0 ? std::sqrt(s2) : 0;
    } else {
        s.standard_deviation = -9999;
    }
    return s;
}

double interpolate(double x1, double y1, double x2, double y2, double x) {
    if (x2 == x1) return y1;
    return (x - x1) / (x2 - x1) * y2 + (x2 - x) / (x2 - x1) * y1;
}

}  // namespace vandra
