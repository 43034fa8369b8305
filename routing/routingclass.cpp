/*
 * Carries the runoff of one catchment outlet through the channels that feed it, then through its
 * abstractions and reservoirs. The constructor builds a table for each channel, CheckAreas sets
 * the shares that weight them at the outlet, InitFlowArrays and then InitChannelStorages fill the
 * starting state, and RouteStep does one time step. Elements meet only in the shared arrays: each
 * reads the values stored for its upstream subbasins and overwrites those of its own subbasin.
 * Upstream elements therefore have to go first, both in CheckAreas and within each step. Runoff is
 * in mm, area in km2, discharge in m3/s and reservoir volume in m3.
 */
#include "routing/routingclass.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fstream>
#include <new>

#include "app/diagnostics_log.h"
#include "app/platform.h"
#include "app/text_format.h"
#include "routing/wq_table_file.h"

namespace vandra {

routingclass::routingclass(diagnostics_log& log, const routing_context& context, const element_description& d,
                           int element_number)
    : modelobject(log, "", false, false, "", "", nullptr, nullptr, nullptr, nullptr),
      context_(context),
      arrays_(*context.arrays) {
    set_name("routingmodel");
    code = d.code;
    own = (*context_.number)[static_cast<std::size_t>(code)];
    area = d.area;
    relative_area = d.relative_area;
    number = element_number;
    // Sub-intervals are counted from 1 to s, so the vectors get s + 1 places and place 0 stays
    // unused.
    const auto s = static_cast<std::size_t>(context_.sub_intervals) + 1;
    outlet.assign(s, 0.0);
    series.assign(s, 0.0);
    // Channel 0 stands for the element's own local runoff. It has no table and no state, which is
    // why the loops over real channels start at 1.
    channels.resize(1);
    channels[0].code = code;
    channels[0].index = own;
    for (const channel_description& c : d.channels)
        if (c.kind != channel_kind::inflow) channels.push_back(make_channel(c));
    int k = 0;
    // Inflows go in after the other channels, one entry in each list per turn. Later methods rely
    // on this: inflows[j] belongs to channels[channels.size() - inflows.size() + j]. With 5
    // channels and 2 inflows, these are channels 3 and 4.
    for (const channel_description& c : d.channels) {
        if (c.kind != channel_kind::inflow) continue;
        inflows.push_back(set_up_inflow(log, c, ++k, context_.start));
        channels.push_back(make_channel(c));
    }
    // The shares stay zero until CheckAreas has run, and RouteStep would then drop the local
    // runoff and the single tributaries from the outlet.
    shares.assign(channels.size(), 0.0);
    for (const abstraction_description& a : d.abstractions) {
        // Without a reservoir such an abstraction would never take water.
        if (a.mode == abstraction_mode::intern_with_rule_from_reservoir && d.reservoirs.empty()) {
            log << "FATAL: abstraction " << a.code << " takes its water from a reservoir "
                << "(\"intern_with_rule_from_reservoir\"), but routing description " << number << " (TG " << code
                << ") has no reservoir (SP)" << "[end-entry]";
            throw 44;
        }
        abstractions.push_back(
            std::make_unique<AL_class>(log, a, area / relative_area, context_.dt, context_.start, context_.output_directory));
    }
    for (const reservoir_description& r : d.reservoirs)
        reservoirs.push_back(std::make_unique<SP_class>(log, r, code, context_.output_directory));
}

void routingclass::FlushOutputBuffers() {
    for (auto& a : abstractions) a->FlushBuffer(1);
    for (auto& r : reservoirs) r->publish();
}

// The reservoirs read one after the other from the same stream, so their rules must stand there in
// the order of the SP entries.
void routingclass::ReadReservoirRules(std::istream& control) {
    for (auto& r : reservoirs) r->ReadReleaseRules(control, context_.dt);
}

// make_channel hands this method to the table builder, so a change here alters the tables of all
// channels. Besides the returned velocity, depth and radius are passed by reference.
double routingclass::SolveVelocity(double discharge, double width, double& depth, double& radius, double velocity,
                                   double manning, double root_slope, double tolerance, int limit) const {
    return solve_velocity(discharge, width, depth, radius, velocity, manning, root_slope, tolerance, limit);
}

// Builds a channel complete with its table. The code, own number and context must be set before
// the call, as the constructor does, because the index, the table limits and the fault texts use
// them.
routing_channel routingclass::make_channel(const channel_description& d) const {
    routing_channel c;
    c.kind = d.kind;
    c.code = d.code;
    c.listed = d.listed;
    // Inflows take the places behind the subbasins in the shared arrays. With 12 subbasins, inflow
    // 3 has index 15, so it can't collide with a subbasin number.
    c.index = d.kind == channel_kind::inflow ? context_.subbasin_count + d.code
                                             : (*context_.number)[static_cast<std::size_t>(d.code)];
    c.parameters = with_defaults(d.values);
    c.kh = recession_factor(c.parameters.storage_mean, context_.dt, context_.sub_intervals);
    c.kv = recession_factor(c.parameters.storage_flood, context_.dt, context_.sub_intervals);
    const velocity_solver solver = [this](double Q, double width, double& depth, double& radius, double v,
                                          double manning, double root_slope, double tolerance, int limit) {
        return SolveVelocity(Q, width, depth, radius, v, manning, root_slope, tolerance, limit);
    };
    // Both failures are logged here, where the element and channel are known, and go on to the
    // caller as the plain number 1.
    try {
        c.table = build_wq_table(c.parameters, context_.q_min, context_.q_max, context_.intervals, context_.dt,
                                 context_.sub_intervals, solver);
    } catch (const wq_table_fault& f) {
        log() << "FATAL: memory allocation error 1030 (TG " << code << ", channel of "
              << (d.kind == channel_kind::inflow ? "inflow " : "subbasin ") << d.code << ": "
              << f.what << ")" << "[end-entry]";
        throw 1;
    } catch (const std::bad_alloc&) {
        log() << "FATAL: memory allocation error 1017 (TG " << code << ", channel of subbasin " << d.code << ")"
              << "[end-entry]";
        throw 1;
    }
    return c;
}

// Share of the whole area divided by relative area. The stored runoff of a subbasin is already
// scaled by its own relative area, and the division takes that scaling out again. Both values come
// from that subbasin's CheckAreas.
double routingclass::weight(int subbasin) const {
    const auto b = static_cast<std::size_t>(subbasin);
    return arrays_.area_share[b] / arrays_.relative_area[b];
}

// Turns a routed channel value in mm into its part of the outlet's mm. For a summed channel the
// series is a weighted mean, so the sum of weights comes back in here: with weights 0.1 and 0.3,
// an outlet share of 0.5 and a relative area of 1, the factor is 0.4 / 0.5 = 0.8. An inflow of 10
// km2 on a catchment of 200 km2 gets 0.05.
double routingclass::outlet_factor(const routing_channel& c, double summed_weight) const {
    if (c.kind == channel_kind::summed)
        return relative_area * summed_weight / arrays_.area_share[static_cast<std::size_t>(own)];
    if (c.kind == channel_kind::inflow) return c.parameters.area / area * relative_area;
    // The position is found from the address, so c must be a reference into channels and not a
    // copy.
    const std::size_t i = static_cast<std::size_t>(&c - channels.data());
    return shares[i] / arrays_.relative_area[static_cast<std::size_t>(c.index)];
}

void routingclass::CheckAreas() {
    std::vector<double>& zone_share = arrays_.area_share;
    const auto share_of = [&](int subbasin) { return zone_share[static_cast<std::size_t>(subbasin)]; };
    shares[0] = share_of(own);
    for (std::size_t i = 1; i < channels.size(); ++i) {
        const routing_channel& c = channels[i];
        if (c.kind == channel_kind::summed) {
            double s = share_of(c.index);
            for (int listed : c.listed) s += share_of((*context_.number)[static_cast<std::size_t>(listed)]);
            shares[i] = s;
        } else if (c.kind == channel_kind::tributary) {
            // A tributary with the element's own number is already counted in shares[0], so it
            // adds nothing here.
            shares[i] = c.index == own ? 0.0 : share_of(c.index);
        }  // an inflow has no share of the catchment
    }
    double sum = 0;
    for (double s : shares) sum += s;
    for (double& s : shares) s = s / sum * relative_area;
    // From here on the entry means everything draining to this outlet, no longer the local area
    // alone. Elements downstream read it in that sense.
    zone_share[static_cast<std::size_t>(own)] = sum;
    arrays_.relative_area[static_cast<std::size_t>(own)] = relative_area;
    // Place 0 holds the total grid area in km2 and not a share; without it there is nothing to
    // compare. The tiny factor in the limit keeps rounding from reporting a difference of just
    // 0.001.
    if (zone_share[0] > 0) {
        const double grid_area = zone_share[0] * sum;
        // A difference of 0.001 km2 as written in the control file is no difference.
        if (std::fabs(area - grid_area) > 0.001 * (1 + 1e-9)) {
            log() << "INFO: Basin " << code << ": area in contr.file: " << area << " <-> zone-grid " << grid_area
                  << " (adjusted to the latter)" << "[end-entry]";
            area = grid_area;
        }
    }
}

// Writes one table file per channel. A failure is logged and the loop goes on with the next
// channel, so it doesn't stop the run.
void routingclass::WriteWqTables() {
    for (std::size_t i = 1; i < channels.size(); ++i) {
        const routing_channel& c = channels[i];
        wq_table_title title;
        title.kind = c.kind == channel_kind::summed   ? wq_table_title::summed
                     : c.kind == channel_kind::inflow ? wq_table_title::inflow
                                                      : wq_table_title::subbasin;
        title.code = c.code;
        title.listed = c.listed;
        title.own = code;
        // Inflow files are numbered by inflow code, the others by subbasin number rather than by
        // the subbasin code shown in the title.
        const std::string name =
            c.kind == channel_kind::inflow ? printed("wq_tabZL.%.3d", c.code) : printed("wq_table.%.3d", c.index);
        const std::string text = wq_table_text(title, c.parameters, c.table);
        atomic_file file(name);
        int error = 0;
        {
            // The text goes to a temporary file that is committed only after a good close. Closing
            // before the check matters, since buffered text may fail to reach the disk only then.
            std::ofstream out(file.temp_path());
            if (out) out << text;
            out.close();
            if (!out) error = errno != 0 ? errno : EIO;
        }
        if (error == 0 && !file.commit()) error = errno != 0 ? errno : EIO;
        if (error != 0)
            log() << "ERROR: error opening file " << name << " (check user rights or disk space)"
                  << file_failure_text(name, error) << "[end-entry]";
    }
}

// An observed value replaces the computed one in all sub-intervals of the step. Negative means
// missing, and numbers above subbasin_count are inflows, which always use the sub-interval values.
double routingclass::channel_input(int k, int b) const {
    const auto i = static_cast<std::size_t>(b);
    if (context_.observed_flag && b <= context_.subbasin_count && i < arrays_.observed.size() && arrays_.observed[i] >= 0)
        return arrays_.observed[i];
    return arrays_.sub_interval[static_cast<std::size_t>(k)][i];
}

// Sizes the flow lines and fills them with a steady starting flow. Run it before
// InitChannelStorages, which reads the inflow runoff set here.
void routingclass::InitFlowArrays() {
    const int s = context_.sub_intervals;
    const auto fill = [&](int b, const routing_channel& c) {
        std::vector<double>& line = arrays_.flow[static_cast<std::size_t>(b)];
        // The line holds the table's storage elements plus the s sub-intervals of a step, counted
        // from 1. A table with 4 elements and s = 2 gives 7 places, with place 0 left at zero.
        line.assign(static_cast<std::size_t>(c.table.storage_elements + s) + 1, 0.0);
        // A missing observation (negative) leaves the line on the runoff, as in the steps.
        const auto i = static_cast<std::size_t>(b);
        const bool observed = context_.observed_flag && i < arrays_.observed.size() && arrays_.observed[i] >= 0;
        std::fill(line.begin() + 1, line.end(), observed ? arrays_.observed[i] : arrays_.runoff[i]);
    };
    const std::size_t first_inflow = channels.size() - inflows.size();
    // Inflow runoff has to be set before the lines are filled, because the fill reads it. It is
    // converted with the inflow's own area, the same one outlet_factor uses later.
    for (std::size_t j = 0; j < inflows.size(); ++j) {
        const routing_channel& c = channels[first_inflow + j];
        arrays_.runoff[static_cast<std::size_t>(c.index)] = M3sToMm(inflows[j].value, c.parameters.area);
    }
    for (std::size_t i = 1; i < channels.size(); ++i) {
        const routing_channel& c = channels[i];
        for (int listed : c.listed) fill((*context_.number)[static_cast<std::size_t>(listed)], c);
        fill(c.index, c);
    }
}

// Updates only the runoff array. RouteStep reads the sub-interval array and copies just the
// internal inflows there itself, so constant and external values must have been carried over
// before it runs.
void routingclass::ReadExternalInflows(const step_date& date) {
    const std::size_t first_inflow = channels.size() - inflows.size();
    for (std::size_t j = 0; j < inflows.size(); ++j) {
        inflow_entry& e = inflows[j];
        if (e.mode != inflow_mode::external) continue;
        const routing_channel& c = channels[first_inflow + j];
        arrays_.runoff[static_cast<std::size_t>(c.index)] = M3sToMm(next_inflow_value(log(), e, date), c.parameters.area);
    }
}

void routingclass::InitChannelStorages() {
    for (std::size_t i = 1; i < channels.size(); ++i) {
        routing_channel& c = channels[i];
        init_channel_state(c.state, c.table, arrays_.runoff[static_cast<std::size_t>(c.index)], context_.dt);
    }
}

// Builds the new outlet series beside the stored one and writes it back only after the last
// channel, so that no channel reads a half-finished sum. Abstractions and reservoirs then work on
// the finished result.
void routingclass::RouteStep(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour) {
    const int s = context_.sub_intervals;
    auto& S = arrays_.sub_interval;
    const auto at = [](int i) { return static_cast<std::size_t>(i); };
    for (int k = 1; k <= s; ++k) outlet[at(k)] = S[at(k)][at(own)] * shares[0];
    const std::size_t first_inflow = channels.size() - inflows.size();
    for (std::size_t i = 1; i < channels.size(); ++i) {
        routing_channel& c = channels[i];
        // An internal inflow carries what its abstraction took in this step (m3/s).
        if (i >= first_inflow && inflows[i - first_inflow].mode == inflow_mode::intern) {
            // The abstraction with the same code leaves its discharge here, so the element that
            // abstracts has to be routed earlier in the step. A code beyond the array gives zero
            // flow.
            const auto code_at = static_cast<std::size_t>(inflows[i - first_inflow].code);
            const double q = code_at < arrays_.internal_flow.size() ? M3sToMm(arrays_.internal_flow[code_at], c.parameters.area) : 0.0;
            for (int k = 1; k <= s; ++k) S[at(k)][at(c.index)] = q;
            arrays_.runoff[at(c.index)] = q;
        }
        double W = 1;
        if (c.kind == channel_kind::summed) {
            // Summed subbasins are merged into one weighted mean before routing. Weights 0.1 and
            // 0.3 with 2 and 4 mm give (0.2 + 1.2) / 0.4 = 3.5 mm; outlet_factor multiplies by W =
            // 0.4 again.
            W = weight(c.index);
            for (int k = 1; k <= s; ++k) series[at(k)] = W * channel_input(k, c.index);
            for (int listed : c.listed) {
                const int b = (*context_.number)[at(listed)];
                const double w = weight(b);
                W += w;
                for (int k = 1; k <= s; ++k) series[at(k)] += w * channel_input(k, b);
            }
            for (int k = 1; k <= s; ++k) series[at(k)] /= W;
        } else {
            for (int k = 1; k <= s; ++k) series[at(k)] = channel_input(k, c.index);
        }
        route_channel(c.table, c.kh, c.kv, context_.dt, arrays_.flow[at(c.index)], c.state, series);
        const double factor = outlet_factor(c, W);
        for (int k = 1; k <= s; ++k) outlet[at(k)] += factor * series[at(k)];
    }
    double total = 0;
    for (int k = 1; k <= s; ++k) {
        S[at(k)][at(own)] = outlet[at(k)];
        total += outlet[at(k)];
    }
    // The step value is the mean of the sub-intervals, not their sum.
    arrays_.runoff[at(own)] = total / s;

    step_abstracted = 0;
    const step_date date{year, month, day, hour};
    if (reservoirs.empty())
        abstract_without_reservoirs(date);
    else
        pass_reservoirs(date);
}

void routingclass::abstract_without_reservoirs(const step_date& date) {
    if (abstractions.empty()) return;
    const int s = context_.sub_intervals;
    auto& S = arrays_.sub_interval;
    const auto at = [](int i) { return static_cast<std::size_t>(i); };
    double T = 0;
    // A keeps the runoff from before the first abstraction, while the array passed beside it
    // shrinks with each one taken.
    const double A = arrays_.runoff[at(own)];
    for (auto& a : abstractions) {
        const double m = a->Abstract(arrays_.runoff, T, A, date);
        const double Q = MmToM3s(m, outlet_area());
        if (date.month >= 1) a->AppendOutputRow(date, Q);
        arrays_.runoff[at(own)] -= m;
        // The same depth comes off each sub-interval and off the step value, so that the step
        // value remains their mean.
        for (int k = 1; k <= s; ++k) S[at(k)][at(own)] -= m;
        // Water for an internal inflow stays in the model and is handed on under its code. Other
        // water leaves it and is counted in mm * km2, which is 1000 m3.
        if (a->internal()) {
            if (static_cast<std::size_t>(a->code) < arrays_.internal_flow.size())
                arrays_.internal_flow[static_cast<std::size_t>(a->code)] = Q;
        } else {
            step_abstracted += m * outlet_area();
        }
    }
}

// The abstractions ask of the last reservoir's volume; the reservoirs then
// take the outlet's discharge in turn, each releasing into the next.  What
// an abstraction passes on (to its internal inflow or out of the model) is
// what the reservoir could give.  Volumes and depths are converted with
// 1000 m3 per mm * km2 exactly, so that no water is made on the way.
void routingclass::pass_reservoirs(const step_date& date) {
    const int s = context_.sub_intervals;
    auto& S = arrays_.sub_interval;
    const auto at = [](int i) { return static_cast<std::size_t>(i); };
    // A step without a year or month still runs the reservoirs, but with an empty date, no asked
    // abstraction and no output rows.
    const bool dated = date.year >= 1 && date.month >= 1;
    const double a = outlet_area();
    const double seconds = 60 * context_.dt;
    SP_class& last = *reservoirs.back();

    // In this pass the abstractions only state what they want and the runoff stays untouched. The
    // water is taken from the last reservoir further down, and T gathers the total.
    std::vector<double> asked(abstractions.size(), 0.0);  // mm
    double T = 0;
    // The stored volume as a depth over the outlet area: 500000 m3 on 250 km2 is 2 mm.
    const double A = last.volume() / 1000 / a;
    for (std::size_t i = 0; i < abstractions.size(); ++i) {
        AL_class& al = *abstractions[i];
        if (al.mode == abstraction_mode::intern_with_rule_from_reservoir) continue;
        asked[i] = al.Abstract(arrays_.runoff, T, A, date);
    }

    // The order of this list is the order of the demands and so of rule_flows. The last loop
    // counts j in the same order to find each abstraction's flow.
    std::vector<AL_class*> drawing;
    for (auto& al : abstractions)
        if (al->mode == abstraction_mode::intern_with_rule_from_reservoir) drawing.push_back(al.get());
    for (std::size_t b = 0; b < reservoirs.size(); ++b) {
        SP_class& r = *reservoirs[b];
        const bool is_last = b + 1 == reservoirs.size();
        reservoir_request q;
        // From mm per step to m3/s, with dt in minutes: 2 mm on 250 km2 in 60 minutes is 500000 m3
        // / 3600 s, about 138.9 m3/s.
        q.inflow = arrays_.runoff[at(own)] * a * 1000 / seconds;
        q.abstraction = is_last && dated ? T * a * 1000 : 0.0;
        q.dt = context_.dt;
        q.date = dated ? date : step_date{};
        if (is_last)
            for (AL_class* al : drawing)
                q.demands.push_back([this, al, date](double v) { return al->RuleValueInWindow(arrays_.flow, date, v); });
        r.ReservoirStep(q);
        // The release replaces the outlet's runoff, which makes it the inflow of the next
        // reservoir in the loop.
        arrays_.runoff[at(own)] = r.release() * seconds / 1000 / a;
        for (int k = 1; k <= s; ++k) S[at(k)][at(own)] = arrays_.runoff[at(own)];
        if (dated) r.AppendOutputRow(date);
    }

    // The share of what was asked that the last reservoir could give.
    const double wanted = dated ? T * a * 1000 : 0.0;
    // Each asking abstraction is cut by the same fraction. If 1 mm and 3 mm are asked on 250 km2,
    // that is 1000000 m3; with 600000 m3 taken, the fraction is 0.6 and they get 0.6 and 1.8 mm.
    // Nothing wanted gives 0 and avoids a division by zero.
    const double given = wanted > 0 ? last.last_step().asked_abstraction_taken / wanted : 0.0;
    std::size_t j = 0;
    for (std::size_t i = 0; i < abstractions.size(); ++i) {
        AL_class& al = *abstractions[i];
        double Q = 0;
        if (al.mode == abstraction_mode::intern_with_rule_from_reservoir) {
            const std::vector<double>& flows = last.last_step().rule_flows;
            Q = j < flows.size() ? flows[j] : 0.0;
            ++j;
        } else {
            const double m = asked[i] * given;
            // Takes the part that was asked but not given, 0.4 mm of 1 mm in that example, back
            // out of the running total.
            if (dated) al.taken_mm -= asked[i] - m;
            Q = m * a * 1000 / seconds;
            if (!al.internal()) step_abstracted += m * a;
        }
        if (dated) al.AppendOutputRow(date, Q);
        if (al.internal() && static_cast<std::size_t>(al.code) < arrays_.internal_flow.size())
            arrays_.internal_flow[static_cast<std::size_t>(al.code)] = Q;
    }
}

int routingclass::TableRow(int channel, double x) const {
    return table_row(channels[static_cast<std::size_t>(channel)].table, x, context_.dt);
}

// Takes the maximum so far and returns the new one, so a caller can pass it from element to
// element.
int routingclass::MaxStorageElements(int running_maximum) const {
    for (std::size_t i = 1; i < channels.size(); ++i)
        running_maximum = std::max(running_maximum, channels[i].table.storage_elements);
    return running_maximum;
}

// Looks at row 1 of each table and cuts the result to whole hours: 30.9 becomes 30.
int routingclass::LongestTravelHours() const {
    double longest = 0;
    for (std::size_t i = 1; i < channels.size(); ++i) longest = std::max(longest, channels[i].table.rows[1].t);
    return static_cast<int>(longest);
}

// Water in the channels and reservoirs in mm * km2, that is in 1000 m3. The weights must match
// those in RouteStep, otherwise the stored water would not agree with what later reaches the
// outlet. CheckAreas has to have run.
double routingclass::stored_water() const {
    double water = 0;
    for (std::size_t i = 1; i < channels.size(); ++i) {
        const routing_channel& c = channels[i];
        double W = 1;
        if (c.kind == channel_kind::summed) {
            W = weight(c.index);
            for (int listed : c.listed) W += weight((*context_.number)[static_cast<std::size_t>(listed)]);
        }
        const std::vector<double>& line = arrays_.flow[static_cast<std::size_t>(c.index)];
        water += outlet_factor(c, W) * channel_content(c.table, c.kh, c.kv, line, c.state);
    }
    water *= outlet_area();
    for (const auto& r : reservoirs) water += r->volume() / 1000;
    return water;
}

reservoir_step_result routingclass::reservoir_terms() const {
    reservoir_step_result sum;
    for (const auto& r : reservoirs) {
        sum += r->last_step();
    }
    return sum;
}

// The log entry lists the channels and counts the reservoirs, so it is written before both are
// cleared. The base class is released last.
void routingclass::release() {
    diagnostics_log& l = log();
    l << " free memory TG " << code;
    for (std::size_t i = 1; i < channels.size(); ++i) {
        l << ", OL " << static_cast<int>(i) << " (Subb. " << channels[i].code;
        for (int listed : channels[i].listed) l << ", " << listed;
        l << ")";
    }
    if (!reservoirs.empty()) {
        l << ", --> SPs...";
        for (std::size_t i = 1; i <= reservoirs.size(); ++i) l << " " << static_cast<int>(i) << " ";
    }
    l << " Rest..." << " ok" << "[end-entry]";
    channels.clear();
    reservoirs.clear();
    modelobject::release();
}

}  // namespace vandra
