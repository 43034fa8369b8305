#pragma once
// The interception ("[interception_model]"): the interception storage of
// every vegetation layer between the input water (precipitation, or the snow
// cover's outflow) and the soil.  The layers are passed from the top down,
// the throughfall of one being the input of the next; layer 0 holds the cell
// totals (the sums of the layers, and the throughfall of the lowest layer).
// The per-layer physics is vertical/interception_step.h.
//
// Its method decides the order of interception and snow in a step: from
// method 11 on, interception runs first and the snow model takes the
// throughfall as its input.  It lowers "pot_transpiration" of each layer
// (the evapotranspiration's) in place by the interception evaporation, so
// that the real evapotranspiration sees what is left.
//
// Offered: "interception_storage", "interception_evaporation" and
// "throughfall" with the layer number 0..L.  The storage carries from step to
// step, and to a later run only through its grid files.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/open_zone_runs.h"
#include "core/row_zone_sums.h"
#include "core/teilmodellklasse.h"
#include "core/zonalstatistic.h"
#include "vertical/interception_step.h"

namespace vandra {

// The module's own double sums since set-up per zone of its zone table
// (index 1..n), mm times the cells' weights: the water that came in, left by
// evaporation and by throughfall, and the water dropped where a glacier
// covers (nearly) the whole cell (its input and the storage it held).
// in = evaporation + throughfall + change of storage + glacier_dropped.
struct interception_balance {
    double input = 0, evaporation = 0, throughfall = 0, glacier_dropped = 0;
};

class interzeptionsmodellklasse : public teilmodellklasse {
public:
    // error: 0, or the code after its FATAL entry: 10 a method other than 1,
    // 2, 11 and 12, 11 control file not closed, 12 no free grid, 33 a
    // missing grid, a grid reader's code; 103 anything unexpected.
    interzeptionsmodellklasse(int& error, diagnostics_log& log, const module_setup& setup);
    ~interzeptionsmodellklasse() override = default;

    // The method when the module is on, else 0.
    virtual int GetInterceptionMethod() const { return module_switch > 0 ? method : 0; }
    virtual void ComputeStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year);
    // Writes the buffered lines of the statistic files.
    virtual void WriteStatistics();
    void release() override;

    // Interception storage per zone (index 1..n): the layers' storage, mm times the cells' weights.
    std::vector<double> zone_storage() const;

    int method = 0;
    int layers = 1;          // L
    double h = 0;            // storage per unit of leaf area where the land use gives none, mm
    int read_storage = 0;    // 1: the storage grids are read from their files at the start
    std::vector<interception_balance> balance;  // 0..n

    // Per layer 0..L.
    enum quantity { q_evaporation, q_storage, q_throughfall, layer_quantities };

private:
    struct output_grid {
        matrix_2d owner;
        int index = 0;
        std::unique_ptr<zonalstatistic> statistic;
        double** rows() const { return owner.rows(); }
    };
    struct file_line {
        std::string file;
        int code = 0;
    };
    struct layer_inputs {
        const double* const* landuse = nullptr;
        const double* const* lai = nullptr;
        const double* const* coverage = nullptr;
    };

    void construct();
    void read_section();
    void take_inputs();
    void register_outputs();
    void make_grid(output_grid& out, const std::string& name, const file_line& grid, bool read);
    void make_statistic(output_grid& out, const file_line& line, const std::string& title);
    double cell_weight(int row, int col) const;
    double capacity_of(double landuse_code, double leaf_area_index) const;
    // The grids of layer 0..L a step reads and writes, taken before its cell loop.
    struct step_layer {
        layer_inputs in;
        double** pot_transpiration = nullptr;
        double** pot_interception = nullptr;
        double** evaporation = nullptr;
        double** storage = nullptr;
        double** throughfall = nullptr;
    };
    // input_water and glacier: row `row` of those grids (glacier null when absent).
    void cell(int row, int col, const double* input_row, const double* glacier_row, open_zone_runs& runs);
    output_grid& grid_of(int layer, quantity q) { return outputs[static_cast<std::size_t>(layer)][q]; }

    interception_evaporation kind = interception_evaporation::from_transpiration;
    file_line throughfall_grid, throughfall_stat, evaporation_grid, evaporation_stat, storage_grid, storage_stat;

    double** input_water = nullptr;
    const double* const* glacier = nullptr;
    std::vector<layer_inputs> layer_grids;  // 1..L
    std::vector<double**> pot_transpiration, pot_interception;  // 0..L
    std::vector<double> intercep_cap;  // per land-use position; -1 where the table gives none

    std::vector<std::array<output_grid, layer_quantities>> outputs;  // 0..L
    std::vector<step_layer> step_layers;  // 0..L
    row_zone_sums sums;
    std::vector<char> active;  // per quantity of sums
};

}  // namespace vandra
