// Preprocessing of the control file: "$set" symbols, "#" comments and "//"
// joiners.  The model reads only the copy this writes.

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "app/diagnostics_log.h"
#include "app/platform.h"
#include "config/defaultini.h"
#include "core/text_tokens.h"

namespace vandra {

namespace {

const std::string rule_59(59, '-');

// Longest line, symbols replaced, that the copy may hold.  Far more than any
// line of a control file needs (the readers take lines of 1200 characters,
// the longest table lines some thousand), yet values that each repeat the
// one before grow past it within a few lines, before memory and time run out.
constexpr std::size_t max_expanded_line = std::size_t{4} << 20;
// All symbol values together, and the whole copy: many symbols or lines that
// each hold a long value stay within memory and disk as well.
constexpr std::size_t max_expanded_total = 16 * max_expanded_line;
// Values are quoted in messages up to this length.
constexpr std::size_t quoted_length = 200;

std::string start_of(const std::string& value) {
    return value.size() <= quoted_length ? value : value.substr(0, quoted_length) + " ...";
}

// Adds the size of one expanded value or line to the total so far.
void add_to_total(diagnostics_log& log, std::size_t& total, std::size_t size, int line_number) {
    total += size;
    if (total <= max_expanded_total) return;
    log << "FATAL: \n" << rule_59 << "\npossible error in control file!\n" << "the control file grows beyond "
        << static_cast<long long>(max_expanded_total) << " characters when its symbols are replaced (at line "
        << line_number << ")\n\n" << rule_59 << "\n" << "[end-entry]";
    throw 17;
}

// The next line without its line end (and without a CR before it); false at
// the end of the file.  had_line_end tells whether the line was ended.
bool read_line(std::istream& in, std::string& content, bool& had_line_end) {
    if (!std::getline(in, content)) return false;
    had_line_end = !in.eof();
    if (!content.empty() && content.back() == '\r') content.pop_back();
    return true;
}

// The first four whitespace-separated words of a line.
void split_four(const std::string& line, std::string& w1, std::string& w2, std::string& w3, std::string& w4) {
    std::string* words[] = {&w1, &w2, &w3, &w4};
    std::size_t pos = 0;
    for (std::string* w : words) {
        pos = skip_scanf_space(line, pos);
        w->assign(scanf_word(line, pos));
        pos += w->size();
    }
}

// A value that duplicates another is worth a warning only when it is text:
// numbers and infinities repeat legitimately.
bool worth_duplicate_check(const std::string& value) {
    for (const char* t : {"inf", "nan", "INF", "NAN", "Inf", "Nan"}) {
        if (value.find(t) != std::string::npos) return false;
    }
    if (value.empty()) return false;
    double number = 0;
    return scan_number(value, number) != value.size();
}

void remove_joiners(std::string& line) {
    // Removing the first "//" never makes a new one with the text before it,
    // so one pass from the left removes what repeated removal would.
    std::string out;
    out.reserve(line.size());
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '/' && i + 1 < line.size() && line[i + 1] == '/') {
            ++i;
            continue;
        }
        out.push_back(line[i]);
    }
    line.swap(out);
}

}  // namespace

void defaultini::releaseSymbolBuffers() { symbolBuffers.reset(); }

std::string& defaultini::substituteSymbols(std::string& line, int line_number, const std::vector<std::string>& names,
                                           const std::vector<std::string>& values, int count) {
    // The character before a comment becomes the line end.
    const std::size_t hash = line.find('#');
    if (hash != std::string::npos && hash > 0) {
        line[hash - 1] = '\n';
        line.resize(hash);
    }
    if (line.find("$set") != std::string::npos) return line;

    // Values inserted so far that are still being expanded, innermost last:
    // meeting a symbol again inside its own value would never end.
    struct open_value {
        int symbol;
        std::size_t end;
    };
    std::vector<open_value> open;
    // Everything before the first "$" is final, so the search goes on from there.
    std::size_t p = 0;
    while ((p = line.find('$', p)) != std::string::npos) {
        std::string token(scanf_word(line, p));
        if (const std::size_t j = token.find("//"); j != std::string::npos) token.resize(j);
        if (const std::size_t j = token.find(';'); j != std::string::npos) token.resize(j);

        int match = 0;
        for (int j = 1; j <= count; ++j) {
            if (names[static_cast<std::size_t>(j)] == token) {
                match = j;
                break;
            }
        }
        if (match == 0) {
            log() << "FATAL: \n" << rule_59 << "\npossible error in control file!\n"
                  << "undefined symbol at line " << line_number << ":\n" << line << "\n\n" << rule_59 << "\n"
                  << "[end-entry]";
            throw 17;
        }
        while (!open.empty() && open.back().end <= p) open.pop_back();
        for (const open_value& o : open) {
            if (o.symbol == match) {
                log() << "FATAL: \n" << rule_59 << "\npossible error in control file!\n" << "symbol " << token
                      << " refers to itself at line " << line_number << ":\n" << line << "\n\n" << rule_59
                      << "\n" << "[end-entry]";
                throw 17;
            }
        }
        const std::string& value = values[static_cast<std::size_t>(match)];
        // The line holds a blank in front and may hold its line end.
        if (line.size() - token.size() + value.size() > max_expanded_line + 2) {
            log() << "FATAL: \n" << rule_59 << "\npossible error in control file!\n" << "line " << line_number
                  << " grows beyond " << static_cast<long long>(max_expanded_line)
                  << " characters when its symbols are replaced (at " << token << "):\n"
                  << line.substr(0, quoted_length) << " ...\n\n" << rule_59 << "\n"
                  << "[end-entry]";
            throw 17;
        }
        line.replace(p, token.size(), value);
        // A value that ends inside the token counts as still open over the new text.
        for (open_value& o : open) {
            o.end = o.end >= p + token.size() ? o.end - token.size() + value.size() : p + value.size();
        }
        open.push_back({match, p + value.size()});
    }
    remove_joiners(line);
    return line;
}

void defaultini::collectSymbols(std::istream& in, const std::string& /*path*/) {
    symbol_work_buffers& b = *symbolBuffers;
    std::string name;
    std::string value;
    bool had_line_end = false;
    int line_number = 0;
    int count = 0;
    std::size_t total = 0;
    while (read_line(in, b.line, had_line_end)) {
        ++line_number;
        if (!b.line.empty() && b.line[0] == '#') continue;
        if (b.line.find("$set") == std::string::npos) continue;
        split_four(b.line, b.keyword, name, b.equals, value);

        const int n = count + 1;
        symbolNames.push_back(name);
        symbolValues.push_back(value);  // as written while its own expansion runs
        b.blank_line = " " + value;
        substituteSymbols(b.blank_line, line_number, symbolNames, symbolValues, n);
        std::string expanded = b.blank_line.substr(1);
        if (!expanded.empty() && expanded.back() == '\n') expanded.pop_back();
        add_to_total(log(), total, expanded.size(), line_number);
        symbolValues[static_cast<std::size_t>(n)] = expanded;

        if (n > 1 && worth_duplicate_check(expanded)) {
            for (int j = 1; j < n; ++j) {
                if (symbolValues[static_cast<std::size_t>(j)] != expanded) continue;
                log() << "INFO: \n" << std::string(24, '-') << " WARNING " << std::string(26, '-')
                      << "\npossible error in control file!\n" << "content of symbol "
                      << symbolNames[static_cast<std::size_t>(j)] << " is the same as symbol " << name
                      << ", \n (which is: " << start_of(expanded) << ").\n" << "this may lead to collusions!" << "\n"
                      << rule_59 << "\n" << "[end-entry]";
            }
        }
        count = n;
    }
}

void defaultini::compileSymbols(const std::string& path, std::string& copy_name) {
    log() << "compiling symbols in control file " << path << "[end-entry]";
    copy_name = path + ".$$$";
    symbolBuffers = std::make_unique<symbol_work_buffers>();
    symbolNames.assign(1, std::string());
    symbolValues.assign(1, std::string());
    const auto release_all = [this] {
        symbolNames.clear();
        symbolNames.shrink_to_fit();
        symbolValues.clear();
        symbolValues.shrink_to_fit();
        releaseSymbolBuffers();
    };
    try {
        std::ifstream in(path);
        if (!in.is_open()) {
            const int err = errno;
            release_all();
            log() << "FATAL: error opening " << path << file_failure_text(path, err) << "[end-entry]";
            throw 28;
        }
        skip_byte_order_mark(in);
        collectSymbols(in, path);
        const int count = static_cast<int>(symbolNames.size()) - 1;

        in.clear();
        in.seekg(0);
        if (in.fail()) {
            release_all();
            log() << "FATAL: error rewinding " << path << "[end-entry]";
            throw 28;
        }
        skip_byte_order_mark(in);
        // The copy appears under its name only once it is complete.
        atomic_file copy(copy_name);
        std::ofstream out(copy.temp_path(), std::ios::out | std::ios::trunc);
        if (!out.is_open()) {
            const int err = errno;
            release_all();
            log() << "FATAL: error opening " << copy_name << file_failure_text(copy_name, err) << "[end-entry]";
            throw 28;
        }

        symbol_work_buffers& b = *symbolBuffers;
        bool had_line_end = false;
        int line_number = 0;
        std::size_t copied = 0;
        while (read_line(in, b.line, had_line_end)) {
            ++line_number;
            b.blank_line = " " + b.line;
            if (had_line_end) b.blank_line.push_back('\n');
            substituteSymbols(b.blank_line, line_number, symbolNames, symbolValues, count);
            // A "$set" line in the first column defines a symbol and is not copied.
            if (b.blank_line.size() > 1 && b.blank_line[1] == '$') continue;
            add_to_total(log(), copied, b.blank_line.size() - 1, line_number);
            out.write(b.blank_line.data() + 1, static_cast<std::streamsize>(b.blank_line.size() - 1));
        }

        in.clear();
        in.close();
        if (in.fail()) {
            const int err = errno;
            release_all();
            log() << "FATAL: error closing " << path << file_failure_text(path, err) << "[end-entry]";
            throw 11;
        }
        out.close();
        if (out.fail() || !copy.commit()) {
            const int err = errno;
            release_all();
            log() << "FATAL: error closing " << copy_name << file_failure_text(copy_name, err) << "[end-entry]";
            throw 11;
        }
    } catch (...) {
        release_all();
        throw;
    }
    release_all();
}

}  // namespace vandra
