/*
 * Turns the joined text of one routing description into an element with its channels, abstractions
 * and reservoirs. parse_element makes one pass per keyword over the same text: TG first, because
 * the later checks need the element's own code, then OL, SUMTRIB, ZL, AL and SP. The reader's
 * methods take a position and move it behind what they read, so each pass resumes its keyword
 * search after the entry just parsed. The first fault ends the parsing with a description_fault
 * that carries a code and the message. count_description_line tallies the same keywords line by
 * line, and table_limits_fault checks the limits of the discharge tables on their own.
 */
#include "routing/routing_description.h"

#include <cctype>
#include <climits>
#include <cmath>

#include "core/text_tokens.h"
#include "routing/description_keywords.h"

namespace vandra {

namespace {

// Used only in fault messages; the order must match the order in which channel_values reads the
// numbers.
constexpr const char* value_names[] = {
    "storage constant of the mean channel", "storage constant of the flood plain", "width of the mean channel",
    "width of the flood plains",            "depth of the mean channel",           "Manning coefficient of the mean channel",
    "Manning coefficient of the flood plain", "slope",                             "channel length",
    "catchment area"};

// Scanning helpers over the text of one description. The position belongs to the caller, so
// several passes can walk the same text independently. The text is held as a view and must outlive
// the reader.
class reader {
public:
    reader(std::string_view text, int number) : text_(text), number_(number) {}

    // Quotes the whole description behind the message, so the entry at fault can be found in the
    // input.
    [[noreturn]] void fail(int code, const std::string& what) const {
        throw description_fault{code, "FATAL: " + what + "\nin routing description " + std::to_string(number_) +
                                          ":\n" + std::string(text_)};
    }

    // An integer right after pos (blanks skipped); pos moves behind it.
    int integer_at(std::size_t& pos, const std::string& what) const {
        // With "TG12" and pos 2 this returns 12 and leaves pos at 4. The end of the text counts as
        // a missing number, and pos is left alone on a fault.
        const std::size_t at = skip_scanf_space(text_, pos);
        int value = 0;
        const std::size_t used = at < text_.size() ? scan_number(text_.substr(at), value) : 0;
        if (used == 0) fail(17, "no " + what + " found");
        pos = at + used;
        return value;
    }

    // The first number after the next "=" from pos; pos moves behind it.
    double value_after_equals(std::size_t& pos, const std::string& what) const {
        // What stands before the "=" is not compared with anything: the numbers are told apart by
        // their order alone.
        const std::size_t eq = text_.find('=', pos);
        if (eq == std::string_view::npos) fail(17, "no \"=\" before the " + what);
        const std::size_t at = skip_scanf_space(text_, eq + 1);
        double value = 0;
        const std::size_t used = at < text_.size() ? scan_number(text_.substr(at), value) : 0;
        if (used == 0 || !std::isfinite(value)) fail(17, "no number for the " + what + " after \"=\"");
        pos = at + used;
        return value;
    }

    // The next word from pos (blanks skipped); pos moves behind it.
    std::string word_at(std::size_t& pos) const {
        // At the end of the text the word is empty and no fault is raised; callers that need a
        // word check for that.
        const std::size_t at = skip_scanf_space(text_, pos);
        const std::string_view w = at < text_.size() ? scanf_word(text_, at) : std::string_view();
        pos = at + w.size();
        return std::string(w);
    }

    channel_parameters channel_values(std::size_t& pos) const {
        double v[10];
        // Reads ten "=" values in a row; v[i] goes to the i-th field of channel_parameters, so a
        // change of order there must be made here and in value_names too.
        for (int i = 0; i < 10; ++i) v[i] = value_after_equals(pos, value_names[i]);
        return {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9]};
    }

    std::string_view text() const { return text_; }

private:
    std::string_view text_;
    int number_;
};

std::string tributary_not_subbasin(int code) {
    return "FATAL: there cant be a tributary with code " + std::to_string(code) + " for no subbasin (according to zones)";
}

std::string tributary_is_own(int own, int ordinal) {
    return "FATAL: subbasin " + std::to_string(own) + ": code of tributary " + std::to_string(ordinal) + " (" +
           std::to_string(own) + ") is equal to subbasin code!\nIt is not allowed to rout the outflow of a subbasin "
           "back into \nthe same subbasin. Use a reservoir instead.";
}

}  // namespace

// Adds to the counts, so they can run over many lines. A line without a keyword returns false and
// leaves them as they were.
bool count_description_line(std::string_view line, description_counts& counts) {
    if (!has_any_keyword(line)) return false;
    // Counts at most one TG per line, whereas the other keywords are counted at every occurrence.
    if (find_keyword(line, "TG") != no_keyword) ++counts.elements;
    counts.tributaries += count_keyword(line, "OL");
    counts.ampersands += count_occurrences(line, "&");
    counts.summed += count_keyword(line, "SUMTRIB");
    counts.inflows += count_keyword(line, "ZL");
    counts.abstractions += count_keyword(line, "AL");
    counts.reservoirs += count_keyword(line, "SP");
    return true;
}

// A code is a subbasin only if its entry in the table is above 0. The range tests come first
// because they guard the index, also when max_code and the size of the table differ.
bool subbasin_codes::is_subbasin(int code) const {
    return number != nullptr && code >= 0 && code <= max_code && static_cast<std::size_t>(code) < number->size() &&
           (*number)[static_cast<std::size_t>(code)] > 0;
}

element_description parse_element(std::string_view text, int number, const subbasin_codes& codes, int total_inflows,
                                  const std::string& module_name) {
    const reader in(text, number);
    element_description e;
    e.counts.tributaries = count_keyword(text, "OL");
    e.counts.summed = count_keyword(text, "SUMTRIB");
    e.counts.ampersands = count_occurrences(text, "&");
    e.counts.inflows = count_keyword(text, "ZL");
    e.counts.abstractions = count_keyword(text, "AL");
    e.counts.reservoirs = count_keyword(text, "SP");
    e.counts.elements = 1;

    const std::size_t tg = find_keyword(text, "TG");
    // Precondition: the text holds a TG keyword, as the position found is used directly.
    std::size_t pos = tg + 2;
    e.code = in.integer_at(pos, "subbasin code after TG");
    if (!codes.is_subbasin(e.code))
        throw description_fault{41, "FATAL: there is no subbasin with code " + std::to_string(e.code)};
    e.area = in.value_after_equals(pos, "catchment area of TG " + std::to_string(e.code));
    e.relative_area = in.value_after_equals(pos, "relative area of TG " + std::to_string(e.code));
    if (!(e.relative_area > 0))
        in.fail(41, "the relative area of TG " + std::to_string(e.code) + " is " + std::to_string(e.relative_area) +
                        "; it must be above 0");

    // Runs on through OL, SUMTRIB and ZL: after two OL and one SUMTRIB, the first ZL gets 4. The
    // channels therefore stand grouped by kind, not in the order of the text.
    int ordinal = 0;
    // Reads the ordinal by reference, so a message names the entry being parsed; ordinal must be
    // raised before the call.
    const auto check_tributary = [&](int code, const char* end) {
        if (!codes.is_subbasin(code)) throw description_fault{41, tributary_not_subbasin(code) + end};
        if (code == e.code) throw description_fault{41, tributary_is_own(e.code, ordinal) + end};
    };

    // The search starts behind the TG values, so an OL standing before TG is not found here; the
    // comparison after the loop catches it.
    for (std::size_t at = find_keyword(text, "OL", pos); at != no_keyword; at = find_keyword(text, "OL", pos)) {
        channel_description c;
        c.kind = channel_kind::tributary;
        c.ordinal = ++ordinal;
        pos = at + 2;
        c.code = in.integer_at(pos, "subbasin code after OL");
        check_tributary(c.code, "\n");
        c.values = in.channel_values(pos);
        e.channels.push_back(std::move(c));
    }
    // Must stay ahead of the SUMTRIB pass, while the channels are still tributaries only. With two
    // OL in the text and one of them before TG, 1 is compared with 2.
    if (static_cast<int>(e.channels.size()) != e.counts.tributaries)
        in.fail(41, "an OL entry stands before the TG entry of its description");

    // Unlike OL, this pass and the later ones start at the beginning of the text, so their entries
    // may also stand before TG.
    std::size_t from = 0;
    for (std::size_t at = find_keyword(text, "SUMTRIB", from); at != no_keyword;
         at = find_keyword(text, "SUMTRIB", from)) {
        channel_description c;
        c.kind = channel_kind::summed;
        c.ordinal = ++ordinal;
        std::size_t p = at + 7;
        c.code = in.integer_at(p, "subbasin code after SUMTRIB");
        check_tributary(c.code, "");
        // The list of further codes ends at a blank, a "(" or a "k". "SUMTRIB5&7&9(" gives the
        // code 5 and the list 7, 9, while in "SUMTRIB5&7 &9" only 7 is listed.
        std::size_t stop = p;
        while (stop < text.size() && !is_scanf_space(text[stop]) && text[stop] != '(' && text[stop] != 'k') ++stop;
        const std::string_view list = text.substr(p, stop - p);
        for (std::size_t amp = list.find('&'); amp != std::string_view::npos; amp = list.find('&', amp + 1)) {
            int listed = 0;
            const std::size_t used = scan_number(list.substr(amp + 1), listed);
            if (used == 0) in.fail(41, "a code after \"&\" of SUMTRIB " + std::to_string(c.code) + " is no number");
            if (!codes.is_subbasin(listed))
                in.fail(41, "SUMTRIB " + std::to_string(c.code) + " lists the code " + std::to_string(listed) +
                                ", which is no subbasin");
            // The listed codes go through the same two tests as the leading code: each must be a
            // subbasin and none may be the element itself.
            if (listed == e.code) throw description_fault{41, tributary_is_own(e.code, ordinal)};
            c.listed.push_back(listed);
        }
        if (c.listed.size() > static_cast<std::size_t>(max_summed_codes))
            in.fail(41, "SUMTRIB " + std::to_string(c.code) + " lists " + std::to_string(c.listed.size()) +
                            " further codes (max. " + std::to_string(max_summed_codes) + ")");
        // Continues from behind the leading code, not from the end of the list; the search for "="
        // passes over the listed codes.
        c.values = in.channel_values(p);
        from = p;
        e.channels.push_back(std::move(c));
    }

    from = 0;
    for (std::size_t at = find_keyword(text, "ZL", from); at != no_keyword; at = find_keyword(text, "ZL", from)) {
        channel_description c;
        c.kind = channel_kind::inflow;
        c.ordinal = ++ordinal;
        std::size_t p = at + 2;
        c.code = in.integer_at(p, "inflow code after ZL");
        // Inflow codes count from 1 to the total for the basin, so 0 and negative codes are
        // refused as well.
        if (c.code > total_inflows || c.code < 1)
            throw description_fault{42, "FATAL: there is/are only " + std::to_string(total_inflows) +
                                            " inflow(s) for the entire basin,\n but the codes ranges from 1 to at "
                                            "least " + std::to_string(c.code) + "! in " + module_name};
        const std::size_t eq = text.find('=', p);
        if (eq == std::string_view::npos) in.fail(17, "no \"=\" before the mode of inflow " + std::to_string(c.code));
        // The mode is the word behind the first "=" after the code; it decides what must follow
        // before the channel values.
        p = eq + 1;
        const std::string mode = in.word_at(p);
        if (mode.size() > max_mode_word)
            in.fail(42, "the mode word of inflow " + std::to_string(c.code) + " has " + std::to_string(mode.size()) +
                            " characters (max. " + std::to_string(max_mode_word) + ")");
        if (mode == "constant") {
            c.inflow.mode = inflow_mode::constant;
            const std::size_t at_value = skip_scanf_space(text, p);
            const std::size_t used = at_value < text.size() ? scan_number(text.substr(at_value), c.inflow.constant) : 0;
            if (used == 0) in.fail(17, "no constant value for inflow " + std::to_string(c.code));
            p = at_value + used;
        } else if (mode == "extern") {
            c.inflow.mode = inflow_mode::external;
            // Three items in a fixed order, separated by blanks: "extern inflow.dat 3 2" reads the
            // file from row 3 and column 2.
            c.inflow.file = in.word_at(p);
            if (c.inflow.file.empty()) in.fail(17, "no file name for inflow " + std::to_string(c.code));
            if (c.inflow.file.size() > max_inflow_file)
                in.fail(42, "the file name of inflow " + std::to_string(c.code) + " has " +
                                std::to_string(c.inflow.file.size()) + " characters (max. " +
                                std::to_string(max_inflow_file) + ")");
            c.inflow.start_row = in.integer_at(p, "start row of inflow " + std::to_string(c.code));
            c.inflow.first_column = in.integer_at(p, "first column of inflow " + std::to_string(c.code));
        } else if (mode == "intern") {
            c.inflow.mode = inflow_mode::intern;
        } else {
            throw description_fault{42, "FATAL: the modus \"" + mode + "\" is not supported for inflow " +
                                            std::to_string(c.code)};
        }
        // Every mode ends with the ten channel values, so p must stand behind the mode's own items
        // here; otherwise a later "=" would be paired with the wrong value.
        c.values = in.channel_values(p);
        from = p;
        e.channels.push_back(std::move(c));
    }

    from = 0;
    // A word ends at ")": the joined lines have no separator, so what follows
    // the ")" may be the next entry, which must not be read over.
    std::size_t p = 0;
    // Leaves p on the ")" itself. In " intern)AL7" the word read is "intern)AL7"; p becomes the
    // start plus 1 blank plus 6 characters, the result is "intern", and the next search still
    // finds AL.
    const auto cut_word = [&]() {
        const std::size_t start = p;
        std::string w = in.word_at(p);
        const std::size_t paren = w.find(')');
        if (paren == std::string::npos) return w;
        p = start + (w.empty() ? 0 : skip_scanf_space(text, start) - start) + paren;
        return w.substr(0, paren);
    };
    for (std::size_t at = find_keyword(text, "AL", from); at != no_keyword; at = find_keyword(text, "AL", from)) {
        abstraction_description a;
        p = at + 2;
        a.code = in.integer_at(p, "abstraction code after AL");
        const std::string of = " of abstraction " + std::to_string(a.code);
        const std::size_t eq = text.find('=', p);
        if (eq == std::string_view::npos) in.fail(17, "no \"=\" before the mode" + of);
        p = eq + 1;
        const std::string mode = cut_word();
        // Reads a bare number at p, with no "=" before it, and refuses infinities and NaN.
        const auto number = [&](const std::string& what) {
            const std::size_t v = skip_scanf_space(text, p);
            double x = 0;
            const std::size_t used = v < text.size() ? scan_number(text.substr(v), x) : 0;
            if (used == 0 || !std::isfinite(x)) in.fail(17, "no " + what + of);
            p = v + used;
            return x;
        };
        const auto word = [&](const std::string& what) {
            std::string w = cut_word();
            if (w.empty()) in.fail(17, "no " + what + of);
            return w;
        };
        // Minimum, fraction and maximum stand in this order, followed by a unit word: "0.5 0.3 2
        // m3/s)" sets in_m3s. Another unit, or none, leaves it false without a fault.
        const auto limits = [&] {
            a.minimum = number("minimum flow");
            a.fraction = number("fraction");
            a.maximum = number("maximum");
            const std::string unit = cut_word();
            a.in_m3s = unit.find("m^3/s") != std::string::npos || unit.find("m3/s") != std::string::npos ||
                       unit.find("m3s") != std::string::npos;
        };
        if (mode == "intern") {
            a.mode = abstraction_mode::intern;
            limits();
        } else if (mode == "extern") {
            a.mode = abstraction_mode::external;
            a.output = word("output file name");
            limits();
        } else if (mode == "from_file") {
            a.mode = abstraction_mode::from_file;
            // The key "input_file" must be present, but the column and the output file are simply
            // what follows the next two "=", so their order is fixed.
            const std::size_t key = text.find("input_file", p);
            const std::size_t key_eq = key == std::string_view::npos ? key : text.find('=', key);
            if (key_eq == std::string_view::npos) in.fail(17, "no \"input_file =\"" + of);
            p = key_eq + 1;
            a.input = word("input file name");
            const std::size_t col_eq = text.find('=', p);
            if (col_eq == std::string_view::npos) in.fail(17, "no \"=\" before the column" + of);
            p = col_eq + 1;
            a.column = in.integer_at(p, "column" + of);
            const std::size_t out_eq = text.find('=', p);
            if (out_eq == std::string_view::npos) in.fail(17, "no \"=\" before the output file name" + of);
            p = out_eq + 1;
            a.output = word("output file name");
        } else if (mode == "intern_with_rule") {
            // The modes with a rule read no limits here; only extern_with_rule has a further item,
            // its output file.
            a.mode = abstraction_mode::intern_with_rule;
        } else if (mode == "extern_with_rule") {
            a.mode = abstraction_mode::extern_with_rule;
            a.output = word("output file name");
        } else if (mode == "intern_with_rule_from_reservoir") {
            a.mode = abstraction_mode::intern_with_rule_from_reservoir;
        } else {
            throw description_fault{44, "FATAL: the modus \"" + mode + "\" is not supported for abstraction " +
                                            std::to_string(a.code)};
        }
        // p stands behind the last item read for the mode, or on its ")", so an entry joined
        // directly to it is the next one found.
        from = p;
        e.abstractions.push_back(std::move(a));
    }
    for (std::size_t at = find_keyword(text, "SP"); at != no_keyword;) {
        reservoir_description r;
        p = at + 2;
        r.code = in.integer_at(p, "reservoir code after SP");
        // A reservoir's keys end where the next reservoir begins.
        const std::size_t next = find_keyword(text, "SP", p);
        // Cut only at the end, so that positions in own and in the full text are the same and p
        // can be used with both. Without the cut, a reservoir lacking V0 would pick up that of its
        // successor.
        const std::string_view own = text.substr(0, next);
        const auto fault = [&](const std::string& what) {
            throw description_fault{35, "FATAL: for reservoir " + std::to_string(r.code) + ": " + what};
        };
        // Finds the key from q on and moves q behind the "=" that follows it; q stays put when
        // either is missing, and the caller words the fault.
        const auto behind_key = [&](std::string_view key, std::size_t& q) {
            const std::size_t k = own.find(key, q);
            const std::size_t eq = k == std::string_view::npos ? k : own.find('=', k + key.size());
            if (eq == std::string_view::npos) return false;
            q = eq + 1;
            return true;
        };
        const auto number_at = [&](std::size_t& q, double& x) {
            const std::size_t v = skip_scanf_space(own, q);
            const std::size_t used = v < own.size() ? scan_number(own.substr(v), x) : 0;
            if (used == 0 || !std::isfinite(x)) return false;
            q = v + used;
            return true;
        };
        // The keys are expected in the order file, V0, C0, because each search starts where the
        // last one ended.
        if (!behind_key("file", p)) fault("no \"file =\" found!");
        r.file = in.word_at(p);
        if (r.file.empty()) fault("no \"file =\" found!");
        if (!behind_key("V0", p) || !number_at(p, r.initial_volume)) fault("no \"V0 =\" found!");
        // A reservoir cannot hold less than nothing; its balance would start from water that is not there.
        if (r.initial_volume < 0) fault("V0 must not be negative");
        if (!behind_key("C0", p)) fault("no \"C0 =\" found!");
        // The concentrations are consecutive numbers behind a single "=". The first item that is
        // no number stops the reading, and the message tells how many were found.
        for (int i = 0; i < reservoir_concentrations; ++i) {
            double c = 0;
            if (!number_at(p, c))
                fault("\"C0 =\" needs " + std::to_string(reservoir_concentrations) + " numbers, found " +
                      std::to_string(i));
            r.initial_concentrations.push_back(c);
        }
        // dTmin is optional: without the key, r.dt_min keeps its default, but a key without a
        // number is a fault. It is looked for behind the concentrations only.
        std::size_t q = p;
        if (own.find("dTmin", p) != std::string_view::npos) {
            if (!behind_key("dTmin", q) || !number_at(q, r.dt_min)) fault("no number after \"dTmin =\"");
            if (!(r.dt_min > 0)) fault("dTmin must be above 0 seconds");
        }
        e.reservoirs.push_back(std::move(r));
        // The entry found before parsing is taken up next; when there was none, this ends the
        // loop.
        at = next;
    }
    return e;
}

// Returns the text of the first limit broken, or an empty string when all hold. The comparisons
// are negated so that NaN fails them too, and intervals, given as a double, must stay below
// INT_MAX to fit an int.
std::string table_limits_fault(double q_min, double q_max, double intervals, int sub_intervals) {
    if (!(q_min > 0) || !std::isfinite(q_min)) return "the minimum specific discharge must be above 0";
    if (!(q_max > q_min) || !std::isfinite(q_max))
        return "the maximum specific discharge must be above the minimum";
    if (!(intervals >= 1) || !(intervals < INT_MAX)) return "the tables need at least 1 interval";
    if (sub_intervals < 1) return "the time step needs at least 1 sub-interval";
    return {};
}

}  // namespace vandra
