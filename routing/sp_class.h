#pragma once
// A reservoir ("SP") of a routing element: it takes the element's outlet
// discharge as its inflow, holds it, gives water to the abstractions that
// draw on it, and releases by its rule table
// ("[abstraction_rule_reservoir_%d]", routing/reservoir_release.h) in
// sub-steps of dTmin seconds.  One step's water is computed by
// reservoir_step (routing/reservoir_balance.h): every withdrawal is limited
// to what is held, and the result file shows what was taken.
//
// The result file holds the balance of every dated step (W, A, V, then Qin,
// Qout, Irrig, QGW, ETR, PREC, dV, Abstr and Err each in m3, mm over the
// lake area and m3/s).  Rows wait in a buffer of about 2 MiB and are
// appended in blocks to a temporary file in the result file's folder;
// publish() puts the whole file under its name (the name only ever holds a
// complete file).  Ctrl-C is held off while a block is written.
//
// In lake mode the reservoir is also a lake (reservoir_lake below): its
// volume lives in the ponding storage of its lake cells and its level comes
// from a level-volume table.  Without a lake the level, the area and the
// lake terms (PREC, ETR, QGW) are 0.

#include <cstdint>
#include <filesystem>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "routing/abstraction_rules.h"
#include "routing/reservoir_balance.h"
#include "routing/reservoir_release.h"
#include "routing/routing_description.h"
#include "routing/step_date.h"

namespace vandra {

class atomic_file;
class diagnostics_log;

// The lake of a reservoir in lake mode: its cells, their level-volume table
// ("W_V_Table_%02d.dat") and the lake's share of the step.  The lake code
// implements it; SP_class calls it at definition and in every step.
class reservoir_lake {
public:
    virtual ~reservoir_lake() = default;

    // What the lake's cells hold and gain at the start of a step (m3, m2).
    struct step_terms {
        double volume = 0;         // held now
        double precipitation = 0;  // on the wet cells ("PrecOnLakes")
        double groundwater = 0;    // exchange with the ground below (negative: loss)
        double evaporation = 0;    // "real_transpiration0" of the wet cells
        double area = 0;           // wet area
    };

    // The volume to start from: from the lake grids (read_grids), else V0
    // with the cells filled to its level.
    virtual double initial_volume(double v0, bool read_grids) = 0;
    // The lake terms of the step (step length in seconds); the water in the
    // cells levelled to one flat level.
    virtual step_terms begin_step(double step_seconds) = 0;
    // Writes the flat level of the volume into the lake's cells; the level.
    virtual double set_volume(double volume) = 0;
    // Level (m a.s.l.) of a volume (m3) and the inverse, by the table.
    virtual double LevelFromVolume(double volume) const = 0;
    virtual double VolumeFromLevel(double level) const = 0;
    // False for a lake without depth (its table has one level, or one
    // volume): it holds nothing and passes what it gets.
    virtual bool holds_water() const { return true; }
    // The level above which, by 0.5 m, a lake above its rule table (of
    // rule_rows rows) releases at least its inflow.
    virtual double SpillLevel(int rule_rows) const = 0;
};

// The water of a reservoir summed over the dated steps of the run (m3).
struct reservoir_sums {
    double inflow = 0, precipitation = 0, groundwater = 0;
    double outflow = 0, evaporation = 0, abstraction = 0, irrigation = 0;
    double change = 0, error = 0;
    int steps = 0;
};

// What the routing element hands a reservoir for one step.
struct reservoir_request {
    double inflow = 0;       // m3/s
    double abstraction = 0;  // m3 asked by the element's abstractions (0 without a date)
    double irrigation = 0;   // m3 asked
    double dt = 60;          // minutes
    step_date date;          // year below 1: a pass without a date
    // The abstractions that draw on the reservoir by their rule, in order:
    // each asks m3/s at the volume of the sub-step.
    std::vector<reservoir_demand> demands;
};

class SP_class {
public:
    static constexpr std::int64_t buffer_bytes = 2097152;
    static constexpr int value_columns = 30;  // after the date, without tracers
    // Rows buffered before a block is written.
    static constexpr std::size_t buffer_rows = static_cast<std::size_t>(buffer_bytes / ((0 + 35) * 8));
    // The most release sub-steps (of dTmin) in one time step (35 beyond).
    static constexpr double max_sub_steps = 1e7;

    // The reservoir of an "SP" entry of the element with the subbasin code;
    // the result file gets the output directory in front unless its name
    // begins with "/" or "~".
    SP_class(diagnostics_log& log, const reservoir_description& d, int subbasin_code,
             const std::string& output_directory);
    virtual ~SP_class();
    SP_class(const SP_class&) = delete;
    SP_class& operator=(const SP_class&) = delete;

    // Lake mode: the reservoir becomes the lake; its volume starts from it.
    void AttachLake(std::unique_ptr<reservoir_lake> lake, bool read_grids);
    bool is_lake() const { return lake_ != nullptr; }

    // Creates the temporary result file with its three header lines (37).
    virtual void CreateOutputFile();
    // Reads "[abstraction_rule_reservoir_<code>]" (34 when it is missing or
    // bad), then sets the first release (no date, no inflow); a dTmin that
    // splits the step into more than max_sub_steps is refused (35).
    virtual void ReadReleaseRules(std::istream& control, double dt);
    // The release of the step by the rule table from the volume (m3), and
    // the flows of the drawing abstractions (m3/s asked, before the balance
    // limits them).  Above the table's top a reservoir passes its inflow; a
    // lake releases the table extrapolated, at least its inflow once it stands
    // more than 0.5 m above its spill level (lake_spill, reservoir_release.h).
    virtual reservoir_release ComputeRelease(double volume, double inflow, double dt, const step_date& date,
                                             const std::vector<reservoir_demand>& demands) const;
    // The balance of one step; the volume, the release and last_step() follow
    // it.  Returns the balance error in m3/s (rounding only).
    virtual double ReservoirStep(const reservoir_request& request);
    // Adds the row of the last step to the buffer (a dated step).
    virtual void AppendOutputRow(const step_date& date);
    // With a positive flag: appends the buffered rows to the temporary file (65).
    virtual void FlushBuffer(int flag);
    // Writes what waits and puts the whole file under its name (65).
    virtual void publish();

    // Level for a volume and volume for a level: by the lake's table, 0 without a lake.
    double LevelFromVolume(double volume) const;
    double VolumeFromLevel(double level) const;

    double volume() const { return volume_; }
    // A state from the storage file replaces V0.
    void restore_volume(double v);
    double release() const { return release_; }
    const reservoir_step_result& last_step() const { return last_; }
    // Level and wet area after the last step (0 without a lake).
    double level() const { return level_; }
    double area() const { return area_; }
    const reservoir_sums& sums() const { return sums_; }

    int code = 0;
    int subbasin_code = 0;
    double initial_volume = 0;                    // V0, m3
    std::vector<double> initial_concentrations;   // C0 (unused: the routing has no tracers)
    double dt_min = 60;                           // s
    std::filesystem::path file_name;              // with the output directory
    rule_table rules;

private:
    void write_rows();

    diagnostics_log& log_;
    std::unique_ptr<reservoir_lake> lake_;
    std::unique_ptr<atomic_file> work_;  // the rows so far, under a temporary name
    double volume_ = 0;                  // m3
    double release_ = 0;                 // m3/s
    double level_ = 0, area_ = 0;
    double step_seconds_ = 3600;
    reservoir_step_result last_;
    reservoir_sums sums_;
    struct row {
        step_date date;
        double values[value_columns];
    };
    std::vector<row> buffer_;
};

}  // namespace vandra
