/*
 * Reads the count and raw lines of a parameter table through the model object, and throws the
 * table's code after a FATAL message. The position in the control file is the only state the
 * functions share.
 */
#include "tables/table_layout.h"

#include <istream>

#include "app/diagnostics_log.h"
#include "core/modelobject.h"

namespace vandra {

int read_entry_count(modelobject& mo, const table_kind& kind) {
    int count = 0;
    std::string rest;
    mo.read_value(count, std::string("number of entries for ") + kind.header, rest);
    if (count < 0) {
        mo.log() << "FATAL: " << std::string(kind.label) << ": negative number of entries (" << count << ") in "
                 << std::string(kind.header) << "[end-entry]";
        throw kind.code;
    }
    return count;
}

bool read_entry_line(modelobject& mo, std::string& line) {
    std::istream& in = mo.control_file();
    if (!std::getline(in, line)) return false;
    // getline drops the line end; adding it keeps joined block lines apart.
    line += '\n';
    return true;
}

bool complete_block_entry(modelobject& mo, std::string& text) {
    std::string line;
    // An entry whose first line holds the brace reads nothing more.
    while (text.find('}') == std::string::npos) {
        if (!read_entry_line(mo, line)) return false;
        text += line;
    }
    return true;
}

void entry_cut_by_end_of_file(modelobject& mo, const table_kind& kind, int code, const std::string& text_read) {
    mo.log() << "FATAL: " << std::string(kind.label) << " code " << code << kind.unreadable << text_read << "(EOF)"
             << "[end-entry]";
    throw kind.code;
}

}  // namespace vandra
