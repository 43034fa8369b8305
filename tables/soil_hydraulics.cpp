/*
 * Samples the van Genuchten and Mualem curves of a soil layer into rows stored in the soil_entry,
 * then answers queries by bisecting a row and interpolating between two neighbours.
 * buildHydraulicTables has to run for a layer before the content, suction and conductivity
 * look-ups, and makeFrostRows or buildFrostTables before the frost look-ups; a row that is too
 * short raises logic_error. No state is kept outside the entry. The per-layer operations write
 * layers 1..layerCount and leave element 0 of the result as it was.
 */
#include "tables/soil_hydraulics.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace vandra {

namespace {

struct van_genuchten {
    double theta_s, theta_r, alpha, n, m, tau;

    // Gives 1 at suction 0 and falls towards 0 as h grows. With alpha 1, n 2, m 0.5 and h 1 it is
    // (1/2)^0.5, about 0.707.
    double saturation(double h) const { return std::pow(1.0 / (1.0 + std::pow(alpha * h, n)), m); }
    double content(double h) const { return theta_r + (theta_s - theta_r) * saturation(h); }
    // Works from the saturation, not from h directly. Continuing the example with se 0.707 and tau
    // 0.5: se^(1/m) is 0.5, inner is 1 - 0.5^0.5 = 0.293, and the result is 0.841 * 0.293^2, about
    // 0.072.
    double rel_conductivity(double h) const {
        const double se = saturation(h);
        const double inner = 1.0 - std::pow(1.0 - std::pow(se, 1.0 / m), m);
        return std::pow(se, tau) * inner * inner;
    }
};

// The checked access throws out_of_range when a parameter array does not reach this layer, so all
// six arrays must be filled before tables are built.
van_genuchten layer_parameters(const soil_entry& e, int layer) {
    const auto j = static_cast<std::size_t>(layer);
    return {e.theta_sat.at(j), e.theta_res.at(j), e.alpha.at(j), e.Par_n.at(j), e.Par_m.at(j), e.Par_tau.at(j)};
}

template <class Row>
void ensure_rows(Row& rows, int layer) {
    // Tested before the cast, because a negative int would turn into a huge size.
    if (layer < 0) throw std::out_of_range("negative soil layer");
    if (rows.size() <= static_cast<std::size_t>(layer)) rows.resize(static_cast<std::size_t>(layer) + 1);
}

// Guards the unchecked indexing of the callers: they pass the point count plus one and may then
// read up to the last point.
const std::vector<double>& row_of(const std::vector<std::vector<double>>& rows, int layer, std::size_t min_size) {
    const std::vector<double>& r = rows.at(static_cast<std::size_t>(layer));
    if (r.size() < min_size) throw std::logic_error("soil table row used before it was built");
    return r;
}

// Index lo in [first, last) with c[lo] > x >= c[lo + 1] in a row descending
// from c[first] > x to c[last] <= x.
std::size_t bisect_descending(const std::vector<double>& c, std::size_t first, std::size_t last, double x) {
    // Invariant: c[lo] > x and c[hi] <= x. The loop ends with neighbours, whose values therefore
    // differ, so callers can divide by c[lo] - c[lo + 1].
    std::size_t lo = first, hi = last;
    while (hi - lo > 1) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (c[mid] > x)
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

// The same for an ascending row: s[lo] <= x < s[lo + 1].
std::size_t bisect_ascending(const std::vector<double>& s, std::size_t first, std::size_t last, double x) {
    // Invariant: s[lo] <= x < s[hi], which makes the final interval longer than zero.
    std::size_t lo = first, hi = last;
    while (hi - lo > 1) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (s[mid] <= x)
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

// A frost row read at the fractional position p (0..P).
double row_at(const std::vector<double>& row, int points, double p) {
    // The negated test also catches NaN, which must not reach the integer cast below. Position
    // 2.25 reads a quarter of the way from row[2] to row[3].
    if (!(p > 0)) return row[0];
    if (p >= points) return row[static_cast<std::size_t>(points)];
    const auto k = static_cast<std::size_t>(p);
    return row[k] + (row[k + 1] - row[k]) * (p - static_cast<double>(k));
}

void check_layer_arrays(const soil_entry& e, std::size_t n) {
    if (n < static_cast<std::size_t>(e.layerCount) + 1) throw std::invalid_argument("per-layer array too short");
}

// Shared steps of the unfrozen share and its slope.
void frost_row_per_layer(const soil_entry& e, std::span<double> result, std::span<const double> temperature,
                         std::span<const double> content, const std::vector<std::vector<double>>& rows,
                         double unfrozen) {
    // The spans are indexed without checks below, so their lengths are verified once up front.
    for (std::size_t n : {result.size(), temperature.size(), content.size()}) check_layer_arrays(e, n);
    const double tmin = e.frostMinTemperature;
    const int points = e.frostPoints;
    for (int layer = 1; layer <= e.layerCount; ++layer) {
        const auto j = static_cast<std::size_t>(layer);
        const double t = temperature[j];
        if (t > 0) {
            result[j] = unfrozen;
            continue;
        }
        if (t <= tmin) {
            result[j] = 0.0;
            continue;
        }
        // Relative content is 0 at theta_res and 1 at theta_sat; a layer whose two limits coincide
        // counts as saturated instead of dividing by zero.
        const double range = e.theta_sat.at(j) - e.theta_res.at(j);
        const double relative = range > 0 ? (content[j] - e.theta_res.at(j)) / range : 1.0;
        // The table value is never negative, so it can only move the temperature towards thawing.
        // A sum that reaches 0 counts as unfrozen although t itself is below zero.
        const double shifted = t + frostTableValue(e, layer, relative);
        if (shifted >= 0) {
            result[j] = unfrozen;
            continue;
        }
        // Here tmin < t <= shifted < 0, so the division is defined and the position lies between 0
        // and points. With tmin -10, 1000 points and shifted -2 it is 200.
        result[j] = row_at(row_of(rows, layer, static_cast<std::size_t>(points) + 1), points, shifted * points / tmin);
    }
}

}  // namespace

void buildHydraulicTables(soil_entry& e, int layer) {
    const int a = e.contentPoints, b = e.suctionPoints;
    // The upper limit is the last index of suctionSteps. A fresh entry has both sizes at 0 and is
    // refused, so they must be set first.
    if (a < 1 || b < 1 || a > hydraulic_points || b > hydraulic_points)
        throw std::logic_error("hydraulic table sizes must be 1..30");
    // Fetched before the rows are touched, so missing parameters leave the tables unchanged.
    const van_genuchten vg = layer_parameters(e, layer);
    for (auto* rows : {&e.contentTable, &e.conductivityTable, &e.stepContentTable, &e.suctionTable})
        ensure_rows(*rows, layer);
    const auto j = static_cast<std::size_t>(layer);
    const auto au = static_cast<std::size_t>(a), bu = static_cast<std::size_t>(b);

    std::vector<double>& content = e.contentTable[j];
    std::vector<double>& conductivity = e.conductivityTable[j];
    std::vector<double>& step_content = e.stepContentTable[j];
    std::vector<double>& suction = e.suctionTable[j];
    content.assign(au + 1, 0.0);
    conductivity.assign(au + 1, 0.0);
    step_content.assign(bu + 1, 0.0);
    suction.assign(bu + 1, 0.0);
    for (std::size_t i = 1; i <= bu; ++i) suction[i] = suctionSteps[i];

    // The ends are set to exactly theta_s and theta_r, not to curve values, because the look-ups
    // use them as limits. The curve at 150 m would still lie slightly above theta_r.
    step_content[0] = vg.theta_s;
    step_content[bu] = vg.theta_r;
    content[0] = vg.theta_s;
    content[1] = vg.theta_s;
    content[au] = vg.theta_r;
    // At suction 0 the soil conducts fully.
    conductivity[0] = 1.0;
    // Fills the interior steps only, so the fixed last element survives. Step 1 has suction 0 and
    // gives theta_s and conductivity 1.
    for (std::size_t i = 1; i + 1 <= bu; ++i) {
        step_content[i] = vg.content(suctionSteps[i]);
        if (i < au) {
            content[i] = step_content[i];
            conductivity[i] = vg.rel_conductivity(suctionSteps[i]);
        }
    }
    conductivity[au] = 0.0;
}

double contentAtSuction(const soil_entry& e, int layer, double suction) {
    const auto b = static_cast<std::size_t>(e.suctionPoints);
    const std::vector<double>& c = row_of(e.stepContentTable, layer, b + 1);
    const std::vector<double>& s = row_of(e.suctionTable, layer, b + 1);
    if (suction < 0) return c[0];
    if (suction >= s[b]) return c[b];
    if (b < 2) return c[0];
    // The returns above leave s[1] <= suction < s[b], as the bisection requires. Suction 0.25 lies
    // between steps 14 (0.2) and 15 (0.3) and yields the mean of their contents.
    const std::size_t k = bisect_ascending(s, 1, b, suction);
    // Steps closer than 1 mm are not worth interpolating.
    if (s[k + 1] - s[k] < 0.001) return c[k + 1];
    return c[k] + (c[k + 1] - c[k]) * (suction - s[k]) / (s[k + 1] - s[k]);
}

// Inverts contentAtSuction on the same two rows: the mean of contents 14 and 15 gives back 0.25.
// The lower limit is tested first, so a layer with theta_s equal to theta_r returns the last step.
double suctionAtContent(const soil_entry& e, int layer, double content) {
    const auto b = static_cast<std::size_t>(e.suctionPoints);
    const std::vector<double>& c = row_of(e.stepContentTable, layer, b + 1);
    const std::vector<double>& s = row_of(e.suctionTable, layer, b + 1);
    if (content <= c[b]) return s[b];
    if (content >= c[1] || b < 2) return 0.0;
    const std::size_t k = bisect_descending(c, 1, b, content);
    return s[k] + (s[k + 1] - s[k]) * (c[k] - content) / (c[k] - c[k + 1]);
}

double relConductivityAtContent(const soil_entry& e, int layer, double bound, double content) {
    const auto a = static_cast<std::size_t>(e.contentPoints);
    const std::vector<double>& c = row_of(e.contentTable, layer, a + 1);
    const std::vector<double>& k = row_of(e.conductivityTable, layer, a + 1);
    // The bound caps the content before the look-up; a bound of 1.0 has no effect on contents up
    // to 1.
    const double theta = std::min(content, bound);
    if (theta < c[a]) return k[a];
    if (theta >= c[1] || a < 2) return 1.0;
    // A theta equal to c[a] also comes here and interpolates to k[a], which is 0.
    const std::size_t i = bisect_descending(c, 1, a, theta);
    return k[i] + (k[i + 1] - k[i]) * (c[i] - theta) / (c[i] - c[i + 1]);
}

// Overwrites existing rows with zeros. The row length follows frostPoints, so raising that value
// afterwards makes later frost look-ups throw until the rows are made again.
void makeFrostRows(soil_entry& e, int layer) {
    if (e.frostPoints < 1) throw std::logic_error("frost tables need at least one point");
    const auto size = static_cast<std::size_t>(e.frostPoints) + 1;
    for (auto* rows : {&e.frostShareTable, &e.frostSlopeTable, &e.frostDepthTable}) {
        ensure_rows(*rows, layer);
        (*rows)[static_cast<std::size_t>(layer)].assign(size, 0.0);
    }
}

void buildFrostTables(soil_entry& e, int layer, double scale) {
    makeFrostRows(e, layer);
    const van_genuchten vg = layer_parameters(e, layer);
    const auto j = static_cast<std::size_t>(layer);
    std::vector<double>& share = e.frostShareTable[j];
    std::vector<double>& slope = e.frostSlopeTable[j];
    std::vector<double>& depth = e.frostDepthTable[j];
    const double tmin = e.frostMinTemperature;
    const int points = e.frostPoints;
    share[0] = 1.0;
    slope[0] = 0.0;
    depth[0] = std::fabs(tmin);
    for (int i = 1; i <= points; ++i) {
        // Element i stands for the temperature i * tmin / points: with tmin -10 and 1000 points,
        // element 250 is -2.5 degrees.
        const double t = i * tmin / points;
        // The scaled temperature takes the place of the suction h, so the share is the effective
        // saturation at that suction.
        const double bb = std::fabs(t * scale) * vg.alpha;
        const double bn = std::pow(bb, vg.n);
        share[static_cast<std::size_t>(i)] = std::pow(1.0 / (1.0 + bn), vg.m);
        // Derivative of the share by temperature, taken analytically from the same bb and bn; for
        // a positive scale it is positive, since the share grows as it gets warmer.
        slope[static_cast<std::size_t>(i)] =
            vg.n * vg.m * vg.alpha * scale * std::pow(bb, vg.n - 1.0) * std::pow(bn + 1.0, -vg.m - 1.0);
    }
}

double frostTableValue(const soil_entry& e, int layer, double x) {
    const int points = e.frostPoints;
    const std::vector<double>& depth = row_of(e.frostDepthTable, layer, static_cast<std::size_t>(points) + 1);
    // Negative and NaN positions both read element 0.
    if (!(x >= 0)) return std::fabs(depth[0]);
    const double p = x * points;
    if (p >= points) return std::fabs(depth[static_cast<std::size_t>(points)]);
    return std::fabs(row_at(depth, points, p));
}

void unfrozenShare(const soil_entry& e, std::span<double> result, std::span<const double> temperature,
                   std::span<const double> content) {
    frost_row_per_layer(e, result, temperature, content, e.frostShareTable, 1.0);
}

void unfrozenWaterContent(const soil_entry& e, std::span<double> result, std::span<const double> temperature,
                          std::span<const double> content) {
    frost_row_per_layer(e, result, temperature, content, e.frostSlopeTable, 0.0);
}

void frozenConductivity(const soil_entry& e, std::span<double> result, const double* share,
                        std::span<const double> content, std::span<const double> reference) {
    check_layer_arrays(e, result.size());
    for (int layer = 1; layer <= e.layerCount; ++layer) {
        const auto j = static_cast<std::size_t>(layer);
        // Without a share array the content and reference spans are never read and may be empty,
        // which is why their lengths are checked only further down. The share pointer carries no
        // length: the caller must supply layerCount + 1 values.
        if (share == nullptr) {
            result[j] = e.ksat.at(j);
            continue;
        }
        check_layer_arrays(e, content.size());
        check_layer_arrays(e, reference.size());
        // A reference that is not positive would divide by zero: the ratio is
        // then at its upper limit while there is water, else at its lower one.
        double w = reference[j] > 0 ? content[j] / reference[j] : (content[j] > 0 ? 1.0 : 0.001);
        // Written as a negation so that a NaN ratio also becomes 0.001.
        if (!(w >= 0.001)) w = 0.001;
        if (w > 1.0) w = 1.0;
        const double k = e.ksat.at(j) * relConductivityAtContent(e, layer, 1.0, content[j]);
        const double frozen = 1.0 - share[j];
        // Geometric mean of K and the frozen minimum, weighted by w * frozen. The floor of 1e-23
        // avoids ln 0 at contents down to theta_r. With w 1, share 0.5, K 1e-5 and logKMinFrozen
        // -20 the exponent is -15.76, giving about 1.4e-7.
        result[j] = std::exp((1.0 - frozen * w) * std::log(std::max(k, 1e-23)) + w * frozen * e.logKMinFrozen);
    }
}

void layerHeatCapacity(const soil_entry& e, std::span<double> result, std::span<const double> temperature,
                       std::span<const double> share, std::span<const double> addend,
                       std::span<const double> factor, double b, double c, double d, double e_value) {
    for (std::size_t n : {result.size(), temperature.size(), share.size(), addend.size(), factor.size()})
        check_layer_arrays(e, n);
    for (int layer = 1; layer <= e.layerCount; ++layer) {
        const auto j = static_cast<std::size_t>(layer);
        const double t = temperature[j];
        double f;
        if (t < -20)
            f = e_value;
        else if (t >= 0)
            f = d;
        else
            f = (t / 20 + 1) * d + (t / -20) * e_value;
        result[j] = e.DryDensity.at(j) * e.DryHeatCapacity.at(j) + (share[j] * c + f * (1 - share[j])) * (factor[j] * b) +
                    addend[j];
    }
}

}  // namespace vandra
