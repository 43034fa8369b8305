/*
 * Turns the text of a control-file section into output files with chosen points, then writes the
 * grid values at these points as tab-separated rows. The constructor of the module cuts the
 * section into blocks; each block becomes a point_file, which passes the text between braces on to
 * point_entity. Afterwards writeStep fills one buffer row per file, and the row that fills the
 * buffer triggers flush. Rows still buffered at the end of the run need flushAll before release,
 * which discards them. While the section is read, failures travel as thrown int codes that end up
 * in the constructor's error argument.
 */
#include "core/special_output.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <istream>
#include <optional>
#include <system_error>
#include <type_traits>

#include "app/diagnostics_log.h"
#include "app/grid_pool.h"
#include "app/interrupt_handling.h"
#include "app/platform.h"
#include "app/text_format.h"
#include "core/grid_file.h"
#include "core/grid_names.h"
#include "core/text_tokens.h"

namespace vandra {

namespace {

// Every failure of reading the section that has no message of its own.
constexpr int unreadable = 104;
constexpr double no_value = -9999.0;

// A fixed set of characters, so the answer depends neither on the locale nor on the sign of char,
// as it would with std::isspace.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The text between the "=" after the key and the next ";" (or the end of the
// text).  The first occurrence of the key counts, or with last_occurrence the
// last one.  Nothing when the key or its "=" is missing.
std::optional<std::string_view> key_value(std::string_view text, std::string_view key, bool last_occurrence) {
    const std::size_t at = last_occurrence ? text.rfind(key) : text.find(key);
    if (at == std::string_view::npos) return std::nullopt;
    // The search starts behind the key, so an equals sign in front of it is not taken. For
    // "numfiles = 1;" and the key numfiles the result is " 1", with the blank kept; the callers
    // strip it.
    const std::size_t equals = text.find('=', at + key.size());
    if (equals == std::string_view::npos) return std::nullopt;
    const std::size_t end = text.find(';', equals + 1);
    return text.substr(equals + 1, end == std::string_view::npos ? std::string_view::npos : end - equals - 1);
}

// The first blank-delimited word of a single value; a missing key or an
// empty value is 104.
std::string word_value(std::string_view text, std::string_view key) {
    const std::optional<std::string_view> value = key_value(text, key, false);
    if (!value) throw unreadable;
    std::size_t begin = 0;
    while (begin < value->size() && is_space((*value)[begin])) ++begin;
    std::size_t end = begin;
    while (end < value->size() && !is_space((*value)[end])) ++end;
    // Reached with begin at the end of the value when it holds nothing but blanks. With "header =
    // run 17;" the word is "run" and the rest is ignored.
    if (end == begin) throw unreadable;
    return std::string(value->substr(begin, end - begin));
}

// One number of a list, the whole token; anything else is 104.
template <class T>
T list_number(std::string_view token) {
    // std::from_chars does not accept a leading plus, so one is removed here: "+5" is read as 5. A
    // lone "+" and forms like "+-5" keep theirs and fail below.
    if (token.size() > 1 && token[0] == '+' && token[1] != '-' && token[1] != '+') token.remove_prefix(1);
    T v{};
    const char* const end = token.data() + token.size();
    std::from_chars_result r{};
    if constexpr (std::is_floating_point_v<T>) {
        r = std::from_chars(token.data(), end, v, std::chars_format::general);
        // std::from_chars reads "inf" and "nan" as valid numbers; they are refused here, since a
        // coordinate has to be finite to give a grid position.
        if (r.ec == std::errc{} && !std::isfinite(v)) throw unreadable;
    } else {
        r = std::from_chars(token.data(), end, v);
    }
    // The end pointer shows whether the whole token was used: "12abc", or "1.5" in a list of
    // integers, stops early and is refused. A number too large for T arrives here through r.ec.
    if (r.ec != std::errc{} || r.ptr != end) throw unreadable;
    return v;
}

// The list of a key's last occurrence; a missing key gives an empty list.
template <class T>
std::vector<T> list_value(std::string_view text, std::string_view key) {
    std::vector<T> list;
    // key_value returns nothing both for a missing key and for a key without "=". This test tells
    // them apart: the first is an empty list, the second an error.
    if (text.find(key) == std::string_view::npos) return list;
    const std::optional<std::string_view> value = key_value(text, key, true);
    if (!value) throw unreadable;
    std::vector<std::string> tokens;
    // Line ends separate too, so a list may go on over several lines.
    split_line(*value, "\t ;,\r\n\v\f", tokens, false);
    for (const std::string& t : tokens) list.push_back(list_number<T>(t));
    return list;
}

// The decimal integer at the start of a value; none, or a negative one, is 104.
int count_value(std::string_view text, std::string_view key) {
    const std::optional<std::string_view> value = key_value(text, key, false);
    if (!value) throw unreadable;
    std::size_t begin = 0;
    while (begin < value->size() && is_space((*value)[begin])) ++begin;
    if (begin < value->size() && (*value)[begin] == '+') ++begin;
    int v = 0;
    // Text after the digits is ignored, so "3 files" gives 3. An empty value and a number beyond
    // int both set ec and are refused.
    const auto [ptr, ec] = std::from_chars(value->data() + begin, value->data() + value->size(), v);
    if (ec != std::errc{} || v < 0) throw unreadable;
    return v;
}

// A grid position from a coordinate, or 0 when it lies outside 1..limit.
int position_in(double position, int limit) {
    // Written as a negated range test so that NaN, for which every comparison is false, also gives
    // 0. The test must come before the cast, because converting a double that int cannot hold is
    // undefined.
    if (!(position >= 1 && position <= static_cast<double>(limit))) return 0;
    return static_cast<int>(position);
}

// A grid value as an instance number; -1 for what no int holds.
int truncated(double v) {
    // The bounds are exclusive and one step wider than int at the lower end because the cast cuts
    // toward zero: -2147483648.5 still becomes -2147483648. NaN fails the test and gives -1.
    if (!(v > -2147483649.0 && v < 2147483648.0)) return -1;
    return static_cast<int>(v);
}

// Closes the file when it is still open.
struct file_closer {
    void operator()(std::FILE* f) const {
        if (f != nullptr) std::fclose(f);
    }
};
using file_handle = std::unique_ptr<std::FILE, file_closer>;

// Closes the file; false when closing reports an error.
bool close(file_handle& file) {
    // Ownership is given up first, so the deleter cannot close the file a second time. The handle
    // must hold an open file. Since fclose writes out what stdio still buffers, a full disk may
    // show up only in its result.
    std::FILE* f = file.release();
    return std::fclose(f) == 0;
}

// Works on a copy, so the caller's setup stays unchanged while the base class gets the fixed
// section name.
module_setup named(const module_setup& setup) {
    module_setup s = setup;
    s.module_name = SpecialOutputClass::section_name;
    return s;
}

}  // namespace

// --- point_entity ------------------------------------------------------------

point_entity::point_entity(const SpecialOutputClass& owner, std::string_view text)
    : xll(owner.xllcorner),
      yll(owner.yllcorner),
      cellsize(owner.cellsize),
      ncols(owner.ncols),
      nrows(owner.nrows) {
    ID = word_value(text, "ID");
    Symbol = word_value(text, "Symbol");
    Xcoords = list_value<double>(text, "Xcoords");
    Ycoords = list_value<double>(text, "Ycoords");
    Level = list_value<int>(text, "Level");
    points = static_cast<int>(Xcoords.size());

    diagnostics_log& log = owner.log();
    const char* const prefix = "FATAL: Error in section [special_output]: ";
    // value and title_lines index columns, rows and the coordinate lists with the same k, so the
    // lists must have equal length before any position is derived.
    if (Xcoords.size() != Ycoords.size()) {
        log << prefix << "count of X coordinates dos not match the number of Y coordinates for entity " << ID
            << "[end-entry]";
        throw 1006;
    }
    if (!Level.empty() && Level.size() != Xcoords.size()) {
        log << prefix << "number of levels dos not match the number of X and Y coordinates for entity " << ID
            << ". EIther each point has a level or none has." << "[end-entry]";
        throw 1007;
    }
    // Never returns normally, so the position 0 passed over by the checks below is never stored.
    // The point number k in the message counts from 0.
    auto outside = [&](const char* axis, double coordinate, std::size_t k) {
        log << prefix << axis << "-coordinate " << coordinate << ", defined as point " << static_cast<long long>(k)
            << " for entity " << ID << ", is located outside the actual grid." << "[end-entry]";
        throw 1008;
    };
    for (std::size_t k = 0; k < Xcoords.size(); ++k) {
        // Columns count from 1 at xll. With xll 3500000 and cellsize 50, x = 3500075 gives
        // ceil(1.5) = column 2. A point on the line between two columns belongs to the left one,
        // and x equal to xll gives 0 and is outside.
        const int c = position_in(std::ceil((Xcoords[k] - xll) / cellsize), ncols);
        if (c == 0) outside("x", Xcoords[k], k);
        columns.push_back(c);
    }
    for (std::size_t k = 0; k < Ycoords.size(); ++k) {
        // Rows count from 1 at the top, while y grows upward from yll. With nrows 100, yll 5600000
        // and cellsize 50, y = 5600075 gives 100 - floor(1.5) = row 99. A point on yll itself lies
        // in row 100; one on the upper edge gives 0 and is outside.
        const int r = position_in(static_cast<double>(nrows) - std::floor((Ycoords[k] - yll) / cellsize), nrows);
        if (r == 0) outside("y", Ycoords[k], k);
        rows.push_back(r);
    }
    // Looked up once and kept for the run; value therefore checks at each step that the entry
    // still carries this name.
    grid_index = owner.has_pool() ? owner.find_grid(ID, false) : 0;
}

double point_entity::value(const SpecialOutputClass& owner, std::size_t k) const {
    const int row = rows[k];
    const int column = columns[k];
    // The region grid stores, as a double, the number of the instance a cell belongs to; truncated
    // makes it comparable with instance_number.
    const int region = owner.instance_grid != nullptr ? truncated(owner.instance_grid[row][column]) : -1;
    if (region != owner.instance_number || grid_index == 0) return no_value;
    const grid_entry& entry = owner.grid(grid_index);
    // The entry no longer holds this grid once it was released or taken by another.
    if (entry.data == nullptr || entry.name != ID) return no_value;
    if (row < owner.first_row || row > owner.last_row || column < 1 || column > owner.ncols) return no_value;

    // The stack is used only when the entity has levels and the grid has a non-empty stack. In the
    // other cases the plain grid is read, even if levels were given.
    const matrix_3d* stack = entry.aux_data;
    if (stack != nullptr && !stack->empty() && !Level.empty()) {
        const int level = Level[k];
        // The level must lie both within aux_value and within the stack's own bounds, and the cell
        // within the stack's rows and columns, before the stack is indexed.
        if (level < 1 || level > entry.aux_value || level < stack->first_level() || level > stack->last_level() ||
            row < stack->first_row() || row > stack->last_row() || column > stack->last_col())
            return no_value;
        return (*stack)[level][row][column];
    }
    return entry.data[row][column];
}

// --- point_file --------------------------------------------------------------

point_file::point_file(SpecialOutputClass& owner, std::string_view block) : owner_(&owner) {
    header = word_value(block, "header");
    const std::string name = word_value(block, "filename");
    file_name = prefix_directory(owner.default_output_directory, name);
    // The limit applies to the full name, with the output directory already in front.
    if (file_name.size() > SpecialOutputClass::max_file_name_length) {
        owner.log() << "FATAL: Error in section [special_output]: the file name " << file_name << " is longer than "
                    << static_cast<long long>(SpecialOutputClass::max_file_name_length) << " characters"
                    << "[end-entry]";
        throw unreadable;
    }

    std::string_view rest = block;
    // Each round takes the text between the next pair of braces and cuts the block behind the
    // closing one. The loop ends when the word "entity" no longer occurs in the remainder.
    while (rest.find("entity") != std::string_view::npos) {
        const std::size_t open = rest.find('{');
        if (open == std::string_view::npos) throw unreadable;
        const std::size_t close = rest.find('}', open + 1);
        if (close == std::string_view::npos) throw unreadable;
        entities.emplace_back(owner, rest.substr(open + 1, close - open - 1));
        // The sum over all entities is the number of value columns; it fixes the row width of the
        // buffer and must not change once the buffers are allocated.
        points += entities.back().points;
        rest.remove_prefix(close + 1);
    }

    if (entities.empty()) {
        // Equals what the formula below gives for zero points: 2097152 / 40 = 52428.
        capacity = capacity_without_entities;
    } else {
        // A row takes points + 1 doubles and four 8-byte date fields. Two points need 24 + 32 = 56
        // bytes, so 2097152 / 56 gives 37449 rows.
        capacity = buffer_bytes / ((static_cast<std::uint64_t>(points) + 1) * 8 + 32);
        // Without this, a row wider than the whole buffer would give capacity 0 and leave no place
        // for the row write_step fills.
        if (capacity == 0) capacity = 1;
    }
    // One row more than capacity, because write_step raises rows before filling and so uses
    // indices 1 to capacity; row 0 stays unused.
    dates_.reset(new std::int64_t[(capacity + 1) * 4]);
    values_.reset(new double[(capacity + 1) * (static_cast<std::uint64_t>(points) + 1)]);

    // Only instance 0 touches the file, here and in flush; the other instances fill their buffers
    // and merely empty them.
    if (owner.instance_number == 0) create_file();
}

// Runs over entities and points in the same order as write_step, which keeps each title above its
// values. A point in column 2, row 99 at level 1 with Symbol SM is titled SM/2/99/1 in the first
// line.
std::string point_file::title_lines() const {
    std::string t = "YY\tMM\tDD\tHH";
    for (const point_entity& e : entities)
        for (std::size_t k = 0; k < static_cast<std::size_t>(e.points); ++k) {
            t += "\t" + e.Symbol + "/" + std::to_string(e.columns[k]) + "/" + std::to_string(e.rows[k]);
            if (!e.Level.empty()) t += "/" + std::to_string(e.Level[k]);
        }
    t += "\n" + header + "\nYY\tMM\tDD\tHH";
    for (const point_entity& e : entities)
        for (std::size_t k = 0; k < static_cast<std::size_t>(e.points); ++k) {
            t += "\t" + e.Symbol + "/" + printed("%g", e.Xcoords[k]) + "/" + printed("%g", e.Ycoords[k]);
            if (!e.Level.empty()) t += "/" + std::to_string(e.Level[k]);
        }
    t += "\n";
    return t;
}

void point_file::create_file() const {
    const std::string titles = title_lines();
    errno = 0;
    // Mode "w" empties an existing file, so a run starts with fresh titles; write_rows later
    // appends behind them.
    file_handle file(std::fopen(file_name.c_str(), "w"));
    bool ok = file != nullptr && std::fwrite(titles.data(), 1, titles.size(), file.get()) == titles.size();
    int err = ok ? 0 : errno;
    if (file != nullptr) {
        const bool closed = close(file);
        // The first error is kept: a failed close supplies errno only if opening and writing had
        // not already set a code.
        if (!closed && err == 0) err = errno;
        ok = closed && ok;
    }
    if (!ok) {
        owner_->log() << "FATAL: error opening file for special output of file\n" << file_name
                      << "\n-> check file name, disk space or user rights" << file_failure_text(file_name, err)
                      << "[end-entry]";
        throw 1007;
    }
}

void point_file::write_step(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) {
    // new_row is false on entry only when the previous call left through an exception from flush.
    // The row is then filled again in place, so rows does not step past capacity and out of the
    // buffers.
    if (new_row) {
        ++rows;
        std::int64_t* d = &dates_[rows * 4];
        d[0] = year;
        d[1] = month;
        d[2] = day;
        d[3] = hour;
        new_row = false;
    }
    // Position 0 of a row is left unused, so that value(r, k) can count the points from 1.
    double* v = &values_[rows * (static_cast<std::uint64_t>(points) + 1)];
    int position = 1;
    for (const point_entity& e : entities)
        for (std::size_t k = 0; k < static_cast<std::size_t>(e.points); ++k) v[position++] = e.value(*owner_, k);
    if (rows >= capacity) flush();
    new_row = true;
}

void point_file::flush() {
    // Ctrl-C must not cut a row, nor be lost: it waits until the rows are
    // written.  Whatever happens, the program's handler comes back.
    struct rearm_ctrl_c {
        // The destructor body runs before its members are destroyed, so the program's handler is
        // armed while this guard still exists.
        sigint_guard hold;
        rearm_ctrl_c() = default;
        ~rearm_ctrl_c() { arm_interrupt_handler(); }
        rearm_ctrl_c(const rearm_ctrl_c&) = delete;
        rearm_ctrl_c& operator=(const rearm_ctrl_c&) = delete;
    } ctrl_c;

    if (owner_->instance_number == 0) write_rows();
    // Not reached when write_rows throws, which is what keeps the rows in the buffer.
    rows = 0;
}

void point_file::write_rows() {
    diagnostics_log& log = owner_->log();
    log << "write " << file_name << "[end-entry]";
    errno = 0;
    // Opened and closed for each flush, so the rows are handed to the system by the time the
    // buffer is emptied.
    file_handle file(std::fopen(file_name.c_str(), "a+"));
    if (file == nullptr) {
        const int err = errno;
        log << "FATAL: \nerror opening file " << file_name << file_failure_text(file_name, err) << "[end-entry]";
        throw 65;
    }
    std::string line;
    for (std::uint64_t r = 1; r <= rows; ++r) {
        line.clear();
        for (int field = 0; field < 4; ++field) {
            if (field > 0) line += '\t';
            line += std::to_string(static_cast<long long>(date(r, field)));
        }
        for (int k = 1; k <= points; ++k) append_printed(line, "\t%g", value(r, k));
        line += '\n';
        if (std::fwrite(line.data(), 1, line.size(), file.get()) != line.size()) {
            // Closes the file before write_error is called with the number of the row that failed.
            file.reset();
            owner_->write_error(file_name, static_cast<int>(r));
        }
    }
    if (!close(file)) owner_->write_error(file_name, static_cast<int>(rows));
    // Counts 8 bytes per value and 32 per date, without the unused position 0: ten rows of two
    // points are reported as 480 bytes.
    log << "(" << static_cast<unsigned long long>((static_cast<std::uint64_t>(points) * 8 + 32) * rows) << " of "
        << static_cast<unsigned long long>(buffer_bytes) << " buffer-bytes)" << "[end-entry]";
}

// --- SpecialOutputClass ------------------------------------------------------

SpecialOutputClass::SpecialOutputClass(int& error, diagnostics_log& log, const module_setup& setup) try
    : teilmodellklasse(log, named(setup)) {
    error = 0;
    try {
        if (module_switch != 0) read_section();
    } catch (int code) {
        error = code;
    } catch (...) {
        error = 103;
    }
    // Drops the point files built before the failure, so writeStep and flushAll have nothing to
    // work on.
    if (error != 0) files.clear();
} catch (int code) {
    error = code;
    throw;
} catch (...) {
    error = 103;
    throw 103;
}

bool SpecialOutputClass::read_piece(std::string& piece) {
    piece.clear();
    std::istream& in = control_file();
    char c = 0;
    // The length is tested before a character is taken, so none is lost between pieces. A line of
    // 3000 characters arrives as pieces of 1199, 1199 and 602.
    while (piece.size() < piece_length && in.get(c)) {
        piece += c;
        if (c == '\n') break;
    }
    return !piece.empty();
}

void SpecialOutputClass::read_section() {
    if (has_pool()) {
        const int regions = find_grid(grid_names::mpi_regions, false);
        // The pointer into the pool is kept and read at each step, so the region grid must keep
        // its memory as long as values are written.
        if (regions != 0) instance_grid = grid(regions).data;
    }
    log() << "file teilmod, compiled at " << __DATE__ << ", " << __TIME__ << "[end-entry]";

    std::string piece;
    if (!read_piece(piece)) throw unreadable;
    numfiles = count_value(piece, "numfiles");

    for (int f = 0; f < numfiles; ++f) {
        if (!read_piece(piece)) throw unreadable;
        std::string block = piece;
        // Starts at 1 for the block's opening line. An entity's opening line raises depth to 2,
        // its closing line brings it back to 1, and the block's own closing line gives 0 and ends
        // the loop. A piece counts at most one brace of each kind, so an entity written on a
        // single line leaves depth unchanged.
        int depth = 1;
        while (!(depth <= 0 && block.find('}') != std::string::npos)) {
            if (!read_piece(piece)) throw unreadable;
            if (piece.find('{') != std::string::npos) ++depth;
            if (piece.find('}') != std::string::npos) --depth;
            block += piece;
        }
        files.push_back(std::make_unique<point_file>(*this, block));
    }
    close_control_file();
}

void SpecialOutputClass::writeStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) {
    if (module_switch == 0) return;
    for (const std::unique_ptr<point_file>& f : files) f->write_step(hour, day, month, year);
}

void SpecialOutputClass::flushAll() {
    for (const std::unique_ptr<point_file>& f : files)
        if (f->rows != 0) f->flush();
}

void SpecialOutputClass::release() {
    files.clear();
    teilmodellklasse::release();
}

}  // namespace vandra
