/*
 * Joins header and body into one control file and opens a model object on it.
 */
#include "fuzz/table_object.h"

#include "fuzz/fuzz_support.h"

namespace vandra::fuzz {

table_object::table_object(std::string_view header, std::string_view body) : log(make_log()) {
    std::string text(header);
    text += '\n';
    text += body;
    // Each construction overwrites the same file, so build one object at a time.
    const auto path = write_input("tables.ini", text);
    mo = std::make_unique<modelobject>(*log, path.string(), false, false, "", "", nullptr, nullptr, nullptr, nullptr);
    mo->set_name("defaults");
    mo->open_control_file();
}

}  // namespace vandra::fuzz
