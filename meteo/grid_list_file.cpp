/*
 * Reads a list of dated grid names in two stages. find_start scans the file with a reader of its
 * own and notes where the line after the start date begins; read_line then opens the member reader
 * at that position and takes one entry per call. Both leave the splitting of a line to parse_line
 * and decide themselves what an incomplete line means. Failures are logged and thrown as an
 * integer code.
 */
#include "meteo/grid_list_file.h"

#include "app/diagnostics_log.h"
#include "app/interrupt_handling.h"
#include "meteo/record_fields.h"

namespace vandra {

namespace {

// Ends the log entry before throwing, so the caller must have written its message already.
[[noreturn]] void fail(diagnostics_log& log, int code) {
    log << "[end-entry]";
    throw code;
}

// no_name: the date is complete, the grid name (or an additional word) is missing.
enum class list_line { entry, blank, partial, no_name, bad, beyond_key };

// The FATAL of a line that cannot be taken, 49.
[[noreturn]] void unreadable_line(diagnostics_log& log, list_line r, std::int64_t number, const std::string& file,
                                  int additional_columns) {
    log << "FATAL: error reading line " << number << " of the grid list " << file;
    if (r == list_line::beyond_key)
        log << ": a year, month, day or hour beyond " << meteo_date::field_limit;
    else
        log << ": it needs year, month, day, hour, " << additional_columns << " further words and a grid name";
    fail(log, 49);
}

// Fills d field by field even when the line turns out unusable, so callers pass a local date and
// copy it only on success. name is a view, which they copy before reading on.
list_line parse_line(std::string_view line, int additional_columns, meteo_date& d, std::string_view& name) {
    record_fields f(line);
    std::int64_t* parts[4] = {&d.year, &d.month, &d.day, &d.hour};
    for (int k = 0; k < 4; ++k) {
        const auto r = f.integer(*parts[k]);
        if (r == record_fields::number_result::end_of_line) return k == 0 ? list_line::blank : list_line::partial;
        if (r == record_fields::number_result::not_a_number) return list_line::bad;
    }
    // Tested on the numbers as written, before a two-digit year is completed: 98 becomes 1998 only
    // afterwards.
    if (!d.key_fits()) return list_line::beyond_key;
    if (d.year < 100) d.year += 1900;
    if (!f.skip(additional_columns)) return list_line::no_name;
    name = f.word();
    return name.empty() ? list_line::no_name : list_line::entry;
}

}  // namespace

void grid_list_file::read_description(diagnostics_log& log, const std::string& variable, double nodata_bound) {
    // The members are public and may have changed since construction, so the header gets the
    // current ones before it reads.
    header.file_name = file_name;
    header.additional_columns = additional_columns;
    header.read_description(log, variable, nodata_bound);
}

void grid_list_file::find_start(diagnostics_log& log, const std::string& variable, const meteo_date& start) {
    log << "looking for starting date " << start.day << "." << start.month << "." << start.year << " for "
        << variable << " in " << file_name << "[end-entry]";
    const sigint_guard guard;
    line_reader in;
    if (!in.open(file_name)) {
        log << "FATAL: \nerror opening file " << file_name;
        fail(log, 49);
    }
    const auto not_found = [&]() {
        log << "[end-entry]";
        log << "FATAL: \nfile " << file_name << " dosnt contain date " << start.day << "." << start.month << "."
            << start.year << ", hour " << start.hour << "(feof)!";
        fail(log, 51);
    };
    std::string_view line;
    // The dated lines begin after five lines of heading; a file that ends within them counts as
    // one without the start date.
    for (int k = 0; k < 5; ++k)
        if (!in.next(line)) not_found();
    for (;;) {
        const std::int64_t at = in.position();
        if (!in.next(line)) not_found();
        meteo_date d;
        std::string_view name;
        const list_line r = parse_line(line, additional_columns, d, name);
        if (r == list_line::blank) continue;
        // Before the start only the dates are read: a line without its grid
        // name is passed over there.
        const bool dated = r == list_line::entry || r == list_line::no_name;
        // Dates are compared for equality only, so a missing start date shows up no earlier than
        // the end of the file. A last line cut off before its name counts as that end and gives
        // 51; the same line with more text after it gives 49.
        if (!dated || (r == list_line::no_name && d == start)) {
            if ((r == list_line::partial || r == list_line::no_name) && in.at_end()) not_found();
            unreadable_line(log, r, in.lines_taken(), file_name, additional_columns);
        }
        if ((d.hour > 23 || d.hour == 0) && d.day == 1) log << ".";
        if (d == start) {
            date = d;
            grid_name = std::string(name);
            // at was taken before the line was read and so points to its beginning, while
            // read_position lies behind it. The line number is likewise that of the next line, the
            // one read_line takes first.
            start_line_position = at;
            read_position = in.position();
            read_line_number = in.lines_taken() + 1;
            break;
        }
    }
    log << "[end-entry]";
    if (!in.close()) {
        log << "FATAL: error closing " << file_name;
        fail(log, 50);
    }
    saved_start_position = read_position;
}

bool grid_list_file::read_line(diagnostics_log& log) {
    const sigint_guard guard;
    if (!reader.is_open()) {
        // Relies on find_start having set read_position; from position 0 the heading would be
        // parsed as dates.
        if (!reader.open(file_name, read_position)) {
            log << "FATAL: \nerror opening file " << file_name;
            fail(log, 49);
        }
    }
    std::string_view line;
    for (;;) {
        if (!reader.next(line)) return false;
        // Counted before parsing, so blank lines are included and the number in an error message
        // matches the file.
        const std::int64_t number = read_line_number++;
        meteo_date d;
        std::string_view name;
        const list_line r = parse_line(line, additional_columns, d, name);
        if (r == list_line::blank) continue;
        if (r != list_line::entry) {
            if ((r == list_line::partial || r == list_line::no_name) && reader.at_end()) return false;
            unreadable_line(log, r, number, file_name, additional_columns);
        }
        // date, grid_name and read_position change only here, so at the end of the list they still
        // describe the last complete entry.
        date = d;
        grid_name = std::string(name);
        read_position = reader.position();
        return true;
    }
}

}  // namespace vandra
