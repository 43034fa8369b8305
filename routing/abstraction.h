#pragma once
// An abstraction ("AL") at the outlet of a routing element: it takes water
// off, by fixed limits (intern, extern), by a discharge file (from_file) or
// by a rule table (routing/abstraction_rules.h).  The water leaves the model
// (the extern modes, with a result file of m3/s per step) or feeds the
// internal inflow with the abstraction's code (the intern modes).
// An abstraction drawing on a reservoir (intern_with_rule_from_reservoir) is
// asked by the reservoir's release in its sub-steps (routing/sp_class.h).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/series_file.h"
#include "routing/abstraction_rules.h"
#include "routing/routing_description.h"
#include "routing/step_date.h"

namespace vandra {

class diagnostics_log;

class AL_class {
public:
    static constexpr std::size_t buffer_rows = 2097152 / 40;

    // area: the conversion area (catchment area over relative area), dt in minutes.
    AL_class(diagnostics_log& log, const abstraction_description& d, double area, double dt, const step_date& start,
             const std::string& output_directory);
    virtual ~AL_class() = default;

    bool internal() const {
        return mode == abstraction_mode::intern || mode == abstraction_mode::intern_with_rule ||
               mode == abstraction_mode::intern_with_rule_from_reservoir;
    }
    bool keeps_rows() const {
        return mode == abstraction_mode::external || mode == abstraction_mode::from_file ||
               mode == abstraction_mode::extern_with_rule;
    }
    bool ruled() const { return mode >= abstraction_mode::intern_with_rule; }

    // Creates the result file with its three header lines (37 when it cannot).
    virtual void create_output_file();
    // Reads the rule section (rule modes only); 34 after its FATAL entry.
    virtual void ReadRuleTable(std::istream& control);
    // The receiving element's subbasin, its first tributary (0: none) and its catchment area.
    virtual void ConnectInflow(int subbasin, int tributary, double area);
    // The abstraction of the step in mm from the available discharge A with
    // the running total T (R = A - T still there); adds it to T.  R: the
    // runoff array (for the target cap of a connected rule).  A month below
    // 1 marks a pass without a date: a from_file reader stays.  from_file:
    // 36 for a row of another date, 39 past the end of the file.
    virtual double Abstract(const std::vector<double>& R, double& T, double A, const step_date& date);
    // The rule's abstraction in mm at the key value Q (m3/s).
    virtual double RuleValue(const std::vector<double>& R, const step_date& date, double Q);
    // Drawing on a reservoir: the rule's flow in m3/s at the key value (the
    // reservoir's volume in m3), 0 outside the rule's weekdays and hours and
    // without a date.  flows: the delay lines of the routing (the cap counts
    // what enters the receiving tributary's line).
    virtual double RuleValueInWindow(const std::vector<std::vector<double>>& flows, const step_date& date,
                                     double key) const;
    virtual void AppendOutputRow(const step_date& date, double flow);
    virtual void FlushBuffer(int flag);

    double M3sToMm(double Q) const { return Q * 0.06 * dt / area; }
    double MmToM3s(double q) const { return q * area * 16.6666667 / dt; }

    int code = 0;
    abstraction_mode mode = abstraction_mode::intern;
    double minimum = 0, fraction = 0, maximum = 0;  // mm per step
    std::string output_file, input_file;  // output_file with the output directory
    int column = 0;
    double area = 1, dt = 60;
    int receiving = -1, receiving_tributary = -1;  // set by ConnectInflow
    double receiving_area = 0;
    rule_table rules;
    double taken_mm = 0;  // what it took over the run (mm over its area)

private:
    void write_rows();

    diagnostics_log& log_;
    std::unique_ptr<series_file> input_;
    bool input_ended_ = false;
    struct row {
        step_date date;
        double flow = 0;
    };
    std::vector<row> buffer_;
};

}  // namespace vandra
