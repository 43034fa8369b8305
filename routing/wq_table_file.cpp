/*
 * Builds the text of a water level-discharge table in memory and returns it as one string: a
 * title, the channel's parameters, then the numbered rows under a ruled heading. Column widths
 * live in the format strings alone, so the heading lines and the row format have to change
 * together.
 */
#include "routing/wq_table_file.h"

#include "app/text_format.h"

namespace vandra {

std::string wq_table_text(const wq_table_title& title, const channel_parameters& p, const wq_table& table) {
    std::string t;
    // The kind selects the title only; the parameters and rows below are laid out the same for all
    // three.
    switch (title.kind) {
        case wq_table_title::subbasin:
            append_printed(t, "waterlevel-discharge-table for the channel of subbasin %d to the outlet of subbasin %d\n",
                           title.code, title.own);
            break;
        case wq_table_title::inflow:
            append_printed(t, "waterlevel-discharge-table for the channel of inflow %d to the outlet of subbasin %d\n",
                           title.code, title.own);
            break;
        case wq_table_title::summed:
            append_printed(t, "waterlevel-discharge-table for the channel of subbasins %d", title.code);
            // Commas go before all listed codes but the last, which gets "and": code 3 with 5 and
            // 7 listed reads "subbasins 3, 5 and 7". The bound is i + 1 < size() because size() -
            // 1 would wrap around for an empty list.
            for (std::size_t i = 0; i + 1 < title.listed.size(); ++i) append_printed(t, ", %d", title.listed[i]);
            if (!title.listed.empty()) append_printed(t, " and %d", title.listed.back());
            append_printed(t, " to the outlet of subbasin %d\n", title.own);
            break;
    }
    t += "input parameters from the control file:\n";
    t += std::string(42, '-') + "\n";
    append_printed(t, "storage constant mean channel [h] : %7.2f\n", p.storage_mean);
    append_printed(t, "storage constant flood plain [h]  : %7.2f\n", p.storage_flood);
    append_printed(t, "width of the mean channel [m]     : %7.2f\n", p.width_mean);
    append_printed(t, "width of flood plains  [m]        : %7.2f\n", p.width_flood);
    append_printed(t, "depth of mean channel  [m]        : %7.2f\n", p.depth_mean);
    append_printed(t, "Manning-coef. mean chan[m^(1/3)/s]: %7.2f\n", p.manning_mean);
    append_printed(t, "Manning-ceof. flood pl.[m^(1/3)/s]: %7.2f\n", p.manning_flood);
    // The printed slope is the square of what root_of_slope returns, so an adjustment made in that
    // function shows in the file, where p.slope would hide it.
    const double root = root_of_slope(p.slope);
    append_printed(t, "slope angle            [1/1]      : %7.4f\n", root * root);
    append_printed(t, "channel length         [m]        : %7.1f\n", p.length);
    append_printed(t, "catchment area         [km^2]     : %7.2f\n", p.area);
    append_printed(t, "min. spec. discharge   [l/s/km^2] : %7.1f\n", table.q_min);
    append_printed(t, "max. spec. discharge   [l/s/km^2] : %7.1f\n", table.q_max);
    // One more than the intervals is printed, so 50 intervals appear as 51; the cast is needed
    // because %7.0f takes a double.
    append_printed(t, "intervals for w-q-table[-]        : %7.0f\n", static_cast<double>(table.intervals + 1));
    append_printed(t, "sub-intervals (time)   [-]        : %7d  \n", table.sub_intervals);
    append_printed(t, "number of sub-channels            : %7.0f\n", static_cast<double>(table.sub_channels));
    append_printed(t, "total number of storage elements  : %7d  \n", table.sub_intervals + table.storage_elements);
    const std::string rule(79, '-');
    t += rule + "\n";
    t += "  #    q      q       Q     dm    df     v      vm     vf     t   delta   Qm/Q \n";
    t += "     [mm]  l/s/km2 [m^3/s]  [m]   [m]   [m/s]  [m/s]  [m/s]  [h]  [Int]   [1/1]\n";
    t += rule + "\n";
    // Rows run from 1 to last_row() inclusive and row 0 is left out, so table.rows must hold at
    // least last_row() + 1 entries. With last_row() below 1 the text ends after the heading.
    for (int k = 1; k <= table.last_row(); ++k) {
        const wq_row& r = table.rows[static_cast<std::size_t>(k)];
        append_printed(t, "%3d  %5.3f %6.1f %7.2f  %5.2f %5.2f %5.2f  %5.2f  %5.2f  %5.2f  %3d   %5.3f\n", k, r.q_mm,
                       r.q_specific, r.Q, r.dm, r.df, r.v, r.vm, r.vf, r.t, r.delay, r.flood_share);
    }
    return t;
}

}  // namespace vandra
