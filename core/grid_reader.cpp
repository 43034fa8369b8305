/*
 * Loads one raster grid from disk into a matrix whose rows and columns count from 1, telling text,
 * float, double and GIF files apart by their first bytes. The free function at the end builds a
 * short-lived reader, whose read method runs the steps in a fixed order: open, recognise, header,
 * geometry, row range, length, storage, values, close and, on request, the filling of holes. Each
 * step leaves its result in the reader's fields for the next one, so the steps cannot be swapped.
 * The model object supplies the expected measures, the log and the reference grid. Failures are
 * logged first and then thrown as plain integers.
 */
#include "core/grid_reader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/diagnostics_log.h"
#include "app/interrupt_handling.h"
#include "app/platform.h"
#include "core/gif_decoder.h"
#include "core/grid_file.h"
#include "core/grid_text.h"
#include "core/model_log.h"
#include "core/modelobject.h"
#include "core/parallel_rows.h"

namespace vandra {

namespace {

// Five retries make six attempts. With 200 ms between them the reader waits about one second in
// all before it gives up.
constexpr int open_retries = 5;
constexpr int retry_wait_ms = 200;
constexpr int search_radius = 10;
// Corners closer than this part of a cell are the same corner.
constexpr double corner_tolerance = 1e-3;
// Target size of one read of float rows, 1 MiB. With 1000 columns a row takes 4000 bytes, so 262
// rows are read at a time.
constexpr std::size_t read_block_bytes = std::size_t{1} << 20;

enum class grid_format { ascii, single_precision, double_precision, gif };

// The buffer cannot run out: the largest double has 309 digits before the point, and sign, point
// and six decimals bring that to 317 characters.
std::string fixed_text(double v) {  // printf "%lf"
    char text[400];
    const auto r = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, 6);
    return std::string(text, r.ptr);
}


// Reads one file, once. File, scanner, header and row range are state of that single pass, and the
// owner and the holder are references that must outlive the object.
class grid_reader {
public:
    grid_reader(modelobject& o, std::string name, matrix_2d& holder)
        : o_(o), name_(std::move(name)), holder_(holder) {}

    // Throws 21 when the file cannot be opened, 22 for unusable content or storage, 23 when
    // closing fails, 24 for wrong measures, 25 for a hole too big to fill, 5 for the log file and
    // 1 for lack of memory.
    void read(int fill_mode, bool allocate, bool verbose, double fill_value, bool fill_from_neighbours,
              bool whole_grid, bool halo, const gif_input* gif) {
        open_with_retries();
        const grid_format format = recognise();
        if (verbose) o_.log() << "reading " << name_ << " for " << o_.name() << "..." << "[end-entry]";
        read_header(format);
        check_header();
        check_geometry(format);

        first_ = 1;
        last_ = o_.nrows;
        // A part of the rows can be read from the binary formats because the place of a row
        // follows from its number; text has to be scanned from the start. A fill mode also needs
        // the whole grid, since check_nodata walks rows 1..nrows and looks across rows for
        // neighbours.
        if (format != grid_format::ascii && format != grid_format::gif && fill_mode == 0 && !whole_grid) {
            instance_rows(halo);
        }
        check_length(format);
        prepare_holder(allocate, format);

        switch (format) {
            case grid_format::ascii: read_ascii_values(); break;
            case grid_format::single_precision: read_binary_values<float>(); break;
            case grid_format::double_precision: read_binary_values<double>(); break;
            case grid_format::gif: read_gif(gif); break;
        }
        if (!file_.close()) {
            o_.log() << "FATAL: error closing grid " << name_ << file_failure_text(name_, file_.error()) << "[end-entry]";
            throw 23;
        }
        if (fill_mode == fill_from_neighbour_cells || fill_mode == fill_with_value) {
            check_nodata(fill_mode, verbose, fill_value, fill_from_neighbours);
        }
    }

private:
    void open_with_retries() {
        for (int retries_left = open_retries;; --retries_left) {
            if (file_.open(name_, "rb")) return;
            if (retries_left == 0) {
                o_.log() << "FATAL: still error opening " << name_ << " - no retry."
                         << file_failure_text(name_, file_.error()) << "[end-entry]";
                throw 21;
            }
            o_.log() << "FATAL: error opening " << name_ << ". Will try again in " << retry_wait_ms
                     << " ms... (retriesleft = " << retries_left << ")" << file_failure_text(name_, file_.error())
                     << "[end-entry]";
            sleep_for(std::chrono::milliseconds(retry_wait_ms));
        }
    }

    // Binary files carry no signature, so they are known by the sixth header value, the nodata
    // value, which has to be exactly -9999. It starts at byte 40 in a double file and at byte 20
    // in a float file. The text test comes first and the GIF test last.
    grid_format recognise() {
        std::array<unsigned char, 12 * sizeof(double)> head{};
        const std::size_t n = file_.read(head.data(), 1, head.size());
        // Only what was read counts: a short file has no sixth value.
        double sixth_double = 0.0;
        float sixth_float = 0.0f;
        const bool has_sixth_double = n >= 6 * sizeof(double);
        const bool has_sixth_float = n >= 6 * sizeof(float);
        if (has_sixth_double) std::memcpy(&sixth_double, head.data() + 5 * sizeof(double), sizeof(double));
        if (has_sixth_float) std::memcpy(&sixth_float, head.data() + 5 * sizeof(float), sizeof(float));
        grid_format format{};
        // A text grid may begin with a UTF-8 byte-order mark.
        const bool bom = n >= 3 && std::memcmp(head.data(), "\xEF\xBB\xBF", 3) == 0;
        // The comparison is case-sensitive and takes any word that starts with "ncol". A
        // byte-order mark shifts the word by three bytes, so seven bytes must have been read.
        if ((n >= 4 && std::memcmp(head.data(), "ncol", 4) == 0) ||
            (bom && n >= 7 && std::memcmp(head.data() + 3, "ncol", 4) == 0)) {
            format = grid_format::ascii;
        } else if (has_sixth_double && sixth_double == -9999.0) {
            format = grid_format::double_precision;
        } else if (has_sixth_float && sixth_float == -9999.0f) {
            // Both GIF signatures, GIF87a and GIF89a, begin with these four bytes.
            format = grid_format::single_precision;
        } else if (n >= 4 && std::memcmp(head.data(), "GIF8", 4) == 0) {
            format = grid_format::gif;
        } else {
            o_.log() << "FATAL: could not recognise file format (neither ascii, nor single, double, or GIF) for "
                     << name_ << file_failure_text(name_, file_.error()) << "[end-entry]";
            throw 22;
        }
        // The test has consumed up to 96 bytes, and read_header expects to start at the first one.
        rewind();
        return format;
    }

    void rewind() {
        if (!file_.seek(0)) fail_values();
    }

    // Fills the slots 0..5 with columns, rows, x corner, y corner, cell size and nodata value.
    // Binary files have twelve header values; for text and GIF the other six stay zero.
    void read_header(grid_format format) {
        header_.fill(0.0);
        switch (format) {
            case grid_format::ascii: {
                // The scanner outlives this method because it may already have buffered text
                // behind the header. check_length and read_ascii_values carry on from where it
                // stands.
                scanner_.emplace(file_);
                for (int k = 1; k <= 6; ++k) {
                    // The keyword is skipped without being compared, so the six values are told
                    // apart by their order alone.
                    if (!scanner_->skip_word() || !scanner_->number(header_[static_cast<std::size_t>(k - 1)])) {
                        o_.log() << "FATAL: error reading ascii value #" << k << " from " << name_
                                 << file_failure_text(name_, file_.error()) << "[end-entry]";
                        throw 22;
                    }
                }
                break;
            }
            case grid_format::single_precision: {
                std::array<float, 12> values{};
                const std::size_t n = file_.read(values.data(), sizeof(float), values.size());
                for (std::size_t k = 0; k < values.size(); ++k) {
                    // A short read is reported by the first value that is absent: with n = 7 the
                    // loop copies seven values and then names value #8.
                    if (k >= n) {
                        o_.log() << "FATAL: error reading double value #" << static_cast<int>(k + 1)
                                 << " from the header of " << name_ << file_failure_text(name_, file_.error())
                                 << "[end-entry]";
                        throw 22;
                    }
                    header_[k] = values[k];
                }
                break;
            }
            case grid_format::double_precision:
                if (file_.read(header_.data(), sizeof(double), header_.size()) != header_.size()) {
                    o_.log() << "FATAL: error reading double value from the header of " << name_
                             << file_failure_text(name_, file_.error()) << "[end-entry]";
                    throw 22;
                }
                break;
            case grid_format::gif:
                // A GIF has no grid header, so the model's own measures stand in and the geometry
                // check compares the model with itself. Where the image lies is settled in
                // read_gif through the georeference.
                header_[0] = o_.ncols;
                header_[1] = o_.nrows;
                header_[2] = o_.xllcorner;
                header_[3] = o_.yllcorner;
                header_[4] = o_.cellsize;
                header_[5] = o_.nodata;
                break;
        }
    }

    // Values no grid can have are refused before they are compared or used.
    void check_header() {
        static constexpr const char* keys[6] = {"ncols", "nrows", "xllcorner", "yllcorner", "cellsize", "nodata_value"};
        const auto bad = [this](std::size_t k) {
            const double v = header_[k];
            if (!std::isfinite(v)) return true;
            // Counts are rounded down before the test: 0.9 is refused, while 1.9 passes as 1. The
            // upper bound keeps the count within the range of an int.
            if (k <= 1) return std::floor(v) < 1 || v > static_cast<double>(INT_MAX);
            // Written as a negation so that whatever is not greater than zero is refused; later
            // steps scale tolerances by the cell size.
            if (k == 4) return !(v > 0);
            return false;
        };
        for (std::size_t k = 0; k < 6; ++k) {
            if (!bad(k)) continue;
            o_.log() << "FATAL: error reading " << name_ << ": impossible header value " << keys[k] << " "
                     << exact_text(header_[k]) << file_failure_text(name_, 0) << "[end-entry]";
            throw 22;
        }
    }

    // Corners fit when they differ by float noise only (a small fraction of a
    // cell), or, on grids whose cells are at least a unit wide, when they round
    // down to the same whole number.  Comparing whole units alone would let a
    // degree grid several cells off pass.
    static bool corners_fit(double file, double model, double cellsize) {
        // With cells of 0.01 the tolerance is 0.00001, so corners at 7.03 and 7.05 do not fit.
        // With cells of 100 it is 0.1; corners ending in 0.2 and 0.7 of the same unit miss it, but
        // pass by the next line.
        if (std::fabs(file - model) <= corner_tolerance * cellsize) return true;
        return cellsize >= 1 && std::floor(file) == std::floor(model);
    }

    void check_geometry(grid_format format) {
        // The exact corners are set aside because the header is rounded down next and handed to
        // the owner in that form. The owner gets it before the comparison, so also when the grid
        // is then refused.
        const double file_x = header_[2], file_y = header_[3];
        header_[2] = std::floor(header_[2]);
        header_[3] = std::floor(header_[3]);
        o_.grid_header = header_;
        // A single-precision file can only hold the float nearest to each value.
        const bool single = format == grid_format::single_precision;
        // A model cell size of 0.1 becomes about 0.1000000015 as a float. Without the same
        // rounding on the model's side, the exact comparison of cell sizes below would refuse a
        // matching float file.
        const auto as_stored = [single](double v) { return single ? static_cast<double>(to_file_float(v)) : v; };
        const double cellsize = as_stored(o_.cellsize);
        // Sizes and cell size must agree exactly. The file's nodata value may lie below the
        // model's; check_nodata translates it when a fill mode is set.
        const bool fits = std::floor(header_[0]) == static_cast<double>(o_.ncols) &&
                          std::floor(header_[1]) == static_cast<double>(o_.nrows) &&
                          corners_fit(file_x, as_stored(o_.xllcorner), cellsize) &&
                          corners_fit(file_y, as_stored(o_.yllcorner), cellsize) && cellsize == header_[4] &&
                          header_[5] <= o_.nodata;
        if (fits) return;
        // The message sets the measures of the model beside those of the file, headed by the file
        // name of the pool's grid 1, or by nothing when there is no pool.
        const std::string reference = o_.has_pool() ? o_.grid(1).file_name : std::string();
        o_.log() << "FATAL: " << name_ << " has not the specified grid measures (in " << o_.name() << ")!\n"
                 << std::string(last_characters(reference, 35)) << " " << std::string(last_characters(name_, 35))
                 << "\n" << o_.ncols << " " << header_[0] << "\n" << o_.nrows << " " << header_[1] << "\n"
                 << exact_text(o_.xllcorner) << " " << exact_text(file_x) << "\n" << exact_text(o_.yllcorner) << " "
                 << exact_text(file_y) << "\n" << exact_text(o_.cellsize) << " " << exact_text(header_[4]) << "\n"
                 << o_.nodata << " " << header_[5] << "[end-entry]";
        if (!file_.close()) {
            o_.log() << "FATAL: error closing grid " << name_ << file_failure_text(name_, file_.error()) << "[end-entry]";
            throw 23;
        }
        throw 24;
    }

    // Rows of this instance; an object without a sensible row range reads the whole grid.
    void instance_rows(bool halo) {
        // Cuts the owner's range to rows that exist, so that a range reaching beyond the grid does
        // not lead to reads outside the file.
        int first = std::max(o_.first_row, 1);
        int last = std::min(o_.last_row, o_.nrows);
        // Leaves the range 1..nrows that read has set beforehand.
        if (first > last) return;
        // The halo adds one neighbouring row on each side where there is one: of 100 rows, 11..20
        // becomes 10..21, and 1..20 becomes 1..21.
        if (halo) {
            if (first >= 2) --first;
            if (last < o_.nrows) ++last;
        }
        first_ = first;
        last_ = last;
    }

    // The file must be able to hold what is to be read before anything is allocated.
    void check_length(grid_format format) {
        // When the size cannot be told the check is left out, and a file that is too short is
        // noticed while its values are read.
        const std::optional<std::int64_t> size = file_.size();
        if (!size || o_.ncols < 1 || o_.nrows < 1) return;
        if (format == grid_format::single_precision || format == grid_format::double_precision) {
            const std::int64_t item = format == grid_format::single_precision ? 4 : 8;
            // Counts up to the last row wanted, not just the rows to be read, because the skipped
            // rows lie in front of them. Rows 11..20 of a float grid with 100 columns need 20 *
            // 100 * 4 = 8000 bytes after the 48-byte header. A product that cannot be formed
            // counts as too large.
            const auto cells = checked_product(last_, o_.ncols);
            const auto bytes = cells ? checked_product(*cells, item) : std::nullopt;
            if (!bytes || *bytes > *size - 12 * item) fail_values();
        } else if (format == grid_format::ascii) {
            // Every value takes a character and a separator.
            const std::int64_t remaining = *size - scanner_->position();
            const auto cells = checked_product(o_.nrows, o_.ncols);
            if (!cells || *cells > remaining / 2) {
                // The file cannot hold the grid.  The message names the value
                // the reading would stop at, so the values there are counted.
                std::int64_t present = 0;
                for (double v = 0; scanner_->number(v);) ++present;
                // With ten columns and 25 values present, reading would stop at row 3, column 6.
                fail_ascii(static_cast<int>(present / o_.ncols + 1), static_cast<int>(present % o_.ncols + 1));
            }
        }
    }

    // Either replaces the caller's matrix with a new one for just the rows read, or checks that
    // the given one covers them. A given matrix may be larger, and it is not cleared here.
    void prepare_holder(bool allocate, grid_format format) {
        if (allocate) {
            holder_ = o_.matrix(first_, last_, 1, o_.ncols, o_.nrows);
            // Grid files set every cell of the rows read; an image may cover
            // only part of the grid.
            if (format == grid_format::gif) {
                // Column 0 is not part of the grid, so the fill runs from element 1 to element
                // ncols inclusive.
                for (int r = first_; r <= last_; ++r) std::fill(holder_[r] + 1, holder_[r] + o_.ncols + 1, o_.nodata);
            }
            return;
        }
        if (holder_.empty()) {
            o_.log() << "FATAL: error reading grid " << name_
                     << " no memory allocated (pointer given to function is NULL)" << "[end-entry]";
            throw 22;
        }
        if (holder_.first_row() > first_ || holder_.last_row() < last_ || holder_.last_col() < o_.ncols) {
            o_.log() << "FATAL: error reading grid " << name_ << " the grid given to function does not hold rows "
                     << first_ << ".." << last_ << " and columns 1.." << o_.ncols << "[end-entry]";
            throw 22;
        }
    }

    [[noreturn]] void fail_values() {
        o_.log() << "FATAL: error reading double grid " << name_ << file_failure_text(name_, file_.error())
                 << "[end-entry]";
        throw 22;
    }

    [[noreturn]] void fail_ascii(int r, int c) {
        o_.log() << "FATAL: error reading ascii grid " << name_ << " in ASCII-Format in row " << r << ", col " << c
                 << file_failure_text(name_, file_.error()) << "[end-entry]";
        throw 22;
    }

    // The error number passed on is 0 because the file itself was read without trouble; the value
    // is what is wrong.
    [[noreturn]] void fail_not_finite(const std::string& value, int r, int c) {
        o_.log() << "FATAL: error reading grid " << name_ << ": the value " << value << " in row " << r << ", col "
                 << c << " is not a number a grid can hold" << file_failure_text(name_, 0) << "[end-entry]";
        throw 22;
    }

    void read_ascii_values() {
        // Held in 64 bits so that the cell count passed on below is multiplied in 64 bits as well.
        const std::int64_t ncols = o_.ncols;
        text_values_outcome read;
        try {
            read = read_text_values(scanner_->take_buffered(), file_, holder_.rows(), o_.ncols, o_.nrows * ncols);
        } catch (int) {
            o_.log() << "FATAL: memory allocation error (text of " << name_ << ")" << "[end-entry]";
            throw 1;
        }
        // The index counts cells from 0 through the rows, so index 0 is row 1, column 1.
        const int r = static_cast<int>(read.index / ncols + 1), c = static_cast<int>(read.index % ncols + 1);
        // The failing cases need no break, since the functions they call do not return.
        switch (read.kind) {
            case text_values_outcome::failure::none: break;
            case text_values_outcome::failure::unreadable: fail_ascii(r, c);
            case text_values_outcome::failure::not_finite: fail_not_finite(read.text, r, c);
        }
    }

    // The first pass only gathers a flag, without leaving the loop early. The columns are gone
    // through again just for a bad row, to name its first bad value.
    void check_finite_row(int r) {
        const double* row = holder_[r];
        bool finite = true;
        for (int c = 1; c <= o_.ncols; ++c) finite &= std::isfinite(row[c]);
        if (finite) return;
        for (int c = 1; c <= o_.ncols; ++c) {
            if (!std::isfinite(row[c])) fail_not_finite(exact_text(row[c]), r, c);
        }
    }

    // Each row is read from its own place in the file, whatever the first row.
    // Doubles go straight into the rows; floats are read many rows at a time
    // into a buffer that is written before it is read (never cleared).
    template <class T>
    void read_binary_values() {
        const std::int64_t n = o_.ncols;
        const std::size_t cols = static_cast<std::size_t>(n);
        // Skips the twelve header values and the rows before the first one wanted. For floats with
        // 100 columns and first row 11 that is 48 + 10 * 100 * 4 = 4048 bytes.
        if (!file_.seek(12 * static_cast<std::int64_t>(sizeof(T)) + (first_ - 1) * n * static_cast<std::int64_t>(sizeof(T)))) {
            fail_values();
        }
        if constexpr (std::is_same_v<T, double>) {
            for (int r = first_; r <= last_; ++r) {
                if (file_.read(holder_[r] + 1, sizeof(double), cols) != cols) fail_values();
                check_finite_row(r);
            }
        } else {
            // At least one row is taken, even when a single row is larger than the block.
            const std::size_t rows_at_once = std::max<std::size_t>(1, read_block_bytes / (cols * sizeof(float)));
            const std::unique_ptr<float[]> buffer(new float[rows_at_once * cols]);
            for (int r = first_; r <= last_;) {
                const std::size_t rows = std::min<std::size_t>(rows_at_once, static_cast<std::size_t>(last_ - r + 1));
                if (file_.read(buffer.get(), sizeof(float), rows * cols) != rows * cols) fail_values();
                for (std::size_t k = 0; k < rows; ++k, ++r) {
                    const float* in = buffer.get() + k * cols;
                    double* row = holder_[r] + 1;
                    bool finite = true;
                    // Widening a float to double is exact and keeps infinities and NaN, so
                    // check_finite_row can find the bad column in the converted row.
                    for (std::size_t c = 0; c < cols; ++c) {
                        row[c] = in[c];
                        finite &= std::isfinite(in[c]);
                    }
                    if (!finite) check_finite_row(r);
                }
            }
        }
    }

    // The image is decoded at its own size first, as the matrix for it needs the size from the
    // decoder's header. It is then resampled onto the model's cells, and the value mapping runs
    // last, over the model grid. Without settings a default gif_input applies. The decoder is
    // given the file name and does not use file_.
    void read_gif(const gif_input* settings) {
        const gif_input none{};
        const gif_input& s = settings != nullptr ? *settings : none;
        try {
            gif_decoder decoder(name_);
            const gif_screen_size screen = decoder.read_header();
            matrix_2d image = o_.matrix(1, screen.height, 1, screen.width, 0);
            decoder.decode(image);
            decoder.close();
            const gif_model_geometry model{o_.xllcorner, o_.yllcorner, o_.cellsize, o_.ncols, o_.nrows};
            resample(image.rows(), screen.height, screen.width, s.georeference, model, s.mask, holder_.rows());
            mapValues(holder_.rows(), o_.nrows, o_.ncols, s.mapping);
        } catch (const gif_error& e) {
            o_.log() << "FATAL: error reading GIF " << name_ << " (" << std::string(e.what()) << ")"
                     << file_failure_text(name_, e.error_number()) << "[end-entry]";
            throw 22;
        }
    }

    // Holes are searched in the grid as read, so a filled hole never feeds the
    // next one: the fills are gathered and put in after the search.  A grid
    // without holes is left as it is (also outside the model area).
    void check_nodata(int fill_mode, bool verbose, double fill_value, bool fill_from_neighbours) {
        // Expects the holder to have all rows 1..nrows. A hole is a cell without data where the
        // reference grid, grid 1 of the pool, has data.
        if (verbose) o_.log() << "... " << name_ << " checking nodata values and replace" << "[end-entry]";
        model_log log_file(o_.instance_number);
        if (!log_file.is_open()) {
            o_.log() << "FATAL: error opening log file " << log_file.name()
                     << file_failure_text(log_file.name(), log_file.error()) << "[end-entry]";
            throw 5;
        }
        const double nodata = o_.nodata;
        const double file_nodata = header_[5];
        const int nrows = o_.nrows, ncols = o_.ncols;
        const row_range all_rows{1, nrows, ncols};
        // Comes first so that all later tests need to know one nodata value only. Each row is
        // changed by its own call alone, so the rows can be worked on in parallel.
        if (file_nodata != nodata) {
            for_each_row(nullptr, all_rows, [&](int r) {
                double* row = holder_[r];
                for (int c = 1; c <= ncols; ++c) {
                    if (row[c] == file_nodata) row[c] = nodata;
                }
            });
        }

        // A value fill needs no search, so it goes straight into the grid; a
        // neighbour's value waits until the search is over.
        const bool search = fill_mode == fill_from_neighbour_cells && fill_from_neighbours;
        struct fill {
            int row, col;
            double value;
        };
        std::vector<fill> fills;
        long holes = 0;
        // Without a reference grid no cell is known to be inside the model area.
        double* const* reference = o_.has_pool() ? o_.grid(1).data : nullptr;
        if (reference != nullptr) {
            // The holes of each row are counted by all threads (and given the
            // fill value when there is no search); the search, which logs each
            // hole, then visits the rows with holes in row order.
            std::vector<long> row_holes(static_cast<std::size_t>(std::max(nrows, 0)) + 1, 0);
            // Each call writes just its own row and its own counter, so no locking is needed. The
            // counters have one slot more than there are rows because rows count from 1.
            for_each_row(nullptr, all_rows, [&](int r) {
                const double* ref = reference[r];
                // A row absent from the reference lies outside the model area as a whole and has
                // no holes to count.
                if (ref == nullptr) return;
                double* row = holder_[r];
                long n = 0;
                for (int c = 1; c <= ncols; ++c) {
                    if (row[c] != nodata || ref[c] == nodata) continue;
                    ++n;
                    // Without fill_from_neighbours every hole gets the fill
                    // value, found neighbour or not: no search for one.
                    if (!search) row[c] = fill_value;
                }
                row_holes[static_cast<std::size_t>(r)] = n;
            });
            // Runs on one thread, which keeps the log in row order and throws outside the parallel
            // loop.
            for (int r = 1; r <= nrows; ++r) {
                const long n = row_holes[static_cast<std::size_t>(r)];
                holes += n;
                if (n == 0 || !search) continue;
                const double* ref = reference[r];
                double* row = holder_[r];
                for (int c = 1; c <= ncols; ++c) {
                    if (row[c] != nodata || ref[c] == nodata) continue;
                    double found = 0.0;
                    if (neighbour_value(r, c, found)) {
                        add_fill(fills, {r, c, found});
                        o_.log() << "DEBUG: " << "y: " << r << " x: " << c << "in " << name_ << ": " << row[c]
                                 << " replaced by " << found << "[end-entry]";
                        log_file.line("y: " + std::to_string(r) + " x: " + std::to_string(c) + "  in " + name_ + " " +
                                      fixed_text(row[c]) + " replaced by " + fixed_text(found) + "!\n");
                    } else {
                        o_.log() << "FATAL: In " << name_ << " is a too big hole at x/y = " << r << "/" << c << "!"
                                 << "[end-entry]";
                        log_file.line("In " + name_ + " is a too big hole at x/y = " + std::to_string(r) + "/" +
                                      std::to_string(c) + "\n!\n");
                        // None of the gathered fills has been written to the grid at this point.
                        throw 25;
                    }
                }
            }
        }
        // Also guards the code below: holes are counted only with a reference grid, so past this
        // line the reference is not null.
        if (holes == 0) return;
        o_.log() << "DEBUG: In " << name_ << ": " << holes << " nodata values replaced!" << "[end-entry]";
        log_file.line("in " + name_ + ": " + std::to_string(holes) + " nodata values replaced!\n\n");
        for (const fill& f : fills) holder_[f.row][f.col] = f.value;
        // Data outside the model area goes.
        for_each_row(nullptr, all_rows, [&](int r) {
            const double* ref = reference[r];
            double* row = holder_[r];
            for (int c = 1; c <= ncols; ++c) {
                if (ref == nullptr || ref[c] == nodata) row[c] = nodata;
            }
        });
    }

    // A template because the fill type is local to check_nodata and cannot be named here.
    template <class Fill>
    void add_fill(std::vector<Fill>& fills, const Fill& f) {
        try {
            fills.push_back(f);
        } catch (const std::bad_alloc&) {
            o_.log() << "FATAL: memory allocation error (filled holes of " << name_ << ")" << "[end-entry]";
            throw 1;
        }
    }

    // The first cell with data for radius 1..10: in the row t rows below r - d
    // (t = 0..2d) the columns c - t..c + t, left to right, so the cells searched
    // form a triangle with its tip at row r - d.
    bool neighbour_value(int r, int c, double& found) const {
        // For a hole at row 5, column 5, radius 1 looks at row 4 column 5, then row 5 columns
        // 4..6, then row 6 columns 3..7. Upper rows therefore win over lower ones, and the search
        // reaches wider below the hole than above it. Rows and columns outside the grid are left
        // out. When radius 10 finds nothing, found stays untouched and the caller gives up.
        const double nodata = o_.nodata;
        for (int d = 1; d <= search_radius; ++d) {
            for (int t = 0; t <= 2 * d; ++t) {
                const int rr = r - d + t;
                if (rr < 1 || rr > o_.nrows) continue;
                const double* row = holder_[rr];
                for (int cc = std::max(c - t, 1); cc <= std::min(c + t, o_.ncols); ++cc) {
                    if (row[cc] != nodata) {
                        found = row[cc];
                        return true;
                    }
                }
            }
        }
        return false;
    }

    modelobject& o_;
    std::string name_;
    matrix_2d& holder_;
    grid_file file_;
    // Set for text grids only. It is built on file_ and declared after it, so it is destroyed
    // first.
    std::optional<grid_text_scanner> scanner_;
    std::array<double, 12> header_{};
    // First and last row to read, both inclusive. The range is empty until read sets it.
    int first_ = 1, last_ = 0;
};

}  // namespace

// A relative choice of rows, with or without halo, takes effect for binary files without a fill
// mode; other reads cover the whole grid. The gif settings may be null.
void read_grid(modelobject& owner, const std::string& file_name, matrix_2d& holder, int fill_mode, bool allocate,
               bool verbose, double fill_value, bool fill_from_neighbours, bool whole_grid, int /*ignored*/, bool halo,
               const gif_input* gif) {
    // Lives until the function is left, by return or by exception, and so covers the whole read
    // including the hole filling.
    const sigint_guard hold_off_ctrl_c;
    grid_reader(owner, prefix_directory(owner.initial_state_directory, file_name), holder)
        .read(fill_mode, allocate, verbose, fill_value, fill_from_neighbours, whole_grid, halo, gif);
}

}  // namespace vandra
