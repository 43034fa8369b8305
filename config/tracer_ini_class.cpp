/*
 * Fills the tracer table from the control file while the object is being constructed, so the
 * caller has the complete result or an error code as soon as the constructor returns. The
 * constructor calls read_settings, which takes the count and then splits a line per tracer into
 * its first word and the rest. A tracer_line searches that rest by key, so the order of the items
 * does not matter. A failure is logged where it is found and travels as a thrown int up to the
 * constructor, which stores it in error and hands back an empty table.
 */
#include "config/tracer_ini_class.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <string_view>
#include <system_error>
#include <utility>

#include "app/diagnostics_log.h"

namespace vandra {

namespace {

// Thrown as an int, so the constructor's catch (int) passes it on; a code of another type would
// end as 103.
constexpr int settings_error = 56;

// Unlike std::isspace, this does not depend on the locale and is well defined for a negative char.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Returns s.size() when nothing but blanks is left, so callers compare with the size before
// reading a character there.
std::size_t skip_blanks(std::string_view s, std::size_t pos) {
    while (pos < s.size() && is_blank(s[pos])) ++pos;
    return pos;
}

// Returns pos itself at a blank or at the end of the text; callers recognise an empty word by
// that.
std::size_t word_end(std::string_view s, std::size_t pos) {
    while (pos < s.size() && !is_blank(s[pos])) ++pos;
    return pos;
}

// The items of one tracer line after its name.  Every failure is a FATAL
// entry and 56.
class tracer_line {
public:
    tracer_line(diagnostics_log& log, std::string_view text, int tracer, int count)
        : log_(log), text_(text), tracer_(tracer), count_(count) {}

    // 1 for `word`, 0 for `negated` (which contains `word` and so wins).
    int kind(const char* word, const char* negated) const {
        if (text_.find(negated) != std::string_view::npos) return 0;
        if (text_.find(word) != std::string_view::npos) return 1;
        log_ << "FATAL: error reading parameters for tracer " << tracer_ << ":\n need a key word \"" << word
             << "\" or \"" << negated << "\"\n(may be, the number of tracers (" << count_ << ") is wrong?\n"
             << "[end-entry]";
        throw settings_error;
    }

    // For "half_time = 30 d" this returns 30. A key that does not occur at all gets its own
    // message here, which names the unit too; a key without "=" is left to value_position.
    double half_time() const {
        const char* key = "half_time";
        std::size_t pos = 0;
        if (locate(key, pos) == state::missing) {
            log_ << "FATAL: error in tracer_info_table tracer " << tracer_ << ": need a \"" << key
                 << " = xxxx d\" sequence!" << "[end-entry]";
            throw settings_error;
        }
        pos = value_position(key);
        const double v = number(key, pos);
        const std::size_t u = skip_blanks(text_, pos);
        // The unit must be exactly the one character "d": "30 d" and "30d" pass, "30 days" does
        // not. At the end of the text word_end returns u, so the first test is already true and
        // text_[u] is not read out of range.
        if (word_end(text_, u) != u + 1 || text_[u] != 'd') {
            log_ << "FATAL: error reading " << key << " for tracer " << tracer_ << ": no \"d\" for measure found!"
                 << "[end-entry]";
            throw settings_error;
        }
        if (!(v > 0)) {
            log_ << "FATAL: error in " << key << " for tracer " << tracer_ << ": must be greater than 0!"
                 << "[end-entry]";
            throw settings_error;
        }
        return v;
    }

    // What follows the number is not looked at, in contrast to half_time and concentration.
    double real(const char* key) const {
        std::size_t pos = value_position(key);
        return number(key, pos);
    }

    // max_conc: the value as read; a unit word may follow it.
    double concentration(const char* key) const {
        std::size_t pos = value_position(key);
        const double v = number(key, pos);
        const std::size_t u = skip_blanks(text_, pos);
        // At the end of the text this is an empty view, which is_unit_word takes as "no unit
        // given".
        const std::string_view unit = text_.substr(u, word_end(text_, u) - u);
        // In "max_conc = 5 soilini = 0.1" the word after 5 is the next key and passes; in
        // "max_conc = 5 mg/m" it is an unknown unit and ends in 56. An accepted unit does not
        // change the value, since nothing is converted here.
        if (is_unit_word(unit, word_end(text_, u)) && unit != "mg/l" && unit != "g/l" && unit != "kg/kg" &&
            unit != "Kg/Kg") {
            log_ << "FATAL: error reading " << key << " for tracer " << tracer_
                 << ":\nwrong measure (only mg/l, g/l or kg/kg resp. no measure are allowed!)\nread here: "
                 << std::string(unit) << "[end-entry]";
            throw settings_error;
        }
        return v;
    }

    int integer(const char* key) const {
        const std::size_t first = signed_start(skip_blanks(text_, value_position(key)));
        int v = 0;
        // Decimal digits are read up to the first other character. A value too large for int sets
        // ec and is refused, not wrapped.
        const auto [ptr, ec] = std::from_chars(text_.data() + first, text_.data() + text_.size(), v);
        if (ec != std::errc{} || ptr == text_.data() + first) not_readable(key);
        return v;
    }

    std::string text(const char* key) const {
        const std::size_t pos = skip_blanks(text_, value_position(key));
        const std::size_t end = word_end(text_, pos);
        // The value is a single word, so it cannot contain blanks; an empty one and one longer
        // than max_text_length are both refused.
        if (end == pos || end - pos > tracer_ini_class::max_text_length) not_readable(key);
        return std::string(text_.substr(pos, end - pos));
    }

private:
    // Keeps an absent key apart from one without "=", because the two lead to different messages.
    enum class state { missing, no_equals, found };

    // The first occurrence of key that "=" follows; pos is just after the "=".
    state locate(std::string_view key, std::size_t& pos) const {
        state s = state::missing;
        // An occurrence without "=" does not end the search, since the proper item may come later.
        // For "min_conc = 0" at position 0 the key ends at 8, the "=" is at 9 and pos becomes 10.
        // Without a match pos keeps its old value.
        for (std::size_t at = text_.find(key); at != std::string_view::npos; at = text_.find(key, at + 1)) {
            s = state::no_equals;
            const std::size_t p = skip_blanks(text_, at + key.size());
            if (p < text_.size() && text_[p] == '=') {
                pos = p + 1;
                return state::found;
            }
        }
        return s;
    }

    // Returns just for a key with its "="; the other two states log their message and throw.
    std::size_t value_position(const char* key) const {
        std::size_t pos = 0;
        switch (locate(key, pos)) {
            case state::found:
                return pos;
            case state::missing:
                log_ << "FATAL: error reading parameters for tracer " << tracer_ << ":\nneed a key word \"" << key
                     << " = xxxx\"" << "[end-entry]";
                throw settings_error;
            case state::no_equals:
                break;
        }
        log_ << "FATAL: error reading " << key << " for tracer " << tracer_ << ": no \"" << key << " =\" found!"
             << "[end-entry]";
        throw settings_error;
    }

    // Where the digits of a number at pos start: after one leading "+", which
    // may not come before a sign.
    std::size_t signed_start(std::size_t pos) const {
        // std::from_chars accepts a leading "-" but no "+", so the plus has to be skipped here.
        if (pos < text_.size() && text_[pos] == '+') {
            // The end of the text gives from_chars an empty range, which it reports as an error.
            // Otherwise "+-5" would be read as -5.
            if (pos + 1 < text_.size() && (text_[pos + 1] == '-' || text_[pos + 1] == '+')) return text_.size();
            return pos + 1;
        }
        return pos;
    }

    // A finite number at pos (blanks before it skipped); pos moves past it.
    double number(const char* key, std::size_t& pos) const {
        const std::size_t first = signed_start(skip_blanks(text_, pos));
        double v = 0;
        const auto [ptr, ec] =
            std::from_chars(text_.data() + first, text_.data() + text_.size(), v, std::chars_format::general);
        // from_chars also accepts "inf" and "nan", hence the test for a finite value; a number
        // such as 1e999 is already refused through ec.
        if (ec != std::errc{} || ptr == text_.data() + first || !std::isfinite(v)) not_readable(key);
        pos = static_cast<std::size_t>(ptr - text_.data());
        return v;
    }

    // A word after a value is its unit unless it is the next item: a key
    // that "=" follows, or one of the kind words.
    bool is_unit_word(std::string_view word, std::size_t end) const {
        // A word with "=" inside is an item written without blanks, such as "soilini=0.1". The
        // argument end must be the position just after word, because the search for a separate "="
        // starts there.
        if (word.empty() || word.find('=') != std::string_view::npos) return false;
        const std::size_t next = skip_blanks(text_, end);
        if (next < text_.size() && text_[next] == '=') return false;
        for (std::string_view k : {"radioactive", "non_radioactive", "evaporating", "non_evaporating"})
            if (word == k) return false;
        return true;
    }

    // Callers go on to use their value right after the check, so this must not return.
    [[noreturn]] void not_readable(const char* key) const {
        log_ << "FATAL: error reading " << key << " for tracer " << tracer_ << "[end-entry]";
        throw settings_error;
    }

    diagnostics_log& log_;
    // A view, not a copy: the string passed to the constructor must outlive this object.
    std::string_view text_;
    int tracer_;
    int count_;
};

}  // namespace

// The base class is constructed before the try block, so an exception from it leaves this
// constructor instead of becoming an error code.
tracer_ini_class::tracer_ini_class(int& error, diagnostics_log& log, std::string control_file_name,
                                   bool write_ascii_grids, bool write_double_grids,
                                   std::string initial_state_directory, std::string default_output_directory,
                                   grid_pool* pool, double** partition_regions, double** partition_helper,
                                   double** partition_halo, int& tracer_count, tracer_table& table)
    : modelobject(log, std::move(control_file_name), write_ascii_grids, write_double_grids,
                  std::move(initial_state_directory), std::move(default_output_directory), pool, partition_regions,
                  partition_helper, partition_halo) {
    error = 0;
    tracer_count = 0;
    // Record 0 is a placeholder that lets tracer i sit at index i; a table without tracers
    // therefore has size 1, not 0.
    table.assign(1, tracer_record{});
    try {
        set_name("tracer_ini");
        read_settings(tracer_count, table);
    } catch (int code) {
        error = code;
    } catch (...) {
        // Reached by exceptions that are not an int, such as std::bad_alloc; no entry is logged
        // for them here.
        error = 103;
    }
    if (error != 0) {
        tracer_count = 0;
        table.assign(1, tracer_record{});
    }
}

// Collects the records in a local table and hands them over at the very end, so a throw midway
// leaves the caller's table untouched.
void tracer_ini_class::read_settings(int& tracer_count, tracer_table& table) {
    open_control_file();
    int count = 0;
    // Without the section count stays 0, the loop below does not run and the result is the
    // placeholder record alone.
    if (find_section("[substance_transport]", false) != 0) {
        std::string rest;
        read_value(count, " number of tracers in ", rest);
        // A negative count is no number of tracers.
        if (count < 0) key_not_found(" number of tracers in ", name());
        // Checked before the table is allocated, so a huge count in the file cannot ask for
        // memory.
        if (count > max_tracers) {
            log() << "FATAL: not more than " << max_tracers
                  << " tracer species are allowed at one time (they need a very lot of memory!)" << "[end-entry]";
            throw 58;
        }
    }

    tracer_table read(static_cast<std::size_t>(count) + 1);
    for (int i = 1; i <= count; ++i) {
        log() << "reading parameters for tracer " << i << " ..." << "[end-entry]";
        std::string first_word;
        std::string rest;
        // The end of the file leaves both empty, which the kind check reports.
        scan_values(control_file(), rest, {&first_word});

        tracer_record& t = read[static_cast<std::size_t>(i)];
        // The name is cut to three characters and lowercased before the comparison, so "Chloride"
        // and "chlorine" both become "chl" and end in 59. A shorter word is kept whole.
        t.name = first_word.substr(0, 3);
        // std::tolower is undefined for negative values, which a plain char may hold, hence the
        // cast to unsigned char.
        for (char& c : t.name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (int j = 1; j < i; ++j) {
            if (read[static_cast<std::size_t>(j)].name != t.name) continue;
            log() << "FATAL: \n----------- ERROR in substance_transport ---------\n\nsubstance #" << i
                  << " and substance #" << j << " have the same\nfirst 3 chars (lowercase) in its name (" << t.name
                  << " <-> " << read[static_cast<std::size_t>(j)].name
                  << ")\n\n--------------------------------------------------\n" << "[end-entry]";
            throw 59;
        }

        // Refers to rest, which lives until the end of this pass of the loop.
        const tracer_line line(log(), rest, i, count);
        t.radioactive = line.kind("radioactive", "non_radioactive");
        // half_time is looked up just for a radioactive tracer; for the others the item may be
        // absent, and -9999 marks that there is none.
        t.half_time = t.radioactive == 1 ? line.half_time() : -9999.0;
        t.evaporating = line.kind("evaporating", "non_evaporating");
        t.min_conc = line.real("min_conc");
        t.max_conc = line.concentration("max_conc");
        t.soilini = line.real("soilini");
        t.gwini = line.real("gwini");
        t.statcode = line.integer("statcode");
        t.gridcode = line.integer("gridcode");
        t.path = line.text("path");
        t.statext = line.text("statext");
        t.gridext = line.text("gridext");
    }
    log() << "done." << "[end-entry]";
    close_control_file();

    // Handed over after the file is closed, so a failure to close it also yields no tracers.
    tracer_count = count;
    table = std::move(read);
}

}  // namespace vandra
