/*
 * Locates "key = value" items in an entry text and converts their values to numbers and lists. The
 * key search yields a view of the value text, and the number parsers then take numbers off the
 * front of such a view, moving it forward. These views point into the caller's text, which must
 * outlive them, while lists and words are returned as copies. Old one-line entries take another
 * path: they are split into words once and handed out in order.
 */
#include "tables/entry_syntax.h"

#include <limits>

#include "core/text_tokens.h"

namespace vandra {

namespace {

constexpr auto npos = std::string_view::npos;

// Characters that continue a word. As "-" and "*" count too, a search for "b" does not match
// inside "a-b".
bool is_key_char(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || c == '_' || c == '-' ||
           c == '*';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The sign a number may start with: the characters it takes.
std::size_t sign_length(std::string_view s) { return !s.empty() && (s[0] == '+' || s[0] == '-') ? 1 : 0; }

// True when the key at `pos` stands alone and is followed by blanks and "=".
bool whole_key_at(std::string_view text, std::string_view key, std::size_t pos) {
    // Only the character before the key needs this test; a longer key such as "ksat_strovel"
    // already fails below, because "_" is neither a blank nor "=".
    if (pos > 0 && is_key_char(text[pos - 1])) return false;
    std::size_t after = pos + key.size();
    while (after < text.size() && value_blanks.find(text[after]) != npos) ++after;
    return after < text.size() && text[after] == '=';
}

}  // namespace

std::string_view text_from_brace(std::string_view entry_text) {
    const std::size_t p = entry_text.find('{');
    return p == npos ? std::string_view() : entry_text.substr(p);
}

std::size_t find_key(std::string_view text, std::string_view key, key_occurrence which) {
    // An empty key would match at every position of the text.
    if (key.empty()) return npos;
    std::size_t found = npos;
    // The search resumes one character further on, so a rejected match cannot hide a whole key
    // that overlaps it.
    for (std::size_t p = text.find(key); p != npos; p = text.find(key, p + 1)) {
        if (!whole_key_at(text, key, p)) continue;
        found = p;
        if (which == key_occurrence::first) break;
    }
    return found;
}

bool has_key(std::string_view text, std::string_view key) { return find_key(text, key) != npos; }

std::optional<std::string_view> find_value_text(std::string_view text, std::string_view key, key_occurrence which) {
    const std::size_t k = find_key(text, key, which);
    if (k == npos) return std::nullopt;
    const std::size_t eq = text.find('=', k + key.size());  // exists: whole_key_at saw it
    // The last item of a block may lack its ";": its value then ends at the block's "}".
    std::size_t end = text.find(';', eq + 1);
    if (end == npos) end = text.find('}', eq + 1);
    if (end == npos) end = text.size();
    // For "k = 5;" the "=" is at 2 and the ";" at 5, so two characters from position 3 are
    // returned: " 5".
    return text.substr(eq + 1, end - eq - 1);
}

std::string_view value_text(std::string_view text, std::string_view key, key_occurrence which) {
    const auto v = find_value_text(text, key, which);
    if (!v) throw entry_unreadable("key \"" + std::string(key) + "\" not found");
    return *v;
}

std::optional<double> parse_number(std::string_view& cursor) {
    const std::string_view s = cursor.substr(skip_scanf_space(cursor, 0));
    // Only plain decimal numbers: no "inf", "nan" or hexadecimal forms.
    const std::size_t start = sign_length(s);
    const bool digit_next = start < s.size() && is_digit(s[start]);
    // Accepts ".5" and "-.5"; a lone "." or sign counts as no number.
    const bool point_digit = start + 1 < s.size() && s[start] == '.' && is_digit(s[start + 1]);
    if (!digit_next && !point_digit) return std::nullopt;
    double value = 0;
    const std::size_t used = scan_number(s, value);
    // What starts like a number and still does not convert lies beyond a double.
    if (used == 0) throw entry_unreadable("number out of range");
    // The cursor stops directly behind the number. Callers that need a whole word filled test
    // whether anything is left.
    cursor = s.substr(used);
    return value;
}

std::optional<int> parse_integer(std::string_view& cursor) {
    const std::string_view s = cursor.substr(skip_scanf_space(cursor, 0));
    const std::size_t start = sign_length(s);
    // A digit must follow the sign directly, so ".5" is no integer although parse_number takes it.
    if (start >= s.size() || !is_digit(s[start])) return std::nullopt;
    int value = 0;
    const std::size_t used = scan_number(s, value);
    if (used == 0) throw entry_unreadable("integer out of range");
    cursor = s.substr(used);
    return value;
}

double readEntryValue(std::string_view text, std::string_view key) {
    std::string_view v = value_text(text, key);
    return parse_number(v).value_or(0.0);
}

int readEntryInteger(std::string_view text, std::string_view key) {
    std::string_view v = value_text(text, key);
    return parse_integer(v).value_or(0);
}

double readEntryValue(std::string_view text, std::string_view key, double default_value) {
    // The default stands in only for an absent key: "key = ;" still gives 0, not the default.
    return has_key(text, key) ? readEntryValue(text, key) : default_value;
}

int readEntryInteger(std::string_view text, std::string_view key, int default_value) {
    return has_key(text, key) ? readEntryInteger(text, key) : default_value;
}

std::vector<double> readEntryList(std::string_view text, std::string_view key, int n) {
    // Tested before n sizes the vector: -2 would wrap to a huge size when converted to
    // std::size_t.
    if (n < 1) throw entry_unreadable("list of " + std::string(key) + " without elements");
    std::string_view v = value_text(text, key);
    std::vector<double> list(static_cast<std::size_t>(n) + 1, 0.0);
    for (int i = 1; i <= n; ++i) {
        const auto x = parse_number(v);
        if (!x) throw entry_unreadable("fewer numbers than announced for " + std::string(key));
        list[static_cast<std::size_t>(i)] = *x;
    }
    // The values 1 2 3 give the list 3, 1, 2, 3, so index 0 acts as the element before the first.
    list[0] = list[static_cast<std::size_t>(n)];
    return list;
}

std::vector<int> readDayList(std::string_view text, std::string_view key) {
    const std::string_view v = value_text(text, key);
    std::vector<std::string> pieces;
    split_line(v, list_separators, pieces, false);
    if (pieces.empty()) throw entry_unreadable("empty day list " + std::string(key));
    std::vector<int> days(pieces.size() + 1, 0);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        std::string_view piece = pieces[i];
        const auto d = parse_integer(piece);
        if (!d) throw entry_unreadable("day list " + std::string(key) + " holds a piece without a number");
        days[i + 1] = *d;
    }
    // Days 120, 240, 365 give element 0 = 365 - 366 = -1, which keeps the list ascending across
    // the turn of the year.
    days[0] = day_of_year_before(days.back());
    return days;
}

int day_of_year_before(int last_day) {
    // Keeps the subtraction from overflowing, which is undefined for a signed int.
    if (last_day < std::numeric_limits<int>::min() + 366) throw entry_unreadable("day out of range");
    return last_day - 366;
}

std::array<double, 7> readGrainSizeDist(std::string_view text) {
    const std::vector<double> list = readEntryList(text, "GrainSizeDist", 7);
    std::array<double, 7> f{};
    // Moves from 1-based to 0-based and leaves out list element 0, the copy of the seventh value.
    for (std::size_t i = 0; i < f.size(); ++i) f[i] = list[i + 1];
    return f;
}

std::vector<int> readIntList(std::string_view text, std::string_view key) {
    const std::string_view v = value_text(text, key);
    std::vector<std::string> pieces;
    // Blanks do not separate here: in "3, 4 5" the second piece yields 4 and its 5 is dropped.
    split_line(v, ",;", pieces, false);
    // The leading 0 holds the place of the count, so a size of 1 below means no integer was found.
    // "4, x, 7" ends as 2, 4, 7.
    std::vector<int> list{0};
    for (const std::string& p : pieces) {
        std::string_view piece = p;
        if (const auto x = parse_integer(piece)) list.push_back(*x);
    }
    if (list.size() == 1) throw entry_unreadable("no integer in " + std::string(key));
    list[0] = static_cast<int>(list.size() - 1);
    return list;
}

entry_head read_entry_head(std::string_view entry_text) {
    std::vector<std::string> words;
    split_line(entry_text, value_blanks, words, false);
    if (words.size() < 2) throw entry_unreadable("entry without code and name");
    std::string_view w = words[0];
    const auto code = parse_integer(w);
    // The code must fill its word: "12a" leaves "a" in the view and is refused.
    if (!code || !w.empty()) throw entry_unreadable("entry code is no integer");
    return entry_head{*code, words[1]};
}

// The words are copied, so the line need not outlive the object.
positional_values::positional_values(std::string_view line) { split_line(line, value_blanks, words_, false); }

// The reference stays valid while the object lives, since words_ is not changed after
// construction; the callers' views depend on that. The position moves on even if the word then
// fails to convert.
const std::string& positional_values::take() {
    if (next_ >= words_.size()) throw entry_unreadable("line ends before all values were read");
    return words_[next_++];
}

int positional_values::next_integer() {
    std::string_view w = take();
    const auto v = parse_integer(w);
    // "3.5" leaves ".5" and throws here, unlike readEntryInteger, which would give 3.
    if (!v || !w.empty()) throw entry_unreadable("a value is no integer");
    return *v;
}

double positional_values::next_number() {
    std::string_view w = take();
    const auto v = parse_number(w);
    if (!v || !w.empty()) throw entry_unreadable("a value is no number");
    return *v;
}

std::string positional_values::next_word() { return take(); }

}  // namespace vandra
