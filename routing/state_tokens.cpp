/*
 * Hands out a section's numbers word by word, loading the next filled line once the current words
 * run out.
 */
#include "routing/state_tokens.h"

#include <cmath>
#include <sstream>

namespace vandra {

bool state_tokens::number(double& v) {
    while (next_ >= words_.size()) {
        std::string line;
        if (!in_.next_filled_line(line)) return false;
        words_.clear();
        next_ = 0;
        std::istringstream split(line);
        for (std::string w; split >> w;) words_.push_back(w);
    }
    const std::vector<double> value = storage_section_reader::leading_numbers(words_[next_], 1);
    // The failing word stays current, so skip_line() can still drop it.
    if (value.empty()) return false;
    v = value[0];
    ++next_;
    return true;
}

bool state_tokens::integer(int& v) {
    double d = 0;
    // The 2e9 bound keeps the cast inside a 32-bit int.
    if (!number(d) || d != std::trunc(d) || std::fabs(d) > 2e9) return false;
    v = static_cast<int>(d);
    return true;
}

}  // namespace vandra
