/*
 * Builds one superposition from its block text and computes its result grid step by step. The
 * constructor parses and checks the block, registers the output grid in the module's pool and
 * opens the zonal statistic; a failure is logged and thrown as an integer code. After that,
 * Superpose fills the output for a time step and stores its date, and WriteStepOutput writes the
 * grid and closes the statistic's step with that date, so the two are called in this order for
 * each step. ReleaseEntity gives back the pool entry and the statistic.
 */
#include "meteo/superposition_entity.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <cmath>
#include <cstddef>
#include <span>

#include "app/diagnostics_log.h"
#include "app/grid_pool.h"
#include "core/parallel_rows.h"
#include "core/teilmodellklasse.h"
#include "core/zonalstatistic.h"
#include "meteo/superposition_block.h"
#include "meteo/superposition_cell.h"

namespace vandra {

namespace {

// A word that is a whole number, or none.
std::optional<long long> whole_number(const std::string& word) {
    long long v = 0;
    const char* end = word.data() + word.size();
    const auto r = std::from_chars(word.data(), end, v);
    // The whole word has to be consumed, so "12a" and an empty word give none, as does a number
    // that overflows long long.
    if (r.ec != std::errc() || r.ptr != end) return std::nullopt;
    return v;
}

// Region code of a list word; -1 for a word that is no whole number.
long long region_code(const std::string& word) { return whole_number(word).value_or(-1); }

}  // namespace

// Without region_ranks the region count is taken as 0 whatever the caller passed. The checks then
// demand empty region and weight lists, and no region layers are looked up.
cSuperposition::cSuperposition(teilmodellklasse& module, std::string_view text, int region_count,
                               const std::vector<int>* region_ranks)
    : module_(module), region_count_(region_ranks != nullptr ? region_count : 0) {
    if (region_ranks != nullptr) ranks_ = *region_ranks;
    zones_ = module.zone_table;
    try {
        read(text);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so a grid already
        // registered by make_output and a statistic already created are given back here before the
        // exception travels on.
        ReleaseEntity();
        throw;
    }
}

cSuperposition::~cSuperposition() = default;

// Closes the log entry and throws, so it does not return. Callers depend on that: the statements
// after a call to it assume the checked condition holds.
void cSuperposition::fail(int code) const {
    module_.log() << "[end-entry]";
    throw code;
}

void cSuperposition::read(std::string_view text) {
    const superposition_block b = parse_superposition_block(text);
    name_ = b.name;
    // The name is the output grid's name in the pool, where an entry without one counts as free.
    if (name_.empty()) {
        module_.log() << "FATAL: an entity of section [" << module_.name() << "] has no name before its \"{\"\n";
        fail(133);
    }
    // find_grid yields 0 when there is no such grid. A null partition then puts no restriction on
    // the cells in takes_part. These pointers have to be set before make_output, which already
    // calls takes_part.
    const int regions_at = module_.find_grid("MPIRegions", false);
    const int helper_at = module_.find_grid("MPIHelper", false);
    regions_partition_ = regions_at > 0 ? module_.grid(regions_at).data : nullptr;
    helper_partition_ = helper_at > 0 ? module_.grid(helper_at).data : nullptr;

    for (const superposition_input& in : b.inputs) {
        input record;
        record.grid_name = in.grid;
        record.grid = module_.grid(module_.grid_index(in.grid)).data;
        // A missing key is handled like an empty list, so it fails the count check unless the
        // region count is 0.
        const std::vector<std::string> codes = in.regions.value_or(std::vector<std::string>{});
        check_regions(record, codes);
        read_weights(record, in.weights.value_or(std::vector<std::string>{}));
        inputs_.push_back(std::move(record));
    }
    // Runs after the loop because a region's sum needs the weights of all inputs.
    check_weight_sums();

    const auto required = [&](const std::optional<std::string>& v, const char* key) -> const std::string& {
        if (!v || v->empty()) {
            module_.log() << "FATAL: could not read \"" << key << "\" in entity " << name_ << " of section ["
                          << module_.name() << "]: the key, its \"=\" or its \";\" is missing\n";
            fail(133);
        }
        return *v;
    };
    const auto integer = [&](const std::string& word, const char* key) {
        const std::optional<long long> v = whole_number(word);
        // The range is checked on the long long, before the cast to int could change the value.
        if (!v || *v < INT32_MIN || *v > INT32_MAX) {
            module_.log() << "FATAL: could not read \"" << key << "\" in entity " << name_ << " of section ["
                          << module_.name() << "]: \"" << word << "\" is no whole number\n";
            fail(133);
        }
        return static_cast<int>(*v);
    };
    output_file_ = required(b.output_grid, "outputgrid");
    write_code_ = integer(required(b.write_code, "writecode"), "writecode");
    statistic_file_ = required(b.output_table, "outputtable");
    statistic_code_ = integer(required(b.statistic_code, "statcode"), "statcode");

    // The grid is registered under the output file name and write code, and the statistic is
    // created with its own file and code, so the four output keys have to be read first.
    make_output();
    make_statistic();

    if (region_count_ > 0) {
        static const char* const region_names[3] = {"regression_regions", "regression_regions2", "regression_regions3"};
        static const char* const weight_names[3] = {"regression_weights1", "regression_weights2", "regression_weights3"};
        // At most three layers are used, which fits the two name tables here and the three-element
        // array that Superpose fills per row.
        layers_ = region_count_ < 3 ? region_count_ : 3;
        for (int l = 0; l < layers_; ++l) {
            const int r = module_.find_grid(region_names[l], false), w = module_.find_grid(weight_names[l], false);
            if (r == 0 || w == 0) {
                module_.log() << "FATAL: \nthe superposition " << name_ << " in " << module_.name()
                              << " needs the region grids, but \"" << (r == 0 ? region_names[l] : weight_names[l])
                              << "\" is not there\n";
                fail(134);
            }
            layer_regions_[l] = module_.grid(r).data;
            layer_weights_[l] = module_.grid(w).data;
        }
    }
}

// Requires the list to name the region codes in the order of their ranks, because weights are
// later picked by rank and not by code. With code 3 at rank 1 and code 7 at rank 2, "3 7" passes,
// while "7 3" stops at position 1, where the rank found is 2.
void cSuperposition::check_regions(const input& in, const std::vector<std::string>& codes) const {
    diagnostics_log& log = module_.log();
    const auto start = [&] {
        log << "FATAL: \nerror reading regions in " << module_.name() << " entity: " << name_ << ", inputgrid "
            << in.grid_name;
    };
    if (static_cast<int>(codes.size()) != region_count_) {
        start();
        log << "\nThe number of regions here (" << codes.size() << ") does not equal the number of"
            << "\nregions in the regiongrid (" << region_count_ << ")\n";
        fail(134);
    }
    const auto rank_of = [&](long long code) {
        // Codes outside the table get rank 0, including the -1 that region_code returns for a word
        // that is no whole number. Positions start at 1, so rank 0 cannot match one.
        return code >= 0 && static_cast<std::size_t>(code) < ranks_.size() ? ranks_[static_cast<std::size_t>(code)] : 0;
    };
    for (int p = 1; p <= static_cast<int>(codes.size()); ++p) {
        const std::string& word = codes[static_cast<std::size_t>(p) - 1];
        if (rank_of(region_code(word)) == p) continue;
        start();
        if (rank_of(p) != 0) {
            log << "\nregion on position " << p << " in the region list should have value " << rank_of(p)
                << "\nbut was read as " << word << "\nAll regions must be listet in ascending order here\n"
                << "regardless of their actual weight for this superposition instance\n";
        } else {
            log << "\nregion on position " << p << " was read as " << word
                << "\nThere is now region with this code in the region grid\n"
                << "\nOnly the region codes from the region grid must be listet in ascending order here\n"
                << "regardless of their actual weight for this superposition instance\n";
        }
        fail(134);
    }
}

// Appends one weight per region in list order, so weights[p - 1] belongs to the region of rank p.
// The count check secures the length that check_weight_sums relies on when it indexes.
void cSuperposition::read_weights(input& in, const std::vector<std::string>& words) const {
    diagnostics_log& log = module_.log();
    const auto start = [&] {
        log << "FATAL: \nerror reading weights for regions in " << module_.name() << " entity: " << name_
            << ", inputgrid " << in.grid_name;
    };
    if (static_cast<int>(words.size()) != region_count_) {
        start();
        log << "\nThe number of regions (" << region_count_ << ") does not equal the number of weights ("
            << words.size() << ")\n";
        fail(135);
    }
    for (const std::string& w : words) {
        double v = 0;
        const char* end = w.data() + w.size();
        const auto r = std::from_chars(w.data(), end, v);
        // from_chars also reads "inf" and "nan" as numbers, hence the extra test for a finite
        // value; the pointer test rejects trailing characters as in "0.5x".
        if (r.ec != std::errc() || r.ptr != end || !std::isfinite(v)) {
            start();
            log << "\nthe weight \"" << w << "\" is no number\n";
            fail(135);
        }
        in.weights.push_back(v);
    }
}

void cSuperposition::check_weight_sums() const {
    for (int r = 1; r <= region_count_; ++r) {
        double sum = 0;
        for (const input& in : inputs_) sum += in.weights[static_cast<std::size_t>(r) - 1];
        // The tolerance admits rounded decimals: three weights of 0.33333 sum to 0.99999 and pass,
        // three of 0.333 sum to 0.999 and fail. With regions but no inputs the sum is 0, which
        // fails at region 1.
        if (std::fabs(sum - 1.0) <= 0.0001) continue;
        module_.log() << "FATAL: \nerror reading weights for regions in " << module_.name() << "\nentity: " << name_
                      << "\nregion " << r << ": The sum of all weights is not 1.0 but " << sum << " \n";
        fail(135);
    }
}

// Decides for the output set-up, the computation and the statistic alike which cells count, so
// they all work on the same set. A cell needs a reference value other than nodata and, where a
// partition grid has its row, the partition number of this object.
bool cSuperposition::takes_part(int i, int j) const {
    double** const ref = module_.reference_grid;
    if (ref == nullptr || ref[i] == nullptr || ref[i][j] == module_.nodata) return false;
    return regions_partition_ == nullptr || regions_partition_[i] == nullptr || regions_partition_[i][j] == partition_;
}

void cSuperposition::make_output() {
    const int index = module_.free_grid_index();
    if (index == grid_pool::no_free_entry) {
        module_.log() << "FATAL: no free grid anymore, allowed number of grids is " << grid_pool::reported_capacity
                      << "!";
        fail(12);
    }
    const int r0 = module_.first_row, r1 = module_.last_row, nc = module_.ncols;
    output_ = module_.matrix(r0, r1, 1, nc, module_.nrows);
    // Cells that do not take part get nodata once, here. Superpose skips them, so the value stays
    // for the later steps.
    for (int i = r0; i <= r1; ++i)
        for (int j = 1; j <= nc; ++j) output_[i][j] = takes_part(i, j) ? 0.0 : module_.nodata;
    module_.register_grid(index, output_file_, output_.rows(), nullptr, 0, name_, write_code_, r0, r1);
    // Set only after registration, since a positive index tells ReleaseEntity that there is a pool
    // entry to give back.
    output_index_ = index;
}

void cSuperposition::make_statistic() {
    int error = 0;
    // Zones are numbered from 1, so the table needs zone_count + 1 records for the last number to
    // be a valid index; the added ones are default records.
    if (zones_.size() < static_cast<std::size_t>(module_.zone_count) + 1)
        zones_.resize(static_cast<std::size_t>(module_.zone_count) + 1, zone_record{});
    statistic_ = std::make_unique<zonalstatistic>(
        error, module_.log(), module_.output_files, module_.output_file_count, module_.rel_cell_area, module_.nrows,
        module_.ncols, zones_, module_.zone_count, statistic_code_, 3, statistic_file_,
        module_.default_output_directory, module_.output_list_count, module_.output_list);
    // The constructor of the statistic reports failure through error. The code is thrown as it
    // stands, and because statistic_ is already assigned, the cleanup in the constructor of this
    // class reaches it.
    if (error != 0) throw error;
    std::string title = name_ + " superposed by regions from";
    for (const input& in : inputs_) title += " " + in.grid_name;
    statistic_->write_header(title, module_.name(), module_.output_files, module_.output_file_count);
}

void cSuperposition::Superpose(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) {
    // Kept for WriteStepOutput, which passes the date to end_step.
    hour_ = hour;
    day_ = day;
    month_ = month;
    year_ = year;
    if (statistic_) statistic_->begin_step();
    if (!output_) return;
    const row_extent_table& extent = module_.row_extent;
    const int nc = module_.ncols;
    std::vector<std::vector<double>> weights;
    weights.reserve(inputs_.size());
    for (const input& in : inputs_) weights.push_back(in.weights);
    for_each_row(&module_.log(), {module_.first_row, module_.last_row, nc}, [&](int i) {
        const std::size_t r = static_cast<std::size_t>(i);
        // Rows beyond the extent table are worked over their full width, columns 1 to nc.
        const int j_first = r < extent.size() ? extent[r].first : 1;
        const int j_last = r < extent.size() ? extent[r].second : nc;
        // The scratch arrays are local to the row function and each call writes only output row i,
        // so rows do not disturb one another whatever order they run in.
        std::vector<double> values(inputs_.size());
        region_layer_cell layers[3];
        for (int j = j_first; j <= j_last; ++j) {
            if (!takes_part(i, j)) continue;
            bool complete = true;
            for (std::size_t k = 0; k < inputs_.size(); ++k) {
                double** g = inputs_[k].grid;
                // Once one input lacks its grid or row, complete stays false and the remaining
                // inputs are no longer read, so no null row is dereferenced.
                complete = complete && g != nullptr && g[i] != nullptr;
                values[k] = complete ? g[i][j] : 0.0;
            }
            for (int l = 0; l < layers_; ++l) {
                complete = complete && layer_regions_[l][i] != nullptr && layer_weights_[l][i] != nullptr;
                if (complete) layers[l] = {layer_regions_[l][i][j], layer_weights_[l][i][j]};
            }
            // A cell with a missing input or layer row keeps the value it had before this step.
            if (!complete) continue;
            // For inputs 10 and 20 with weights 0.25 and 0.75 for the cell's region, a layer gives
            // 2.5 + 15 = 17.5; with a transition weight of 0.6 it contributes 10.5, and the
            // layers' contributions are added up.
            output_[i][j] = superposed_value(values, weights, ranks_,
                                             std::span<const region_layer_cell>(layers, static_cast<std::size_t>(layers_)));
        }
    });
}

// Writes the grid first, then feeds the same cells to the statistic. It uses the values and the
// date left by the last Superpose.
void cSuperposition::WriteStepOutput() {
    if (output_index_ > 0) module_.write_result_grids(output_index_, 1, false);
    if (!statistic_) return;
    const int nc = module_.ncols;
    for (int i = module_.first_row; i <= module_.last_row; ++i) {
        const std::size_t r = static_cast<std::size_t>(i);
        const int j_first = r < module_.row_extent.size() ? module_.row_extent[r].first : 1;
        const int j_last = r < module_.row_extent.size() ? module_.row_extent[r].second : nc;
        for (int j = j_first; j <= j_last; ++j) {
            if (!takes_part(i, j)) continue;
            const double code = std::floor(module_.reference_grid[i][j] + 0.5);
            // Written as a negated range test so that a NaN code, for which both comparisons are
            // false, is skipped too instead of being cast to an index.
            if (!(code >= 0 && code < static_cast<double>(module_.zone_index.size()))) continue;
            const int zone = module_.zone_index[static_cast<std::size_t>(code)];
            // Index 0 stands for a code without a zone; such cells appear in the grid but not in
            // the statistic.
            if (zone > 0) statistic_->add_cell(i, j, zone, output_[i][j], 1.0);
        }
    }
    statistic_->end_step(year_, month_, day_, hour_);
}

void cSuperposition::FlushStatistic() {
    if (statistic_) statistic_->write_rows();
}

// Can be called again without effect: the index is 0 and the pointers are empty after the first
// call.
void cSuperposition::ReleaseEntity() {
    // The pool entry is released only while it still points at this object's rows. The comparison
    // needs output_.rows(), so it has to come before output_.reset().
    if (output_index_ > 0 && module_.has_pool() && module_.grid(output_index_).data == output_.rows())
        module_.release_grid(output_index_);
    output_index_ = 0;
    output_.reset();
    if (statistic_) {
        // The statistic was constructed with zones_, so it is released before that table is
        // cleared.
        statistic_->release_statistic();
        statistic_.reset();
    }
    zones_.clear();
}

}  // namespace vandra
