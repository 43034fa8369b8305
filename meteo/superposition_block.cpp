/*
 * Turns the text of one block into a superposition_block of plain words, without converting
 * numbers or checking that keys are present. parse_superposition_block moves a position forward
 * through the text; find_block_key locates a key from there, block_value cuts out its value and
 * list_words splits it. A position of npos passes through these steps as "not found", so an absent
 * key ends as an empty optional.
 */
#include "meteo/superposition_block.h"

namespace vandra {

namespace {

bool word_character(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The "=" of a key that ends at `end`, or npos when something else comes first.
std::size_t equals_after(std::string_view text, std::size_t end) {
    while (end < text.size() && blank(text[end])) ++end;
    return end < text.size() && text[end] == '=' ? end : std::string_view::npos;
}

std::string first_word(std::string_view text) {
    const std::vector<std::string> w = list_words(text);
    return w.empty() ? std::string() : w.front();
}

}  // namespace

// Steps through the plain text matches and takes the first that is a whole word with "=" after it.
// For the key "regions", the match inside "subregions = 1" fails because a word character precedes
// it, and the search resumes one character further on. An empty key is refused up front because it
// would match at each position.
std::size_t find_block_key(std::string_view text, std::string_view key, std::size_t from) {
    if (key.empty()) return std::string_view::npos;
    for (std::size_t at = text.find(key, from); at != std::string_view::npos; at = text.find(key, at + 1)) {
        const std::size_t end = at + key.size();
        const bool starts = at == 0 || !word_character(text[at - 1]);
        const bool ends = end >= text.size() || !word_character(text[end]);
        if (starts && ends && equals_after(text, end) != std::string_view::npos) return at;
    }
    return std::string_view::npos;
}

std::optional<std::string_view> block_value(std::string_view text, std::string_view key, std::size_t at) {
    if (at == std::string_view::npos) return std::nullopt;
    const std::size_t eq = equals_after(text, at + key.size());
    if (eq == std::string_view::npos) return std::nullopt;
    const std::size_t semicolon = text.find(';', eq + 1);
    if (semicolon == std::string_view::npos) return std::nullopt;
    return text.substr(eq + 1, semicolon - eq - 1);
}

std::vector<std::string> list_words(std::string_view text) {
    std::vector<std::string> words;
    std::string current;
    for (const char c : text) {
        // Separators in a row add no empty words: "1, 2" gives "1" and "2", since current is empty
        // at the blank.
        if (blank(c) || c == ',') {
            if (!current.empty()) words.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) words.push_back(current);
    return words;
}

superposition_block parse_superposition_block(std::string_view text) {
    superposition_block b;
    const std::size_t brace = text.find('{');
    // Without a brace, substr runs to the end of the text, so the name is the first word of the
    // whole text and the keys are searched from position 0.
    b.name = first_word(text.substr(0, brace));
    std::size_t pos = brace == std::string_view::npos ? 0 : brace + 1;

    const std::string_view input_key = "entityinputgrid", regions_key = "regions", weights_key = "weights";
    for (std::size_t at = find_block_key(text, input_key, pos); at != std::string_view::npos;
         at = find_block_key(text, input_key, pos)) {
        superposition_input in;
        const auto name = block_value(text, input_key, at);
        in.grid = name ? first_word(*name) : std::string();
        pos = at + input_key.size();
        // An input's lists lie before the next input: one without its own
        // must not take the next one's (which would drop that input unseen).
        const std::size_t next = find_block_key(text, input_key, pos);
        const auto own = [&](std::string_view key) {
            const std::size_t k = find_block_key(text, key, pos);
            // npos is the largest position, so for the last input, where next is npos, k < next
            // accepts whatever key was found and still rejects a key that was not.
            return k < next ? k : std::string_view::npos;
        };
        const std::size_t r = own(regions_key);
        if (const auto v = block_value(text, regions_key, r)) in.regions = list_words(*v);
        const std::size_t w = own(weights_key);
        if (const auto v = block_value(text, weights_key, w)) {
            in.weights = list_words(*v);
            // Moving past the weights key makes the next search, for another input or for the
            // output keys, start behind this input's lists. Without weights the position stays
            // just after the input key, which already guarantees progress.
            pos = w + weights_key.size();
        }
        b.inputs.push_back(std::move(in));
    }

    const auto output = [&](std::string_view key) -> std::optional<std::string> {
        const auto v = block_value(text, key, find_block_key(text, key, pos));
        if (!v) return std::nullopt;
        return first_word(*v);
    };
    b.output_grid = output("outputgrid");
    b.write_code = output("writecode");
    b.output_table = output("outputtable");
    b.statistic_code = output("statcode");
    return b;
}

}  // namespace vandra
