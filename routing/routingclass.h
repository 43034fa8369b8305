#pragma once
// One routing element: a subbasin (its "TG" entry) with the channels that
// bring water to its outlet ("OL": one upstream subbasin; "SUMTRIB": several
// upstream subbasins summed into one channel).  The routing module
// (routing/abflussmodellklasse.h) makes one per description, in the order of
// the descriptions, and routes them in that order every step.
// Inflows ("ZL") bring water from outside through channels of their own.
// Abstractions ("AL") take water at the outlet; reservoirs ("SP",
// routing/sp_class.h) then hold the outlet's discharge one after another and
// release it, and the abstractions draw on the last of them.
//
// Channels are numbered 1..nOL+nSUM+nZL (index 0 stands for the own subbasin);
// each has its parameters, its water level-discharge table
// (routing/channel_hydraulics.h) and the state of its delay line and
// storages (routing/channel_line.h).  The element reads its tributaries'
// series from the module's shared arrays and writes its outlet there.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/modelobject.h"
#include "core/storage_section_reader.h"
#include "routing/channel_hydraulics.h"
#include "routing/channel_line.h"
#include "routing/abstraction.h"
#include "routing/inflow.h"
#include "routing/routing_description.h"
#include "routing/sp_class.h"

namespace vandra {

// The arrays of the routing module the elements share, indexed by the
// subbasin number 1..n, the inflows after them at n + inflow code.
struct routing_arrays {
    std::vector<double> runoff;                     // mm per step; an element's outlet after routing
    std::vector<std::vector<double>> sub_interval;  // [k][index], sub-intervals k = 1..s
    std::vector<std::vector<double>> flow;          // the delay line of every routed tributary
    std::vector<double> area_share;  // 0: total area km2; i: share of subbasin i (its whole upstream
                                     // catchment once its element has checked its areas)
    std::vector<double> relative_area;  // 1, or the relative area of the subbasin's element
    // Switch 2: the observed discharge of the step per subbasin in mm per
    // step (below 0: none), which replaces the subbasin's input to channels.
    std::vector<double> observed;
    // Inflow code -> what the abstraction that feeds that internal inflow took
    // in the step, m3/s.
    std::vector<double> internal_flow;
};

// What every element is given.
struct routing_context {
    int subbasin_count = 0;
    const std::vector<int>* number = nullptr;  // subbasin code -> number
    double dt = 60;                            // minutes
    int sub_intervals = 1;
    double q_min = 1, q_max = 1000;            // l/s/km2
    int intervals = 1;
    bool observed_flag = false;                // switch 2: observed discharge replaces tributaries
    routing_arrays* arrays = nullptr;
    step_date start;                           // the model's start: external inflows begin there
    std::string output_directory;              // of the abstractions' result files
};

struct routing_channel {
    channel_kind kind = channel_kind::tributary;
    int code = 0;
    std::vector<int> listed;
    int index = 0;  // subbasin number of the code; n + code for an inflow
    channel_parameters parameters;  // with defaults
    double kh = 0, kv = 0;          // recession factors per sub-interval
    double share = 0;               // area share (CheckAreas)
    wq_table table;
    channel_state state;
};

class routingclass : public modelobject {
public:
    // Sets up the channels of the description; throws 1 after its FATAL
    // message when a channel's table cannot be held.
    routingclass(diagnostics_log& log, const routing_context& context, const element_description& description,
                 int element_number);
    ~routingclass() override = default;

    // The velocity in a rectangular channel (channel_hydraulics.h); every
    // table of the element is built through it.
    virtual double SolveVelocity(double discharge, double width, double& depth, double& radius, double velocity,
                                 double manning, double root_slope, double tolerance, int limit) const;
    // Area shares of the channels and the element's whole catchment; the
    // own subbasin's share becomes that of the catchment.  A catchment area
    // more than 0.001 km2 off the zone grid's is replaced by it (INFO).
    virtual void CheckAreas();
    // Writes "wq_table.%.3d" per channel into the working folder; a file that
    // cannot be written is an ERROR entry and the next one follows.
    virtual void WriteWqTables();
    // Fills the delay lines of the channels with the present runoff.
    virtual void InitFlowArrays();
    // Storages and chain ends in equilibrium with the present runoff.
    virtual void InitChannelStorages();
    // Writes the buffered rows of the abstractions' result files and puts
    // the reservoirs' result files whole under their names.
    virtual void FlushOutputBuffers();
    // Reads the release tables of the reservoirs (34) and sets their first release.
    virtual void ReadReservoirRules(std::istream& control);
    // The external inflows of the step into the runoff array (mm over the
    // inflow channel's catchment); faults 36 and 39 (routing/inflow.h).
    virtual void ReadExternalInflows(const step_date& date);
    // Routes one step; a month below 1 marks a pass without a date.
    virtual void RouteStep(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour);
    void release() override;

    // --- the routing state in the storage file (routing/routingclass_state.cpp) ---
    struct stored_channel {
        std::vector<std::pair<int, std::vector<double>>> flows;  // subbasin number, its delay line
        std::vector<sub_channel_state> sub;
    };
    struct stored_state {
        std::vector<stored_channel> channels;  // 1..nOL+nSUM
        std::vector<double> reservoir_volumes;  // in the order of the reservoirs, m3
    };
    // Appends the element's part of the section.
    virtual void WriteRoutingState(std::string& out) const;
    // Reads the element's part and hands it back without applying it; a
    // part that does not fit the element: its FATAL entry (naming the path
    // and the position), then 71.
    virtual stored_state ReadRoutingState(storage_section_reader& in, const std::string& path) const;
    void apply_state(stored_state&& state);

    double M3sToMm(double Q, double area) const { return m3s_to_mm(Q, area, context_.dt); }
    double MmToM3s(double q, double area) const { return mm_to_m3s(q, area, context_.dt); }
    int TableRow(int channel, double x) const;
    int MaxStorageElements(int running_maximum) const;
    // The largest travel time, in whole hours, of any channel at the table's smallest discharge.
    int LongestTravelHours() const;

    // Water in the element's channels and reservoirs, in mm * km2 (1000 m3).
    double stored_water() const;
    // The reservoirs' terms of the last step summed, in m3 (reservoir_step_result).
    reservoir_step_result reservoir_terms() const;
    // Catchment area over relative area: the area of the outlet's discharge.
    double outlet_area() const { return area / relative_area; }

    int code = 0;
    int own = 0;  // subbasin number
    double area = 0;
    double relative_area = 1;
    int number = 0;  // place in the list of elements
    std::vector<routing_channel> channels;  // 1..nOL+nSUM, then the inflows' (0: the own subbasin)
    std::vector<inflow_entry> inflows;      // in the order of the ZL entries; channel nOL+nSUM+1+j is inflows[j]
    std::vector<std::unique_ptr<AL_class>> abstractions;  // in the order of the AL entries
    std::vector<std::unique_ptr<SP_class>> reservoirs;    // in the order of the SP entries
    double step_abstracted = 0;  // what the extern abstractions took out of the model in the step, mm * km2
    std::vector<double> shares;             // 0: own subbasin, 1..: channels
    std::vector<double> outlet, series;     // work series 1..s

private:
    routing_channel make_channel(const channel_description& d) const;
    // Weight of a subbasin in a summed channel and the factor of a channel's outflow at the outlet.
    double weight(int subbasin) const;
    double outlet_factor(const routing_channel& c, double summed_weight) const;
    // The subbasins whose delay lines a channel stores: the listed ones, then its own.
    std::vector<int> state_indices(const routing_channel& c) const;
    // What subbasin b hands to a channel in sub-interval k: its observed
    // discharge where switch 2 has one, else the sub-interval input.
    double channel_input(int k, int b) const;
    // The abstractions and the reservoirs after the channels.
    void abstract_without_reservoirs(const step_date& date);
    void pass_reservoirs(const step_date& date);

    routing_context context_;
    routing_arrays& arrays_;
};

}  // namespace vandra
