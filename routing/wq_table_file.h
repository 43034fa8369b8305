#pragma once
// The text of a water level-discharge table file ("wq_table.%.3d" for the
// channel of a subbasin, "wq_tabZL.%.3d" for the channel of an inflow): a
// title, the channel's parameters and one line per table row.

#include <string>
#include <vector>

#include "routing/channel_hydraulics.h"

namespace vandra {

struct wq_table_title {
    enum kind_t { subbasin, summed, inflow } kind = subbasin;
    int code = 0;              // the channel's subbasin or inflow code
    std::vector<int> listed;   // further codes of a summed channel
    int own = 0;               // code of the subbasin the channel flows into
};

// p: the channel's parameters with their defaults.
std::string wq_table_text(const wq_table_title& title, const channel_parameters& p, const wq_table& table);

}  // namespace vandra
