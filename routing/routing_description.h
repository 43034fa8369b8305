#pragma once
// The routing descriptions of "[routing_model]": one per routing element,
// starting at a line with "TG" and going on over the lines with "OL",
// "SUMTRIB", "ZL", "AL" or "SP" (and no "TG"), joined with a blank between the lines.
// This reads the joined text of one description; the module reads the lines.
// Keywords are whole tokens (routing/description_keywords.h).
//
//   TG <code> ... =<catchment area km2> ... =<relative area>
//   OL <code> then ten channel values, each the first number after the next "="
//   SUMTRIB <code>&<code>&... (at most nine further codes, ended by a blank,
//           "(" or "k") then the ten channel values
//   ZL <inflow code> ... =<mode> ...: "constant <value>", "extern <file>
//      <start row> <first column>" or "intern"; then the ten channel values
//   AL <code> ... =<mode>: "intern <min> <fraction> <max> <unit>", "extern
//      <output> <min> <fraction> <max> <unit>", "from_file ... input_file =
//      <file> ... =<column> ... =<output>", "intern_with_rule",
//      "extern_with_rule <output>", "intern_with_rule_from_reservoir"
//      (words cut at ")"; 44 for another mode)
//   SP <code> ... file = <name> ... V0 = <volume> ... C0 = <nine numbers>
//      [... dTmin = <seconds>]
//
// Faults are thrown as description_fault with the FATAL text and the code:
// 17 an expected number missing, 41 subbasin codes and areas, 42 inflows,
// 35 reservoir keys.

#include <string>
#include <string_view>
#include <vector>

#include "routing/channel_hydraulics.h"

namespace vandra {

struct description_fault {
    int code = 0;
    std::string message;  // begins with "FATAL: "
};

// Running totals of the counting pass.
struct description_counts {
    int elements = 0, tributaries = 0, summed = 0, ampersands = 0, inflows = 0, abstractions = 0, reservoirs = 0;
};

// Adds the entries of one line; false (nothing added) when the line holds
// no keyword and so ends the list.
bool count_description_line(std::string_view line, description_counts& counts);

enum class channel_kind { tributary, summed, inflow };
enum class inflow_mode { constant = 1, intern = 3, external = 4 };

struct inflow_setting {
    inflow_mode mode = inflow_mode::constant;
    double constant = 0;
    std::string file;
    int start_row = 0;
    int first_column = 0;
};

struct channel_description {
    channel_kind kind = channel_kind::tributary;
    int ordinal = 0;
    int code = 0;              // subbasin code, or the inflow code
    std::vector<int> listed;   // further subbasin codes of a SUMTRIB
    channel_parameters values; // as given, before defaults
    inflow_setting inflow;
};

enum class abstraction_mode {
    intern = 3,
    external = 4,
    from_file = 5,
    intern_with_rule = 6,
    extern_with_rule = 7,
    intern_with_rule_from_reservoir = 8
};

// An "AL" entry: the code (also that of the internal inflow it feeds), the
// mode word after the next "=" and what the mode reads after it.
struct abstraction_description {
    int code = 0;
    abstraction_mode mode = abstraction_mode::intern;
    double minimum = 0, fraction = 0, maximum = 0;  // intern, extern
    bool in_m3s = false;                            // the unit word names m3/s: minimum and maximum are converted
    std::string output;                             // extern, from_file, extern_with_rule
    std::string input;                              // from_file
    int column = 0;                                 // from_file: 0 is the first value column
};

// An "SP" entry: its keys follow it in the order "file =", "V0 =", "C0 ="
// (nine numbers, one per possible tracer) and, optionally, "dTmin =" (the
// release sub-step, above 0).  A missing key, fewer than nine C0 numbers or
// a dTmin not above 0 is refused (35).
inline constexpr int reservoir_concentrations = 9;

struct reservoir_description {
    int code = 0;
    std::string file;           // as given; the output directory is put in front later
    double initial_volume = 0;  // m^3
    std::vector<double> initial_concentrations;  // reservoir_concentrations values
    double dt_min = 60;                          // s
};

struct element_description {
    int code = 0;
    double area = 0, relative_area = 0;
    std::vector<channel_description> channels;  // OL, then SUMTRIB, then ZL
    std::vector<abstraction_description> abstractions;
    std::vector<reservoir_description> reservoirs;
    description_counts counts;                  // this description's own entries ("&" signs included)
};

// What the parser checks codes against: the largest subbasin code and the
// subbasin number of every code 0..max_code (0: no subbasin).
struct subbasin_codes {
    int max_code = 0;
    const std::vector<int>* number = nullptr;
    bool is_subbasin(int code) const;
};

inline constexpr int max_summed_codes = 9;
inline constexpr std::size_t max_mode_word = 19;
inline constexpr std::size_t max_inflow_file = 299;

// Reads one joined description (number: its place in the list, from 1).
element_description parse_element(std::string_view text, int number, const subbasin_codes& codes, int total_inflows,
                                  const std::string& module_name);

// The limits of line 3 of the section: an empty text when they can build
// tables (0 < q_min < q_max, at least one interval and one sub-interval),
// else what is wrong.
std::string table_limits_fault(double q_min, double q_max, double intervals, int sub_intervals);

}  // namespace vandra
