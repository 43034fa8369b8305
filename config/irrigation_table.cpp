// The irrigation switch, the irrigation table with its event lists, and the
// check and renumbering of the irrigation grid's codes.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "app/diagnostics_log.h"
#include "app/text_format.h"
#include "config/code_checks.h"
#include "config/defaultini.h"
#include "config/derived_grid_support.h"
#include "config/irrigation_rules.h"
#include "config/key_text.h"
#include "core/parallel_rows.h"
#include "tables/table_layout.h"

namespace vandra {

namespace {

// Its last number, 29, is also what entry_fault and showIrrigationRules throw.
constexpr table_kind irrigation_kind{"[irrigation_table]", "irrigation table", ": some values could not be read\n", 29};
constexpr std::size_t max_rule_text = 1200;

const std::string rule_line(71, '-');

// Values of the table read one after the other over as many lines as they
// take, as free-format input reads them.
class value_reader {
public:
    explicit value_reader(modelobject& mo) : mo_(mo) {}

    // False means either the end of the file or an item that does not convert; in the second case
    // pos_ stays in front of that item.
    bool next_int(int& value) { return fill() && key_text::next_int(line_, pos_, value); }
    bool next_double(double& value) { return fill() && key_text::next_double(line_, pos_, value); }
    bool next_word(std::string& value) { return fill() && key_text::next_word(line_, pos_, value); }

    // What is left of the current line, without its line end.
    std::string rest_of_line() {
        // Unlike the next_ calls this does not move on to another line, so schedule rules have to
        // start on the line that holds psi_wet; if nothing follows there, the result is empty.
        std::string rest = pos_ < line_.size() ? line_.substr(pos_) : std::string();
        // Marks the line as used up, so that the next fill() fetches a new one and the next entry
        // does not begin inside the rule text.
        pos_ = line_.size();
        while (!rest.empty() && (rest.back() == '\n' || rest.back() == '\r')) rest.pop_back();
        return rest;
    }

private:
    // Moves to the next line while the current one holds nothing more; false at the end of the file.
    bool fill() {
        // The search also finds nothing when line_ is empty or pos_ stands at its end, so the very
        // first call reads a line and blank lines are passed over.
        while (line_.find_first_not_of(" \t\r\n\v\f", pos_) == std::string::npos) {
            if (!read_entry_line(mo_, line_)) return false;
            pos_ = 0;
        }
        return true;
    }

    modelobject& mo_;
    std::string line_;
    std::size_t pos_ = 0;
};

// The number logged is the entry's place in the table, counted from 1, not the code read from the
// file, which may be the very value that failed.
[[noreturn]] void entry_fault(diagnostics_log& log, int position, std::string_view what) {
    log << "FATAL: for irrigation code " << position << std::string(what) << "[end-entry]";
    throw 29;
}

}  // namespace

// Ends in a throw on every call, and readIrrigationTable relies on that: it has no break or return
// behind its calls.
void defaultini::showIrrigationRules(int position) {
    log() << "FATAL: irrigation description for irrigation type " << position << " is wrong "
          << "there are 4 possible ways to define irrigation rules:\n"
             "two schedule variants:\n"
             "1.: \"starting from MM DD with XX mm to MM DD with YY mm every ZZ day\"\n"
             "2.: \"starting from MM DD with XX mm AA times every ZZ days\"\n"
             "MM and DD are month and day,\n"
             "XX is the first amount per irrigation event in mm/day,\n"
             "ZZ is the time step in days,\n"
             "YY is the last amount (amounts between are interpolated linearly),\n"
             "AA is a repeat counter (second variant only).\n"
             "The model recognises the variants by the keywords \"starting from\", \"to\" and \"times\".\n"
             "Several schemes may stand in one row, all of the same variant and separated by a semicolon.\n"
             "3.: irrigation control by demand (1): suction (psi) for start and end of irrigation must be provided\n"
             "4.: irrigation control by demand (2): ratio between ETR and ETP for irrigation start must be provided\n"
          << "[end-entry]";
    throw 29;
}

// For a variant of 1 or less neither the switch nor the table is touched; with the switch at 0 the
// table section is not looked for.
void defaultini::readIrrigationTable(int soil_model_variant) {
    if (soil_model_variant <= 1) return;
    find_section("[irrigation]", true);
    read_value(irrigationSwitch, "irrigation switch");
    if (irrigationSwitch == 0) return;

    find_section(irrigation_kind.header, true);
    const int n = read_entry_count(*this, irrigation_kind);
    // Entries are added as they are read: a count the file cannot hold ends
    // at the end of the file instead of reserving memory for it.
    std::vector<irrigation_entry> table(1);
    // Element 0 is the header record, so the entry at position i of the table stands at index i,
    // which check_irrig_Codes builds on.
    table[0].code = n;
    // Only the first allocation is capped: a count of 5000 reserves 1001 elements, and the vector
    // grows from there if the file really holds more.
    table.reserve(static_cast<std::size_t>(std::min(n, 1000)) + 1);
    // One reader serves the whole table because it keeps the current line and position. Entries
    // are not tied to line starts: what is left on a line after a complete entry is read as the
    // beginning of the next one.
    value_reader in(*this);
    for (int i = 1; i <= n; ++i) {
        // The reference holds only until the next emplace_back, which may move the elements once
        // the reserve is used up; it is therefore taken anew for each entry.
        irrigation_entry& e = table.emplace_back();
        e.code = i;
        // The order of the conditions is the order of the columns, since each call consumes one
        // item. A name of 50 characters passes, one of 51 is refused.
        if (!in.next_int(e.code) || !in.next_word(e.name) || e.name.size() > irrigation_entry::max_name_length ||
            !in.next_int(e.method) || !in.next_int(e.origin)) {
            entry_fault(log(), i, ": code, name, method, or origin could not be read correctly\n");
        }
        // This method has one value in the file where the others have two; reading a suction pair
        // here would swallow the first values of the next entry.
        if (e.method == irrigation_by_etr_ratio) {
            if (!in.next_double(e.minEtrEtp)) entry_fault(log(), i, ": min(ETR/ETP) could not be read correctly\n");
            e.psi_dry = irrigation_entry::etr_ratio_psi_dry;
            e.psi_wet = irrigation_entry::etr_ratio_psi_wet;
        } else if (!in.next_double(e.psi_dry) || !in.next_double(e.psi_wet)) {
            entry_fault(log(), i, ": psi_dry or psi_wet could not be read correctly\n");
        }

        if (e.method == irrigation_by_dates) {
            int count = 0;
            // A count of 0 is accepted and leaves the event list empty; the month, day and amount
            // triples may run over several lines.
            if (!in.next_int(count) || count < 0) entry_fault(log(), i, ": tabcnt could not be read correctly\n");
            for (int k = 1; k <= count; ++k) {
                int month = 0, day = 0;
                double amount = 0;
                if (!in.next_int(month) || !in.next_int(day) || !in.next_double(amount)) {
                    const std::string s = std::to_string(k);
                    entry_fault(log(), i,
                                " month[" + s + "] or day[" + s + "] or amount[" + s + "] could not be read\n");
                }
                e.add_event(month, day, amount);
            }
        } else if (e.method == irrigation_by_schedule) {
            const std::string rules = in.rest_of_line();
            // Cutting the row would drop or change its last rules unseen.
            if (rules.size() > max_rule_text) {
                log() << "FATAL: for irrigation code " << i << ": the irrigation rules are longer than "
                      << max_rule_text << " characters\n" << "[end-entry]";
                showIrrigationRules(i);
            }
            // The events are appended to e during the call. Those left by a rule before a faulty
            // one do no harm, because each fault throws and the local table is dropped.
            switch (add_schedule_events(rules, month_days, e)) {
                case schedule_fault::none:
                    break;
                case schedule_fault::no_form_keyword:
                    log() << "FATAL: none of the keywords \"to\" or \"times\" could be found!\n" << "[end-entry]";
                    // No break is needed here or below: the call throws, so control does not run
                    // into the next case.
                    showIrrigationRules(i);
                case schedule_fault::short_interval:
                    log() << "FATAL: for irrigation code " << i
                          << ": the interval of an irrigation rule must be at least 1 day\n" << "[end-entry]";
                    showIrrigationRules(i);
                case schedule_fault::too_many_repeats:
                    log() << "FATAL: for irrigation code " << i
                          << ": an irrigation rule repeats more often than the year has days\n" << "[end-entry]";
                    showIrrigationRules(i);
                case schedule_fault::unreadable:
                    showIrrigationRules(i);
            }
        }
    }
    // The member is replaced only after the last entry was read; a throw before this leaves the
    // former table in place.
    irrigationTable = std::move(table);
}

// Turns the codes in the grid into positions in irrigationTable, so that a cell value can index
// the table directly. The table keeps its own codes, so a second run on the same grid would take
// positions for codes.
void defaultini::check_irrig_Codes(int irrigation_index) {
    if (irrigation_index <= 0 || instance_count > 1) return;
    grid_entry& e = pool()[irrigation_index];
    double** g = e.data;
    double** zones = zone_data(*this);
    if (g == nullptr || zones == nullptr) return;
    std::vector<int> codes;
    // Collected in table order from element 1, so that a position in the map equals the index in
    // irrigationTable; position 0 stands for an unknown code.
    for (std::size_t j = 1; j < irrigationTable.size(); ++j) codes.push_back(irrigationTable[j].code);
    const code_map map(std::move(codes));
    const int r0 = static_cast<int>(std::max<std::int64_t>(e.first_row, 1));
    const int r1 = static_cast<int>(std::min<std::int64_t>(e.last_row, nrows));
    const int columns = ncols;
    const double nd = nodata;

    log() << "1.: checking codes in irrigation grid" << "[end-entry]";
    // A value of 0 or less means no irrigation.  The first unknown code in
    // row order is reported, whatever the threads did.
    for_each_row(&log(), row_range{r0, r1, columns}, [&](int i, row_report& report) {
        if (g[i] == nullptr || zones[i] == nullptr) return;
        for (int j = 1; j <= columns; ++j) {
            // Only cells with a valid zone are checked. The pass changes nothing, so an unknown
            // code ends the run with the grid still as it was read.
            if (zones[i][j] > nd && g[i][j] > 0 && map.position(grid_code(g[i][j])) == 0) {
                report.add("FATAL: \n" + rule_line + "\nirrigation type " + printed("%g", g[i][j]) + " in grid " +
                           e.file_name + " (" + e.name +
                           ")\nis not present in the irrigation table in the control file \n" + rule_line + "\n\n");
                throw 31;
            }
        }
    });

    log() << "2.:replacing codes in irrigation grid " << e.file_name << "[end-entry]";
    for (int j = 1; j <= map.size(); ++j) {
        const int c = map.code_at(j);
        // Codes that already equal their position are not logged; a code standing twice in the
        // table is logged at most once, for the entry the lookup leads to.
        if (c != j && map.position(c) == j) log() << c << " replaced by " << j << " ..." << "[end-entry]";
    }
    // All cells are renumbered from their values as read, so a code that is
    // also a later position is not renumbered twice; cells without
    // irrigation keep their value.
    for_each_row(nullptr, row_range{r0, r1, columns}, [&](int i) {
        if (g[i] == nullptr) return;
        for (int j = 1; j <= columns; ++j) {
            if (!(g[i][j] > 0)) continue;
            // With table codes 5 and 1, a cell of 5 becomes 1 and a cell of 1 becomes 2; replacing
            // code by code over the whole grid would turn both into 2.
            const int position = map.position(grid_code(g[i][j]));
            // Zones are not looked at in this pass, so a cell outside them may hold an unknown
            // code; it keeps its value.
            if (position > 0) g[i][j] = position;
        }
    });
}

}  // namespace vandra
