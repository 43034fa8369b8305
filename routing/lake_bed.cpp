#include "routing/lake_bed.h"

#include <algorithm>
#include <numeric>

namespace vandra {

lake_bed::lake_bed(std::vector<double> elevations, double cell_area) : beds_(std::move(elevations)), area_(cell_area) {
    std::sort(beds_.begin(), beds_.end());
    prefix_.assign(beds_.size() + 1, 0.0);
    for (std::size_t k = 0; k < beds_.size(); ++k) prefix_[k + 1] = prefix_[k] + beds_[k];
}

double lake_bed::volume_at(double level) const {
    double v = 0;
    for (double bed : beds_)
        if (bed < level) v += area_ * (level - bed);
    return v;
}

double lake_bed::level_for(double volume) const {
    if (beds_.empty() || !(area_ > 0)) return 0;
    if (!(volume > 0)) return beds_.front();
    // The first k from 1 on whose k lowest cells, filled up to the next bed,
    // hold at least the volume; all cells when none does.
    const std::size_t n = beds_.size();
    std::size_t lo = 1, hi = n;
    while (lo < hi) {
        const std::size_t k = lo + (hi - lo) / 2;
        const double held = area_ * (static_cast<double>(k) * beds_[k] - prefix_[k]);
        if (volume <= held)
            hi = k;
        else
            lo = k + 1;
    }
    return (volume / area_ + prefix_[lo]) / static_cast<double>(lo);
}

}  // namespace vandra
