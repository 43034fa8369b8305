#pragma once
// The beds of a lake's cells as a volume function: the water the cells hold
// at a flat level is cell area * (level - bed) summed over the cells whose
// bed lies below it.  Its inverse gives the flat level at which the cells hold
// exactly a volume, so that writing a lake's volume into its cells' ponding
// neither creates nor loses water (the level-volume table only samples this
// function at its rows).

#include <vector>

namespace vandra {

class lake_bed {
public:
    lake_bed() = default;
    // elevations: the beds of the cells, m a.s.l.; cell_area in m^2.
    lake_bed(std::vector<double> elevations, double cell_area);

    bool empty() const { return beds_.empty(); }
    double lowest() const { return beds_.empty() ? 0.0 : beds_.front(); }
    // m^3 held at the level.
    double volume_at(double level) const;
    // The level at which the cells hold the volume; the lowest bed for a
    // volume not above 0.
    double level_for(double volume) const;

private:
    std::vector<double> beds_;    // ascending
    std::vector<double> prefix_;  // prefix_[k]: sum of the k lowest beds
    double area_ = 0;
};

}  // namespace vandra
