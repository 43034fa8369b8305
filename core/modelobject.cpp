/*
 * Turns the control file into typed values and ties a model object to its log and grid pool. A
 * caller opens the file, positions it with the section search and then reads values in sequence;
 * these reads pass through one scanning loop, which fetches checked lines and hands each token to
 * the converter. The stream position and its state flags are shared by these steps, so the search
 * clears the flags and rewinds before it looks. Failures are logged first and then thrown as an
 * integer code. Grid calls go through one accessor that stops the run when no pool was given.
 */
#include "core/modelobject.h"

#include <array>
#include <cerrno>
#include <climits>
#include <fstream>
#include <limits>
#include <string>

#include "app/diagnostics_log.h"
#include "app/platform.h"
#include "core/model_log.h"
#include "core/text_tokens.h"
#include "core/write_failure.h"

namespace vandra {

namespace {

// Stores one token through the pointer held in `t` and returns how many characters it used; 0
// means nothing could be converted, which ends the caller's scan. For a double, "12.5 comment"
// uses 4 characters. A new target type needs an overload here, an alternative in value_target and
// the instantiations further down.
std::size_t convert(std::string_view s, const value_target& t) {
    struct visitor {
        std::string_view s;
        std::size_t operator()(int* p) const { return scan_number(s, *p); }
        std::size_t operator()(long* p) const { return scan_number(s, *p); }
        std::size_t operator()(long long* p) const { return scan_number(s, *p); }
        std::size_t operator()(double* p) const { return scan_number(s, *p); }
        std::size_t operator()(std::string* p) const {
            const std::string_view w = scanf_word(s, 0);
            p->assign(w);
            return w.size();
        }
    };
    return std::visit(visitor{s}, t);
}

}  // namespace

// The base class starts with an empty name, so set_name must supply it later. The geometry stays
// at zero until the derived constructor fills it.
modelobject::modelobject(diagnostics_log& log, std::string control_file_name, bool write_ascii_grids,
                         bool write_double_grids, std::string initial_state_directory,
                         std::string default_output_directory, grid_pool* pool, double** partition_regions,
                         double** partition_helper, double** partition_halo)
    : memory_handling(log, std::string()),
      write_ascii_grids(write_ascii_grids),
      write_double_grids(write_double_grids),
      initial_state_directory(std::move(initial_state_directory)),
      default_output_directory(std::move(default_output_directory)),
      partition_regions(partition_regions),
      partition_helper(partition_helper),
      partition_halo(partition_halo),
      control_file_name_(std::move(control_file_name)),
      pool_(pool) {}

// A name of exactly 100 characters passes, 101 throws. The check comes before the assignment, so a
// refused name leaves the old one in place.
void modelobject::set_name(std::string name) {
    if (name.size() > max_name_length) {
        log() << "FATAL: the name " << name << " is longer than " << static_cast<int>(max_name_length)
              << " characters!" << "[end-entry]";
        throw 17;
    }
    set_object_name(std::move(name));
}

void modelobject::release() {
    log() << "DEBUG: deleting module " << name() << "[end-entry]";
    // clear() alone keeps the capacity; shrink_to_fit() asks for the memory back.
    line_buffer.clear();
    line_buffer.shrink_to_fit();
    section_buffer.clear();
    section_buffer.shrink_to_fit();
}

void modelobject::open_control_file() {
    if (control_file_.is_open()) control_file_.close();
    control_file_.clear();
    if (control_file_name_.size() > max_line_length) {
        log() << "FATAL: error opening " << control_file_name_ << " (the name is longer than "
              << static_cast<int>(max_line_length) << " characters)" << "[end-entry]";
        throw 28;
    }
    // Binary mode keeps positions exact for the readers that go back to a saved position.
    errno = 0;
    control_file_.open(control_file_name_, std::ios::in | std::ios::binary);
    if (!control_file_.is_open()) {
        // Saved before log() runs, because logging may itself change errno.
        const int err = errno;
        log() << "FATAL: error opening " << control_file_name_ << file_failure_text(control_file_name_, err)
              << "[end-entry]";
        throw 28;
    }
    // Every section search rewinds to this position, so a byte-order mark never becomes part of
    // the first word.
    text_start_ = skip_byte_order_mark(control_file_);
}

void modelobject::close_control_file() {
    if (!control_file_.is_open()) return;
    // Reading to the end leaves eof and fail bits set. Without this clear, the fail() test below
    // would report them as a failed close.
    control_file_.clear();
    errno = 0;
    control_file_.close();
    if (control_file_.fail()) {
        const int err = errno;
        log() << "FATAL: error closing " << control_file_name_ << file_failure_text(control_file_name_, err)
              << "[end-entry]";
        throw 11;
    }
}

bool modelobject::next_line(std::istream& file, std::string& line) const {
    // Room for a full line, a CR before its line feed, and the terminator.
    std::array<char, max_line_length + 2> buf;
    // The buffer holds 1201 characters and the terminator. A line of 1200 plus CR fits and passes
    // once the CR is dropped; 1201 without a CR also fits but is refused by the size test;
    // anything longer sets failbit with a nonzero gcount. An empty line still counts its line
    // feed, so a gcount of 0 with failbit means the end of the file.
    file.getline(buf.data(), static_cast<std::streamsize>(buf.size()));
    const std::streamsize got = file.gcount();
    bool too_long = false;
    if (file.fail()) {
        if (got == 0) return false;  // end of file, nothing left
        too_long = true;             // the buffer filled before the line ended
    }
    line.assign(buf.data());
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (too_long || line.size() > max_line_length) {
        log() << "FATAL: error in control file, a line in "
              << (current_section_.empty() ? std::string("(no section)") : current_section_)
              << " is longer than " << static_cast<int>(max_line_length) << " characters!" << "[end-entry]";
        throw 17;
    }
    return true;
}

// The header is recorded before the search, so later line-length errors name it even if it was not
// found. When a header occurs twice, the first one wins.
int modelobject::find_section(std::string_view header, bool report_missing) {
    current_section_.assign(header);
    control_file_.clear();
    control_file_.seekg(text_start_);
    // Lines are read whole, however long: only their first word counts here,
    // and the tail of a long line must never be taken for the start of one.
    std::string line;
    while (std::getline(control_file_, line)) {
        const std::size_t pos = skip_scanf_space(line, 0);
        if (pos < line.size() && scanf_word(line, pos) == header) return 1;
    }
    // The search ran into the end of the file; clearing the flags leaves the stream usable for a
    // caller that treats the section as optional.
    control_file_.clear();
    if (report_missing) key_not_found(header, "(EOF)");
    return 0;
}

// Lines are fetched only when a target still needs a value. With an int and a double, "3", a blank
// line and " 4.5 abc" give 3 and 4.5, return 2 and leave " abc" in `rest`. The line is local, so
// the next call starts on a fresh one. On an early return `rest` is untouched, targets already
// converted keep their new values, and the remainder of the current line is gone.
int modelobject::scan(std::istream& file, std::string& rest, std::initializer_list<value_target> targets,
                      std::string* failed_word) {
    std::string line;
    std::size_t pos = 0;
    bool have_line = false;
    int count = 0;
    for (const value_target& t : targets) {
        for (;;) {
            if (!have_line) {
                if (!next_line(file, line)) {
                    if (failed_word) failed_word->clear();
                    return count == 0 ? -1 : count;
                }
                pos = 0;
                have_line = true;
            }
            pos = skip_scanf_space(line, pos);
            if (pos < line.size()) break;
            // Only white space was left, so the same target is tried again on the next line.
            have_line = false;
        }
        const std::size_t used = convert(std::string_view(line).substr(pos), t);
        if (used == 0) {
            if (failed_word) failed_word->assign(scanf_word(line, pos));
            return count;
        }
        pos += used;
        ++count;
    }
    rest.assign(have_line ? line.substr(pos) : std::string());
    return count;
}

int modelobject::scan_values(std::istream& file, std::string& rest, std::initializer_list<value_target> targets) {
    return scan(file, rest, targets, nullptr);
}

// An empty word stands for the end of the file, since scan clears it there.
void modelobject::value_not_readable(std::string_view word, std::string_view prompt) const {
    log() << "--> In ." << "\n" << "  Next line in Vandra control file: " << "[end-entry]";
    log() << (word.empty() ? std::string("(EOF)") : std::string(word)) << "[end-entry]";
    key_not_found(prompt, name());
}

template <class T>
int modelobject::read_value(std::istream& file, T& target, std::string_view prompt, std::string& rest) {
    std::string word;
    if (scan(file, rest, {&target}, &word) != 1) value_not_readable(word, prompt);
    return 1;
}

// The first target may already be overwritten when the second fails and the exception leaves.
template <class T1, class T2>
int modelobject::read_two_values(std::istream& file, T1& target1, T2& target2, std::string_view prompt,
                                 std::string& rest) {
    if (scan(file, rest, {&target1, &target2}, nullptr) != 2) key_not_found(prompt, name());
    return 2;
}

// The template bodies are visible only in this source file, so other sources can link only against
// the types instantiated here.
template int modelobject::read_value<int>(std::istream&, int&, std::string_view, std::string&);
template int modelobject::read_value<long>(std::istream&, long&, std::string_view, std::string&);
template int modelobject::read_value<long long>(std::istream&, long long&, std::string_view, std::string&);
template int modelobject::read_value<double>(std::istream&, double&, std::string_view, std::string&);
template int modelobject::read_value<std::string>(std::istream&, std::string&, std::string_view, std::string&);

#define VANDRA_READ_TWO(T1, T2)                                                                          \
    template int modelobject::read_two_values<T1, T2>(std::istream&, T1&, T2&, std::string_view, \
                                                      std::string&);
// Five first types times five second types give the 25 pairs.
#define VANDRA_READ_TWO_WITH(T1) \
    VANDRA_READ_TWO(T1, int)     \
    VANDRA_READ_TWO(T1, long)    \
    VANDRA_READ_TWO(T1, long long) \
    VANDRA_READ_TWO(T1, double)  \
    VANDRA_READ_TWO(T1, std::string)
VANDRA_READ_TWO_WITH(int)
VANDRA_READ_TWO_WITH(long)
VANDRA_READ_TWO_WITH(long long)
VANDRA_READ_TWO_WITH(double)
VANDRA_READ_TWO_WITH(std::string)
#undef VANDRA_READ_TWO_WITH
#undef VANDRA_READ_TWO

void modelobject::key_not_found(std::string_view a, std::string_view b) const {
    log() << "FATAL: error in control file, " << std::string(a) << "; " << std::string(b) << "not found!"
          << "[end-entry]";
    throw 17;
}

void modelobject::write_error(std::string_view text, int n) const {
    const int err = errno;  // the writers call this right after the failed write
    report_write_error(log(), text, n, err);
}

void modelobject::read_error(std::string_view text, int n) const {
    log() << "FATAL: read error " << std::string(text) << " ! (" << n << ")" << "[end-entry]";
    throw 19;
}

// The key is renewed together with its parts so they cannot disagree. For 2001, month 3, day 2,
// hour 5 it is 186093000 + 23250 + 500 + 5 = 186116755. Keys sort by date, as 31 days make one
// month step and 12 months one year step, but their differences are not elapsed hours.
void modelobject::set_date(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour) {
    year_ = year;
    month_ = month;
    day_ = day;
    hour_ = hour;
    date_key_ = date_key_of(year, month, day, hour);
}

// The log object lives only for this call; its destructor writes the gathered line and closes the
// file.
void modelobject::write_model_log(int /*ignored*/, std::string_view text) const {
    if (instance_number != 0) return;
    model_log f(instance_number);
    if (!f.is_open()) return;
    f.line(ctime_text() + "\n: " + std::string(text) + "\n");
}

grid_pool& modelobject::pool() const {
    if (pool_ == nullptr) {
        log() << "FATAL: no free grid found in memory(1) \n" << "[end-entry]";
        throw 1;
    }
    return *pool_;
}

// ncols and nrows must be set before this call. The entry is registered first because the write
// code is then read back from it and the output looks the grid up by index.
void modelobject::register_grid(int index, const std::string& file_name, double** data, matrix_3d* aux_data,
                                int aux_value, const std::string& name, int write_code, std::int64_t first_row,
                                std::int64_t last_row) {
    grid_pool& p = pool();
    p.register_grid(*this, index, file_name, data, aux_data, aux_value, name, write_code, first_row, last_row,
                    ncols, nrows);
    // Such a grid is written once as read, after its nodata filling.
    if (p[index].write_code_units == 8) write_result_grids(index, 1, false);
}

// The output is a callable installed in the pool and may be empty. The pool itself must exist even
// then, or pool() throws 1.
void modelobject::write_result_grids(int index, int mode, bool no_aggregate_files) {
    grid_pool& p = pool();
    if (p.write_result_grids) p.write_result_grids(*this, index, mode, no_aggregate_files);
}

}  // namespace vandra
