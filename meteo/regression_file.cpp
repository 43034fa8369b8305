/*
 * Finds the record of a start date by a scan from the beginning of the file, then hands out the
 * later records one at a time from a block in memory. find_start settles the form of the file,
 * stores the position behind the start record and calls rewind, which leaves the block used up so
 * that the next fetch calls refill. refill reads on from read_position and puts an end marker
 * behind the last record, which fetch turns into the ended state. find_start must therefore come
 * before fetch; a later rewind repeats the run without a new search.
 */
#include "meteo/regression_file.h"

#include <cstring>
#include <fstream>

#include "app/diagnostics_log.h"
#include "app/interrupt_handling.h"
#include "meteo/line_reader.h"
#include "meteo/record_fields.h"

namespace vandra {

namespace {

// Callers write their message without closing it; the entry is closed here before the throw.
[[noreturn]] void fail(diagnostics_log& log, int code) {
    log << "[end-entry]";
    throw code;
}

std::int64_t little_endian_int64(const unsigned char* p) {
    std::uint64_t u = 0;
    // Starts at the highest byte, so p[0] ends up lowest whatever the byte order of the machine:
    // the bytes 1, 2 and six zeros give 2 * 256 + 1 = 513.
    for (int k = 7; k >= 0; --k) u = (u << 8) | p[k];
    return static_cast<std::int64_t>(u);
}

double little_endian_double(const unsigned char* p) {
    const std::uint64_t u = static_cast<std::uint64_t>(little_endian_int64(p));
    double d = 0;
    // Copies the bit pattern; a cast would convert the integer to its numeric value instead.
    std::memcpy(&d, &u, sizeof d);
    return d;
}

// bad_word separates the two causes of partial: a word that is no number, or a line that ends too
// early. The callers accept just the second, and that on the last line alone, where it ends the
// data.
enum class text_record { record, blank, partial, beyond_key };

// One text record: year month day hour and the eleven numbers.
text_record parse_text(std::string_view line, meteo_date& d, regression_set& set, bool& bad_word) {
    record_fields f(line);
    bad_word = false;
    std::int64_t* parts[4] = {&d.year, &d.month, &d.day, &d.hour};
    for (int k = 0; k < 4; ++k) {
        const auto r = f.integer(*parts[k]);
        if (r == record_fields::number_result::end_of_line) return k == 0 ? text_record::blank : text_record::partial;
        if (r == record_fields::number_result::not_a_number) {
            bad_word = true;
            return text_record::partial;
        }
    }
    // Tested before the numbers are read, so an excessive date is reported as such even when the
    // rest of the line is short.
    if (!d.key_fits()) return text_record::beyond_key;
    for (double& v : set) {
        const auto r = f.real(v);
        if (r == record_fields::number_result::ok) continue;
        bad_word = r == record_fields::number_result::not_a_number;
        return text_record::partial;
    }
    return text_record::record;
}

// The first five bytes of a text file: "jr", any byte, "mo".
bool is_text_header(const char* b, std::size_t n) {
    // A file of fewer than five bytes counts as binary.
    return n == 5 && b[0] == 'j' && b[1] == 'r' && b[3] == 'm' && b[4] == 'o';
}

}  // namespace

void regression_file::decode_binary(const unsigned char* bytes, meteo_date& d, regression_set& s) {
    d.year = little_endian_int64(bytes);
    d.month = little_endian_int64(bytes + 8);
    d.day = little_endian_int64(bytes + 16);
    d.hour = little_endian_int64(bytes + 24);
    // The last value, k = 10, starts at 32 + 80 = 112 and ends with byte 119, which fills the
    // 120-byte record.
    for (std::size_t k = 0; k < s.size(); ++k) s[k] = little_endian_double(bytes + 32 + 8 * k);
}

void regression_file::check_date(diagnostics_log& log, const meteo_date& d, std::int64_t position) const {
    if (d.key_fits()) return;
    log << "FATAL: error reading the regression record at byte " << position << " of " << file_name
        << ": a year, month, day or hour beyond " << meteo_date::field_limit;
    fail(log, 49);
}

void regression_file::unreadable(diagnostics_log& log, std::int64_t position) const {
    if (text)
        log << "FATAL: error reading the regression record at byte " << position << " of " << file_name
            << ": it needs year, month, day, hour and eleven numbers";
    else
        log << "FATAL: error reading the regression record at byte " << position << " of " << file_name
            << ": the file ends inside the record (" << binary_record_bytes << " bytes each)";
    fail(log, 49);
}

void regression_file::find_start(diagnostics_log& log, const std::string& variable, const meteo_date& start) {
    log << "looking for starting date " << start.day << "." << start.month << "." << start.year << " for "
        << variable << " in " << file_name << "[end-entry]";
    const sigint_guard guard;
    std::int64_t first_record = 0;
    {
        // The probe has its own scope so that the file is closed before it is opened again in the
        // form found.
        std::ifstream probe(file_name, std::ios::in | std::ios::binary);
        if (!probe.is_open()) {
            log << "FATAL: \nerror opening file " << file_name;
            fail(log, 49);
        }
        char head[5] = {};
        probe.read(head, 5);
        text = is_text_header(head, static_cast<std::size_t>(probe.gcount()));
    }
    date = meteo_date{};
    bool found = false;
    std::int64_t after = 0;
    if (text) {
        line_reader in;
        if (!in.open(file_name)) {
            log << "FATAL: \nerror opening file " << file_name;
            fail(log, 49);
        }
        std::string_view line;
        in.next(line);  // the header line
        first_record = in.position();
        for (;;) {
            const std::int64_t at = in.position();
            if (!in.next(line)) break;
            meteo_date d;
            regression_set s{};
            bool bad = false;
            const text_record r = parse_text(line, d, s, bad);
            if (r == text_record::blank) continue;
            if (r == text_record::beyond_key) check_date(log, d, at);
            if (r == text_record::partial) {
                if (!bad && in.at_end()) break;  // a last line cut off
                unreadable(log, at);
            }
            // A year of 95 becomes 1995 before it is compared with the start date.
            if (d.year <= 999) d.year += 1900;
            if ((d.hour > 23 || d.hour == 0) && d.day == 1) log << ".";
            date = d;
            set = s;
            if (d == start) {
                found = true;
                start_line_position = at;
                // The start record is already in date and set, so fetch has to go on behind it.
                after = in.position();
                break;
            }
        }
        in.close();
    } else {
        std::ifstream in(file_name, std::ios::in | std::ios::binary);
        if (!in.is_open()) {
            log << "FATAL: error opening regression file " << file_name << " in binary mode";
            fail(log, 49);
        }
        unsigned char bytes[binary_record_bytes];
        for (std::int64_t at = 0;; at += binary_record_bytes) {
            in.read(reinterpret_cast<char*>(bytes), binary_record_bytes);
            const auto got = in.gcount();
            if (got == 0) break;
            // Unlike in the text form, a last record cut off is an error here.
            if (got < binary_record_bytes) unreadable(log, at);
            meteo_date d;
            regression_set s{};
            decode_binary(bytes, d, s);
            check_date(log, d, at);
            if (d.year <= 999) d.year += 1900;
            if ((d.hour > 23 || d.hour == 0) && d.day == 1) log << ".";
            date = d;
            set = s;
            if (d == start) {
                found = true;
                start_line_position = at;
                after = at + binary_record_bytes;
                break;
            }
        }
    }
    log << "[end-entry]";
    (void)first_record;
    if (!found) {
        log << "FATAL: \nEOF reached: " << file_name << ", date " << start.day << "." << start.month << "."
            << start.year << ", " << start.hour << ". h not found!";
        fail(log, 51);
    }
    saved_start_position = after;
    rewind(start);
}

void regression_file::rewind(const meteo_date& start) {
    // Restores the full size, which refill lowers to the slot of the marker at the end of the
    // file.
    capacity = block_records;
    record_dates.assign(static_cast<std::size_t>(capacity) + 1, meteo_date{});
    record_sets.assign(static_cast<std::size_t>(capacity) + 1, regression_set{});
    // An index beyond the capacity makes the next fetch call refill.
    next_index = capacity + 1;
    read_position = saved_start_position;
    date = start;
    ended = false;
}

void regression_file::refill(diagnostics_log& log) {
    const sigint_guard guard;
    std::int64_t slot = 1;
    bool file_ended = false;
    if (text) {
        line_reader in;
        if (!in.open(file_name, read_position)) {
            log << "FATAL: \nerror opening file " << file_name;
            fail(log, 49);
        }
        std::string_view line;
        while (slot <= capacity) {
            const std::int64_t at = in.position();
            if (!in.next(line)) {
                file_ended = true;
                break;
            }
            bool bad = false;
            const auto k = static_cast<std::size_t>(slot);
            // Parses straight into the slot. A blank or cut-off line may leave part of a date
            // there; the next record or the end marker overwrites it, because slot advances only
            // after a complete record.
            const text_record r = parse_text(line, record_dates[k], record_sets[k], bad);
            if (r == text_record::blank) continue;
            if (r == text_record::beyond_key) check_date(log, record_dates[k], at);
            if (r == text_record::partial) {
                if (!bad && in.at_end()) {
                    file_ended = true;
                    break;
                }
                unreadable(log, at);
            }
            ++slot;
        }
        read_position = in.position();
        if (!in.close()) {
            log << "FATAL: error closing " << file_name;
            fail(log, 50);
        }
    } else {
        std::ifstream in(file_name, std::ios::in | std::ios::binary);
        if (!in.is_open()) {
            log << "FATAL: error opening regression file " << file_name << " in binary mode";
            fail(log, 49);
        }
        in.seekg(read_position);
        if (!in) {
            in.clear();
            file_ended = true;
        }
        std::vector<unsigned char> block(static_cast<std::size_t>(capacity * binary_record_bytes));
        if (!file_ended) {
            in.read(reinterpret_cast<char*>(block.data()), static_cast<std::streamsize>(block.size()));
            const std::int64_t got = in.gcount();
            const std::int64_t whole = got / binary_record_bytes;
            // With 250 bytes read, whole is 2 and 10 bytes are left over, so the message names the
            // position 240 bytes behind read_position. The test comes before any record of the
            // block is decoded.
            if (got % binary_record_bytes != 0) unreadable(log, read_position + whole * binary_record_bytes);
            for (std::int64_t r = 0; r < whole; ++r, ++slot) {
                const auto k = static_cast<std::size_t>(slot);
                decode_binary(block.data() + r * binary_record_bytes, record_dates[k], record_sets[k]);
                check_date(log, record_dates[k], read_position + r * binary_record_bytes);
            }
            read_position += got;
            // A block filled exactly leaves the end open: the next refill then reads 0 bytes and
            // puts the marker into slot 1.
            if (whole < capacity) file_ended = true;
        }
    }
    if (file_ended) {
        // slot is one behind the last record and still within the capacity, since the end is
        // noticed only while a slot is free.
        record_dates[static_cast<std::size_t>(slot)] = meteo_date{};
        capacity = slot;
    }
    next_index = 1;
}

bool regression_file::fetch(diagnostics_log& log) {
    if (ended) return false;
    if (next_index > capacity) refill(log);
    const auto k = static_cast<std::size_t>(next_index);
    meteo_date d = record_dates[k];
    // The marker is tested on the date as read, because the shift below would turn its year 0 into
    // 1900. next_index stays put, and ended answers further calls until rewind.
    if (d.is_end_marker()) {
        ended = true;
        return false;
    }
    if (d.year <= 999) d.year += 1900;
    date = d;
    set = record_sets[k];
    ++next_index;
    return true;
}

}  // namespace vandra
