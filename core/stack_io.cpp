/*
 * Stores a three-dimensional stack on the owner's grid and reads it back, as text, floats or
 * doubles. Each format has twelve header numbers followed by the values row by row and cell by
 * cell, with the levels of one cell side by side. Writing goes to a temporary path and is
 * committed only after a successful close. Reading recognises the format from the first bytes,
 * compares the geometry with the owner's, checks the file length and only then allocates and fills
 * the matrix. Failures are logged and thrown as integer codes.
 */
#include "core/stack_io.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "app/diagnostics_log.h"
#include "app/interrupt_handling.h"
#include "app/memory_handling.h"
#include "app/platform.h"
#include "core/grid_file.h"
#include "core/grid_text.h"
#include "core/modelobject.h"

namespace vandra {

namespace {

// Slots 0 to 5 hold the geometry and the nodata value, 6 to 10 are written as 0, and 11 holds the
// highest level.
constexpr std::size_t header_count = 12;

// Row r of level k, or null when the stack does not hold it.
const double* level_row(const matrix_3d& s, int k, int r, int ncols) {
    // A level with too few columns counts as missing altogether, so callers may index 1..ncols on
    // a row that is not null.
    if (s.empty() || k < s.first_level() || k > s.last_level() || r < s.first_row() || r > s.last_row() ||
        s.last_col() < ncols) {
        return nullptr;
    }
    double** rows = s[k];
    return rows != nullptr ? rows[r] : nullptr;
}

class stack_writer {
public:
    stack_writer(modelobject& o, std::string name, const matrix_3d& stack, int levels)
        : o_(o), name_(std::move(name)), stack_(stack), levels_(levels) {}

    void write(bool ascii, bool double_precision) {
        // The last slot gets the highest level, not the number of levels: 2 stands for levels 0, 1
        // and 2, so three values per cell.
        o_.grid_header = {static_cast<double>(o_.ncols), static_cast<double>(o_.nrows), o_.xllcorner, o_.yllcorner,
                          o_.cellsize, o_.nodata, 0, 0, 0, 0, 0, static_cast<double>(levels_)};
        atomic_file target(name_);
        if (!file_.open(target.temp_path(), ascii ? "wt" : "wb")) {
            o_.log() << "FATAL: error opening " << name_ << file_failure_text(name_, file_.error()) << "[end-entry]";
            throw 26;
        }
        if (ascii) {
            write_ascii();
        } else if (double_precision) {
            write_binary<double>();
        } else {
            write_binary<float>();
        }
        // Cleared so that an older error cannot pass for the cause when file_ reports none. The ||
        // keeps commit from running after a failed close.
        errno = 0;
        if (!file_.close() || !target.commit()) {
            const int err = file_.error() != 0 ? file_.error() : errno;
            o_.log() << "FATAL: error closing " << name_ << file_failure_text(name_, err) << "[end-entry]";
            throw 27;
        }
    }

private:
    void put(std::string_view text) {
        if (!file_.write(text)) o_.write_error(name_, 18);
    }

    void write_ascii() {
        // The reader knows a text stack by its first five letters and skips one word before each
        // number, so the first key must begin with "stack" and no key may contain blanks.
        static constexpr std::array<const char*, header_count> keys = {
            "stack_ncols", "nrows", "xll", "yll", "cs", "nodata", "cnt", "min", "max", "sum", "average", "numlevels"};
        std::string text;
        for (std::size_t i = 0; i < header_count; ++i) {
            text.append(keys[i]).append("\t").append(exact_text(o_.grid_header[i])).append("\n");
        }
        put(text);
        std::string null_value;
        append_cell_text(null_value, o_.nodata);
        std::vector<const double*> rows(static_cast<std::size_t>(levels_) + 1);
        for (int r = 1; r <= o_.nrows; ++r) {
            text.clear();
            // Rows are looked up once per grid row, with null for a missing level. The cell loop
            // then writes one value per line, the level running fastest: column 1 level 0, column
            // 1 level 1, and so on.
            for (int k = 0; k <= levels_; ++k) rows[static_cast<std::size_t>(k)] = level_row(stack_, k, r, o_.ncols);
            for (int c = 1; c <= o_.ncols; ++c) {
                for (const double* row : rows) {
                    if (row == nullptr) {
                        text.append(null_value);
                    } else {
                        append_cell_text(text, row[c]);
                    }
                    text.push_back('\n');
                }
            }
            put(text);
        }
    }

    // The header is converted to T as well, so it takes 48 bytes in a float stack and 96 in a
    // double one; read_binary_values derives its offset from that.
    template <class T>
    void write_binary() {
        std::array<T, header_count> header{};
        for (std::size_t i = 0; i < header_count; ++i) header[i] = file_value<T>(o_.grid_header[i]);
        if (!file_.write(header.data(), sizeof(T), header.size())) o_.write_error(name_, 18);
        const std::size_t per_cell = static_cast<std::size_t>(levels_) + 1;
        std::vector<T> buffer(static_cast<std::size_t>(o_.ncols) * per_cell);
        const T nodata = file_value<T>(o_.nodata);
        for (int r = 1; r <= o_.nrows; ++r) {
            for (int k = 0; k <= levels_; ++k) {
                const double* row = level_row(stack_, k, r, o_.ncols);
                for (int c = 1; c <= o_.ncols; ++c) {
                    // With levels_ = 2 a cell takes three items, so column 2, level 1 goes to 1 *
                    // 3 + 1 = 4. Missing levels are filled with nodata, so nothing of the previous
                    // row stays in the reused buffer.
                    buffer[static_cast<std::size_t>(c - 1) * per_cell + static_cast<std::size_t>(k)] =
                        row != nullptr ? file_value<T>(row[c]) : nodata;
                }
            }
            if (!file_.write(buffer.data(), sizeof(T), buffer.size())) o_.write_error(name_, 18);
        }
    }

    modelobject& o_;
    std::string name_;
    const matrix_3d& stack_;
    int levels_;
    grid_file file_;
};

enum class stack_format { ascii, single_precision, double_precision };

class stack_reader {
public:
    stack_reader(modelobject& o, std::string name, matrix_3d& holder) : o_(o), name_(std::move(name)), holder_(holder) {}

    // The order matters: the length check needs the level count and the row range, and it must
    // pass before the caller's matrix is replaced. A failure up to there leaves the holder as it
    // was; a later one may leave it partly filled.
    int read(bool whole_grid) {
        open("rb");
        o_.log() << "reading " << name_ << " for " << o_.name() << "..." << "[end-entry]";
        const stack_format format = read_header();
        check_geometry(format);

        const double levels = std::floor(header_[11]);
        // The negation rejects NaN as well, and the upper limit keeps the conversion to int in
        // range.
        if (!(levels >= 0 && levels < INT_MAX)) fail_header();
        levels_ = static_cast<int>(levels);
        first_ = 1;
        last_ = o_.nrows;
        // A text stack has no fixed place for a row, so it is read whole. A binary one can be
        // limited to the owner's rows: first_row 0 and last_row 5 on a grid of 10 become 1 to 5,
        // and an empty range falls back to all rows.
        if (format != stack_format::ascii && !whole_grid) {
            const int first = std::max(o_.first_row, 1);
            const int last = std::min(o_.last_row, o_.nrows);
            if (first <= last) {
                first_ = first;
                last_ = last;
            }
        }
        check_length(format);
        // Rows keep their grid numbers: holder_[k][r] is valid for r from first_ to last_, not
        // from 1.
        holder_ = o_.three_d_matrix(0, levels_, first_, last_, o_.ncols);

        switch (format) {
            case stack_format::ascii: read_ascii_values(); break;
            case stack_format::single_precision: read_binary_values<float>(); break;
            case stack_format::double_precision: read_binary_values<double>(); break;
        }
        if (!file_.close()) {
            o_.log() << "FATAL: error closing stack (3) " << name_ << file_failure_text(name_, file_.error())
                     << "[end-entry]";
            throw 23;
        }
        return levels_;
    }

private:
    void open(const char* mode) {
        if (!file_.open(name_, mode)) {
            o_.log() << "FATAL: error opening " << name_ << file_failure_text(name_, file_.error()) << "[end-entry]";
            throw 21;
        }
    }

    [[noreturn]] void fail_header() {
        o_.log() << "FATAL: error reading from " << name_ << file_failure_text(name_, file_.error()) << "[end-entry]";
        throw 22;
    }

    stack_format read_header() {
        // Room for a full double header. In a float stack the read runs past the 48 header bytes
        // into the values, which is why read_binary_values seeks first, even for row 1.
        std::array<unsigned char, header_count * sizeof(double)> head{};
        const std::size_t n = file_.read(head.data(), 1, head.size());
        // A text stack may begin with a UTF-8 byte-order mark.
        const bool bom = n >= 3 && std::memcmp(head.data(), "\xEF\xBB\xBF", 3) == 0;
        if ((n >= 5 && std::memcmp(head.data(), "stack", 5) == 0) ||
            (bom && n >= 8 && std::memcmp(head.data() + 3, "stack", 5) == 0)) {
            file_.close();
            open("rt");
            scanner_.emplace(file_);
            for (double& v : header_) {
                if (!scanner_->skip_word() || !scanner_->number(v)) fail_header();
            }
            return stack_format::ascii;
        }
        // Only what was read counts; a single-precision stack may be shorter
        // than twelve doubles.
        std::array<double, header_count> d{};
        std::array<float, header_count> f{};
        std::memcpy(d.data(), head.data(), std::min(n, sizeof d));
        std::memcpy(f.data(), head.data(), std::min(n, sizeof f));
        // A binary stack is recognised only by a nodata value of exactly -9999 in slot 5, which
        // lies at byte 40 among doubles and at byte 20 among floats.
        if (n >= sizeof d && d[5] == -9999.0) {
            header_ = d;
            return stack_format::double_precision;
        }
        if (n >= sizeof f && f[5] == -9999.0f) {
            std::copy(f.begin(), f.end(), header_.begin());
            return stack_format::single_precision;
        }
        if (n < sizeof d) fail_header();
        o_.log() << "FATAL: could not recognise file format (ascii, double or double) for stack " << name_
                 << file_failure_text(name_, file_.error()) << "[end-entry]";
        throw 22;
    }

    void check_geometry(stack_format format) {
        // Done before the comparison, so the owner's header holds the file's numbers even when the
        // geometry does not fit.
        o_.grid_header = header_;
        const bool single = format == stack_format::single_precision;
        // A float header has lost digits: a cellsize of 0.1 comes back as about 0.1000000015.
        // Reducing the owner's values to float as well lets the exact comparisons below hold.
        const auto as_stored = [single](double v) { return single ? static_cast<double>(to_file_float(v)) : v; };
        const bool fits = std::floor(header_[0]) == static_cast<double>(o_.ncols) &&
                          std::floor(header_[1]) == static_cast<double>(o_.nrows) &&
                          header_[2] == as_stored(o_.xllcorner) && header_[3] == as_stored(o_.yllcorner) &&
                          header_[4] == as_stored(o_.cellsize) && header_[5] == as_stored(o_.nodata);
        if (fits) return;
        const std::string reference = o_.has_pool() ? o_.grid(1).file_name : std::string();
        o_.log() << "FATAL: " << name_ << " has not the specified grid measures (in " << o_.name() << ")\n"
                 << std::string(last_characters(reference, 35)) << " " << std::string(last_characters(name_, 35))
                 << "\n" << o_.ncols << " " << header_[0] << "\n" << o_.nrows << " " << header_[1] << "\n"
                 << o_.xllcorner << " " << header_[2] << "\n" << o_.yllcorner << " " << header_[3] << "\n"
                 << o_.cellsize << " " << header_[4] << "\n" << o_.nodata << " " << header_[5] << "[end-entry]";
        if (!file_.close()) {
            o_.log() << "FATAL: error closing stack (1) " << name_ << file_failure_text(name_, file_.error())
                     << "[end-entry]";
            throw 23;
        }
        throw 24;
    }

    // Before anything is allocated: the file must hold every value to be read.
    void check_length(stack_format format) {
        const std::optional<std::int64_t> size = file_.size();
        // With an unknown size there is nothing to compare, and the divisions by ncols below need
        // at least one column.
        if (!size || o_.ncols < 1 || o_.nrows < 1) return;
        const std::int64_t per_cell = static_cast<std::int64_t>(levels_) + 1;
        if (format == stack_format::ascii) {
            // Every value takes a character and a line end.
            const std::int64_t remaining = *size - scanner_->position();
            const auto cells = checked_product(o_.nrows, o_.ncols);
            const auto values = cells ? checked_product(*cells, per_cell) : std::nullopt;
            // Two rows, three columns and levels 0 to 1 make 12 values and need 24 bytes. A
            // product without a value counts as too long.
            if (!values || *values > remaining / 2) {
                // The file cannot hold the stack.  The message names the value
                // the reading would stop at, so the values there are counted.
                std::int64_t present = 0;
                for (double v = 0; scanner_->number(v);) ++present;
                // If 7 values are present, with two per cell and three columns, cell 3 counted
                // from 0 is row 2, column 1, and the missing value is level 1.
                const std::int64_t cell = present / per_cell;
                fail_ascii(static_cast<int>(cell / o_.ncols + 1), static_cast<int>(cell % o_.ncols + 1),
                           static_cast<int>(present % per_cell));
            }
            return;
        }
        const std::int64_t item = format == stack_format::single_precision ? 4 : 8;
        const std::int64_t header_bytes = static_cast<std::int64_t>(header_count) * item;
        // Rows after last_ are not needed, so a file that ends behind them still passes. Two rows
        // of three columns with two levels of doubles take 96 bytes after the header.
        const auto cells = checked_product(last_, o_.ncols);
        const auto values = cells ? checked_product(*cells, per_cell) : std::nullopt;
        const auto bytes = values ? checked_product(*values, item) : std::nullopt;
        if (!bytes || *bytes > *size - header_bytes) {
            const auto cell_bytes = checked_product(per_cell, item);
            std::int64_t cell = cell_bytes ? std::max<std::int64_t>(0, *size - header_bytes) / *cell_bytes : 0;
            // Reading starts at first_, so the message names no earlier row even if the file ends
            // before it.
            cell = std::max<std::int64_t>(cell, static_cast<std::int64_t>(first_ - 1) * o_.ncols);
            fail_binary(format, static_cast<int>(cell / o_.ncols + 1), static_cast<int>(cell % o_.ncols + 1));
        }
    }

    [[noreturn]] void fail_ascii(int r, int c, int k) {
        o_.log() << "FATAL: error reading ascii stack " << name_ << "at row " << r << ", column " << c << ", level "
                 << k << file_failure_text(name_, file_.error()) << "[end-entry]";
        throw 22;
    }

    [[noreturn]] void fail_binary(stack_format format, int r, int c) {
        o_.log() << (format == stack_format::single_precision ? "FATAL: error reading float stack "
                                                               : "FATAL: error reading double stack ")
                 << name_ << "at row " << r << ", column " << c << file_failure_text(name_, file_.error())
                 << "[end-entry]";
        throw 22;
    }

    [[noreturn]] void fail_not_finite(const std::string& value, int r, int c, int k) {
        o_.log() << "FATAL: error reading stack " << name_ << ": the value " << value << " at row " << r
                 << ", column " << c << ", level " << k << " is not a number a grid can hold"
                 << file_failure_text(name_, 0) << "[end-entry]";
        throw 22;
    }

    void read_ascii_values() {
        // The nesting must match write_ascii, level innermost: the text carries no positions, so
        // another order would put values into the wrong cells unnoticed.
        for (int r = 1; r <= o_.nrows; ++r) {
            for (int c = 1; c <= o_.ncols; ++c) {
                for (int k = 0; k <= levels_; ++k) {
                    if (!scanner_->number(holder_[k][r][c])) fail_ascii(r, c, k);
                    if (!std::isfinite(holder_[k][r][c])) fail_not_finite(scanner_->last_text(), r, c, k);
                }
            }
        }
    }

    // Each row is read from its own place in the file, whatever the first row.
    template <class T>
    void read_binary_values() {
        const stack_format format =
            std::is_same_v<T, float> ? stack_format::single_precision : stack_format::double_precision;
        const std::size_t per_cell = static_cast<std::size_t>(levels_) + 1;
        const std::size_t row_values = static_cast<std::size_t>(o_.ncols) * per_cell;
        // For floats with three columns, two levels and first_ = 3 this is 48 + 2 * 24 = 96.
        const std::int64_t offset = static_cast<std::int64_t>(header_count * sizeof(T)) +
                                    static_cast<std::int64_t>(first_ - 1) * static_cast<std::int64_t>(row_values * sizeof(T));
        if (!file_.seek(offset)) fail_binary(format, first_, 1);
        std::vector<T> buffer(row_values);
        for (int r = first_; r <= last_; ++r) {
            const std::size_t n = file_.read(buffer.data(), sizeof(T), row_values);
            if (n != row_values) fail_binary(format, r, static_cast<int>(n / per_cell) + 1);
            for (std::size_t k = 0; k < per_cell; ++k) {
                double* row = holder_[static_cast<std::int64_t>(k)][r];
                for (int c = 1; c <= o_.ncols; ++c) row[c] = buffer[static_cast<std::size_t>(c - 1) * per_cell + k];
            }
            // Scans in file order, unlike the copy above, so the message names the first unusable
            // value of the row: i = 5 with two levels is column 3, level 1.
            for (std::size_t i = 0; i < row_values; ++i) {
                if (!std::isfinite(buffer[i])) {
                    fail_not_finite(exact_text(buffer[i]), r, static_cast<int>(i / per_cell) + 1,
                                    static_cast<int>(i % per_cell));
                }
            }
        }
    }

    modelobject& o_;
    std::string name_;
    matrix_3d& holder_;
    grid_file file_;
    // Set by read_header for text stacks only; check_length and read_ascii_values rely on it.
    // Declared after file_, so it is destroyed before the file it reads.
    std::optional<grid_text_scanner> scanner_;
    std::array<double, header_count> header_{};
    int levels_ = 0;
    int first_ = 1, last_ = 0;
};

}  // namespace

void write_stack(modelobject& owner, const std::string& file_name, const matrix_3d& stack, int levels, bool ascii,
                 bool double_precision) {
    // Held until the function returns or throws, so it covers the commit too. A negative level
    // count is written as level 0 alone.
    const sigint_guard hold_off_ctrl_c;
    stack_writer(owner, prefix_directory(owner.default_output_directory, file_name), stack, std::max(levels, 0))
        .write(ascii, double_precision);
}

// Returns the highest level, so the holder then has one level more than the result says.
int read_stack(modelobject& owner, const std::string& file_name, matrix_3d& holder, bool whole_grid) {
    const sigint_guard hold_off_ctrl_c;
    return stack_reader(owner, prefix_directory(owner.initial_state_directory, file_name), holder).read(whole_grid);
}

}  // namespace vandra
