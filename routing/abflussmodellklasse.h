#pragma once
// The routing ("[routing_model]"): in every step the runoff of every subbasin
// flows through the channels of the routing descriptions to the subbasin
// outlets (routing/routingclass.h), and the routed discharge goes to the
// routing statistic.
//
// The section: switch, time step, the table limits and the number of time
// sub-intervals, the statistic file and its code, the observed-discharge
// file, the column descriptors, the time offset of the goodness of fit, and
// the routing descriptions (routing/routing_description.h).  It is read in
// two passes: the first counts the entries and keeps the description lines,
// the second builds the elements after the lake settings.  A network that
// would lose or double water is refused (41): a subbasin flowing into two,
// two descriptions of one subbasin, a description before one of its
// tributaries' (loops included).
//
// Inflows (ZL) enter through channels of their own (routing/inflow.h);
// internal ones are fed by an abstraction (AL, routing/abstraction.h) of an
// element routed before.  Reservoirs (SP, routing/sp_class.h) hold and
// release the discharge at their element's outlet.  With lakes switched on
// ("[lake_model]" line 1 and, for the initial state from the grids, line 5)
// every reservoir is the lake of its cells in "lake_codes"
// (routing/reservoir_lake_cells.h).  The state of the
// channels and reservoirs goes from one run to
// the next in "[routing_model]" of the storage file, which the driver's one
// writer puts first in the file.  The
// routed discharge is compared with observed discharge
// (routing/observed_discharge.h) for time shifts of -10..+10 steps; an
// observed-discharge file that cannot be opened leaves the routing without
// comparison.
//
// The runoff table comes from the soil model through the driver
// (BindSubbasinRunoff); the routing reads row 0, columns 1..n.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/routstatistic.h"
#include "core/storage_file_writer.h"
#include "core/teilmodellklasse.h"
#include "routing/observed_discharge.h"
#include "routing/reservoir_lake_cells.h"
#include "routing/routing_description.h"
#include "routing/routingclass.h"

namespace vandra {

// Water that crossed the network's bounds, mm * km2 (1000 m3): in a step, or
// summed over the steps since construction (`balance`).
struct routing_balance {
    double runoff = 0;      // the soil model's runoff of the subbasins
    double inflow = 0;      // inflows from outside (internal ones move water within the network)
    double outflow = 0;     // at the outlets of the network
    double abstracted = 0;  // by extern abstractions
    // What the reservoirs (lakes) gain from precipitation and groundwater and
    // lose by evaporation and irrigation.
    double reservoir_precipitation = 0, reservoir_groundwater = 0;
    double reservoir_evaporation = 0, reservoir_irrigation = 0;
};

// What the routing takes from the soil model at construction.
struct soil_model_values {
    const zone_records* zone_table = nullptr;  // the subbasins of "zonegrid_soilmodel"
    const std::vector<int>* zone_index = nullptr;
    int subbasin_count = 0;
    int max_subbasin_code = 0;
    int storage_flag = 0;
    std::string storage_file_name;  // the soil model's "name of the storage content file"
};

class abflussmodellklasse : public teilmodellklasse {
public:
    static constexpr std::size_t max_description_line = 1198;  // characters before the line end
    static constexpr std::size_t max_description = 12000;      // characters of a joined description

    // The routing has no tracers.  error: 0 on success, else the code after
    // its FATAL entry; 103 for anything unexpected.
    abflussmodellklasse(int& error, diagnostics_log& log, const module_setup& setup, const soil_model_values& soil);
    ~abflussmodellklasse() override;

    // In lake mode with a grid "lake_codes": the numbers of the lake, pond
    // ("ponding_storage", else "ponding_storage_top"), transpiration,
    // exchange and input grids (the input the first of "throughfall0",
    // "snowcover_outflow", "precipitation") and the count of lake cells.
    // The input grid's values go to "PrecOnLakes" on the lake cells in every step.
    virtual void LinkLakeGrids(bool interception_first);
    // When on, keeps the soil model's runoff table; a null table is FATAL 43.
    virtual void BindSubbasinRunoff(read_only_grid table);
    // When on: fills the delay lines with the initial runoff, sets the
    // storages and routes the initial runoff ceil(S * 60 / dt) times, S the
    // sum over the elements of their longest travel time in whole hours.
    virtual void InitialiseRouting();
    // When on, keeps the table of external river flows (the driver passes none).
    virtual void BindRiverflowTable(read_only_grid table);
    // Keeps the name; with a storage flag other than 0, 2 and 4 reads the
    // routing state from "[routing_model]" of the file in the initial-state
    // directory and replaces the initial one (64: no file; 71: no section or
    // a section that does not fit the descriptions; nothing is taken then).
    // When nothing is read, the initial passes are routed (if they were
    // left for the state).
    virtual void ReadStorageSection(const std::string& file_name, int storage_flag);
    // The driver's writer of the storage file, which gets the section at the release.
    void SetStorageWriter(storage_file_writer* writer) { storage_writer = writer; }
    // The section "[routing_model]" as it is written.
    std::string storage_section_text() const;
    virtual void ComputeStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year);
    // Writes the buffered lines of the routing statistic.
    virtual void FinishRun();
    void release() override;

    // --- the balance (mm * km2, i.e. 1000 m3) -------------------------------------
    // Water in the channels and reservoirs now.
    double stored_water() const;
    // The soil model's runoff of the last step over the subbasins, the
    // inflows of the step and what the reservoirs gained from precipitation
    // and groundwater.
    double step_input() const;
    // What left the network at its outlets, through extern abstractions and
    // from the reservoirs by evaporation and irrigation in the last step.
    double step_outflow() const;
    // The last step's flows, term by term.
    routing_balance step_flows() const;
    // Summed over every step since construction (the initial passes are not steps).
    routing_balance balance;
    // The reservoirs' terms of the last step summed over all reservoirs, in m3;
    // each reservoir's own are its last_step() and, over the run, its sums().
    reservoir_step_result reservoir_terms() const;

    soil_model_values soil;
    read_only_grid subbasin_runoff = nullptr;  // the soil model's
    read_only_grid riverflow_table = nullptr;
    bool interception_first = false;
    std::string storage_file_name;
    storage_file_writer* storage_writer = nullptr;
    bool state_read = false;  // the state came from the storage file

    // --- the section ---------------------------------------------------------------
    double q_min = 0, q_max = 0, table_intervals = 0;
    int sub_intervals = 1;
    std::string statistic_file;
    int statistic_code = 0;
    std::string observed_file;
    int time_offset = 0;
    int output_unit = 0;  // 0 mm, 1 m3/s
    int lake_mode = 0;
    int read_grids = 0;
    description_counts counts;
    int initial_passes = 0;

    // --- per subbasin 1..n ------------------------------------------------------------
    int n = 0;
    routing_arrays arrays;
    std::vector<double> subbasin_share;  // the zone table's share, as ranked
    std::vector<int> column_map;
    std::vector<int> order_list;      // 1..2n: tributaries in the order read
    std::vector<int> downstream_map;  // subbasin -> the subbasin it flows into (0: none)
    std::vector<int> element_map;     // subbasin -> its element (0: none)

    std::vector<std::unique_ptr<routingclass>> elements;  // 1..m (0 stays null)
    zone_records statistic_zones;
    std::unique_ptr<routstatistic> statistic;
    int statistic_entry = 0;
    int lake_precipitation_index = 0;
    // Grid numbers of lake mode (0: none).
    struct lake_grid_numbers {
        int codes = 0, ponding = 0, transpiration = 0, exchange = 0, baseflow = 0, input = 0;
    } lake_grids;
    int lake_cells = 0;

    // --- observed discharge ---------------------------------------------------------
    std::unique_ptr<observed_discharge> observed;  // none when the file cannot be opened
    fit_sums fit_values, fit_logarithms;          // [shift + 10][subbasin]
    int compared_steps = 0;

private:
    void read_head();
    void count_descriptions();
    // "[lake_model]": the switch (line 1) and, with it on, the read-grids flag (line 5).
    void read_lake_section(const std::string& header);
    // The grids of the lake reservoirs; a missing required one is FATAL (33).
    lake_grid_set reservoir_lake_grids() const;
    // Lake mode: every reservoir becomes the lake of its cells (213, 224-226).
    void attach_lakes();
    void register_lake_precipitation();
    void build_elements();
    void make_statistic();
    void check_observed_file();
    void fill_sub_intervals();
    // any: the window holds observations for the step.
    void compare_with_observed(bool any);
    void set_observed_input();
    // Result files of the abstractions and reservoirs (none on an input, none
    // twice; 37), then the rule tables, per element the reservoirs' first.
    void set_up_results_and_rules();
    // Every internal inflow fed by exactly one internal abstraction routed before it (300-303).
    void connect_internal_inflows();
    // Whether the state is to come from the storage file.
    bool state_due() const;
    void route_initial_passes();

    std::vector<std::string> description_lines_;
    matrix_2d lake_precipitation_;
    bool passes_done_ = false;
    std::vector<double> simulated_;  // the step's value per subbasin, as the statistic shows it
};

}  // namespace vandra
