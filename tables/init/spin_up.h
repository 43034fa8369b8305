#pragma once
// Hydrologic response units (HRUs) for a spin-up: each cell is classified by
// a list of standard grids, each with a class width and a spacing, and every
// distinct combination of classes becomes one numbered unit.
//
// Nothing in a run reads "[SpinUp]" by itself: whoever wants a spin-up makes
// this object over the configuration object and calls run().  The grids go
// into the pool as "HydrologicResponseUnits" (file "All_HydrologicResponseUnits")
// and "MasterHydrologicResponseUnits" (file "Master_HydrologicResponseUnits"),
// where the evapotranspiration looks them up by name.  They belong to this
// object, which must not outlive the configuration object and its pool.

#include <string>
#include <vector>

#include "app/memory_handling.h"

namespace vandra {

class defaultini;

class SpinUp {
public:
    static constexpr double max_class = 9999;  // classes per grid: 0..9999

    // One HRU definition line: a standard grid, its class width and spacing.
    struct definition {
        std::string identifier;
        double classWidth = 1;
        std::string spacing;  // holding "sqrt": classes of the square root of |value|; else linear
        bool sqrtSpacing() const { return spacing.find("sqrt") != std::string::npos; }
    };

    explicit SpinUp(defaultini& configuration);
    ~SpinUp();
    SpinUp(const SpinUp&) = delete;
    SpinUp& operator=(const SpinUp&) = delete;

    // Reads "[SpinUp]", classifies the cells and puts both grids into the
    // pool.  The control file is opened for it and closed again unless it was
    // open already.  Throws 28 (open), 17 (keys, definitions), 33 (a grid
    // that is not a standard grid), 1031 (a class above 9999), 12 (pool
    // full), 11 (close).
    void run();
    // Takes the grids out of the pool and frees them.
    void release();

    // "[SpinUp]" as read.
    int spinUpSwitch = 0;
    int doTemperaturePreSpinUp = 0;
    int repeatCnt = 0;
    std::vector<definition> definitions;

    // Result: units 1..hruCount, numbered in the ascending order of their
    // class keys ("0012'0003'"); pool entries 0 while there are none.
    int hruCount = 0;
    int hruIndex = 0;
    int masterIndex = 0;
    double** hruGrid() const { return hru_.rows(); }
    // The class of the first definition per cell.
    double** masterGrid() const { return master_.rows(); }

private:
    void readSettings();
    void classify(const std::vector<double**>& grids);

    defaultini& d_;
    matrix_2d hru_;
    matrix_2d master_;
};

}  // namespace vandra
