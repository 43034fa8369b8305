/*
 * Routes the runoff of the subbasins through a network of elements read from the control file and
 * keeps the water balance, statistic and comparison with observed discharge. The constructor
 * builds the elements; BindSubbasinRunoff must then hand in the runoff table before
 * InitialiseRouting fills the channels. ReadStorageSection replaces that filling by a stored state
 * where one is wanted, ComputeStep routes one step, and release hands the final state to the
 * storage writer. The elements work on the shared arrays, where subbasins have the indices 1..n,
 * and run in the order of their descriptions, tributaries first.
 */
#include "routing/abflussmodellklasse.h"

#include <omp.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <system_error>

#include "app/diagnostics_log.h"
#include "app/platform.h"
#include "core/grid_file.h"
#include "core/grid_names.h"
#include "core/storage_section_reader.h"
#include "core/text_tokens.h"
#include "routing/description_keywords.h"
#include "routing/observed_discharge.h"

namespace vandra {

namespace {

constexpr const char* description_eof = "FATAL: error reading a routing description from control file! (eof reached).";

// One line of the control file and whether a line end closed it.
bool read_line(std::istream& in, std::string& line, bool& closed) {
    line.clear();
    if (!std::getline(in, line)) return false;
    // getline sets the end-of-file flag when it runs into the end before a line end, so a last
    // line without one is returned as text with closed false. count_descriptions does not accept
    // such a line as a description.
    closed = !in.eof();
    return true;
}

std::string without_carriage_return(const std::string& line) {
    return !line.empty() && line.back() == '\r' ? line.substr(0, line.size() - 1) : line;
}

}  // namespace

abflussmodellklasse::abflussmodellklasse(int& error, diagnostics_log& log, const module_setup& setup,
                                         const soil_model_values& soil_values) try
    : teilmodellklasse(log, setup), soil(soil_values) {
    error = 0;
    if (setup.zone_index == nullptr || module_switch == 0) return;
    try {
        this->log() << "file " << "abfluss" << ", compiled at " << __DATE__ << ", " << __TIME__ << "[end-entry]";
        // Without the soil model's subbasins there is nothing to route (its
        // descriptions would only fail on codes of no subbasin).
        if (soil.zone_table == nullptr || soil.zone_index == nullptr || soil.subbasin_count <= 0) {
            this->log() << "FATAL: No valid discharges for discharge routing!\nYou have to run the model including "
                           "at least precipitation interpolation and soil model\nif discharges are wished."
                        << "[end-entry]";
            throw 43;
        }
        n = soil.subbasin_count;
        read_grids = soil.storage_flag;
        const auto size = static_cast<std::size_t>(n) + 1;
        // Index 0 holds the total area and 1..n the subbasins. The relative areas start at 1
        // because later conversions divide by them.
        arrays.area_share.assign(size, 0.0);
        arrays.relative_area.assign(size, 1.0);
        subbasin_share.assign(size, 0.0);
        // The shares are stored twice: step_flows weights the unrouted runoff with subbasin_share,
        // while the routed discharge is converted with area_share and relative_area.
        for (std::size_t i = 0; i < size && i < soil.zone_table->size(); ++i)
            arrays.area_share[i] = subbasin_share[i] = (*soil.zone_table)[i][zone_field::share];
        // In these maps 0 means none: no observed column, no subbasin downstream, no description.
        // That is possible because subbasin indices, columns and descriptions count from 1.
        column_map.assign(size, 0);
        order_list.assign(2 * size - 1, 0);
        downstream_map.assign(size, 0);
        element_map.assign(size, 0);

        // The order matters. read_head leaves the stream at the first description line,
        // count_descriptions supplies the number of inflows that sizes the arrays, and the lake
        // mode and precipitation grid must exist when build_elements attaches lakes to reservoirs.
        // The rule tables and the statistic still read the control file, so it is closed last.
        read_head();
        count_descriptions();
        read_lake_section("[lake_model]");
        register_lake_precipitation();
        build_elements();
        make_statistic();
        // With 3 subbasins and 2 inflows entries is 6, the indices 0..5, and runoff gets 8 places.
        // fill_sub_intervals copies those 6 into each sub-interval; sub-intervals count from 1,
        // hence the extra row.
        const auto entries = size + static_cast<std::size_t>(counts.inflows);
        arrays.runoff.assign(entries + 2, 0.0);
        arrays.flow.assign(entries, {});
        arrays.sub_interval.assign(static_cast<std::size_t>(sub_intervals) + 1, std::vector<double>(entries, 0.0));
        check_observed_file();
        close_control_file();
    } catch (int code) {
        // The setup steps throw plain numbers, which become the error result here. The constructor
        // then ends normally, so a caller has to test error before using the object, which may be
        // built in part.
        error = code;
    } catch (const std::bad_alloc&) {
        this->log() << "FATAL: routing: memory allocation error " << 0 << " " << "[end-entry]";
        error = 1;
    } catch (...) {
        error = 103;
    }
} catch (int code) {
    // This handler covers the base class and the member initialisers. In a constructor's own try
    // block the exception is rethrown when the handler ends, so error is set and the exception
    // still reaches the caller.
    error = code;
}

abflussmodellklasse::~abflussmodellklasse() = default;

void abflussmodellklasse::read_head() {
    std::istream& in = control_file();
    // The position before the values is kept so that a limits fault can quote the line they came
    // from.
    const std::streampos line3 = in.tellg();
    std::string rest;
    double intervals = 0;
    const int read = scan_values(in, rest, {&q_min, &q_max, &intervals, &sub_intervals});
    if (read != 4) {
        log() << "FATAL: values for min/max specific discharge and/or discharge and time interval splitting   \n"
                 "not found in control file"
              << "[end-entry]";
        throw 17;
    }
    const std::string fault = table_limits_fault(q_min, q_max, intervals, sub_intervals);
    if (!fault.empty()) {
        const std::streampos after = in.tellg();
        // A stream with its fail flag set ignores seekg, so the flags are cleared before each
        // jump. The loop passes over blank lines and stops at the first line with text; afterwards
        // the stream returns to where the reading stood.
        in.clear();
        in.seekg(line3);
        std::string line;
        while (std::getline(in, line) && line.find_first_not_of(" \t\r") == std::string::npos) {
        }
        in.clear();
        in.seekg(after);
        log() << "FATAL: error in control file, section [" << name() << "]: " << fault << ":\n"
              << without_carriage_return(line) << "[end-entry]";
        throw 17;
    }
    // The number of table intervals is read as a double and cut to a whole number, 50.7 to 50,
    // before build_elements hands it on as an int.
    table_intervals = std::trunc(intervals);

    read_two_values(statistic_file, statistic_code, "name of the Qstatfiles for ", rest);
    read_value(observed_file, "name of spec.discharge files for ");
    int descriptors = 0;
    read_value(descriptors, "number column descriptors for");
    // A negative count must stop here: cast to an unsigned size below, it would become a huge
    // number of wanted values.
    if (descriptors < 0) {
        log() << "FATAL: error in control file, number column descriptors for " << name() << " is " << descriptors
              << "; it cannot be below 0" << "[end-entry]";
        throw 17;
    }
    // The pairs are read number by number across lines, as many as the count
    // says; the rest of the line of the last pair is skipped.
    const subbasin_codes codes{soil.max_subbasin_code, soil.zone_index};
    std::vector<int> pairs;
    std::string line;
    // Each descriptor is a subbasin code and a column. The lines "3 1 7" and "2" together give the
    // pairs 3, 1 and 7, 2. With a count of 0 no line is read at all.
    const std::size_t wanted = 2 * static_cast<std::size_t>(descriptors);
    const auto fail = [&] {
        // An odd number of values read so far means that a code is waiting for its column, so the
        // column is what is missing.
        log() << (pairs.size() % 2 == 1 ? "FATAL: error reading a column number for column indexing in routing model"
                                        : "FATAL: error reading a subbasin index for column indexing in routing model")
              << "[end-entry]";
        throw 17;
    };
    while (pairs.size() < wanted) {
        if (!std::getline(in, line)) fail();
        for (std::size_t at = skip_scanf_space(line, 0); at < line.size() && pairs.size() < wanted;) {
            int value = 0;
            const std::size_t used = scan_number(std::string_view(line).substr(at), value);
            if (used == 0) fail();
            pairs.push_back(value);
            at = skip_scanf_space(line, at + used);
        }
    }
    for (std::size_t k = 0; k + 1 < pairs.size(); k += 2) {
        const int code = pairs[k], column = pairs[k + 1];
        if (!codes.is_subbasin(code)) {
            log() << "FATAL: there is no subbasin with code " << code << " (column descriptor "
                  << static_cast<int>(k / 2 + 1) << ")" << "[end-entry]";
            throw 41;
        }
        // The map is indexed by the subbasin's index, not its code: if code 12 has index 4, the
        // pair 12, 3 sets column_map[4] to 3. A later pair for the same subbasin replaces the
        // earlier one. Columns the observed file does not have are set to 0 in
        // check_observed_file.
        column_map[static_cast<std::size_t>((*soil.zone_index)[static_cast<std::size_t>(code)])] = column;
    }
    read_value(time_offset, "Zeitoffset fuer Beginn der R-square-Berechnung fuer ");
}

void abflussmodellklasse::count_descriptions() {
    std::istream& in = control_file();
    std::string line;
    bool closed = false;
    if (!read_line(in, line, closed)) {
        log() << description_eof << "[end-entry]";
        throw 38;
    }
    for (;;) {
        // The first line that is not counted as a description ends the list and is used up by it.
        // Such a line has to exist, since the end of the file before it is an error. The counts
        // already include a line when its length is tested.
        if (!count_description_line(line, counts)) break;
        if (without_carriage_return(line).size() > max_description_line) {
            log() << "FATAL: string is too long (max. " << 1200 << " chars):\n" << line << "[end-entry]";
            throw 40;
        }
        if (!closed) {
            log() << "FATAL: string is too long (max. " << 1200 << " chars):\n" << line << "[end-entry]";
            throw 40;
        }
        // build_elements appends a line without TG to the text before it, so the first line must
        // open one; otherwise there would be no text to append to.
        if (description_lines_.empty() && find_keyword(line, "TG") == no_keyword) {
            log() << "FATAL: error reading a routing description from control file! The first line of the "
                     "descriptions has no TG entry:\n"
                  << line << "[end-entry]";
            throw 38;
        }
        description_lines_.push_back(line);
        if (!read_line(in, line, closed)) {
            log() << description_eof << "[end-entry]";
            throw 38;
        }
    }
    log() << "number inbetween areas (routings)    : " << counts.elements << "[end-entry]";
    // With 4 tributaries, 2 ampersands and 1 summed the log shows 7 tributaries, 3 of them joining
    // at the start, and 5 channels: the ampersand ones add no channel of their own.
    log() << "number tributaries  total      (OL)  : " << counts.tributaries + counts.ampersands + counts.summed
          << "[end-entry]";
    log() << " - flowing into another at the end   : " << counts.tributaries << "[end-entry]";
    log() << " - flowing into another at the start : " << counts.ampersands + counts.summed << "[end-entry]";
    log() << "so the total of routingchannels is   : " << counts.tributaries + counts.summed << "[end-entry]";
    log() << "number of inflows              (ZL)  : " << counts.inflows << "[end-entry]";
    log() << "number of abstractions         (AL)  : " << counts.abstractions << "[end-entry]";
    log() << "number reservoirs              (SP)  : " << counts.reservoirs << "[end-entry]";
}

void abflussmodellklasse::read_lake_section(const std::string& header) {
    if (!has_pool() || find_grid(grid_names::lake_codes, false) == 0) {
        log() << "INFO: no LAKE-grid was found in " << name() << "\n"
              << "Lake modelling is switched off for " << name() << ".\n" << "[end-entry]";
        // Without a lake grid the section is not looked for at all. attach_lakes returns at mode 0
        // before it looks at read_grids, so that flag can keep its value.
        lake_mode = 0;
        return;
    }
    find_section(header, true);
    read_value(lake_mode, "flow control parameter for ");
    if (lake_mode == 0) {
        read_grids = 0;
        return;
    }
    // Lines 2 to 4 belong to the soil model and evapotranspiration; the flag is on line 5.
    std::string skipped;
    for (int line = 2; line <= 4; ++line) std::getline(control_file(), skipped);
    read_value(read_grids, "readgrids for ");
}

void abflussmodellklasse::attach_lakes() {
    if (lake_mode == 0) return;
    // The grids are looked up only if some reservoir exists, so a network without reservoirs does
    // not ask for them even when the lake mode is on.
    bool any = false;
    for (std::size_t m = 1; m < elements.size() && !any; ++m) any = !elements[m]->reservoirs.empty();
    if (!any) return;
    const lake_grid_set grids = reservoir_lake_grids();
    for (std::size_t m = 1; m < elements.size(); ++m)
        for (auto& r : elements[m]->reservoirs)
            r->AttachLake(std::make_unique<reservoir_lake_cells>(log(), grids, r->code, r->subbasin_code, *soil.zone_index),
                          read_grids != 0);
}

lake_grid_set abflussmodellklasse::reservoir_lake_grids() const {
    lake_grid_set g;
    g.codes = grid(grid_index(grid_names::lake_codes)).data;
    g.max_ponding = grid(grid_index(grid_names::max_ponding_storage)).data;
    // ponding_storage takes precedence where the pool has it; otherwise the grid of the top layer
    // is used. LinkLakeGrids makes the same choice, and the two should stay alike.
    const int ponding = find_grid("ponding_storage", false);
    g.ponding = grid(ponding != 0 ? ponding : grid_index(grid_names::ponding_storage_top)).data;
    g.zones = grid(grid_index(grid_names::zone_grid_soil_model)).data;
    g.elevation = grid(2).data;  // the elevation model
    g.transpiration = grid(grid_index("real_transpiration0")).data;
    // These two grids are optional: where one is not found, its member of the set keeps its
    // default.
    if (const int k = find_grid("q_downext", false)) g.exchange = grid(k).data;
    if (const int k = find_grid("baseflow", false)) g.baseflow = grid(k).data;
    // Taken from the matrix of this object, so register_lake_precipitation must have run.
    // ComputeStep refills the same rows in each step, which keeps the pointer valid.
    g.precipitation = lake_precipitation_.rows();
    g.nrows = nrows;
    g.ncols = ncols;
    // The set points to this object's row extent and must not be used after the object is gone.
    g.extent = &row_extent;
    g.nodata = nodata;
    g.cell_size = cellsize;
    return g;
}

void abflussmodellklasse::register_lake_precipitation() {
    if (!has_pool()) return;
    const int index = free_grid_index();
    if (index >= grid_pool::no_free_entry) {
        log() << "FATAL: no more free grids in memory, (max. " << grid_pool::reported_capacity << ")!"
              << "[end-entry]";
        throw 12;
    }
    // The pool entry refers to rows that this object owns. The index is stored last, so it marks a
    // finished registration, and release takes the entry out of the pool before it frees the rows.
    lake_precipitation_ = matrix(1, nrows, 1, ncols, nrows);
    register_grid(index, "", lake_precipitation_.rows(), nullptr, 0, "PrecOnLakes", 0, 1, nrows);
    lake_precipitation_index = index;
}

void abflussmodellklasse::build_elements() {
    // The joined text of every description: a TG line and the lines after it.
    // The lines are joined with a blank: a line end ends a word, so that a
    // keyword starting a line stays a token whatever ends the line before.
    std::vector<std::string> texts;
    std::size_t joined = 0;  // characters of the lines, the blanks not counted
    for (const std::string& line : description_lines_) {
        const std::string part = without_carriage_return(line);
        // A TG line opens a new text, and the following lines extend it until the next TG. The
        // position of a text, counted from 1, is the number of its description from here on.
        if (find_keyword(line, "TG") != no_keyword) {
            texts.emplace_back();
            joined = 0;
        } else {
            texts.back() += ' ';
        }
        texts.back() += part;
        joined += part.size();
        if (joined > max_description) {
            log() << "FATAL: routing description " << static_cast<int>(texts.size()) << " is longer than "
                  << static_cast<int>(max_description) << " characters at the line:\n" << part << "[end-entry]";
            throw 40;
        }
    }
    description_lines_.clear();

    routing_context context;
    context.subbasin_count = n;
    context.number = soil.zone_index;
    context.dt = time_step;
    context.sub_intervals = sub_intervals;
    context.q_min = q_min;
    context.q_max = q_max;
    context.intervals = static_cast<int>(table_intervals);
    // Matches the test in set_observed_input, which provides observed discharges for the channels
    // under the same switch value.
    context.observed_flag = module_switch == 2;
    // The elements get the address of the shared arrays, so what one element routes is there for
    // the next one to read.
    context.arrays = &arrays;
    context.start = step_date{start_year, start_month, start_day, start_hour};
    context.output_directory = default_output_directory;
    const subbasin_codes codes{soil.max_subbasin_code, soil.zone_index};
    std::map<int, int> inflow_codes;  // code -> description

    elements.clear();
    // Slot 0 stays null so that an element's index equals its description number; loops over the
    // elements start at 1, and release tests for the null entry.
    elements.resize(1);
    std::size_t next_free = 1;
    const auto code_of = [&](int subbasin) {
        return static_cast<int>((*soil.zone_table)[static_cast<std::size_t>(subbasin)][zone_field::number]);
    };
    // A subbasin flows into one other only: a second channel would route its water twice.
    const auto add_tributary = [&](int tributary, int own) {
        const int before = downstream_map[static_cast<std::size_t>(tributary)];
        if (before != 0) {
            log() << "FATAL: subbasin " << code_of(tributary) << " flows into subbasin " << code_of(before)
                  << " and into subbasin " << code_of(own) << "; a subbasin can flow into one subbasin only"
                  << "[end-entry]";
            throw 41;
        }
        while (next_free < order_list.size() && order_list[next_free] > 0) ++next_free;
        if (next_free < order_list.size()) order_list[next_free] = tributary;
        downstream_map[static_cast<std::size_t>(tributary)] = own;
    };
    for (std::size_t m = 1; m <= texts.size(); ++m) {
        log() << "reading routing description " << static_cast<int>(m) << "[end-entry]";
        element_description d;
        try {
            // A fault in the text arrives as an exception with message and code; it is logged here
            // and passed on as the plain number the constructor expects.
            d = parse_element(texts[m - 1], static_cast<int>(m), codes, counts.inflows, name());
        } catch (const description_fault& f) {
            log() << f.message << "[end-entry]";
            throw f.code;
        }
        for (const channel_description& c : d.channels) {
            if (c.kind != channel_kind::inflow) continue;
            // One inflow code, one entry of the runoff array: a second would route its water twice.
            if (inflow_codes.count(c.code) != 0) {
                log() << "FATAL: inflow " << c.code << " is defined twice (routing descriptions "
                      << inflow_codes[c.code] << " and " << static_cast<int>(m) << "); each inflow code is used once"
                      << "[end-entry]";
                throw 42;
            }
            inflow_codes[c.code] = static_cast<int>(m);
        }
        auto element = std::make_unique<routingclass>(log(), context, d, static_cast<int>(m));
        const int own = element->own;
        // One subbasin can have one description. The test comes before the map entry is written,
        // so the message can name both descriptions.
        if (element_map[static_cast<std::size_t>(own)] != 0) {
            log() << "FATAL: routing descriptions " << element_map[static_cast<std::size_t>(own)] << " and "
                  << static_cast<int>(m) << " are both for TG " << element->code << "[end-entry]";
            throw 41;
        }
        element_map[static_cast<std::size_t>(own)] = static_cast<int>(m);
        // Channel 0 is not a tributary, so the loop starts at 1. A channel carries its own
        // subbasin, given as an index, and perhaps further listed ones, given as codes; the codes
        // go through the zone index first.
        for (std::size_t i = 1; i < element->channels.size(); ++i) {
            const routing_channel& c = element->channels[i];
            if (c.kind == channel_kind::inflow) continue;
            add_tributary(c.index, own);
            for (int listed : c.listed) add_tributary((*soil.zone_index)[static_cast<std::size_t>(listed)], own);
        }
        elements.push_back(std::move(element));
    }
    // An element routed before one of its tributaries would read that
    // tributary's own runoff, and the water routed into it would be lost.
    for (std::size_t m = 1; m < elements.size(); ++m) {
        const routingclass& e = *elements[m];
        for (std::size_t i = 1; i < e.channels.size(); ++i) {
            if (e.channels[i].kind == channel_kind::inflow) continue;
            std::vector<int> tributaries{e.channels[i].index};
            for (int listed : e.channels[i].listed) tributaries.push_back((*soil.zone_index)[static_cast<std::size_t>(listed)]);
            for (int t : tributaries) {
                const int later = element_map[static_cast<std::size_t>(t)];
                if (later > static_cast<int>(m)) {
                    log() << "FATAL: routing description " << static_cast<int>(m) << " (TG " << e.code
                          << ") comes before routing description " << later << " (TG " << code_of(t)
                          << ") of its tributary; the description of a subbasin must come after those of all "
                             "subbasins that flow into it"
                          << "[end-entry]";
                    throw 41;
                }
            }
        }
    }
    attach_lakes();
    set_up_results_and_rules();
    // The tables are written after the network, the output files and the rule tables have been
    // accepted, since a fault in any of these throws before this loop.
    for (std::size_t m = 1; m < elements.size(); ++m) {
        elements[m]->CheckAreas();
        elements[m]->WriteWqTables();
    }
}

void abflussmodellklasse::set_up_results_and_rules() {
    arrays.internal_flow.assign(static_cast<std::size_t>(counts.inflows) + 1, 0.0);
    // A result file on an input would destroy it before it is read, and two
    // abstractions on one result file would mix their rows.
    namespace fs = std::filesystem;
    const auto same_file = [](const std::string& a, const std::string& b) {
        std::error_code ec1, ec2;
        // Makes both names absolute and resolves links and dot parts, also for files that do not
        // exist yet: "out/../q.txt" and "q.txt" are the same file. If either name can't be
        // resolved, the plain texts are compared.
        const fs::path x = fs::weakly_canonical(fs::absolute(a), ec1), y = fs::weakly_canonical(fs::absolute(b), ec2);
        return !ec1 && !ec2 ? x == y : a == b;
    };
    // Collects the files the routing reads: control file, observed discharges, external inflows
    // and abstractions from file. An empty name is skipped in the comparison.
    std::vector<std::string> inputs{control_file_name(), observed_file};
    for (std::size_t m = 1; m < elements.size(); ++m) {
        for (const inflow_entry& e : elements[m]->inflows)
            if (e.mode == inflow_mode::external) inputs.push_back(e.file);
        for (const auto& a : elements[m]->abstractions)
            if (a->mode == abstraction_mode::from_file) inputs.push_back(a->input_file);
    }
    std::vector<std::string> outputs;
    const auto check_output = [&](const std::string& file, const std::string& owner) {
        for (const std::string& used : inputs)
            if (!used.empty() && same_file(file, used)) {
                log() << "FATAL: the result file " << file << " of " << owner << " is the input file " << used
                      << "; writing it would destroy the input" << "[end-entry]";
                throw 37;
            }
        for (const std::string& other : outputs)
            if (same_file(file, other)) {
                log() << "FATAL: the result file " << file << " of " << owner
                      << " is that of another abstraction or reservoir" << "[end-entry]";
                throw 37;
            }
        outputs.push_back(file);
    };
    // All names are checked before the next loop creates the first file. Checking and creating in
    // one loop could overwrite an input that a later element names.
    for (std::size_t m = 1; m < elements.size(); ++m) {
        for (const auto& a : elements[m]->abstractions)
            if (a->keeps_rows()) check_output(a->output_file, "abstraction " + std::to_string(a->code));
        for (const auto& r : elements[m]->reservoirs)
            check_output(r->file_name.string(), "reservoir " + std::to_string(r->code));
    }
    for (std::size_t m = 1; m < elements.size(); ++m) {
        for (auto& r : elements[m]->reservoirs) r->CreateOutputFile();
        for (auto& a : elements[m]->abstractions) a->create_output_file();
    }
    // The rule tables are read in the order of the descriptions, for each element the reservoirs
    // before the abstractions.
    for (std::size_t m = 1; m < elements.size(); ++m) {
        elements[m]->ReadReservoirRules(control_file());
        for (auto& a : elements[m]->abstractions) a->ReadRuleTable(control_file());
    }
}

// Pairs each internal inflow with the one abstraction of the same code. Abstraction 7 in
// description 1 and inflow 7 in description 3 are joined; the reverse order is refused with 302.
// InitialiseRouting calls this once the elements exist and before the channel storages are set.
void abflussmodellklasse::connect_internal_inflows() {
    const std::string head = "FATAL: \n ---> Error in connecting internal abstractions with internal inflows:\n";
    for (std::size_t e = 1; e < elements.size(); ++e) {
        const routingclass& E = *elements[e];
        for (const inflow_entry& in : E.inflows) {
            if (in.mode != inflow_mode::intern) continue;
            bool connected = false;
            // The search goes on after a match, because a second abstraction with the same code
            // has to be found and refused.
            for (std::size_t g = 1; g < elements.size(); ++g) {
                routingclass& G = *elements[g];
                for (auto& a : G.abstractions) {
                    if (!a->internal() || a->code != in.code) continue;
                    const std::string where = "in routing description " + std::to_string(g) + " for TG " +
                                              std::to_string(G.code) + ":\n";
                    if (connected) {
                        log() << head << where << "Inflow " << in.code
                              << " is already connected to an internal abstraction.\n"
                              << "Each abstaction (AL-element) must be conencted to exactly one internal "
                                 "inflow(ZL-element)\n"
                              << "[end-entry]";
                        throw 300;
                    }
                    if (G.code == E.code) {
                        log() << head << "Abstraction AL " << in.code << " from routing description " << g
                              << " and inflow ZL " << in.code << " are both defined for the same routing-subbasin TG "
                              << E.code << ".\n" << "this is not allowed\n" << "[end-entry]";
                        throw 301;
                    }
                    // The inflow is read in the step its abstraction took the water.
                    if (g > e) {
                        log() << head << "in routing description " << e << " for TG " << E.code << ":\n"
                              << "Internal Inflow ZL " << in.code << " is routed before its abstraction (routing "
                              << "description " << g << " for TG " << G.code
                              << "); the abstraction's description must come first.\n" << "[end-entry]";
                        throw 302;
                    }
                    // The first channel of tributary kind is handed over with the connection; the
                    // index stays 0 if the element has none.
                    int tributary = 0;
                    for (std::size_t i = 1; i < E.channels.size() && tributary == 0; ++i)
                        if (E.channels[i].kind == channel_kind::tributary) tributary = E.channels[i].index;
                    a->ConnectInflow(E.own, tributary, E.area);
                    connected = true;
                }
            }
            if (!connected) {
                log() << head << "in routing description " << e << " for TG " << E.code << ":\n"
                      << "Internal Inflow ZL " << in.code << " has no conenction to an internal abstraction.\n"
                      << "this is not allowed\n" << "[end-entry]";
                throw 302;
            }
        }
    }
    // The reverse check: the loop above starts from the inflows and would not notice an internal
    // abstraction whose code no inflow uses.
    for (std::size_t e = 1; e < elements.size(); ++e)
        for (const auto& a : elements[e]->abstractions)
            if (a->internal() && a->receiving <= 0) {
                log() << head << "in routing description " << e << " for TG " << elements[e]->code << ":\n"
                      << "Internal abstraction AL " << a->code << " is not connected to any internal inflow.\n"
                      << "[end-entry]";
                throw 303;
            }
}

void abflussmodellklasse::make_statistic() {
    // The statistic works on its own copy of the zone table, so the values ComputeStep adds for it
    // do not enter the soil model's table.
    statistic_zones = *soil.zone_table;
    int failure = 0;
    statistic = std::make_unique<routstatistic>(failure, log(), output_files, output_file_count, rel_cell_area, nrows,
                                                ncols, statistic_zones, n, statistic_code, 5, statistic_file,
                                                default_output_directory, output_list_count, output_list,
                                                arrays.area_share);
    // The statistic reports a failure through its first argument, which is turned into the same
    // kind of exception as in the other setup steps.
    if (failure != 0) throw failure;
    find_section("[output_interval]", true);
    // Two lines of the section are skipped to reach the unit on the third. Unit 1 is the one for
    // which ComputeStep and set_observed_input convert; for others the values stay as routed.
    std::string skipped;
    std::getline(control_file(), skipped);
    std::getline(control_file(), skipped);
    read_value(output_unit, "output unit of the routed discharge (third line of [output_interval]) for ");
    const char* title = output_unit == 0   ? "routed discharge [mm per subbasin] "
                        : output_unit == 1 ? "routed discharge [ m3 per sec ] "
                                           : "routed discharge (unknown measure)";
    statistic_entry = statistic->write_header(title, name(), output_files, output_file_count);
}

void abflussmodellklasse::check_observed_file() {
    std::error_code ec;
    int reason = 0;
    // Opening a directory for reading can succeed on some platforms, so it is tested first and
    // gets its own reason.
    if (std::filesystem::is_directory(observed_file, ec)) {
        reason = EISDIR;
    } else {
        // errno is cleared so that a value found afterwards comes from this attempt; if the failed
        // opening leaves it at 0, the reason is given as a file that does not exist.
        errno = 0;
        const step_date start{start_year, start_month, start_day, start_hour};
        observed = std::make_unique<observed_discharge>(log(), observed_file, start, time_step);
        if (observed->opened()) {
            // A column number above those in the file becomes 0, which the later code treats as no
            // observation for that subbasin.
            for (int& c : column_map)
                if (c > observed->columns()) c = 0;
            for (auto* sums : {&fit_values, &fit_logarithms})
                for (auto& shift : *sums) shift.assign(static_cast<std::size_t>(n) + 1, fit_sum{});
            return;
        }
        reason = errno != 0 ? errno : ENOENT;
        // A null observed switches the comparison off for the whole run: the methods that use it
        // test the pointer first. A file that can't be opened is therefore no error.
        observed.reset();
    }
    log() << "INFO: error opening " << observed_file << file_failure_text(observed_file, reason)
          << "\nRouting will be done without comparison to observed discharge data!" << "[end-entry]";
}

void abflussmodellklasse::compare_with_observed(bool any) {
    if (!observed) return;
    // Steps without observations count too, so the offset is measured in steps from the start of
    // the run: with an offset of 24 the 25th step is the first that can enter the sums.
    ++compared_steps;
    if (any && compared_steps > time_offset) add_window_pairs(*observed, column_map, simulated_, fit_values, fit_logarithms);
    // The observed series of the statistic: the observation of the step itself.
    if (statistic && ((statistic_code >= 2000 && statistic_code <= 2999) || (statistic_code >= 4000 && statistic_code <= 4999) ||
                      (statistic_code >= 5000 && statistic_code <= 6999))) {
        std::vector<double>& values = statistic->observed_values();
        const std::vector<double>& zones = statistic->observed_zone_numbers();
        for (std::size_t c = 0; c < values.size() && c < zones.size(); ++c) {
            const auto code = static_cast<std::size_t>(zones[c]);
            // Output lists: the observed series of the first listed subbasin only.
            if (statistic_code >= 5000 && (output_list.size() < 2 || static_cast<std::size_t>(output_list[1]) != code))
                continue;
            // A code outside the index, a zone without a subbasin or a subbasin without a column
            // gives the value 0.
            const std::size_t z = code < soil.zone_index->size() ? static_cast<std::size_t>((*soil.zone_index)[code]) : 0;
            values[c] = z > 0 && z < column_map.size() && column_map[z] > 0 ? observed->value(observed_discharge::current, column_map[z]) : 0.0;
        }
    }
    // Moves on only after the sums and the statistic have used the current observation. It runs
    // whenever observations are open, also in steps that enter neither of them.
    observed->advance();
}

void abflussmodellklasse::LinkLakeGrids(bool first) {
    // Stored before the early return, so the setting is known even when routing or lakes are off.
    interception_first = first;
    if (module_switch == 0 || lake_mode == 0 || !has_pool()) return;
    const int codes = find_grid(grid_names::lake_codes, false);
    if (codes == 0) return;
    lake_grids.codes = codes;
    const int ponding = find_grid("ponding_storage", false);
    lake_grids.ponding = ponding != 0 ? ponding : grid_index("ponding_storage_top");
    lake_grids.transpiration = grid_index("real_transpiration0");
    lake_grids.exchange = find_grid("q_downext", false);
    lake_grids.baseflow = find_grid("baseflow", false);
    lake_grids.input = grid_index_of_three("throughfall0", "snowcover_outflow", "precipitation");
    // This instance's lake cells (the count is for the log only).
    lake_cells = 0;
    double** lakes = grid(codes).data;
    for (int r = first_row; r <= last_row; ++r) {
        if (static_cast<std::size_t>(r) >= row_extent.size() || lakes[r] == nullptr) continue;
        for (int c = row_extent[static_cast<std::size_t>(r)].first; c <= row_extent[static_cast<std::size_t>(r)].second; ++c) {
            // A cell counts if it has a value in the reference grid and a lake code and, where the
            // grid is partitioned, belongs to this instance.
            if (reference_grid == nullptr || reference_grid[r][c] == nodata || lakes[r][c] == nodata) continue;
            if (partition_regions != nullptr && partition_regions[r] != nullptr && partition_regions[r][c] != instance_number)
                continue;
            ++lake_cells;
        }
    }
    log() << "DEBUG: lakeCellsPerMPIRank[" << instance_number << "] " << lake_cells << "[end-entry]";
}

void abflussmodellklasse::BindSubbasinRunoff(read_only_grid table) {
    if (module_switch == 0) return;
    if (table == nullptr) {
        log() << "FATAL: No valid discharges for discharge routing!\nYou have to run the model including at least "
                 "precipitation interpolation and soil model\nif discharges are wished."
              << "[end-entry]";
        throw 43;
    }
    // The table is kept by pointer and read anew in each step, from row 0 and columns 1..n, so its
    // owner must keep it alive. The runoff array is reset to the size the constructor gave it.
    subbasin_runoff = table;
    arrays.runoff.assign(static_cast<std::size_t>(n + counts.inflows) + 3, 0.0);
}

void abflussmodellklasse::fill_sub_intervals() {
    // Each sub-interval starts with the value of the whole step, for subbasins and inflows alike.
    // It must run again whenever runoff has been reloaded, or the channels would route old values.
    for (int k = 1; k <= sub_intervals; ++k)
        std::copy(arrays.runoff.begin(), arrays.runoff.begin() + n + counts.inflows + 1,
                  arrays.sub_interval[static_cast<std::size_t>(k)].begin());
}

void abflussmodellklasse::set_observed_input() {
    if (module_switch != 2 || !observed) return;
    // A value of -1 stands for no observation. Resetting the array each time keeps an observation
    // from an earlier step out of a step that has none.
    arrays.observed.assign(static_cast<std::size_t>(n) + 1, -1.0);
    const double total = arrays.area_share[0];
    for (int i = 1; i <= n; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (column_map[k] < 1) continue;
        double q = observed->value(observed_discharge::current, column_map[k]);
        if (q < 0) continue;
        // The file is in the unit of the statistic; the channels route mm over
        // the subbasin's catchment (the inverse of the statistic's conversion).
        if (output_unit == 1) {
            const double area = total * arrays.area_share[k] / arrays.relative_area[k];
            // On an area of 120 with a step of 60 minutes, 10 m3/s become 10 * 0.06 * 60 / 120 =
            // 0.3 mm. An area of 0 gives -1 instead of a division by zero.
            q = area > 0 ? q * 0.06 * time_step / area : -1.0;
        }
        arrays.observed[k] = q;
    }
}

void abflussmodellklasse::InitialiseRouting() {
    if (module_switch == 0 || subbasin_runoff == nullptr) return;
    for (int i = 1; i <= n; ++i) arrays.runoff[static_cast<std::size_t>(i)] = subbasin_runoff[0][i];
    set_observed_input();
    // The flow arrays are set up from runoff, observations and sub-intervals in this order; the
    // connections are made before the channel storages are filled.
    for (std::size_t m = 1; m < elements.size(); ++m) elements[m]->InitFlowArrays();
    fill_sub_intervals();
    log() << "checking connection of internal inflows and abstractions" << "[end-entry]";
    connect_internal_inflows();
    for (std::size_t m = 1; m < elements.size(); ++m) elements[m]->InitChannelStorages();

    long long hours = 0;
    for (std::size_t m = 1; m < elements.size(); ++m) hours += elements[m]->LongestTravelHours();
    // The longest travel times of the elements are added up and turned into steps, rounded up: 5
    // hours at a step of 120 minutes give 2.5, so 3 passes. At least one pass is made.
    initial_passes = std::max(1, static_cast<int>(std::ceil(static_cast<double>(hours) * 60 / time_step)));
    // If a stored state is due, the passes are left out here; ReadStorageSection makes up for them
    // if it finds that no state is wanted.
    if (!state_due()) route_initial_passes();
}

// Uses the same condition on name and flag as ReadStorageSection; the two have to be changed
// together.
bool abflussmodellklasse::state_due() const {
    const int flag = soil.storage_flag;
    return !soil.storage_file_name.empty() && flag != 0 && flag != 2 && flag != 4;
}

void abflussmodellklasse::route_initial_passes() {
    passes_done_ = true;
    log() << "routing the initialization discharges (" << initial_passes << " times)" << "[end-entry]";
    // RouteStep replaces the runoff of the subbasins by routed discharge. Each pass must start
    // from the same unrouted values, so they are saved once and copied back after each pass;
    // without this the second pass would route water that was already routed.
    const std::vector<double> saved(arrays.runoff.begin(), arrays.runoff.begin() + n + 1);
    diagnostics_log& dots = log();
    for (int pass = 0; pass < initial_passes; ++pass) {
        fill_sub_intervals();
        for (std::size_t m = 1; m < elements.size(); ++m) elements[m]->RouteStep(0, 0, 0, 0);
        dots << ".";
        std::copy(saved.begin() + 1, saved.end(), arrays.runoff.begin() + 1);
    }
    dots << "[end-entry]";
}

void abflussmodellklasse::BindRiverflowTable(read_only_grid table) {
    if (module_switch != 0) riverflow_table = table;
}

void abflussmodellklasse::ReadStorageSection(const std::string& file_name, int storage_flag) {
    // The name is cut to 1199 characters and stored before the early returns, so it is kept even
    // when nothing is read.
    storage_file_name = file_name.substr(0, std::min<std::size_t>(file_name.size(), 1199));
    if (module_switch == 0 || subbasin_runoff == nullptr) return;
    const bool wanted = !storage_file_name.empty() && storage_flag != 0 && storage_flag != 2 && storage_flag != 4;
    if (!wanted) {
        // passes_done_ prevents a second filling of the channels when InitialiseRouting has
        // already made the passes.
        if (!passes_done_) route_initial_passes();
        return;
    }
    const std::string path = prefix_directory(initial_state_directory, storage_file_name);
    storage_section_reader in;
    if (!in.open(path)) {
        log() << "FATAL: error opening storage content file " << path << file_failure_text(path, in.open_error())
              << "[end-entry]";
        throw 64;
    }
    if (!in.find_header("[routing_model]")) {
        log() << "FATAL: error looking for the section " << "routing_model" << " in " << path << "[end-entry]";
        throw 71;
    }
    // All of it is read before any of it is taken.
    std::vector<routingclass::stored_state> states(elements.size());
    // The elements read one after the other from the same stream, in the order in which
    // storage_section_text writes them. A fault in a later element throws before the first state
    // is applied, so the network is not left with a mix of old and new storages.
    for (std::size_t m = 1; m < elements.size(); ++m) states[m] = elements[m]->ReadRoutingState(in, path);
    for (std::size_t m = 1; m < elements.size(); ++m) elements[m]->apply_state(std::move(states[m]));
    state_read = true;
}

std::string abflussmodellklasse::storage_section_text() const {
    std::string text = "[routing_model]\n";
    for (std::size_t m = 1; m < elements.size(); ++m) elements[m]->WriteRoutingState(text);
    text += '\n';
    return text;
}

void abflussmodellklasse::ComputeStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) {
    set_date(year, month, day, hour);
    // The lake precipitation is copied before the routing, so the reservoirs see the input of this
    // step. Mode, codes and input are tested because LinkLakeGrids may have returned without
    // linking anything.
    if (module_switch != 0 && lake_mode != 0 && lake_grids.codes != 0 && lake_grids.input != 0)
        copy_grid_on_mask(lake_grids.input, lake_grids.codes, lake_precipitation_.rows(), 0);
    if (module_switch == 0) return;
    // Inside a parallel region start_step is left out, since each thread would otherwise run it
    // for the same step.
    if (omp_in_parallel() == 0) start_step(hour, day, month, year);
    if (subbasin_runoff == nullptr) return;
    // The last step left routed discharge in runoff, so the unrouted values are loaded again
    // before anything else uses them.
    for (int i = 1; i <= n; ++i) arrays.runoff[static_cast<std::size_t>(i)] = subbasin_runoff[0][i];
    for (std::size_t m = 1; m < elements.size(); ++m) elements[m]->ReadExternalInflows(step_date{year, month, day, hour});
    // begin_step has to come before set_observed_input, which reads the current observation.
    // External inflows are read before fill_sub_intervals, because that copy includes the inflow
    // entries.
    const bool observations = observed && observed->begin_step(step_date{year, month, day, hour});
    set_observed_input();
    fill_sub_intervals();
    for (std::size_t m = 1; m < elements.size(); ++m) elements[m]->RouteStep(year, month, day, hour);
    // The flows are taken after the routing, when runoff holds the routed discharge, and added to
    // the sums of the run.
    const routing_balance flows = step_flows();
    balance.runoff += flows.runoff;
    balance.inflow += flows.inflow;
    balance.outflow += flows.outflow;
    balance.abstracted += flows.abstracted;
    balance.reservoir_precipitation += flows.reservoir_precipitation;
    balance.reservoir_groundwater += flows.reservoir_groundwater;
    balance.reservoir_evaporation += flows.reservoir_evaporation;
    balance.reservoir_irrigation += flows.reservoir_irrigation;

    const double total = arrays.area_share[0];
    simulated_.assign(static_cast<std::size_t>(n) + 1, 0.0);
    for (int i = 1; i <= n; ++i) {
        const auto k = static_cast<std::size_t>(i);
        double value = arrays.runoff[k];
        // Turns mm over the catchment into m3/s: 0.3 mm on an area of 120 in 60 minutes give 0.3 *
        // 120 * 16.6666667 / 60 = 10. The comparison with observations and the statistic both use
        // this converted value.
        if (output_unit == 1) value = value * total * arrays.area_share[k] * 16.6666667 / time_step / arrays.relative_area[k];
        simulated_[k] = value;
    }
    compare_with_observed(observations);

    if (!statistic) return;
    statistic->begin_step();
    for (int i = 1; i <= n; ++i) {
        const auto k = static_cast<std::size_t>(i);
        const double value = simulated_[k];
        zone_record& r = statistic_zones[k];
        // Each subbasin enters the statistic as a single cell of weight 1 that carries its
        // discharge.
        r[zone_field::area] += 1;
        r[zone_field::weight] += 1;
        r[zone_field::cell_count] += value;
    }
    statistic->end_discharge_step(year, month, day, hour);
}

void abflussmodellklasse::FinishRun() {
    if (module_switch == 0) return;
    for (std::size_t m = 1; m < elements.size(); ++m) elements[m]->FlushOutputBuffers();
    if (statistic) statistic->write_rows();
}

void abflussmodellklasse::release() {
    // The fit needs the observations, so it is written before they are released, and by instance 0
    // alone, so that several instances do not write it more than once.
    if (statistic && observed && initialised != 0 && instance_number == 0) statistic->write_fit(fit_values, fit_logarithms);
    observed.reset();
    // The state text is made from the elements and must be handed in before they are released and
    // cleared below.
    if (storage_writer != nullptr && initialised != 0 && module_switch != 0)
        storage_writer->hand_in(storage_file_writer::section::routing, storage_section_text());
    if (statistic) {
        statistic->release_statistic();
        statistic.reset();
    }
    for (auto& e : elements)
        if (e) e->release();
    elements.clear();
    // The pool entry is given up only if it still points to this object's rows; another grid may
    // hold the index by now. It has to happen before the rows are freed, or the pool would keep a
    // dangling pointer.
    if (lake_precipitation_index > 0 && has_pool() && grid(lake_precipitation_index).data == lake_precipitation_.rows())
        release_grid(lake_precipitation_index);
    lake_precipitation_index = 0;
    lake_precipitation_.reset();
    modelobject::release();
}

reservoir_step_result abflussmodellklasse::reservoir_terms() const {
    reservoir_step_result sum;
    for (std::size_t m = 1; m < elements.size(); ++m) {
        sum += elements[m]->reservoir_terms();
    }
    return sum;
}

double abflussmodellklasse::stored_water() const {
    double water = 0;
    for (std::size_t m = 1; m < elements.size(); ++m) water += elements[m]->stored_water();
    return water;
}

routing_balance abflussmodellklasse::step_flows() const {
    routing_balance b;
    // The amounts are in thousand m3: 2 mm on a share of 0.25 of a total area of 100 are 50. The
    // table still holds the unrouted runoff, whereas arrays.runoff has been overwritten by the
    // routing.
    if (subbasin_runoff != nullptr)
        for (int i = 1; i <= n; ++i) b.runoff += subbasin_runoff[0][i] * subbasin_share[static_cast<std::size_t>(i)];
    b.runoff *= arrays.area_share[0];
    for (std::size_t m = 1; m < elements.size(); ++m) {
        const routingclass& e = *elements[m];
        // The inflows are the last channels of an element: with 5 channels and 2 inflows, channels
        // 3 and 4 belong to inflows 0 and 1.
        const std::size_t first = e.channels.size() - e.inflows.size();
        for (std::size_t i = first; i < e.channels.size(); ++i)
            if (e.inflows[i - first].mode != inflow_mode::intern)  // an internal one moves water within the network
                b.inflow += arrays.runoff[static_cast<std::size_t>(e.channels[i].index)] * e.channels[i].parameters.area;
    }
    for (int i = 1; i <= n; ++i) {
        const auto k = static_cast<std::size_t>(i);
        // A subbasin that flows into no other is an outlet. Counting the others too would count
        // water again that passes through them to the outlet.
        if (downstream_map[k] == 0) b.outflow += arrays.runoff[k] * arrays.area_share[k] / arrays.relative_area[k];
    }
    b.outflow *= arrays.area_share[0];
    for (std::size_t m = 1; m < elements.size(); ++m) b.abstracted += elements[m]->step_abstracted;
    const reservoir_step_result r = reservoir_terms();  // m3
    // Reservoir terms come in m3 and are divided by 1000 to match the unit of the other flows.
    b.reservoir_precipitation = r.precipitation / 1000;
    b.reservoir_groundwater = r.groundwater / 1000;
    b.reservoir_evaporation = r.evaporation / 1000;
    b.reservoir_irrigation = r.irrigation / 1000;
    return b;
}

// Recomputed from the current arrays at each call, like step_outflow, so it describes the last
// step only until runoff is loaded for the next one.
double abflussmodellklasse::step_input() const {
    const routing_balance b = step_flows();
    return b.runoff + b.inflow + b.reservoir_precipitation + b.reservoir_groundwater;
}

double abflussmodellklasse::step_outflow() const {
    const routing_balance b = step_flows();
    return b.outflow + b.abstracted + b.reservoir_evaporation + b.reservoir_irrigation;
}

}  // namespace vandra
