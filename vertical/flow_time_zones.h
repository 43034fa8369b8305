#pragma once
// Flow-time zones of direct runoff: per subbasin one record per whole number
// of steps a cell's direct runoff needs to the outlet.  Each step the records
// move one zone towards the outlet, the cells add their direct runoff to the
// zone of their flow time, and zone 1 is what arrives at the outlet.

#include <string>
#include <vector>

namespace vandra {

struct flow_time_record {
    double n = 0;           // contributions (at set-up: the weight of the zone's cells)
    double sx = 0;          // weighted sum of the direct runoff, mm times weight
    double zonenwert = 0;   // number of the zone
    double rel = 0;         // share of the subbasin's weight in the zone at set-up
    double RelCellSum = 0;  // weight sum of the zone
};

class flow_time_zones {
public:
    // Zone of a flow time in seconds for a step of dt minutes: ceil(s / 60 / dt),
    // and zone 1 for 0 s, which drains in the step it is formed in.  The caller
    // refuses negative flow times.
    static int zone_of(double seconds, double dt);

    // weights[j][t]: weight of the cells of subbasin j (1..n) in zone t
    // (1..maxzeit of j; element 0 unused).  Fills n, RelCellSum, zonenwert and
    // rel and then sums n and RelCellSum from the top, so that zone t holds the
    // weight of every cell whose flow time is t or more.
    void build(const std::vector<std::vector<double>>& weights);

    int subbasins() const { return static_cast<int>(maxzeit.size()) - 1; }
    int zones(int subbasin) const { return maxzeit[static_cast<std::size_t>(subbasin)]; }
    flow_time_record& record(int subbasin, int zone) {
        return records[static_cast<std::size_t>(subbasin)][static_cast<std::size_t>(zone)];
    }
    const flow_time_record& record(int subbasin, int zone) const {
        return records[static_cast<std::size_t>(subbasin)][static_cast<std::size_t>(zone)];
    }

    // Moves every record one zone towards the outlet and empties the last.
    void shift();
    // Direct runoff qd of `count` cells of weight sum w into zone t: sx += weighted_qd.
    void add(int subbasin, int zone, double weighted_qd, double count, double w) {
        flow_time_record& r = record(subbasin, zone);
        r.sx += weighted_qd;
        r.n += count;
        r.RelCellSum += w;
    }
    // Direct runoff arriving at the outlet, mm over the subbasin.
    double outflow(int subbasin) const;
    // Direct runoff still on its way after outflow (zones 2..maxzeit), mm
    // over a subbasin of weight sum w.
    double in_transit(int subbasin, double w) const;

    // "TG\t%4d\t(%3d\tZonen):" and the shares of the zones, one line per subbasin.
    std::string distribution_text(const std::vector<double>& codes) const;

private:
    std::vector<int> maxzeit;                             // per subbasin 1..n
    std::vector<std::vector<flow_time_record>> records;   // per subbasin, zones 0..maxzeit
};

}  // namespace vandra
