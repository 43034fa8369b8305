#include "core/grid_writer.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/grid_pool.h"
#include "app/interrupt_handling.h"
#include "app/platform.h"
#include "core/background_writes.h"
#include "core/grid_file.h"
#include "core/grid_text.h"
#include "core/modelobject.h"
#include "core/parallel_rows.h"
#include "core/write_failure.h"

namespace vandra {

namespace {

// First and last column of the model area in row r, within 1..ncols; an
// object without an extent for the row has the whole row.  last < 1: empty.
std::pair<int, int> extent_of(const modelobject& o, int r) {
    if (r < 0 || static_cast<std::size_t>(r) >= o.row_extent.size()) return {1, o.ncols};
    const auto [first, last] = o.row_extent[static_cast<std::size_t>(r)];
    return {std::max(first, 1), std::min(last, o.ncols)};
}

void mask_row(const modelobject& o, int r, double* row) {
    const auto [first, last] = extent_of(o, r);
    if (last < 1) {
        std::fill(row + 1, row + o.ncols + 1, o.nodata);
        return;
    }
    std::fill(row + 1, row + std::min(first, o.ncols + 1), o.nodata);
    if (last < o.ncols) std::fill(row + last + 1, row + o.ncols + 1, o.nodata);
}

// What row r adds to the object's statistics (the row masked already when masked).
row_moments row_statistics(const modelobject& o, int r, const double* row, bool masked) {
    const auto [first, last] = extent_of(o, r);
    if (last < 1) {
        if (masked) return {};  // the row is all nodata now
        return o.measure_statistics(row, nullptr, 1, o.ncols);
    }
    const double* weight = o.rel_cell_area != nullptr ? o.rel_cell_area[r] : nullptr;
    return o.measure_statistics(row, weight, first, last);
}

// Rows are converted to their file form a block at a time by all threads and
// then written in order: the text or the numbers of a large grid cost far
// more than writing them, and a block bounds the memory this takes.
constexpr std::int64_t block_cells = std::int64_t{1} << 20;

int block_rows(int ncols) { return static_cast<int>(std::max<std::int64_t>(1, block_cells / std::max(ncols, 1))); }

class grid_file_writer {
public:
    grid_file_writer(modelobject& o, std::string name, double* const* grid, bool masked)
        : o_(o), name_(std::move(name)), grid_(grid), masked_(masked) {}

    void write(bool ascii, bool double_precision) {
        o_.grid_header = {static_cast<double>(o_.ncols), static_cast<double>(o_.nrows), o_.xllcorner, o_.yllcorner,
                          o_.cellsize, o_.nodata, 0, 0, 0, 0, 0, 0};
        if (background_writes* later = o_.has_pool() && !ascii ? o_.pool().background : nullptr) {
            if (double_precision) {
                hand_over_binary<double>(*later);
            } else {
                hand_over_binary<float>(*later);
            }
            return;
        }
        atomic_file target(name_);
        if (!file_.open(target.temp_path(), ascii ? "wt" : "wb"))
            report_write_failure(o_.log(), name_, ascii, {write_failure::cannot_create, file_.error()});
        if (ascii) {
            write_ascii();
        } else if (double_precision) {
            write_binary<double>();
        } else {
            write_binary<float>();
        }
        errno = 0;
        if (!file_.close() || !target.commit()) {
            const int err = file_.error() != 0 ? file_.error() : errno;
            report_write_failure(o_.log(), name_, ascii, {write_failure::cannot_close, err});
        }
    }

private:
    double* row(int r) const { return grid_ != nullptr ? grid_[r] : nullptr; }

    void put(std::string_view text) {
        if (!file_.write(text)) o_.write_error(name_, 18);
    }

    void write_ascii() {
        std::string text = "ncols\t" + std::to_string(o_.ncols) + "\nnrows\t" + std::to_string(o_.nrows) +
                           "\nxllcorner\t" + exact_text(o_.xllcorner) + "\nyllcorner\t" + exact_text(o_.yllcorner) +
                           "\ncellsize\t" + exact_text(o_.cellsize) + "\nnodata_value\t" + exact_text(o_.nodata) +
                           "\n";
        put(text);
        std::string null_value = masked_ ? std::string() : std::string("-9999");
        if (masked_) append_cell_text(null_value, o_.nodata);
        const int step = block_rows(o_.ncols);
        std::vector<std::string> lines(static_cast<std::size_t>(std::min(step, std::max(o_.nrows, 0))));
        for (int from = 1; from <= o_.nrows; from += step) {
            const int to = std::min(o_.nrows, from + step - 1);
            for_each_row(nullptr, row_range{from, to, o_.ncols}, [&](int r) {
                std::string& line = lines[static_cast<std::size_t>(r - from)];
                line.clear();
                double* values = row(r);
                if (values != nullptr && masked_) mask_row(o_, r, values);
                for (int c = 1; c <= o_.ncols; ++c) {
                    if (c > 1) line.push_back('\t');
                    if (values == nullptr) {
                        line.append(null_value);
                    } else {
                        append_cell_text(line, values[c]);
                    }
                }
                line.push_back('\n');
            });
            for (int r = from; r <= to; ++r) put(lines[static_cast<std::size_t>(r - from)]);
        }
    }

    // The statistics go into the header, so they are gathered (and the rows
    // masked) before anything is written; the file then is written in one
    // pass.  Floats: the pass that gathers the statistics converts the rows
    // of the first block too, so a grid of one block is read only once.
    template <class T>
    void write_binary() {
        o_.reset_statistics(o_.nodata);
        const std::size_t n = static_cast<std::size_t>(o_.ncols);
        constexpr bool floats = !std::is_same_v<T, double>;
        const int step = block_rows(o_.ncols);
        // Every element is written before it is read: not cleared, so its
        // pages are first touched by the threads that fill them.
        std::unique_ptr<T[]> buffer;
        if constexpr (floats)
            buffer.reset(new T[n * static_cast<std::size_t>(std::min(step, std::max(o_.nrows, 1)))]);
        const auto convert = [&](int r, int from) {
            convert_row<T>(row(r), buffer.get() + static_cast<std::size_t>(r - from) * n);
        };
        std::vector<row_moments> parts(static_cast<std::size_t>(std::max(o_.nrows, 0)) + 1);
        for_each_row(nullptr, row_range{1, o_.nrows, o_.ncols}, [&](int r) {
            measure_row(r, parts);
            if constexpr (floats) {
                if (r < 1 + step) convert(r, 1);
            }
        });
        const std::array<T, header_size> header = file_header<T>(parts);
        if (!file_.write(header.data(), sizeof(T), header.size())) o_.write_error(name_, 18);

        if constexpr (!floats) {
            std::vector<double> empty_row(n, o_.nodata);
            for (int r = 1; r <= o_.nrows; ++r) {
                const double* values = row(r);
                const double* out = values != nullptr ? values + 1 : empty_row.data();
                if (!file_.write(out, sizeof(T), n)) o_.write_error(name_, 18);
            }
        } else {
            for (int from = 1; from <= o_.nrows; from += step) {
                const int to = std::min(o_.nrows, from + step - 1);
                if (from > 1) for_each_row(nullptr, row_range{from, to, o_.ncols}, [&](int r) { convert(r, from); });
                if (!file_.write(buffer.get(), sizeof(T), n * static_cast<std::size_t>(to - from + 1))) {
                    o_.write_error(name_, 18);
                }
            }
        }
    }

    // The rows masked, the statistics gathered and every row converted, as
    // in write_binary, into bytes of the file's own that the background
    // writer then writes.
    template <class T>
    void hand_over_binary(background_writes& later) {
        o_.reset_statistics(o_.nodata);
        const std::size_t n = static_cast<std::size_t>(o_.ncols);
        const std::size_t rows = static_cast<std::size_t>(std::max(o_.nrows, 0));
        const std::size_t size = (header_size + n * rows) * sizeof(T);
        // Not cleared: every byte is written before it is read, the rows by
        // the threads that convert them.
        std::unique_ptr<std::byte[]> bytes(new std::byte[size]);
        T* const data = reinterpret_cast<T*>(bytes.get()) + header_size;
        std::vector<row_moments> parts(rows + 1);
        for_each_row(nullptr, row_range{1, o_.nrows, o_.ncols}, [&](int r) {
            measure_row(r, parts);
            convert_row<T>(row(r), data + static_cast<std::size_t>(r - 1) * n);
        });
        const std::array<T, header_size> header = file_header<T>(parts);
        std::copy(header.begin(), header.end(), reinterpret_cast<T*>(bytes.get()));
        later.write(name_, std::move(bytes), size);
    }

    static constexpr std::size_t header_size = 12;

    // Row r masked (when masked_) and its share of the statistics in parts[r].
    void measure_row(int r, std::vector<row_moments>& parts) const {
        double* values = row(r);
        if (values == nullptr) return;
        if (masked_) mask_row(o_, r, values);
        parts[static_cast<std::size_t>(r)] = row_statistics(o_, r, values, masked_);
    }

    // Row values (null: a row of nodata) in the file's number type.
    template <class T>
    void convert_row(const double* values, T* out) const {
        const std::size_t n = static_cast<std::size_t>(o_.ncols);
        if (values == nullptr) {
            std::fill(out, out + n, file_value<T>(o_.nodata));
            return;
        }
        for (std::size_t c = 1; c <= n; ++c) out[c - 1] = file_value<T>(values[c]);
    }

    // The rows' statistics joined in row order into the object's header,
    // and that header in the file's number type.
    template <class T>
    std::array<T, header_size> file_header(const std::vector<row_moments>& parts) {
        for (int r = 1; r <= o_.nrows; ++r) o_.join_statistics(parts[static_cast<std::size_t>(r)]);
        const statistics_summary s = o_.get_statistics();
        o_.grid_header[6] = s.count;
        o_.grid_header[7] = s.minimum;
        o_.grid_header[8] = s.maximum;
        o_.grid_header[9] = s.sum;
        o_.grid_header[10] = s.mean;
        o_.grid_header[11] = s.standard_deviation;
        std::array<T, header_size> header{};
        for (std::size_t i = 0; i < header.size(); ++i) header[i] = file_value<T>(o_.grid_header[i]);
        return header;
    }

    modelobject& o_;
    std::string name_;
    double* const* grid_;
    bool masked_;
    grid_file file_;
};

void write_grid_file(modelobject& o, const std::string& file_name, double* const* grid, bool masked, bool ascii,
                     bool double_precision) {
    const sigint_guard hold_off_ctrl_c;
    grid_file_writer(o, prefix_directory(o.default_output_directory, file_name), grid, masked)
        .write(ascii, double_precision);
}

}  // namespace

void write_grid(modelobject& owner, const std::string& file_name, const double* const* grid, bool ascii,
                bool double_precision) {
    // Never written to on this path (masked is false).
    write_grid_file(owner, file_name, const_cast<double* const*>(grid), false, ascii, double_precision);
}

void write_grid_masked(modelobject& owner, const std::string& file_name, double* const* grid, bool ascii,
                       bool double_precision) {
    write_grid_file(owner, file_name, grid, true, ascii, double_precision);
}

}  // namespace vandra
