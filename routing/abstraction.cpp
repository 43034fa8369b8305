/*
 * Works out how much water a routing element gives up in a step and keeps rows of flow for a
 * tab-separated result file. The constructor converts fixed limits to mm per step or moves a
 * discharge file to its start row. The rule modes also need ReadRuleTable before the first
 * evaluation, which indexes the table unchecked. Abstract adds the amount of a step to the
 * caller's running total. Rows collect in memory and are appended to the file, so
 * create_output_file has to run before the first flush.
 */
#include "routing/abstraction.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>

#include "app/diagnostics_log.h"
#include "app/interrupt_handling.h"
#include "app/platform.h"
#include "app/text_format.h"
#include "core/grid_file.h"

namespace vandra {

AL_class::AL_class(diagnostics_log& log, const abstraction_description& d, double conversion_area, double step,
                   const step_date& start, const std::string& output_directory)
    : code(d.code), mode(d.mode), area(conversion_area), dt(step), log_(log) {
    if (mode == abstraction_mode::intern || mode == abstraction_mode::external) {
        // area and dt are already set by the initializer list, so the conversion can be used here.
        // With dt 60 and area 36, 10 m3/s become 10 * 0.06 * 60 / 36 = 1 mm.
        minimum = d.in_m3s ? M3sToMm(d.minimum) : d.minimum;
        fraction = d.fraction;
        maximum = d.in_m3s ? M3sToMm(d.maximum) : d.maximum;
    }
    if (mode == abstraction_mode::from_file) {
        input_file = d.input;
        column = d.column;
        // Cleared so that the reason reported below cannot stem from an earlier, unrelated call.
        errno = 0;
        try {
            input_ = std::make_unique<series_file>(input_file, 0, 1000000);
        } catch (int) {
            // An int thrown while the file is opened is handled like a failed open: the null
            // pointer leads to the FATAL entry and 37.
            input_.reset();
        }
        if (!input_ || input_->state() == series_file::open_failed || input_->state() == series_file::broken) {
            const int reason = errno != 0 ? errno : ENOENT;
            log_ << "FATAL: error opening " << input_file << file_failure_text(input_file, input_ ? reason : 0)
                 << " for abstraction " << code << "[end-entry]";
            throw 37;
        }
        // Leaves the reader on the row of the start date, where the first dated call of Abstract
        // expects it.
        for (;;) {
            step_date r;
            input_->record_date(r.year, r.month, r.day, r.hour);
            // Short years count from 1900, so 95 becomes 1995; Abstract applies the same shift
            // before it compares dates.
            if (r.year < 1000) r.year += 1900;
            if (r.year == start.year && r.month == start.month && r.day == start.day && r.hour == start.hour) break;
            input_->next_record();
            if (input_->state() == series_file::past_last || input_->state() == series_file::broken) {
                log_ << "FATAL: starting date " << start.day << "." << start.month << "." << start.year << ", "
                     << start.hour << ". h in " << input_file << " not found." << "[end-entry]";
                throw 38;
            }
        }
    }
    if (keeps_rows()) output_file = prefix_directory(output_directory, d.output);
}

void AL_class::create_output_file() {
    if (keeps_rows()) {
        // Opening without append empties an existing file, so a call after a flush would lose the
        // rows already written.
        std::ofstream out(output_file);
        if (out) out << "YY\tMM\tDD\tHH\tm^3/s\n" << "abstraction_" << code << "\n" << "YY\tMM\tDD\tHH\tm^3/s\n";
        // Closing writes out what the stream still holds, so the test after it catches a failed
        // write as well as a failed open.
        out.close();
        if (!out) {
            log_ << "FATAL: error opening " << output_file << file_failure_text(output_file, errno != 0 ? errno : EIO)
                 << " for abstraction " << code << "[end-entry]";
            throw 37;
        }
        buffer_.reserve(64);
    }
}

void AL_class::ReadRuleTable(std::istream& control) {
    if (!ruled()) return;
    const std::string header = "[abstraction_rule_abstraction_" + std::to_string(code) + "]";
    rules = read_rule_section(control, header, log_);
}

void AL_class::ConnectInflow(int subbasin, int tributary, double receiving_catchment) {
    receiving = subbasin;
    receiving_tributary = tributary;
    receiving_area = receiving_catchment;
}

double AL_class::RuleValue(const std::vector<double>& R, const step_date& date, double Q) {
    const table_blend b = blend_of(rules, day_of_year(date.month, date.day));
    double l = table_value(rules, b, Q);
    // Into a connected channel the cap holds for what flows there already plus the abstraction.
    if (receiving >= 1 && receiving_tributary >= 1) {
        // The runoff there is converted with the receiving area, which is why MmToM3s with its own
        // area does not fit. If the rule gives 3 m3/s, 4 already flow and the cap is 5, then 5 < 7
        // and the result is 5 - 4 = 1.
        const double o = R[static_cast<std::size_t>(receiving_tributary)] * receiving_area * 16.6666667 / dt;
        const double c = rules.cap[static_cast<std::size_t>(b.t)];
        if (c < l + o) l = std::max(0.0, c - o);
    }
    return M3sToMm(l);
}

double AL_class::RuleValueInWindow(const std::vector<std::vector<double>>& flows, const step_date& date,
                                   double key) const {
    if (date.month < 1) return 0;
    const table_blend b = blend_of(rules, day_of_year(date.month, date.day));
    // While two tables blend, the weekdays, hours and cap come from the later one, b.t, alone; the
    // earlier one only contributes to the value.
    if (!in_window(rules, b.t, date, false)) return 0;
    double l = table_value(rules, b, key);
    if (receiving >= 1 && receiving_tributary >= 1) {
        const auto t = static_cast<std::size_t>(receiving_tributary);
        // If the tributary has no delay line with a position 1, the cap is skipped and the rule's
        // value stands.
        if (t < flows.size() && flows[t].size() > 1) {
            const double o = flows[t][1] * receiving_area * 16.6666667 / dt;
            const double c = rules.cap[static_cast<std::size_t>(b.t)];
            if (c < l + o) l = std::max(0.0, c - o);
        }
    }
    return l;
}

// T arrives as what has been taken from A so far and leaves raised by the result, so successive
// calls on one discharge share what is left.
double AL_class::Abstract(const std::vector<double>& R, double& T, double A, const step_date& date) {
    const double left = A - T;
    double m = 0;
    switch (mode) {
        case abstraction_mode::intern:
        case abstraction_mode::external:
            if (left >= minimum) {
                // The fraction applies to the whole discharge above the minimum, not to what is
                // left. With A 10, minimum 2 and fraction 0.5, E is 4; at T 0 all 4 are taken, but
                // at T 5 only 5 - 2 = 3, so that the minimum stays.
                const double E = (A - minimum) * fraction;
                m = left - E >= minimum ? E : left - minimum;
                m = std::max(0.0, m);
            }
            m = std::min(m, maximum);
            break;
        case abstraction_mode::from_file: {
            // The file holds one row per step from the start date on, as an inflow's.
            if (date.month >= 1) {
                // The end is noted when the last row has been used, so a run that stops with the
                // file passes and only a further dated step fails.
                if (input_ended_ || input_->state() == series_file::broken) {
                    log_ << "FATAL: error reading from " << input_file << " (or from its buffer) for abstraction "
                         << code << "\nreached end of file!" << "[end-entry]";
                    throw 39;
                }
                step_date r;
                input_->record_date(r.year, r.month, r.day, r.hour);
                if (r.year < 1000) r.year += 1900;
                // Each dated call uses up one row, so steps must come in order, once each; a
                // skipped or repeated step shows up here.
                if (r.year != date.year || r.month != date.month || r.day != date.day || r.hour != date.hour) {
                    log_ << "FATAL: error comparing dates in " << input_file << ":\n     read: " << r.year << "."
                         << r.month << "." << r.day << ", " << r.hour << ". h,\nshould be: " << date.year << "."
                         << date.month << "." << date.day << ", " << date.hour << ". h.\n" << "[end-entry]";
                    throw 36;
                }
            }
            // A pass without a date reads the value of the current row too, but does not move on.
            const double v = input_->record_value(column);
            // A missing value is no abstraction.
            m = v <= -9998 ? 0.0 : std::min(left, M3sToMm(v));
            if (date.month >= 1) {
                input_->next_record();
                if (input_->state() == series_file::past_last) input_ended_ = true;
            }
            break;
        }
        case abstraction_mode::intern_with_rule:
        case abstraction_mode::extern_with_rule:
            // The key is the full discharge A in m3/s, while the result is limited to what is
            // left.
            m = std::min(left, RuleValue(R, date, A * area * 16.6666667 / dt));
            break;
        // intern_with_rule_from_reservoir ends here with 0, as its flow comes from
        // RuleValueInWindow.
        default:
            m = 0;
    }
    // A total T above A makes left negative; the bound at 0 keeps T from shrinking.
    m = std::max(0.0, m);
    T += m;
    if (date.month >= 1) taken_mm += m;
    return m;
}

void AL_class::AppendOutputRow(const step_date& date, double flow) {
    if (!keeps_rows()) return;
    // Makes room before adding, so the newest row is always still in memory and needs a final
    // FlushBuffer with a positive flag. The limit is 2097152 / 40 = 52428 rows.
    if (buffer_.size() >= buffer_rows) FlushBuffer(1);
    buffer_.push_back(row{date, flow});
}

void AL_class::FlushBuffer(int flag) {
    if (flag > 0 && keeps_rows()) write_rows();
}

void AL_class::write_rows() {
    // Lives until the function returns and so spans both the writing and the clearing of the
    // buffer.
    sigint_guard hold_off_ctrl_c;
    log_ << "flushing to disk: " << output_file << " (" << 2097152 << " buffersize)" << "[end-entry]";
    std::string text;
    for (const row& r : buffer_)
        append_printed(text, "%2.0lf\t%2.0lf\t%2.0lf\t%2.0lf\t%lg\n", static_cast<double>(r.date.year),
                       static_cast<double>(r.date.month), static_cast<double>(r.date.day),
                       static_cast<double>(r.date.hour), r.flow);
    std::ofstream out(output_file, std::ios::app);
    if (out) out << text;
    out.close();
    if (!out) {
        log_ << "FATAL: error opening reservoir file " << output_file << "[end-entry]";
        throw 65;
    }
    // Reached only after a successful close; when 65 is thrown the rows are still in the buffer.
    buffer_.clear();
}

}  // namespace vandra
