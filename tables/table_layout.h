#pragma once
// The layout the parameter tables share in the control file: after the
// section header a count line, then that many entries, each either one line
// in an old positional form or a block from its first line to the line that
// holds "}".  Lines are read whole, however long, and keep their line end.

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vandra {

class modelobject;

// Names a table in its messages and gives the code its failures throw.
struct table_kind {
    const char* header;      // "[landuse_table]"
    const char* label;       // "landuse table"
    const char* unreadable;  // ": some values could not be read\n"
    int code;                // 29
};

// The number of entries on the line after the header (the file stands
// there); the rest of that line is ignored.  Unreadable: the model object's
// report (17); negative: FATAL with the table's code.
int read_entry_count(modelobject& mo, const table_kind& kind);

// The next line of the control file with its line end; false at the end of the file.
bool read_entry_line(modelobject& mo, std::string& line);

// Appends lines to a block entry until it holds "}"; false when the file ends first.
bool complete_block_entry(modelobject& mo, std::string& text);

// FATAL for an entry the file ends in (or before): the table's
// "could not be read" message with what was read, then its code.
[[noreturn]] void entry_cut_by_end_of_file(modelobject& mo, const table_kind& kind, int code,
                                           const std::string& text_read);

// True when part stands anywhere in text: how the readers tell an entry's form.
inline bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The count and then that many entries.  Entry 0 is the header record,
// init(entry, count); entry j is init(entry, j), then read(entry, first line,
// j) (the file ending before that line: the table's FATAL), and from the
// second entry on check(entry, previous entry).  Entries are added as they
// are read, so a count the file cannot hold reaches its end instead of
// reserving memory for it.
template <class Entry, class Init, class Read, class Check>
std::vector<Entry> read_table_entries(modelobject& mo, const table_kind& kind, Init init, Read read, Check check) {
    const int n = read_entry_count(mo, kind);
    std::vector<Entry> entries(1);
    init(entries[0], n);
    entries.reserve(static_cast<std::size_t>(std::min(n, 1000)) + 1);
    for (int j = 1; j <= n; ++j) {
        Entry& e = entries.emplace_back();
        init(e, j);
        std::string text;
        if (!read_entry_line(mo, text)) entry_cut_by_end_of_file(mo, kind, j, text);
        read(e, text, j);
        if (j >= 2) check(std::as_const(e), std::as_const(entries[static_cast<std::size_t>(j) - 1]));
    }
    return entries;
}

}  // namespace vandra
