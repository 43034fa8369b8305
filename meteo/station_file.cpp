/*
 * Reads stations and their dated values from a text file in stages that have to run in order.
 * read_description counts the stations and sizes the arrays, find_start scans for the start date
 * and stores where the next line begins, and fetch then takes one record at a time, calling refill
 * when its block is used up. Station arrays count from 1, while record_values holds the rows
 * without a gap, slot 1 at index 0. Dates stay in the block as read and get their century in
 * fetch. Errors leave as int codes after the log entry is closed.
 */
#include "meteo/station_file.h"

#include <algorithm>
#include <cmath>

#include "app/diagnostics_log.h"
#include "app/interrupt_handling.h"
#include "meteo/line_reader.h"
#include "meteo/record_fields.h"

namespace vandra {

namespace {

[[noreturn]] void fail(diagnostics_log& log, int code) {
    log << "[end-entry]";
    throw code;
}

// The replacement lies just below -nodata_bound, which is how update_uniform recognises it: with a
// bound of 900, -900 stays, while 950 and -999 both become -901.
double checked_value(double v, double nodata_bound) {
    // NaN fails both comparisons and is missing too.
    return v >= -nodata_bound && v <= nodata_bound ? v : -nodata_bound - 1.0;
}

// One of the header lines 2 to 4; 49 when the file ends before it.
std::string_view header_line(diagnostics_log& log, line_reader& in, const std::string& file, int number) {
    std::string_view line;
    if (!in.next(line)) {
        log << "FATAL: error reading the station description in " << file << ": the file ends before line "
            << number;
        fail(log, 49);
    }
    return line;
}

}  // namespace

std::int64_t station_file::capacity_for(int stations) {
    // 99 stations give 100 * 8 + 32 = 832 bytes. The cast comes before the addition so that the
    // sum is not formed in int, and the lower limit of 1 below keeps a block usable when one
    // record exceeds the buffer.
    const std::int64_t record_bytes = (static_cast<std::int64_t>(stations) + 1) * 8 + 32;
    return std::max<std::int64_t>(1, buffer_bytes / record_bytes);
}

void station_file::read_description(diagnostics_log& log, const std::string& variable, double nodata_bound) {
    log << "reading station description for " << variable << " from " << file_name << " ..." << "[end-entry]";
    const sigint_guard guard;
    line_reader in;
    if (!in.open(file_name)) {
        log << "FATAL: \nerror opening " << file_name;
        fail(log, 49);
    }
    const std::int64_t skipped = 4 + static_cast<std::int64_t>(additional_columns);
    std::string_view line;
    if (!in.next(line)) {
        log << "FATAL: error reading the station description in " << file_name << ": the file is empty";
        fail(log, 49);
    }

    // Line 2: the stations are the consecutive numbers after the first 4 + c
    // words; a word after them ends the count.
    std::vector<double> heights;
    {
        record_fields f(header_line(log, in, file_name, 2));
        if (f.skip(skipped)) {
            for (std::string_view w = f.word(); !w.empty(); w = f.word()) {
                double v = 0;
                if (!whole_real(w, v) || !std::isfinite(v)) break;
                heights.push_back(v);
            }
        }
    }
    if (heights.empty()) {
        log << "FATAL: no station found in line 2 of " << file_name << " (after the first " << skipped
            << " words)";
        fail(log, 49);
    }
    count = static_cast<int>(heights.size());
    const auto size = static_cast<std::size_t>(count) + 1;
    altitude.assign(size, 0.0);
    std::copy(heights.begin(), heights.end(), altitude.begin() + 1);
    x.assign(size, 0.0);
    y.assign(size, 0.0);
    distance.assign(size, 0.0);
    rotated_x.assign(size, 0.0);
    rotated_y.assign(size, 0.0);
    values.assign(size, -nodata_bound - 1.0);
    log << " (" << count << ") Stationen " << "[end-entry]";

    // Lines 3 and 4, each on its own: a word left on one line never shifts the next.
    const char* axis[2] = {"x", "y"};
    std::vector<double>* target[2] = {&x, &y};
    for (int a = 0; a < 2; ++a) {
        record_fields f(header_line(log, in, file_name, 3 + a));
        f.skip(skipped);
        for (int s = 1; s <= count; ++s) {
            double v = 0;
            const std::string_view w = f.word();
            if (!whole_real(w, v) || !std::isfinite(v)) {
                log << "FATAL: error reading the " << axis[a] << " coordinate of station " << s << " in line "
                    << 3 + a << " of " << file_name << (w.empty() ? ": the line ends" : ": not a number");
                fail(log, 49);
            }
            (*target[a])[static_cast<std::size_t>(s)] = v;
        }
    }
    if (!in.close()) {
        log << "FATAL: error closing " << file_name;
        fail(log, 50);
    }
}

station_file::parse_result station_file::parse_record(diagnostics_log& log, std::string_view line,
                                                      std::int64_t line_number, double nodata_bound,
                                                      meteo_date& d, double* out) const {
    record_fields f(line);
    std::int64_t* parts[4] = {&d.year, &d.month, &d.day, &d.hour};
    for (int k = 0; k < 4; ++k) {
        // d receives the numbers as they stand in the file; adding the century is left to the
        // callers. A line without words or one that ends in its date is reported by the result,
        // while a word that is no number throws.
        switch (f.integer(*parts[k])) {
            case record_fields::number_result::ok:
                break;
            case record_fields::number_result::end_of_line:
                return k == 0 ? parse_result::no_date : parse_result::partial_date;
            case record_fields::number_result::not_a_number:
                log << "FATAL: error reading the date in line " << line_number << " of " << file_name;
                fail(log, 49);
        }
    }
    if (!d.key_fits()) {
        log << "FATAL: error reading the date in line " << line_number << " of " << file_name
            << ": a year, month, day or hour beyond " << meteo_date::field_limit;
        fail(log, 49);
    }
    // Without out the values are not looked at, so a word that is no number among the values of an
    // earlier record does not stop the search in find_start.
    if (out == nullptr) return parse_result::record;
    const double missing = -nodata_bound - 1.0;
    int s = 0;
    // When the line ends within the additional columns, s stays 0 and the last loop marks all
    // stations missing.
    if (f.skip(additional_columns)) {
        for (; s < count; ++s) {
            double v = 0;
            const auto r = f.real(v);
            if (r == record_fields::number_result::end_of_line) break;
            if (r == record_fields::number_result::not_a_number) {
                log << "FATAL: error reading the value of station " << s + 1 << " in line " << line_number
                    << " of " << file_name << ": not a number";
                fail(log, 49);
            }
            out[s] = checked_value(v, nodata_bound);
        }
    }
    // A short line: the stations it lacks are missing.
    for (; s < count; ++s) out[s] = missing;
    return parse_result::record;
}

void station_file::find_start(diagnostics_log& log, const std::string& variable, double nodata_bound,
                              const meteo_date& start) {
    log << "looking for starting date " << start.day << "." << start.month << "." << start.year << " for "
        << variable << " in " << file_name << "[end-entry]";
    const sigint_guard guard;
    line_reader in;
    if (!in.open(file_name)) {
        log << "FATAL: \nerror opening file " << file_name;
        fail(log, 49);
    }
    std::fill(values.begin(), values.end(), -nodata_bound - 1.0);
    const auto not_found = [&]() {
        log << "[end-entry]";  // the progress dots
        log << "FATAL: \nfile " << file_name << " dosnt contain date " << start.day << "." << start.month << "."
            << start.year << ", hour " << start.hour << "(feof)!";
        fail(log, 51);
    };
    std::string_view line;
    // The four description lines and one more precede the records; a file that ends among them
    // gives 51, as a missing date does.
    for (int k = 0; k < 5; ++k)
        if (!in.next(line)) not_found();

    for (;;) {
        const std::int64_t line_start = in.position();
        if (!in.next(line)) not_found();
        meteo_date d;
        // The search reads dates only: the values of the records before the
        // start are never used.
        const parse_result r = parse_record(log, line, in.lines_taken(), nodata_bound, d, nullptr);
        if (r == parse_result::no_date) continue;
        if (r == parse_result::partial_date) {
            if (in.at_end()) not_found();  // a last line cut off in its date
            log << "FATAL: error reading the date in line " << in.lines_taken() << " of " << file_name;
            fail(log, 49);
        }
        if (d.year < 100) d.year += 1900;
        if ((d.hour > 23 || d.hour == 0) && d.day == 1) log << ".";
        if (d == start) {
            // The second parse fills stations 1 to count. Its date goes into a separate variable
            // because it would overwrite the year already completed in d.
            meteo_date as_read;
            parse_record(log, line, in.lines_taken(), nodata_bound, as_read, values.data() + 1);
            uniform = 0;
            date = d;
            start_line_position = line_start;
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
    start_line_number = read_line_number;
    rewind(start);
}

void station_file::rewind(const meteo_date& start) {
    // Computed anew because refill lowers the capacity at the end of the file.
    capacity = capacity_for(count);
    // Room for a full block, not filled: a refill writes only the records the
    // file holds, so a short file never touches the rest of the 2 MiB.
    record_dates.clear();
    record_values.clear();
    record_dates.reserve(static_cast<std::size_t>(capacity) + 1);
    record_values.reserve(static_cast<std::size_t>(capacity) * static_cast<std::size_t>(count));
    // Lies beyond the capacity, so the next fetch calls refill.
    next_index = capacity + 1;
    read_position = saved_start_position;
    read_line_number = start_line_number;
    // fetch compares this date with its end key, so a new run must not keep the last date of the
    // old one.
    date = start;
    ended = false;
}

void station_file::refill(diagnostics_log& log, double nodata_bound) {
    const sigint_guard guard;
    line_reader in;
    if (!in.open(file_name, read_position)) {
        log << "FATAL: \nerror opening file " << file_name;
        fail(log, 49);
    }
    const auto n = static_cast<std::size_t>(count);
    std::int64_t slot = 1;
    std::string_view line;
    bool file_ended = false;
    // The block holds the slots filled so far; slot 0 is never used.
    record_dates.assign(1, meteo_date{});
    record_values.clear();
    while (slot <= capacity) {
        if (!in.next(line)) {
            file_ended = true;
            break;
        }
        meteo_date d;
        // Slot 3 with 2 stations makes 6 values and starts at index 4. The pointer is taken after
        // the resize, which could move the storage. A blank line leaves its row to the next
        // record, as slot does not advance.
        record_values.resize(static_cast<std::size_t>(slot) * n);
        double* out = record_values.data() + static_cast<std::size_t>(slot - 1) * n;
        const std::int64_t number = read_line_number + in.lines_taken() - 1;
        const parse_result r = parse_record(log, line, number, nodata_bound, d, out);
        if (r == parse_result::no_date) continue;
        if (r == parse_result::partial_date) {
            if (in.at_end()) {  // a last line cut off in its date ends the data
                file_ended = true;
                break;
            }
            log << "FATAL: error reading the date in line " << number << " of " << file_name;
            fail(log, 49);
        }
        record_dates.push_back(d);
        ++slot;
    }
    if (file_ended) {
        // The slot after the last record holds the end marker; a block that
        // is full when the file ends gets it with the next refill.
        record_dates.push_back(meteo_date{});
        capacity = slot;
    }
    next_index = 1;
    read_position = in.position();
    read_line_number += in.lines_taken();
    // The loop takes a false next for the end of the file, so a read error has to be told apart
    // here, before fetch uses the block.
    if (in.failed()) {
        log << "FATAL: read error in " << file_name;
        fail(log, 49);
    }
    if (!in.close()) {
        log << "FATAL: error closing " << file_name;
        fail(log, 50);
    }
}

station_file::fetch_result station_file::fetch(diagnostics_log& log, double nodata_bound, std::int64_t end_key) {
    // Judges the record taken last, so the first one at or beyond end_key is still handed out and
    // the call after it reports the end of the period.
    if (date.key() >= end_key) return fetch_result::end_of_period;
    if (ended) return fetch_result::end_of_data;
    if (next_index > capacity) refill(log, nodata_bound);
    const auto k = static_cast<std::size_t>(next_index);
    meteo_date d = record_dates[k];
    if (d.year == 0) {
        // Year 0 alone is not the marker: 0 5 1 is 1 May 1900, whereas year, month and day 0 end
        // the data, whether put there by refill or read from the file.
        if (d.month == 0 && d.day == 0) {
            ended = true;
            return fetch_result::end_of_data;
        }
        d.year = 1900;
    } else if (d.year >= 1 && d.year <= 99) {
        d.year += 1900;
    }
    date = d;
    const auto n = static_cast<std::size_t>(count);
    // k counts from 1 but the rows from 0, and values takes them from index 1 on.
    const double* src = record_values.data() + (k - 1) * n;
    std::copy(src, src + n, values.begin() + 1);
    update_uniform(nodata_bound);
    ++next_index;
    return fetch_result::taken;
}

void station_file::update_uniform(double nodata_bound) {
    double lo = 0, hi = 0;
    bool any = false;
    for (std::size_t s = 1; s <= static_cast<std::size_t>(count) && s < values.size(); ++s) {
        const double v = values[s];
        if (v < -nodata_bound) continue;
        if (!any) {
            lo = hi = v;
            any = true;
        } else {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
    // The values 3, missing, 3 give 1, and 3, 4 give 0; with no value present the result is 1 too.
    uniform = (!any || lo == hi) ? 1 : 0;
}

}  // namespace vandra
