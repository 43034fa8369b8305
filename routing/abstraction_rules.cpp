/*
 * Reads a rule table from its section of the control file and evaluates it for a date and a key
 * value. read_rule_section locates the lines, has them parsed and turns a rule_fault into a log
 * entry and a thrown int. For evaluation, day_of_year feeds blend_of, whose table number and
 * weight go into table_value; in_window separately decides whether the table acts at that hour.
 * Tables and rows count from 1, and slot 0 of the vectors is only a filler.
 */
#include "routing/abstraction_rules.h"

#include "app/diagnostics_log.h"

#include <chrono>
#include <cmath>
#include <sstream>

namespace vandra {

namespace {

// Stops at the first word that is not entirely a finite number, so "3 4 x 5" gives 3 and 4. Text
// after the numbers is thereby ignored, and callers must check how many came back.
std::vector<double> numbers_of(const std::string& text) {
    std::vector<double> v;
    std::istringstream in(text);
    for (std::string w; in >> w;) {
        char* end = nullptr;
        const double x = std::strtod(w.c_str(), &end);
        if (end == w.c_str() || *end != '\0' || !std::isfinite(x)) break;
        v.push_back(x);
    }
    return v;
}

bool ends_section(const std::string& line) {
    return line.find('[') != std::string::npos || line.empty() || line == "\r";
}

}  // namespace

bool rule_section_lines(std::istream& control, const std::string& header, std::vector<std::string>& lines) {
    lines.clear();
    // An earlier read to the end leaves the stream in a failed state, in which seekg would do
    // nothing.
    control.clear();
    control.seekg(0);
    std::string line;
    bool found = false;
    while (!found && std::getline(control, line)) {
        const std::size_t a = line.find_first_not_of(" \t\r");
        // Compares the whole first word, so a header ending in "_1]" does not match one ending in
        // "_12]". Without a blank after the word the length is huge and substr cuts it to the rest
        // of the line.
        if (a != std::string::npos) found = line.substr(a, line.find_first_of(" \t\r", a) - a) == header;
    }
    if (!found) return false;
    while (std::getline(control, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        // The closing line is stored as well; read_rule_table recognises it again and stops there.
        if (ends_section(line)) break;
    }
    return true;
}

rule_table read_rule_section(std::istream& control, const std::string& header, diagnostics_log& log) {
    std::vector<std::string> lines;
    if (!rule_section_lines(control, header, lines)) {
        log << "FATAL: section " << header << " not found in control file" << "[end-entry]";
        throw 34;
    }
    try {
        return read_rule_table(lines, header);
    } catch (const rule_fault& f) {
        log << f.message << "[end-entry]";
        throw f.code;
    }
}

rule_table read_rule_table(const std::vector<std::string>& lines, const std::string& header) {
    // Throws and never returns, so the code after each check can rely on the condition it tested.
    const auto fault = [&](const std::string& what) { throw rule_fault{34, "FATAL: " + what + " in section " + header}; };
    if (lines.empty() || ends_section(lines[0])) fault("no line with the number of rows");
    // A number too large for its whole type has no value once cut to it; days
    // and hours stay small enough that their differences fit too.
    const auto checked = [&](double x, double limit, const char* what) {
        if (!(std::fabs(x) < limit)) fault(std::string(what) + " too large");
        return x;
    };
    // With the limit 1e9 two days differ by less than 2e9, which still fits in an int when
    // blend_of subtracts them.
    const auto whole = [&](double x, const char* what) { return static_cast<int>(checked(x, 1e9, what)); };
    const std::vector<double> head = numbers_of(lines[0]);
    if (head.empty() || head[0] < 1 || head[0] != std::trunc(head[0]) || head[0] > 1e6) fault("no number of rows");
    rule_table r;
    r.rows = static_cast<int>(head[0]);
    // "5 1 100 200" means 5 rows and 3 tables; a lone "5" means one table, which keeps the day 1
    // assigned below.
    r.tables = head.size() > 1 ? static_cast<int>(head.size()) - 1 : 1;
    const auto T = static_cast<std::size_t>(r.tables), N = static_cast<std::size_t>(r.rows);
    r.day.assign(T + 1, 1);
    for (std::size_t t = 1; head.size() > 1 && t <= T; ++t) {
        r.day[t] = whole(head[t], "a day");
        // Strict ascent also keeps the divisor in blend_of above zero.
        if (t > 1 && r.day[t] <= r.day[t - 1]) fault("days of the tables that do not ascend strictly");
    }
    r.x.assign(N + 1, 0);
    r.y.assign(T + 1, std::vector<double>(N + 1, 0));
    r.s.assign(T + 1, std::vector<double>(N + 1, 0));
    for (std::size_t j = 1; j <= N; ++j) {
        if (j >= lines.size() || ends_section(lines[j])) fault("only " + std::to_string(j - 1) + " of " + std::to_string(N) + " rows");
        const std::vector<double> v = numbers_of(lines[j]);
        if (v.size() < T + 1) fault("row " + std::to_string(j) + " with fewer than " + std::to_string(T + 1) + " numbers");
        r.x[j] = v[0];
        for (std::size_t t = 1; t <= T; ++t) r.y[t][j] = v[t];
    }
    r.cap.assign(T + 1, -1);
    r.weekdays.assign(T + 1, -1);
    r.start_hour.assign(T + 1, -1);
    r.stop_hour.assign(T + 1, -1);
    for (std::size_t i = N + 1; i < lines.size() && !ends_section(lines[i]); ++i) {
        const std::string& line = lines[i];
        const std::size_t eq = line.find('=');
        const std::string after = eq == std::string::npos ? std::string() : line.substr(eq + 1);
        const auto values = [&](const char* key) {
            const std::vector<double> v = numbers_of(after);
            if (v.size() < T) fault(std::string("\"") + key + "\" with fewer than " + std::to_string(T) + " values");
            return v;
        };
        // Keys are looked for anywhere in the line and the first match in this chain wins. Lines
        // with none of them are passed over, and a repeated key overwrites the earlier values.
        if (line.find("TargetCap") != std::string::npos) {
            const auto v = values("TargetCap");
            for (std::size_t t = 1; t <= T; ++t) r.cap[t] = v[t - 1];
        } else if (line.find("WeekDays") != std::string::npos) {
            const auto v = values("WeekDays");
            // 9e18 lies just below the largest 64-bit integer, about 9.22e18, so the cast is
            // defined.
            for (std::size_t t = 1; t <= T; ++t) r.weekdays[t] = static_cast<std::int64_t>(checked(v[t - 1], 9e18, "WeekDays"));
        } else if (line.find("start_hour") != std::string::npos) {
            const auto v = values("start_hour");
            for (std::size_t t = 1; t <= T; ++t) r.start_hour[t] = whole(v[t - 1], "start_hour");
        } else if (line.find("stop_hour") != std::string::npos) {
            const auto v = values("stop_hour");
            for (std::size_t t = 1; t <= T; ++t) r.stop_hour[t] = whole(v[t - 1], "stop_hour");
        } else if (line.find("TableIndex") != std::string::npos) {
            r.flow_indexed = after.find("Flow") != std::string::npos;
        }
    }
    // Slopes have to wait until the key lines are read, since TableIndex decides their direction.
    // Keys 10 and 20 with values 2 and 6 give 4 / 10 = 0.4, or 10 / 4 = 2.5 when indexed by flow.
    // Equal neighbours get slope 0 instead of a division by zero.
    for (std::size_t t = 1; t <= T; ++t)
        for (std::size_t j = 1; j < N; ++j) {
            const double dx = r.x[j + 1] - r.x[j], dy = r.y[t][j + 1] - r.y[t][j];
            const double den = r.flow_indexed ? dy : dx;
            r.s[t][j] = den == 0 ? 0 : (r.flow_indexed ? dx : dy) / den;
        }
    return r;
}

// 1 March gives 31 + 28 + 1 = 60, and 29 February gives 60 too, so leap years do not shift later
// days.
int day_of_year(std::int64_t month, std::int64_t day) {
    static constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int doy = static_cast<int>(day);
    for (std::int64_t m = 1; m < month && m <= 12; ++m) doy += lengths[m - 1];
    return doy;
}

// Up to the first table's day, table 1 holds alone. With days 1, 100 and 200, day 150 gives t = 3
// and g = 50 / 100 = 0.5, while day 250 gives t = 3 with g cut from 1.5 to 1. A blend always has t
// of at least 2, so table t - 1 exists.
table_blend blend_of(const rule_table& r, int doy) {
    table_blend b;
    if (r.tables > 1 && doy > r.day[1]) {
        b.t = r.tables;
        for (int t = 2; t <= r.tables; ++t)
            if (r.day[static_cast<std::size_t>(t)] >= doy) {
                b.t = t;
                break;
            }
        const auto t = static_cast<std::size_t>(b.t);
        b.g = std::min(1.0, static_cast<double>(doy - r.day[t - 1]) / (r.day[t] - r.day[t - 1]));
    }
    return b;
}

double table_value(const rule_table& r, const table_blend& b, double h) {
    const auto t = static_cast<std::size_t>(b.t);
    const int N = r.rows;
    const auto at = [](int j) { return static_cast<std::size_t>(j); };
    if (!r.flow_indexed) {
        if (h > r.x[at(N)]) return r.y[t][at(N)];
        // Scans downwards for the first key below h, which relies on keys ascending with the row.
        // For keys 10 and 20 with values 2 and 6, h = 15 gives 2 + 0.4 * 5 = 4, and h = 10 gives
        // 0.
        for (int i = N - 1; i >= 1; --i) {
            if (!(h > r.x[at(i)])) continue;
            double l = r.y[t][at(i)] + r.s[t][at(i)] * (h - r.x[at(i)]);
            if (t >= 2) l = b.g * l + (1 - b.g) * (r.y[t - 1][at(i)] + r.s[t - 1][at(i)] * (h - r.x[at(i)]));
            return l;
        }
        return 0;
    }
    if (N < 2) return 0;
    for (int i = N - 1; i >= 1; --i) {
        // The value column is the key here, so it must be blended for the day before it can be
        // compared with h. In the same example, h = 4 gives 10 + 2.5 * 2 = 15.
        const double Y = t >= 2 ? b.g * r.y[t][at(i)] + (1 - b.g) * r.y[t - 1][at(i)] : r.y[t][at(i)];
        if (!(h > Y)) continue;
        const double S = t >= 2 ? b.g * r.s[t][at(i)] + (1 - b.g) * r.s[t - 1][at(i)] : r.s[t][at(i)];
        return r.x[at(i)] + S * (h - Y);
    }
    return 0;
}

int weekday_of(const step_date& d) {
    using namespace std::chrono;
    // Going back one hour puts hour 0 on the previous day, while hour 1 stays on its own.
    const std::int64_t minutes = civil_minutes(d) - 60;
    // Rounds down for times before the epoch as well: -1 minute gives day -1, where plain division
    // would give 0.
    const std::int64_t days = minutes >= 0 ? minutes / 1440 : -((-minutes + 1439) / 1440);
    const weekday w{sys_days{std::chrono::days{days}}};
    return static_cast<int>(w.iso_encoding());
}

bool in_window(const rule_table& r, int t, const step_date& d, bool minus_one_every_day) {
    const auto k = static_cast<std::size_t>(t);
    // A reservoir rule without weekdays holds at every hour of every day.
    if (r.weekdays[k] == -1 && minus_one_every_day) return true;
    const int day = weekday_of(d);
    bool on_day = false;
    if (r.weekdays[k] == -1) {
        on_day = day == 1;
    } else {
        // Each digit names one day, so 12345 covers Monday to Friday and the order of the digits
        // does not matter.
        const std::string digits = std::to_string(r.weekdays[k]);
        on_day = digits.find(static_cast<char>('0' + day)) != std::string::npos;
    }
    // Both bounds are included: 8 to 17 accepts hour 8 and hour 17.
    return on_day && r.start_hour[k] <= d.hour && d.hour <= r.stop_hour[k];
}

}  // namespace vandra
