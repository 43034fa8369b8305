/*
 * Splits a line into words by moving one position forward, and converts a word only if the number
 * scan uses up all its characters. The line is held as a view, so its text must outlive the
 * object.
 */
#include "meteo/record_fields.h"

#include "core/text_tokens.h"

namespace vandra {

std::string_view record_fields::word() {
    pos_ = skip_scanf_space(line_, pos_);
    const std::string_view w = scanf_word(line_, pos_);
    pos_ += w.size();
    return w;
}

// An n of 0 or less reads nothing and succeeds.
bool record_fields::skip(std::int64_t n) {
    for (std::int64_t k = 0; k < n; ++k)
        if (word().empty()) return false;
    return true;
}

// The word is used up even when it is not a number, so the next call continues behind it.
record_fields::number_result record_fields::integer(std::int64_t& value) {
    const std::string_view w = word();
    if (w.empty()) return number_result::end_of_line;
    return whole_integer(w, value) ? number_result::ok : number_result::not_a_number;
}

record_fields::number_result record_fields::real(double& value) {
    const std::string_view w = word();
    if (w.empty()) return number_result::end_of_line;
    return whole_real(w, value) ? number_result::ok : number_result::not_a_number;
}

bool record_fields::at_end() const { return skip_scanf_space(line_, pos_) >= line_.size(); }

bool whole_integer(std::string_view word, std::int64_t& value) {
    long long v = 0;
    // For "12abc" the scan stops after 2 of 5 characters, so the word is refused and value stays
    // untouched.
    if (word.empty() || scan_number(word, v) != word.size()) return false;
    value = v;
    return true;
}

bool whole_real(std::string_view word, double& value) {
    double v = 0;
    if (word.empty() || scan_number(word, v) != word.size()) return false;
    value = v;
    return true;
}

}  // namespace vandra
