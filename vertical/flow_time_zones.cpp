/*
 * Keeps the direct runoff of each subbasin in a queue of zones ordered by travel time. build()
 * sets up the zones, after which a step calls for shift(), then the additions, then outflow() and
 * in_transit(), since shift() discards what zone 1 held.
 */
#include "vertical/flow_time_zones.h"

#include <algorithm>
#include <cmath>

#include "app/text_format.h"

namespace vandra {

// For example, 5400 s at dt = 60 minutes gives 1.5 steps and so zone 2. dt must be above 0.
int flow_time_zones::zone_of(double seconds, double dt) {
    const double steps = std::ceil(seconds / 60 / dt);
    return steps < 1 ? 1 : static_cast<int>(steps);
}

void flow_time_zones::build(const std::vector<std::vector<double>>& weights) {
    const std::size_t n = weights.size();
    maxzeit.assign(n, 0);
    records.assign(n, {});
    for (std::size_t j = 1; j < n; ++j) {
        // An empty list gives -1; one unused record is still created and the loops over zones do
        // not run.
        const int zmax = static_cast<int>(weights[j].size()) - 1;
        maxzeit[j] = zmax;
        records[j].assign(static_cast<std::size_t>(std::max(zmax, 0)) + 1, flow_time_record{});
        double total = 0;
        for (int t = 1; t <= zmax; ++t) total += weights[j][static_cast<std::size_t>(t)];
        for (int t = 1; t <= zmax; ++t) {
            flow_time_record& r = records[j][static_cast<std::size_t>(t)];
            r.n = r.RelCellSum = weights[j][static_cast<std::size_t>(t)];
            r.zonenwert = t;
            // Taken before the summation below changes n, so it remains the zone's own share.
            r.rel = total > 0 ? r.n / total : 0;
        }
        // Runs downwards because each zone adds the finished sum above it: weights 2, 3, 5 become
        // 10, 8, 5.
        for (int t = zmax - 1; t >= 1; --t) {
            flow_time_record& r = records[j][static_cast<std::size_t>(t)];
            const flow_time_record& above = records[j][static_cast<std::size_t>(t) + 1];
            r.n += above.n;
            r.RelCellSum += above.RelCellSum;
        }
    }
}

void flow_time_zones::shift() {
    for (std::size_t j = 1; j < records.size(); ++j) {
        auto& z = records[j];
        const int zmax = maxzeit[j];
        // Ascending order reads each record before it is overwritten. zonenwert and rel belong to
        // the zone and stay.
        for (int t = 2; t <= zmax; ++t) {
            flow_time_record& to = z[static_cast<std::size_t>(t) - 1];
            const flow_time_record& from = z[static_cast<std::size_t>(t)];
            to.n = from.n;
            to.RelCellSum = from.RelCellSum;
            to.sx = from.sx;
        }
        if (zmax >= 1) {
            flow_time_record& last = z[static_cast<std::size_t>(zmax)];
            last.n = last.sx = last.RelCellSum = 0;
        }
    }
}

// Weighted mean over the weight gathered in zone 1; 0 when there is none.
double flow_time_zones::outflow(int subbasin) const {
    const flow_time_record& r = record(subbasin, 1);
    return r.RelCellSum > 0 ? r.sx / r.RelCellSum : 0;
}

double flow_time_zones::in_transit(int subbasin, double w) const {
    double sum = 0;
    for (int t = 2; t <= zones(subbasin); ++t) sum += record(subbasin, t).sx;
    return w > 0 ? sum / w : 0;
}

// codes is indexed by subbasin number, so it needs an entry for each, with element 0 unused.
std::string flow_time_zones::distribution_text(const std::vector<double>& codes) const {
    std::string text;
    for (std::size_t j = 1; j < records.size(); ++j) {
        text += printed("TG\t%4d\t(%3d\tZonen):", static_cast<int>(codes[j]), maxzeit[j]);
        for (int t = 1; t <= maxzeit[j]; ++t) text += printed("\t%5.3f", records[j][static_cast<std::size_t>(t)].rel);
        text += "\n";
    }
    return text;
}

}  // namespace vandra
