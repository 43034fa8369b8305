#pragma once
// One superposition of "[RegionalSuperposition]": its input grids with their
// weights per region, the output grid it registers in the grid pool under its
// name, and the zonal statistic of the output.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/memory_handling.h"
#include "core/zone_record.h"

namespace vandra {

class teilmodellklasse;
class zonalstatistic;

class cSuperposition {
public:
    struct input {
        std::string grid_name;
        double** grid = nullptr;
        std::vector<double> weights;  // per region rank 1..M at 0..M-1
    };

    // Reads the block text; throws after the FATAL entry (134 region list,
    // 135 weights, 133 an output key missing, 12 no free grid entry, and the
    // codes of a missing input grid).  What it registered is released when it fails.
    // region_ranks: region code -> rank 1..region_count (may be null).
    cSuperposition(teilmodellklasse& module, std::string_view text, int region_count,
                   const std::vector<int>* region_ranks);
    virtual ~cSuperposition();
    cSuperposition(const cSuperposition&) = delete;
    cSuperposition& operator=(const cSuperposition&) = delete;

    virtual void WriteStepOutput();
    virtual void FlushStatistic();
    virtual void Superpose(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year);
    virtual void ReleaseEntity();

    const std::string& name() const { return name_; }
    const std::vector<input>& inputs() const { return inputs_; }
    int output_index() const { return output_index_; }
    double** output() const { return output_.rows(); }

private:
    void read(std::string_view text);
    void check_regions(const input& in, const std::vector<std::string>& codes) const;
    void read_weights(input& in, const std::vector<std::string>& words) const;
    void check_weight_sums() const;
    void make_output();
    void make_statistic();
    bool takes_part(int i, int j) const;
    [[noreturn]] void fail(int code) const;

    teilmodellklasse& module_;
    std::string name_;
    int region_count_ = 0;
    std::vector<int> ranks_;
    std::vector<input> inputs_;
    double** layer_regions_[3] = {nullptr, nullptr, nullptr};
    double** layer_weights_[3] = {nullptr, nullptr, nullptr};
    int layers_ = 0;
    double** regions_partition_ = nullptr;  // "MPIRegions"
    double** helper_partition_ = nullptr;   // "MPIHelper"
    int partition_ = 0;
    std::string output_file_, statistic_file_;
    int write_code_ = 0, statistic_code_ = 0;
    matrix_2d output_;
    int output_index_ = 0;
    zone_records zones_;
    std::unique_ptr<zonalstatistic> statistic_;
    std::int64_t year_ = 0, month_ = 0, day_ = 0, hour_ = 0;
};

}  // namespace vandra
