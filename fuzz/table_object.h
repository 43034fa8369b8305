#pragma once
// A model object over a control file made of one section header and the
// fuzz input as its body, for the table targets.

#include <memory>
#include <string>
#include <string_view>

#include "app/diagnostics_log.h"
#include "core/modelobject.h"

namespace vandra::fuzz {

struct table_object {
    std::unique_ptr<diagnostics_log> log;
    std::unique_ptr<modelobject> mo;

    // header: the section the reader looks for, e.g. "[soil_table]".
    table_object(std::string_view header, std::string_view body);
};

}  // namespace vandra::fuzz
