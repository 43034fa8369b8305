#pragma once
// The rule table of an abstraction ("[abstraction_rule_abstraction_%d]"):
// N rows of a key value and one value column per table; each table holds
// fully on its day of the year, and between two such days the two tables
// are blended.  Line 1: N, then the days of the tables (none for one
// table); then N rows; then in any order "TargetCap =", "WeekDays =",
// "start_hour =", "stop_hour =" (one value per table) and "TableIndex ="
// (a text holding "Flow" swaps key and value columns).  The section ends
// at a line with "[", an empty line or the end of the file.

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "routing/step_date.h"

namespace vandra {

class diagnostics_log;

struct rule_fault {
    int code = 34;
    std::string message;  // begins with "FATAL: "
};

struct rule_table {
    int rows = 0, tables = 0;
    std::vector<int> day;                   // 1..T
    std::vector<double> x;                  // 1..N
    std::vector<std::vector<double>> y, s;  // [t][1..N]
    std::vector<double> cap;                // 1..T, -1: none
    std::vector<std::int64_t> weekdays;     // 1..T, decimal digits 1 (Monday) .. 7; -1: none given
    std::vector<int> start_hour, stop_hour;  // 1..T, -1: none given
    bool flow_indexed = false;
};

// The lines after the header line of the control file (rewound first): a
// line whose first word is the header; the lines up to the one that ends the
// section, carriage returns dropped.  False when no line has the header.
bool rule_section_lines(std::istream& control, const std::string& header, std::vector<std::string>& lines);

// The lines after the header (the end condition is applied here).  Days
// that do not ascend strictly and rows with fewer numbers than the tables
// need are refused (34).
rule_table read_rule_table(const std::vector<std::string>& lines, const std::string& header);

// The rule table of the section `header` of the control file; a missing
// section or a faulty table is a FATAL entry in log and its code (34) thrown.
rule_table read_rule_section(std::istream& control, const std::string& header, diagnostics_log& log);

// Day of the year with February at 28 days.
int day_of_year(std::int64_t month, std::int64_t day);

// The table of a day and its weight; the weight is at most 1, so past the
// last table's day the last table holds alone.
struct table_blend {
    int t = 1;
    double g = 1;
};
table_blend blend_of(const rule_table& r, int doy);

// The table's value at the key h: linear between rows, the last row's value
// above them, 0 at or below the first key (in both orientations).
double table_value(const rule_table& r, const table_blend& b, double h);

// Weekday 1 (Monday) .. 7 of the civil date; hour 0 belongs to the day before.
int weekday_of(const step_date& d);

// Whether table t acts at the date: its weekdays hold the day's digit and
// the hour lies within its hours.  -1 as weekdays: Mondays only
// (minus_one_every_day false, abstraction rules) or every day and every hour,
// whatever the hours say (reservoir rules).
bool in_window(const rule_table& r, int t, const step_date& d, bool minus_one_every_day);

}  // namespace vandra
