/*
 * Finds a key's value in a line and reads items from it one by one. The caller owns the position
 * and hands it from call to call; each successful read advances it, so successive calls walk
 * through the line.
 */
#include "config/key_text.h"

#include "core/text_tokens.h"

namespace vandra::key_text {

namespace {

// The number after any white space from pos on, read as the control file reads it.
template <class T>
bool convert(std::string_view text, std::size_t& pos, T& value) {
    // Refuses the npos that value_position returns for a key without "=", so such a result can be
    // passed straight on.
    if (pos == std::string_view::npos || pos > text.size()) return false;
    const std::size_t p = skip_scanf_space(text, pos);
    const std::size_t used = scan_number(text.substr(p), value);
    if (used == 0) return false;
    // Set only after a successful conversion, so a caller can try the same item as another type.
    pos = p + used;
    return true;
}

}  // namespace

std::optional<std::size_t> value_position(std::string_view text, std::string_view key) {
    const std::size_t at = text.find(key);
    if (at == std::string_view::npos) return std::nullopt;
    const std::size_t eq = text.find('=', at + key.size());
    if (eq == std::string_view::npos) return std::string_view::npos;
    return eq + 1;
}

bool next_int(std::string_view text, std::size_t& pos, int& value) { return convert(text, pos, value); }

bool next_double(std::string_view text, std::size_t& pos, double& value) { return convert(text, pos, value); }

bool next_word(std::string_view text, std::size_t& pos, std::string& value) {
    if (pos == std::string_view::npos || pos > text.size()) return false;
    const std::size_t start = skip_scanf_space(text, pos);
    const std::string_view word = scanf_word(text, start);
    if (word.empty()) return false;
    value.assign(word);
    pos = start + word.size();
    return true;
}

}  // namespace vandra::key_text
