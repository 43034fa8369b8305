/*
 * Provides the discharge of an inflow for each step. set_up_inflow fills the entry and, for an
 * external inflow, places its reader on the row of the start date; next_inflow_value then checks
 * the row's date, returns its value and moves on by one row. Entries of other modes get no reader,
 * so next_inflow_value must not be called for them. Faults are logged first and then thrown as
 * integer codes.
 */
#include "routing/inflow.h"

#include <cerrno>
#include <fstream>

#include "app/diagnostics_log.h"
#include "app/platform.h"

namespace vandra {

namespace {

constexpr std::int64_t buffer_bytes = 100000;

step_date row_date(const series_file& f) {
    step_date d;
    f.record_date(d.year, d.month, d.day, d.hour);
    // Short years count from 1900: 98 becomes 1998.
    if (d.year < 1000) d.year += 1900;
    return d;
}

bool same(const step_date& a, const step_date& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour;
}

// Lines before the first line that begins with a digit.
int header_lines(const std::string& file) {
    // Only the first character decides, so an indented data line counts as header. A file without
    // any line starting with a digit gives its full number of lines.
    std::ifstream in(file);
    int h = 0;
    for (std::string line; std::getline(in, line); ++h)
        if (!line.empty() && line[0] >= '0' && line[0] <= '9') break;
    return h;
}

}  // namespace

inflow_entry set_up_inflow(diagnostics_log& log, const channel_description& d, int k, const step_date& start) {
    inflow_entry e;
    e.code = d.code;
    e.mode = d.inflow.mode;
    e.value = d.inflow.mode == inflow_mode::constant ? d.inflow.constant : 0.0;
    if (e.mode != inflow_mode::external) return e;
    e.file = d.inflow.file;
    e.column = d.inflow.first_column;
    // A column among the date columns would give the missing-value mark as discharge.
    if (e.column < 5) {
        log << "FATAL: column " << e.column << " of inflow " << k << " in " << e.file
            << " is a date column; the values start at column 5" << "[end-entry]";
        throw 38;
    }
    // Cleared so that a value found after a failed opening does not stem from an earlier call; if
    // none was set, ENOENT stands in.
    errno = 0;
    try {
        e.reader = std::make_unique<series_file>(e.file, 0, buffer_bytes);
    } catch (int) {
        log << "FATAL: error searching in " << e.file << " for row " << d.inflow.start_row
            << "\nactual reached row: " << 1 << "[end-entry]";
        throw 38;
    }
    if (e.reader->state() == series_file::open_failed) {
        const int reason = errno != 0 ? errno : ENOENT;
        log << "FATAL: error opening " << e.file << file_failure_text(e.file, reason) << " for inflow " << k
            << "[end-entry]";
        throw 37;
    }
    const int h = header_lines(e.file);
    // Throws and so never returns; the loop below relies on this to end at a broken or exhausted
    // file.
    const auto searching_fault = [&](long long reached) {
        log << "FATAL: error searching in " << e.file << " for row " << d.inflow.start_row
            << "\nactual reached row: " << reached << "[end-entry]";
        throw 38;
    };
    if (e.reader->state() == series_file::broken) searching_fault(e.reader->line_number());
    // The start row counts the header lines: the first data row is row h + 1.
    long long row = h + 1;
    // A start row inside the header moves nothing, and the date search begins at the first data
    // row.
    for (; row < d.inflow.start_row - 1; ++row) {
        e.reader->next_record();
        if (e.reader->state() == series_file::past_last || e.reader->state() == series_file::broken)
            searching_fault(row);
    }
    // The current row is tested before the reader moves, so a match in the first row is found and
    // the reader stays on it. All four date fields must agree; hour 24 does not match hour 0 of
    // the following day.
    for (;;) {
        if (same(row_date(*e.reader), start)) break;
        e.reader->next_record();
        if (e.reader->state() == series_file::past_last || e.reader->state() == series_file::broken) {
            log << "FATAL: starting date " << start.day << "." << start.month << "." << start.year << ", "
                << start.hour << ". h in " << e.file << " not found (" << "search started at row "
                << d.inflow.start_row << ")" << "[end-entry]";
            throw 38;
        }
    }
    // Four date columns precede the values: column 7 needs three values per line and is read at
    // index 2.
    if (e.reader->values_per_line() < e.column - 4) {
        log << "FATAL: there is not the required number of columns in " << e.file << " for reading ZL[" << k
            << "] and the follwoing " << 0 << " tracer values starting from column " << e.column << "[end-entry]";
        throw 38;
    }
    e.value = e.reader->record_value(e.column - 5);
    if (e.value <= -9998) e.value = 0;  // a missing value is no inflow
    return e;
}

double next_inflow_value(diagnostics_log& log, inflow_entry& e, const step_date& date) {
    if (e.ended || e.reader->state() == series_file::broken) {
        log << "FATAL: error reading from " << e.file << " (or from its buffer) for inflow " << e.code
            << "\nreached end of file!" << "[end-entry]";
        throw 39;
    }
    const step_date d = row_date(*e.reader);
    // A gap in the file stops the run here instead of shifting the later values to wrong steps.
    if (!same(d, date)) {
        log << "FATAL: error comparing dates in " << e.file << ":\n     read: " << d.year << "." << d.month << "."
            << d.day << ", " << d.hour << ". h,\nshould be: " << date.year << "." << date.month << "." << date.day
            << ", " << date.hour << ". h.\n" << "[end-entry]";
        throw 36;
    }
    double v = e.reader->record_value(e.column - 5);
    if (v <= -9998) v = 0;
    e.reader->next_record();
    // The flag is raised after the last row's value has been read, so that value is still returned
    // and only a further call fails with 39. A broken reader likewise shows up at the next call.
    if (e.reader->state() == series_file::past_last) e.ended = true;
    return v;
}

}  // namespace vandra
