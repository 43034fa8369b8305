// The routing state of one element in the storage file: the delay line of
// every tributary and, per sub-channel, the outflows of the last step, the
// flood plain's share and the end of the water in the line; then the volume
// of every reservoir.  Values go
// through the text with round-trip precision, so a warm start continues
// bit for bit.

#include <string>

#include "app/diagnostics_log.h"
#include "app/text_format.h"
#include "routing/routingclass.h"
#include "routing/state_tokens.h"

namespace vandra {

namespace {

// Seventeen significant digits give back the same IEEE double when read; 0.1 goes out as
// 0.10000000000000001.
std::string exact(double v) { return printed("%.17g", v); }

}  // namespace

// Writer and reader both walk this list, so its order is the order of the delay lines in the file.
// Listed codes go through the code-to-number table, while index is a number already: two codes
// with the numbers 2 and 5 on a channel with index 9 give 2, 5, 9.
std::vector<int> routingclass::state_indices(const routing_channel& c) const {
    std::vector<int> indices;
    for (int listed : c.listed) indices.push_back((*context_.number)[static_cast<std::size_t>(listed)]);
    indices.push_back(c.index);
    return indices;
}

// ReadRoutingState takes the values back in this same order, so a change here needs its twin
// there. The text in parentheses is for people; the reader skips it with the rest of its line.
void routingclass::WriteRoutingState(std::string& out) const {
    append_printed(out, "%d (routing subbasin with tributaries", code);
    for (std::size_t l = 1; l < channels.size(); ++l)
        if (channels[l].kind == channel_kind::tributary) append_printed(out, " %d", channels[l].code);
    out += '\n';
    const int s = context_.sub_intervals;
    for (std::size_t l = 1; l < channels.size(); ++l) {
        const routing_channel& c = channels[l];
        // Entries 1..length are stored and entry 0 is not: 4 sub-intervals and 6 storage elements
        // make 10 values.
        const int length = s + c.table.storage_elements;
        for (int b : state_indices(c)) {
            append_printed(out,
                           c.kind == channel_kind::inflow ? "%d %d (tracer/flow index and external inflow)\n"
                                                          : "%d %d (tracer/flow index and tributary subbasin)\n",
                           0, b);
            const std::vector<double>& line = arrays_.flow[static_cast<std::size_t>(b)];
            for (int p = 1; p <= length; ++p) {
                out += exact(line[static_cast<std::size_t>(p)]) + " ";
                if (p % 10 == 0) out += '\n';
            }
            out += '\n';
            // The sub-channels belong to the channel but are written again after each of its delay
            // lines. A summed channel with two listed subbasins has them three times in the file,
            // and the reader keeps the last copy.
            for (std::size_t k = 1; k < c.state.sub.size(); ++k) {
                const sub_channel_state& sub = c.state.sub[k];
                for (int i = 1; i <= s; ++i) out += exact(sub.outflow[static_cast<std::size_t>(i)]) + " ";
                append_printed(out, " (wqtab[local tributary %d].Qaus[subchannel %d][1..%d])\n", static_cast<int>(l),
                               static_cast<int>(k), s);
                out += exact(sub.flood_share);
                append_printed(out, " (wqtab[local tributary %d].qvzuq[subchannel %d])\n", static_cast<int>(l),
                               static_cast<int>(k));
                append_printed(out, "%d (wqtab[local tributary %d].chain_end[subchannel %d])\n", sub.chain_end,
                               static_cast<int>(l), static_cast<int>(k));
            }
        }
    }
    append_printed(out, "%d (number of reservoirs)\n", static_cast<int>(reservoirs.size()));
    for (std::size_t i = 0; i < reservoirs.size(); ++i) {
        out += exact(reservoirs[i]->volume()) + " ";
        append_printed(out, " (reservoir %d)\n", static_cast<int>(i + 1));
    }
    out += "\n\n";
}

// Everything is read into copies, so a throw halfway leaves the shared arrays, channels and
// reservoirs as they were until apply_state is called.
routingclass::stored_state routingclass::ReadRoutingState(storage_section_reader& in, const std::string& path) const {
    state_tokens tokens(in);
    // Counts stored items for the error message, not lines or bytes: the head line is 1, a delay
    // line adds 1 and a sub-channel 2. With two sub-channels, the first delay line is at 2 and the
    // second at 7.
    int position = 1;
    const auto fail = [&](const char* what, int at) {
        log() << "FATAL: error reading " << what << " in file " << path << " (position " << at << ")" << "[end-entry]";
        throw 71;
    };
    const auto number = [&](double& v) {
        if (!tokens.number(v)) fail("a value of the routing state (missing or no number)", position);
    };
    int tg = 0;
    if (!tokens.integer(tg) || tg != code) fail("subbasin code", 1);
    tokens.skip_line();

    const int s = context_.sub_intervals;
    stored_state state;
    state.channels.resize(channels.size());
    for (std::size_t l = 1; l < channels.size(); ++l) {
        const routing_channel& c = channels[l];
        const int length = s + c.table.storage_elements;
        stored_channel& stored = state.channels[l];
        // The copy supplies the number of sub-channels and the length of their outflow series; the
        // values themselves are then overwritten from the text.
        stored.sub = c.state.sub;
        for (int b : state_indices(c)) {
            ++position;
            int tracer = 0, index = 0;
            if (!tokens.integer(tracer) || tracer != 0) fail("tracer code", position);
            // The subbasin number must match in place as well as in value, so a state saved under
            // another order of tributaries is refused.
            if (!tokens.integer(index) || index != b) fail("tributary index", position);
            tokens.skip_line();
            std::vector<double> line(static_cast<std::size_t>(length) + 1, 0.0);
            for (int p = 1; p <= length; ++p) number(line[static_cast<std::size_t>(p)]);
            tokens.skip_line();
            stored.flows.emplace_back(b, std::move(line));
            for (std::size_t k = 1; k < stored.sub.size(); ++k) {
                sub_channel_state& sub = stored.sub[k];
                for (int i = 1; i <= s; ++i) number(sub.outflow[static_cast<std::size_t>(i)]);
                tokens.skip_line();
                number(sub.flood_share);
                tokens.skip_line();
                int end = 0;
                // 0 is allowed, and the upper bound equals length, the last entry stored for the
                // line.
                if (!tokens.integer(end) || end < 0 || end > c.table.storage_elements + s)
                    fail("the end of the water in a delay line", position);
                sub.chain_end = end;
                tokens.skip_line();
                position += 2;
            }
        }
    }
    int count = -1;
    if (!tokens.integer(count) || count != static_cast<int>(reservoirs.size())) fail("reservoir code", position + 1);
    tokens.skip_line();
    for (std::size_t i = 0; i < reservoirs.size(); ++i) {
        double v = 0;
        // The negated test refuses NaN as well as a negative volume.
        if (!tokens.number(v) || !(v >= 0)) fail("the volume of a reservoir", position + 1);
        state.reservoir_volumes.push_back(v);
        tokens.skip_line();
    }
    return state;
}

// Moves the series out of state, so it can be applied once. A delay line replaces the shared
// vector under its subbasin number, and a volume goes through restore_volume so that a lake's
// level follows it.
void routingclass::apply_state(stored_state&& state) {
    for (std::size_t l = 1; l < channels.size() && l < state.channels.size(); ++l) {
        stored_channel& stored = state.channels[l];
        for (auto& f : stored.flows) arrays_.flow[static_cast<std::size_t>(f.first)] = std::move(f.second);
        channels[l].state.sub = std::move(stored.sub);
    }
    for (std::size_t i = 0; i < reservoirs.size() && i < state.reservoir_volumes.size(); ++i)
        reservoirs[i]->restore_volume(state.reservoir_volumes[i]);
}

}  // namespace vandra
