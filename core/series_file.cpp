#include "core/series_file.h"

#include <charconv>
#include <limits>
#include <string_view>
#include <system_error>
#include <utility>

#include "core/text_tokens.h"

namespace vandra {

namespace {

// CR counts as white space, so tables written with CR LF line ends read alike.
constexpr std::string_view white_space = " \t\r\n\v\f";

constexpr int bad_value_code = 201;
constexpr int bad_date_code = 202;

std::string_view without_plus(std::string_view t) {
    if (t.size() > 1 && t[0] == '+' && t[1] != '-' && t[1] != '+') t.remove_prefix(1);
    return t;
}

bool to_integer(std::string_view t, std::int64_t& out) {
    t = without_plus(t);
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
    return ec == std::errc() && end == t.data() + t.size();
}

bool to_number(std::string_view t, double& out) {
    t = without_plus(t);
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
    return ec == std::errc() && end == t.data() + t.size();
}

bool is_blank(const std::string& line) { return line.find_first_not_of(white_space) == std::string::npos; }

bool is_digit(int c) { return c >= '0' && c <= '9'; }

}  // namespace

series_file::series_file(std::string file_name, int option, std::int64_t buffer_bytes)
    : file_name_(std::move(file_name)), buffer_bytes_(buffer_bytes), option_(option) {
    prepare();
}

bool series_file::read_line(std::string& line, std::int64_t& position) {
    if (!std::getline(*this, line)) return false;
    position += static_cast<std::int64_t>(line.size()) + (eof() ? 0 : 1);
    return true;
}

void series_file::prepare() {
    open(file_name_, std::ios::in | std::ios::binary);
    if (!is_open()) {
        state_ = open_failed;
        return;
    }

    // Header lines: everything before the first line that begins with a digit.
    // A byte-order mark would otherwise make a first data line a header line.
    std::int64_t position = static_cast<std::int64_t>(skip_byte_order_mark(*this));
    for (;;) {
        const int c = peek();
        if (c == traits_type::eof()) {
            state_ = broken;
            close();
            return;
        }
        if (is_digit(c)) break;
        ignore(std::numeric_limits<std::streamsize>::max(), '\n');
        position += gcount();
        ++line_number_;
    }
    first_position_ = position;
    first_line_number_ = line_number_ + 1;

    std::string line;
    read_line(line, position);
    ++line_number_;
    std::vector<std::string> words;
    split_line(line, white_space, words, false);
    std::int64_t date_field = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        if (i >= words.size() || !to_integer(words[i], date_field)) throw bad_date_code;
    }
    double value = 0.0;
    for (std::size_t i = 4; i < words.size(); ++i) {
        if (!to_number(words[i], value)) throw bad_value_code;
    }
    values_per_line_ = static_cast<std::int64_t>(words.size()) - 4;

    clear();
    seekg(0, std::ios::end);
    file_end_ = static_cast<std::int64_t>(tellg());
    close();

    // A window too small for one line would never move on: it holds one line at least.
    const std::int64_t line_bytes = values_per_line_ * 8 + 16;
    window_lines_ = buffer_bytes_ > 0 ? buffer_bytes_ / line_bytes : 0;
    if (window_lines_ < 1) window_lines_ = 1;
    state_ = more_to_load;
    load();
}

bool series_file::parse_data_line(const std::string& line, record& r, std::vector<double>& values) const {
    std::vector<std::string> words;
    split_line(line, white_space, words, false);
    // A line with another column count than the first one would shift values
    // between dates, so it is as broken as a line with a word in it.
    if (static_cast<std::int64_t>(words.size()) != values_per_line_ + 4) return false;
    if (!to_integer(words[0], r.year) || !to_integer(words[1], r.month) || !to_integer(words[2], r.day) ||
        !to_integer(words[3], r.hour))
        return false;
    for (std::size_t i = 4; i < words.size(); ++i) {
        double v = 0.0;
        if (!to_number(words[i], v)) return false;
        values.push_back(v);
    }
    return true;
}

bool series_file::load() {
    if (window_lines_ < 1) return false;  // never prepared: nothing to read
    // Reading on past a broken line would make it look like a normal end.
    if (state_ == broken) return false;

    clear();
    open(file_name_, std::ios::in | std::ios::binary);
    if (!is_open()) {
        state_ = open_failed;
        return false;
    }
    clear();
    seekg(first_position_);

    std::vector<record> records;
    std::vector<double> values;
    std::int64_t position = first_position_;
    std::int64_t line_no = first_line_number_ - 1;
    int new_state = more_to_load;
    std::string line;

    while (static_cast<std::int64_t>(records.size()) < window_lines_) {
        if (position >= file_end_) {
            new_state = loaded_to_end;
            break;
        }
        // The file ends before the size it had when opened: it was cut short.
        if (!read_line(line, position)) {
            new_state = broken;
            break;
        }
        ++line_no;
        line_number_ = line_no;
        if (is_blank(line)) continue;
        record r{};
        const std::size_t values_before = values.size();
        if (!parse_data_line(line, r, values)) {
            values.resize(values_before);
            new_state = broken;
            break;
        }
        records.push_back(r);
    }

    // A full window: pass over blank lines so that "more may follow" always
    // means a data line follows, and a reload never comes back empty at the end.
    if (new_state == more_to_load) {
        while (position < file_end_) {
            const std::int64_t line_start = position;
            if (!read_line(line, position)) {
                position = line_start;
                break;
            }
            if (!is_blank(line)) {
                position = line_start;
                break;
            }
            ++line_no;
        }
        if (position >= file_end_) new_state = loaded_to_end;
    }
    close();

    first_position_ = position;
    first_line_number_ = line_no + 1;
    state_ = new_state;
    if (records.empty()) return false;  // keep the window there is

    records_ = std::move(records);
    values_ = std::move(values);
    record_count_ = static_cast<std::int64_t>(records_.size());
    current_ = 0;
    return true;
}

void series_file::load_window() { load(); }

void series_file::set_record(std::int64_t i) {
    if (i >= -1 && i <= record_count_) current_ = i;
}

void series_file::move_record(std::int64_t n) {
    // Compared as distances so that no sum can overflow.
    if (n > record_count_ - current_ || n < -1 - current_) return;
    current_ += n;
}

void series_file::reload() {
    if (state_ == more_to_load) load();
}

void series_file::next_record() {
    if (current_ < record_count_ - 1) {
        ++current_;
        return;
    }
    if (state_ == more_to_load) {
        // When nothing more can be read, the state says why and the current record stays.
        load();
        return;
    }
    // Only a clean end becomes "past the last line"; a broken line or a file
    // that could not be read keeps its state.
    if (state_ == loaded_to_end || state_ == past_last) state_ = past_last;
}

void series_file::record_date(std::int64_t& year, std::int64_t& month, std::int64_t& day,
                              std::int64_t& hour) const {
    if (!inside(current_)) {
        year = month = day = hour = static_cast<std::int64_t>(no_value);
        return;
    }
    const record& r = records_[static_cast<std::size_t>(current_)];
    year = r.year;
    month = r.month;
    day = r.day;
    hour = r.hour;
}

double series_file::record_value(std::int64_t column) const {
    if (!inside(current_) || column < 0 || column >= values_per_line_) return no_value;
    return values_[static_cast<std::size_t>(current_ * values_per_line_ + column)];
}

void series_file::release_records() {
    std::vector<record>().swap(records_);
    std::vector<double>().swap(values_);
    record_count_ = 0;
    current_ = -1;
}

}  // namespace vandra
