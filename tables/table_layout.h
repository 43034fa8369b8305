#pragma once
// The layout the parameter tables share in the control file: after the
// section header a count line, then that many entries, each either one line
// in an old positional form or a block from its first line to the line that
// holds "}".  Lines are read whole, however long, and keep their line end.

#include <string>
#include <string_view>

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

}  // namespace vandra
