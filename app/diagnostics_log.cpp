#include "app/diagnostics_log.h"

#include "app/platform.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>

namespace vandra {

namespace {

constexpr std::string_view end_marker = "[end-entry]";
constexpr const char* default_file_name = "Vandra_Diag.xml";

constexpr const char* pi_namespace = "http://www.wldelft.nl/fews/PI";
constexpr const char* xsi_namespace = "http://www.w3.org/2001/XMLSchema-instance";
constexpr const char* pi_diag_schema = "http://fews.wldelft.nl/schemas/version1.0/pi-schemas/pi_diag.xsd";

struct level_prefix {
    std::string_view text;
    int level;
};

// Prefixes that open a file line, in the order they are tested.
constexpr level_prefix line_prefixes[] = {
    {"FATAL: ", 0}, {"ERROR: ", 1}, {"WARNING: ", 2}, {"INFO: ", 3}, {"DEBUG: ", 4},
};
constexpr std::string_view skip_prefix = "SKIP: ";
constexpr int skip_level = 5;

// Levels are 0 to 5, one digit each.
void append_line_start(std::string& out, int level) {
    out += "\t<line level=\"";
    out += static_cast<char>('0' + level);
    out += "\" description= \"";
}

constexpr std::string_view line_end = "\"/>";

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the well-formed UTF-8 sequence at s[i] (first byte >= 0x80), or 0.
std::size_t utf8_sequence_length(std::string_view s, std::size_t i) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    const unsigned char c = b(0);
    std::size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        if (c == 0xE0) lo = 0xA0;        // no overlong forms
        if (c == 0xED) hi = 0x9F;        // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;        // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (i + len > s.size()) return 0;
    if (b(1) < lo || b(1) > hi) return 0;
    for (std::size_t k = 2; k < len; ++k)
        if (!is_continuation(b(k))) return 0;
    return len;
}

// Appends the file form of text: characters XML forbids become '?', bytes
// that are not UTF-8 are read as Latin-1, the markup characters are escaped,
// a line break becomes ';' and every run of three or more hyphens shrinks to two.
void append_xml_text(std::string& out, std::string_view s) {
    std::size_t hyphens = 0;
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '-') {
            if (++hyphens <= 2) out += '-';
            ++i;
            continue;
        }
        hyphens = 0;
        if (c < 0x80) {
            switch (c) {
                case '&': out += "&amp;"; break;
                case '\n': out += ';'; break;
                case '<': out += "&lt;"; break;
                case '>': out += "&gt;"; break;
                case '\'': out += "&apos;"; break;
                case '"': out += "&quot;"; break;
                case '\t':
                case '\r': out += static_cast<char>(c); break;
                default: out += c < 0x20 ? '?' : static_cast<char>(c); break;
            }
            ++i;
            continue;
        }
        const std::size_t len = utf8_sequence_length(s, i);
        if (len == 0) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
            ++i;
            continue;
        }
        // U+FFFE and U+FFFF are well-formed UTF-8 but not XML characters.
        if (len == 3 && c == 0xEF && static_cast<unsigned char>(s[i + 1]) == 0xBF &&
            static_cast<unsigned char>(s[i + 2]) >= 0xBE) {
            out += '?';
        } else {
            out.append(s.substr(i, len));
        }
        i += len;
    }
}

// Appends s right-aligned in a field of the given width.
void append_padded(std::string& out, std::string_view s, int width) {
    if (width > 0 && s.size() < static_cast<std::size_t>(width)) out.append(static_cast<std::size_t>(width) - s.size(), ' ');
    out.append(s);
}

// The default stream format of a floating value (6 significant digits, the
// shorter of fixed and exponent form), without building a stream per value.
std::string double_text(double v) {
    char text[32];
    const int n = std::snprintf(text, sizeof text, "%g", v);
    return std::string(text, n < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(n), sizeof text - 1));
}

std::string pointer_text(const void* p) {
    std::ostringstream os;
    os << p;
    return os.str();
}

}  // namespace

struct diagnostics_log::impl {
    // What one thread has of the entry it is building.  It reaches the
    // streams as a whole when the entry ends.
    struct entry_state {
        bool at_entry_start = true;
        bool suppressed = false;
        bool line_open = false;  // the file text holds a started, unclosed line
        int level = 0;
        int width = 0;           // field width for the next piece
        std::string console;
        std::string file;
    };

    int rank = 0;
    std::ostream* console;
    std::ofstream file;
    std::string name;
    int threshold;
    bool write_failed = false;
    std::mutex mutex;
    std::unordered_map<std::thread::id, entry_state> entries;

    impl(int threshold_, std::ostream& console_) : console(&console_), threshold(threshold_) {}

    bool file_usable() const { return file.is_open() && file.good(); }

    std::string rank_tag() const {
        std::ostringstream os;
        os << "(mpi-rank " << std::setw(2) << rank << ") ";
        return os.str();
    }

    // Start of the level-3 lines that open and close the file.
    static std::string info_line_start() {
        std::string s;
        append_line_start(s, 3);
        return s;
    }

    void open(const std::string& given) {
        name = given.empty() ? default_file_name : given;
        file.open(name, std::ios::out | std::ios::trunc | std::ios::binary);
        if (!file.is_open()) {
            *console << rank_tag() << "\n ----- Warning -----\n error opening diagnostics output file " << name
                     << '\n' << std::flush;
            *console << rank_tag()
                     << "\nusing default name Vandra_Diag.xml in actual working directory\n -------------------\n\n"
                     << '\n' << std::flush;
            name = default_file_name;
            file.clear();
            file.open(name, std::ios::out | std::ios::trunc | std::ios::binary);
            if (!file.is_open()) {
                *console << rank_tag() << "Error opening diagnostics output file " << name << '\n' << std::flush;
                throw diagnostics_log::file_error_code;
            }
        }
        file << "<?xml version='1.0' encoding='UTF-8'?>\n"
             << "<Diag version=\"1.2\" xmlns=\"" << pi_namespace << "\" \n"
             << "xmlns:xsi=\"" << xsi_namespace << "\" \n"
             << "xsi:schemaLocation=\"" << pi_namespace << ' ' << pi_diag_schema << "\">\n"
             << info_line_start() << "Vandra start at " << local_time_stamp() << line_end << '\n';
        file.flush();
        check_file();
    }

    // Tells the console once when a write to the file has failed; the file
    // gets nothing more.
    void check_file() {
        if (write_failed || file.good()) return;
        const int reason = errno;
        write_failed = true;
        *console << rank_tag() << "Error writing diagnostics output file " << name << ": "
                 << (reason != 0 ? std::strerror(reason) : "write failed")
                 << " (the file is incomplete)\n" << std::flush;
    }

    entry_state& state() { return entries[std::this_thread::get_id()]; }

    static void close_line(entry_state& st) {
        if (st.line_open) {
            st.file += line_end;
            st.file += '\n';
            st.line_open = false;
        }
    }

    void start_line(entry_state& st, int level) {
        st.level = level;
        st.suppressed = threshold < level;
        if (!st.suppressed) {
            append_line_start(st.file, level);
            st.line_open = true;
        }
        st.at_entry_start = false;
    }

    // Entry logic for a piece without a level prefix.
    void plain_piece(entry_state& st) {
        if (st.at_entry_start)
            start_line(st, 4);
        else
            st.suppressed = threshold < st.level;
    }

    // Entry logic for a text; returns the length of the prefix it dropped.
    std::size_t text_piece(entry_state& st, std::string_view s) {
        for (const auto& p : line_prefixes) {
            if (s.starts_with(p.text)) {
                close_line(st);
                start_line(st, p.level);
                return p.text.size();
            }
        }
        if (s.starts_with(skip_prefix)) {
            // Console only; a line left open by earlier pieces is finished first
            // so the file stays well-formed.
            close_line(st);
            st.level = skip_level;
            st.suppressed = true;
            st.at_entry_start = false;
            return skip_prefix.size();
        }
        plain_piece(st);
        return 0;
    }

    void emit(entry_state& st) {
        if (!st.console.empty()) {
            *console << st.console;
        }
        console->flush();
        if (!st.file.empty() && file_usable()) {
            file << st.file;
            file.flush();
            check_file();
        }
        st.console.clear();
        st.file.clear();
    }

    void end_entry(entry_state& st) {
        st.console += '\n';
        if (st.line_open) {
            st.file += '\n';
            st.line_open = false;
        }
        emit(st);
        // The state stays for the thread's next entry, with the room its texts have.
        st.at_entry_start = true;
        st.suppressed = false;
    }

    void put_text(std::string_view s, bool may_end) {
        std::lock_guard<std::mutex> lock(mutex);
        entry_state& st = state();
        const int width = std::exchange(st.width, 0);
        const bool ends = may_end && s.ends_with(end_marker);

        std::string_view shown = s;
        if (may_end) {
            if (ends) shown.remove_suffix(end_marker.size());
            if (shown.starts_with(skip_prefix)) {
                shown.remove_prefix(skip_prefix.size());
            } else {
                for (auto it = std::rbegin(line_prefixes); it != std::rend(line_prefixes); ++it) {
                    if (shown.starts_with(it->text)) {
                        shown.remove_prefix(it->text.size());
                        break;
                    }
                }
            }
        }
        if (!shown.empty()) append_padded(st.console, shown, width);

        std::string_view body = s.substr(text_piece(st, s));
        if (st.line_open) {
            if (ends) body.remove_suffix(end_marker.size());
            if (width > 0) {
                std::string xml;
                append_xml_text(xml, body);
                append_padded(st.file, xml, width);
            } else {
                append_xml_text(st.file, body);
            }
            if (ends) st.file += line_end;
        }
        if (ends) end_entry(st);
    }

    void put_value(const std::string& console_text, const std::string& file_text) {
        std::lock_guard<std::mutex> lock(mutex);
        entry_state& st = state();
        const int width = std::exchange(st.width, 0);
        append_padded(st.console, console_text, width);
        plain_piece(st);
        if (st.line_open) append_padded(st.file, file_text, width);
    }

    void put_width(int n) {
        std::lock_guard<std::mutex> lock(mutex);
        entry_state& st = state();
        st.width = n;
        plain_piece(st);
    }

    void close() {
        std::lock_guard<std::mutex> lock(mutex);
        // An entry still being built (this thread's first) is finished as it stands.
        auto own = entries.find(std::this_thread::get_id());
        if (own != entries.end()) {
            close_line(own->second);
            emit(own->second);
            entries.erase(own);
        }
        for (auto& [id, st] : entries) {
            close_line(st);
            emit(st);
        }
        entries.clear();
        if (file_usable()) {
            file << info_line_start() << "Vandra finished at " << local_time_stamp() << line_end << '\n' << "</Diag>\n";
            file.flush();
            check_file();
            file.close();
            check_file();
        } else if (file.is_open()) {
            file.close();
        }
    }
};

diagnostics_log::diagnostics_log(const std::string& file_name, int threshold)
    : diagnostics_log(file_name, threshold, std::cout) {}

diagnostics_log::diagnostics_log(const std::string& file_name, int threshold, std::ostream& console)
    : impl_(new impl(threshold, console)) {
    try {
        impl_->open(file_name);
    } catch (...) {
        delete impl_;
        throw;
    }
}

diagnostics_log::~diagnostics_log() {
    try {
        close();
    } catch (...) {
        // Nothing sensible is left to report to.
    }
    delete impl_;
}

void diagnostics_log::close() { impl_->close(); }

bool diagnostics_log::write_failed() const { return impl_->write_failed; }

const std::string& diagnostics_log::file_name() const { return impl_->name; }
int diagnostics_log::threshold() const { return impl_->threshold; }

diagnostics_log& diagnostics_log::operator<<(const char* text) {
    impl_->put_text(text != nullptr ? std::string_view(text) : std::string_view(), true);
    return *this;
}

diagnostics_log& diagnostics_log::operator<<(const std::string& text) {
    impl_->put_text(text, false);
    return *this;
}

diagnostics_log& diagnostics_log::operator<<(char v) {
    std::string xml;
    append_xml_text(xml, std::string_view(&v, 1));
    impl_->put_value(std::string(1, v), xml);
    return *this;
}

diagnostics_log& diagnostics_log::operator<<(int v) {
    const std::string t = std::to_string(v);
    impl_->put_value(t, t);
    return *this;
}

diagnostics_log& diagnostics_log::operator<<(unsigned v) {
    const std::string t = std::to_string(v);
    impl_->put_value(t, t);
    return *this;
}

diagnostics_log& diagnostics_log::operator<<(long v) {
    const std::string t = std::to_string(v);
    impl_->put_value(t, t);
    return *this;
}

diagnostics_log& diagnostics_log::operator<<(unsigned long v) {
    const std::string t = std::to_string(v);
    impl_->put_value(t, t);
    return *this;
}

diagnostics_log& diagnostics_log::operator<<(long long v) {
    const std::string t = std::to_string(v);
    impl_->put_value(t, t);
    return *this;
}

diagnostics_log& diagnostics_log::operator<<(unsigned long long v) {
    const std::string t = std::to_string(v);
    impl_->put_value(t, t);
    return *this;
}

diagnostics_log& diagnostics_log::operator<<(double v) {
    const std::string t = double_text(v);
    impl_->put_value(t, t);
    return *this;
}

diagnostics_log& diagnostics_log::operator<<(float v) { return *this << static_cast<double>(v); }

diagnostics_log& diagnostics_log::operator<<(const void* p) {
    const std::string t = pointer_text(p);
    impl_->put_value(t, t);
    return *this;
}

diagnostics_log& diagnostics_log::operator<<(log_width w) {
    impl_->put_width(w.n);
    return *this;
}

}  // namespace vandra
