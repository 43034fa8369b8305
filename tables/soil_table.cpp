/*
 * Turns the entries of "[soil_table]" into soil_entry records with per-layer arrays and look-up
 * tables. readSoilTable recognises two notations and hands each entry either to readOldSoilLine,
 * which takes values by position, or to readSoilEntry, which takes keys from a brace block. In the
 * block form the horizon list is read first, because later lists are spread over the layers
 * through it. Helpers signal bad input with entry_unreadable; the two entry readers catch it, log
 * the entry and leave with an integer, 30 for the old form and 29 for the block.
 */
#include "tables/soil_table.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/diagnostics_log.h"
#include "app/text_format.h"
#include "core/modelobject.h"
#include "core/text_tokens.h"
#include "tables/entry_syntax.h"
#include "tables/soil_hydraulics.h"
#include "tables/table_layout.h"

namespace vandra {

namespace {

constexpr table_kind soil_kind{"[soil_table]", "soil table", ": some values could not be read\n", 30};

// ln of the conductivity frozen soil keeps when KMinFrozenSoil is not positive.
constexpr double log_k_min_frozen_floor = -27.631;
constexpr double top_layer_thickness = 0.05;
constexpr double macro_per_hour = 3600000.0;


// A layer count beyond max_soil_layers, refused before anything is made for it.
class too_many_layers : public entry_unreadable {
public:
    // Carries the count to a place that has the log, since readHorizonList has none. As an
    // entry_unreadable it also ends in the entry readers' handlers.
    explicit too_many_layers(long long count) : entry_unreadable("too many layers"), count(count) {}
    long long count;
};

// Logs the specific reason and then throws, so the entry reader's general message follows it in
// the log.
[[noreturn]] void refuse_layer_count(diagnostics_log& log, int code, long long count) {
    log << "FATAL: soil type " << code << ": " << count << " layers are more than the " << max_soil_layers
        << " a soil type may have" << "[end-entry]";
    throw too_many_layers(count);
}

// Element 0 gets the value too, which keeps it equal to layer 1.
std::vector<double> per_layer(int layers, double value) {
    return std::vector<double>(static_cast<std::size_t>(layers) + 1, value);
}

// Needs layerCount, so it may run only after the horizons are read. The default applies to an
// absent key; a key with unreadable values still throws.
void optional_horizon_list(soil_entry& e, std::string_view t, std::string_view key, std::vector<double>& target,
                           double default_value) {
    if (has_key(t, key))
        readHorizonList(e, t, key, &target);
    else
        target = per_layer(e.layerCount, default_value);
}

// van Genuchten needs n > 1, m > 0 and alpha >= 0 in every layer: a negative
// alpha raises a negative base to the power n and fills the tables with NaN.
void check_van_genuchten(const soil_entry& e) {
    // Starts at 0 because tables are built for element 0 as well. The negated comparisons below
    // refuse NaN along with values out of range.
    for (int j = 0; j <= e.layerCount; ++j) {
        const auto jj = static_cast<std::size_t>(j);
        if (!(e.Par_n[jj] > 1.0) || !(e.Par_m[jj] > 0.0)) throw entry_unreadable("van Genuchten n <= 1 or m <= 0");
        if (!(e.alpha[jj] >= 0.0)) throw entry_unreadable("van Genuchten alpha < 0");
    }
}

void build_layer_tables(soil_entry& e) {
    // The sizes come first, since buildHydraulicTables refuses the 0 of a fresh entry. The frost
    // rows are only allocated here and hold zeros until buildFrostTables fills them.
    e.contentPoints = hydraulic_points;
    e.suctionPoints = hydraulic_points;
    for (int j = 0; j <= e.layerCount; ++j) {
        buildHydraulicTables(e, j);
        makeFrostRows(e, j);
    }
}

double sum_of_thicknesses(const soil_entry& e) {
    double sum = 0;
    // Skips element 0, which repeats layer 1 and would count the top layer twice.
    for (int j = 1; j <= e.layerCount; ++j) sum += e.thickness[static_cast<std::size_t>(j)];
    return sum;
}

void check_grain_sizes(const soil_entry& e, diagnostics_log& log, const std::string& text) {
    const auto& g = e.GrainSizeDist;
    // Sand is tested apart from the loop because 0 is accepted for the other fractions but not for
    // this one.
    if (!(g[0] > 0)) {
        log << "FATAL: Grainsize distribution: fraction of sand must be > 0 \nsoil type: " << e.code << "\n" << text
            << "[end-entry]";
        throw entry_unreadable("sand");
    }
    double sum = 0;
    for (double f : g) {
        if (!(f >= 0)) {
            log << "FATAL: Grainsize distribution: all grain size fractions must be >= 0 (sand must be >0)\nsoil type: "
                << e.code << "\n" << text << "[end-entry]";
            throw entry_unreadable("negative fraction");
        }
        sum += f;
    }
    // The tolerance allows for rounded input: 0.3333, 0.3333 and 0.3334 pass, while three times
    // 0.333 sums to 0.999 and is refused.
    if (!(std::fabs(sum - 1.0) <= 0.0001)) {
        log << "FATAL: Grainsize distribution: sum of all fractions (sand, silt, clay, stones1..4) must be 1.0\n soil type: "
            << e.code << "\n" << text << "[end-entry]";
        throw entry_unreadable("sum of fractions");
    }
}

// Conductivity falls with depth inside each horizon, down to MaxInterflowDepth.
void decrease_conductivity_with_depth(soil_entry& e) {
    double top = 0;  // depth of the top of the current layer below the surface
    int j = 1;
    for (int h = 1; h <= e.horizonCount; ++h) {
        double z = 0;  // depth of the layer's centre below the top of its horizon
        for (int l = 0; l < e.horizonLayers[static_cast<std::size_t>(h)]; ++l, ++j) {
            const auto jj = static_cast<std::size_t>(j);
            const double half = e.thickness[jj] / 2;
            // Moves from centre to centre and restarts in each horizon, so a horizon's first layer
            // does not use the thickness of the layer above. Two layers of 0.1 give z = 0.05 and
            // 0.15, and the next horizon begins at half its own first thickness.
            z = l == 0 ? half : z + e.thickness[jj - 1] / 2 + half;
            // Compares the depth of the centre below the surface, not z. Layers further down are
            // deeper still, so the whole function can end and they keep the conductivity as read.
            if (top + half > e.MaxInterflowDepth) return;
            // Multiplies in place, so a second run on the same entry would reduce the values
            // again. A k_recession of 1 changes nothing.
            e.ksat[jj] *= std::pow(e.k_recession[jj], z);
            top += e.thickness[jj];
        }
    }
}

// The order of reading matters: lists need the horizons, some defaults need earlier values, and
// the derived values at the end need everything before them. The view t is searched for keys,
// while the full text serves only for messages.
void read_block_keys(soil_entry& e, diagnostics_log& log, std::string_view t, const std::string& text) {
    try {
        // Sets horizonCount, horizonLayers and layerCount, on which every later list depends.
        readHorizonList(e, t, "layers", nullptr);
    } catch (const too_many_layers& x) {
        refuse_layer_count(log, e.code, x.count);
    }
    readHorizonList(e, t, "ksat", &e.ksat);
    readHorizonList(e, t, "theta_sat", &e.theta_sat);
    readHorizonList(e, t, "theta_res", &e.theta_res);
    readHorizonList(e, t, "alpha", &e.alpha);
    readHorizonList(e, t, "Par_n", &e.Par_n);
    readHorizonList(e, t, "thickness", &e.thickness);
    const int layers = e.layerCount;

    // The default is the top layer's thickness before the scaling below.
    e.EvapMaxDepth = readEntryValue(t, "EvapMaxDepth", e.thickness[1]);
    e.ThicknessScaling = readEntryValue(t, "ThicknessScaling", 1.0);
    if (e.ThicknessScaling != 1.0) {
        log << "INFO: Soil layers for landuse " << e.code << " will be scaled by a factor of " << e.ThicknessScaling
            << "[end-entry]";
        // Includes element 0, so it stays equal to layer 1. The total depth and the conductivity
        // decrease below use the scaled values.
        for (double& d : e.thickness) d *= e.ThicknessScaling;
    }
    if (has_key(t, "GrainSizeDist")) {
        e.GrainSizeDist = readGrainSizeDist(t);
        check_grain_sizes(e, log, text);
    }
    for (std::size_t i = 0; i < e.SU_PAR.size(); ++i)
        e.SU_PAR[i] = readEntryValue(t, printed("SU_PAR%.02d", static_cast<int>(i)), 0.0);
    optional_horizon_list(e, t, "Par_tau", e.Par_tau, 0.5);
    optional_horizon_list(e, t, "k_recession", e.k_recession, 1.0);
    for (int j = 0; j <= layers; ++j)
        if (!(e.k_recession[static_cast<std::size_t>(j)] >= 0)) throw entry_unreadable("negative k_recession");
    // The default also goes through the division: 1000 / 3600000 is about 0.000278.
    e.PMacroThresh = readEntryValue(t, "PMacroThresh", 1000.0) / macro_per_hour;
    e.MacroCapacity = readEntryValue(t, "MacroCapacity", 0.0) / macro_per_hour;
    e.CapacityRedu = readEntryValue(t, "CapacityRedu", 1.0);
    e.MacroDepth = readEntryValue(t, "MacroDepth", 1.0);
    optional_horizon_list(e, t, "DryHeatCapacity", e.DryHeatCapacity, -1.0);
    optional_horizon_list(e, t, "DryDensity", e.DryDensity, -1.0);
    optional_horizon_list(e, t, "DryThermalConduct", e.DryThermalConduct, -1.0);
    if (has_key(t, "KMinFrozenSoil")) {
        e.KMinFrozenSoil = readEntryValue(t, "KMinFrozenSoil");
        // Stored as a natural logarithm because frozenConductivity blends logarithms: 1e-9 becomes
        // about -20.7. A key that is present but not positive takes the floor, an absent key takes
        // -20.
        e.logKMinFrozen = e.KMinFrozenSoil > 0 ? std::log(e.KMinFrozenSoil) : log_k_min_frozen_floor;
    } else {
        e.KMinFrozenSoil = -1;
        e.logKMinFrozen = -20;
    }
    e.maxratio = readEntryValue(t, "maxratio", 1000.0);
    e.FCap = readEntryValue(t, "FCap", 25.0);
    e.mSB = readEntryValue(t, "mSB", 35.0);
    e.ksat_strovel = readEntryValue(t, "ksat_strovel", 0.00001);
    e.suction = readEntryValue(t, "suction", 300.0);
    if (has_key(t, "Par_m")) {
        readHorizonList(e, t, "Par_m", &e.Par_m);
    } else {
        e.Par_m = per_layer(layers, 0.0);
        for (int j = 0; j <= layers; ++j) {
            const auto jj = static_cast<std::size_t>(j);
            // The usual Mualem relation m = 1 - 1/n: n = 1.5 gives 0.333. The zero test only
            // avoids the division; such an n is refused by the check that follows.
            e.Par_m[jj] = e.Par_n[jj] == 0 ? 0.0 : 1.0 - 1.0 / e.Par_n[jj];
        }
    }
    // Has to come after Par_m is known and before the tables are built from these parameters.
    check_van_genuchten(e);
    e.MaxInterflowDepth = readEntryValue(t, "MaxInterflowDepth", 2.0);

    e.totalDepth = sum_of_thicknesses(e);
    // With the defaults 35 and 25 this is 0.1.
    e.capacityDifference = (e.mSB - e.FCap) * 0.01;
    build_layer_tables(e);
    // May follow the table building because the tables hold relative conductivity and do not
    // depend on ksat. It starts at layer 1, so element 0 has to be copied afterwards.
    decrease_conductivity_with_depth(e);
    // Element 0 mirrors the top layer, as it does in every per-layer list.
    e.ksat[0] = e.ksat[1];
}

}  // namespace

// Has two modes. With a null target it reads layer counts per horizon: "1, 2" gives horizonLayers
// {3, 1, 2}, and the layer count 3 is returned. With a target it spreads one number per horizon
// over that horizon's layers: 5 and 7 become {5, 5, 7, 7}, and the count of numbers read is
// returned.
int readHorizonList(soil_entry& e, std::string_view text, std::string_view key, std::vector<double>* target) {
    const std::string_view v = value_text(text, key, key_occurrence::last);
    if (target == nullptr) {
        std::vector<std::string> pieces;
        split_line(v, list_separators, pieces, false);
        if (pieces.empty()) throw entry_unreadable("no horizons");
        std::vector<int> layers(pieces.size() + 1, 0);
        long long total = 0;
        for (std::size_t h = 0; h < pieces.size(); ++h) {
            std::string_view piece = pieces[h];
            const auto count = parse_integer(piece);
            if (!count || *count < 1) throw entry_unreadable("a horizon without layers");
            // Shifted by one because element 0 is reserved for the total.
            layers[h + 1] = *count;
            total += *count;  // each count fits an int, so their sum fits here
        }
        // Tested before the entry is changed, so a refused list leaves the earlier horizon data in
        // place and no per-layer array is sized from it.
        if (total > max_soil_layers) throw too_many_layers(total);
        layers[0] = static_cast<int>(total);
        e.horizonCount = static_cast<int>(pieces.size());
        e.horizonLayers = std::move(layers);
        e.layerCount = static_cast<int>(total);
        return e.layerCount;
    }

    if (e.horizonCount < 1) throw entry_unreadable("per-horizon values before the horizons");
    std::string_view cursor = v;
    std::vector<double> numbers;
    // Stops once each horizon has its number; text after that is not examined.
    while (numbers.size() < static_cast<std::size_t>(e.horizonCount)) {
        const auto x = parse_number(cursor);
        if (!x) break;
        numbers.push_back(*x);
    }
    // Fewer numbers than horizons repeat the last one; anything else left over is unreadable.
    if (numbers.empty() || (numbers.size() < static_cast<std::size_t>(e.horizonCount) &&
                            cursor.find_first_not_of(value_blanks) != std::string_view::npos))
        throw entry_unreadable("per-horizon values unreadable");
    std::vector<double>& out = *target;
    out.assign(static_cast<std::size_t>(e.layerCount) + 1, 0.0);
    std::size_t j = 1;
    for (int h = 1; h <= e.horizonCount; ++h) {
        // The index is clamped to the last number: 5 and 7 for three horizons give 5, 7, 7.
        const double value = numbers[std::min(static_cast<std::size_t>(h), numbers.size()) - 1];
        // j runs on across the horizons and cannot pass the end, because the counts add up to
        // layerCount, the size of out less one.
        for (int l = 0; l < e.horizonLayers[static_cast<std::size_t>(h)]; ++l) out[j++] = value;
    }
    out[0] = out[1];
    return static_cast<int>(numbers.size());
}

void readOldSoilLine(soil_entry& e, diagnostics_log& log, const std::string& line, int soilModelVariant) {
    try {
        positional_values p(line);
        // The fields are taken strictly in the order of the line, so these calls must not be
        // rearranged. The code comes first so that later messages can name it.
        e.code = p.next_integer();
        e.name = p.next_word();
        e.FCap = p.next_number();
        e.mSB = p.next_number();
        e.ksat_strovel = p.next_number();
        e.suction = p.next_number();
        e.capacityDifference = (e.mSB - e.FCap) * 0.01;
        // For other model variants the entry ends here with layerCount 0 and no per-layer arrays
        // or tables.
        if (soilModelVariant != 2) return;

        e.method = p.next_integer();
        if (e.method != 1) {
            log << "FATAL: error reading soil parameters for soil type " << e.code
                << ": only old method 1 (van-Genuchten Parameter) is supported in this version of Vandra.\n"
                << "Use the new soil type table format instead." << "[end-entry]";
            throw entry_unreadable("method");
        }
        const double theta_sat = p.next_number();
        const double theta_res = p.next_number();
        const double alpha = p.next_number();
        const double n = p.next_number();
        const int layers = p.next_integer();
        const double d = p.next_number();
        e.maxratio = p.next_number();
        e.kReduction = p.next_number();
        // Layer 2 takes the rest of the first thickness after the top layer:
        // fewer than two layers leave no room for the profile.
        if (layers < 2) throw entry_unreadable("number of layers");
        if (layers > max_soil_layers) refuse_layer_count(log, e.code, layers);
        if (!(n > 1.0)) throw entry_unreadable("van Genuchten n <= 1");
        if (!(alpha >= 0.0)) throw entry_unreadable("van Genuchten alpha < 0");
        // Leaves layer 2, which gets d less the top 0.05, at least as thick as the top layer.
        if (!(d >= 0.1)) {
            log << "FATAL: \nerror soil type " << e.code << ":\nthickness of single layers (here " << d
                << " m)\nhas to be at minimum twice as thick as the\nthickness of the top layer (here "
                << top_layer_thickness << " m)" << "[end-entry]";
            throw entry_unreadable("thickness");
        }
        // The conductivities below raise this value to fractional powers, which a negative base
        // would turn into NaN.
        if (!(e.kReduction >= 0)) throw entry_unreadable("negative kReduction");

        e.layerCount = layers;
        e.theta_sat = per_layer(layers, theta_sat);
        e.theta_res = per_layer(layers, theta_res);
        e.alpha = per_layer(layers, alpha);
        e.Par_n = per_layer(layers, n);
        e.Par_m = per_layer(layers, 1.0 - 1.0 / n);
        e.Par_tau = per_layer(layers, 0.5);
        // Needs only the six parameter arrays above; thickness and ksat do not enter the tables.
        build_layer_tables(e);

        e.thickness = per_layer(layers, d);
        e.thickness[1] = top_layer_thickness;
        // Layers 1 and 2 together fill the first d, so the profile is (layers - 1) * d deep: 20
        // layers with d = 0.1 reach 1.9.
        e.thickness[2] = d - top_layer_thickness;
        const double k = e.ksat_strovel, r = e.kReduction;
        e.ksat = per_layer(layers, 0.0);
        // 0.025 is the centre of the top layer, half of its 0.05.
        e.ksat[1] = k * std::pow(r, 0.025);
        e.ksat[2] = k * std::pow(r, (e.thickness[2] - 0.05) * 0.5 + 0.05);
        for (int i = 3; i <= layers; ++i) {
            const auto ii = static_cast<std::size_t>(i);
            // Centre of layer i, which spans (i - 2) * d to (i - 1) * d: for i = 3 and d = 0.2
            // that is 0.3.
            const double depth = (i - 1.5) * d;
            // Below a depth of 2 the value above is repeated, so the loop must run downwards
            // through the profile. With d = 0.2, layer 11 at 1.9 is the last one computed and
            // layer 12 at 2.1 copies it.
            e.ksat[ii] = depth <= 2.0 ? k * std::pow(r, depth) : e.ksat[ii - 1];
        }
        e.ksat[0] = e.ksat[1];

        // What only the block form sets, at the block form's defaults.
        e.totalDepth = sum_of_thicknesses(e);
        e.k_recession = per_layer(layers, 1.0);
        e.DryHeatCapacity = per_layer(layers, -1.0);
        e.DryDensity = per_layer(layers, -1.0);
        e.DryThermalConduct = per_layer(layers, -1.0);
    } catch (const entry_unreadable&) {
        // Reached for each refusal above, including those that have already logged their own
        // reason; this message adds the code and the line itself.
        log << "FATAL: soil table code " << e.code << soil_kind.unreadable << line << "[end-entry]";
        throw 30;
    }
}

void readSoilEntry(soil_entry& e, diagnostics_log& log, const std::string& text, std::string_view methodName) {
    // Both conditions must hold: the text names the method, and the method is the one form this
    // reader understands.
    if (!contains(text, methodName) || methodName != "MultipleHorizons") {
        log << "FATAL: soil table definition method unknown " << text << "[end-entry]";
        throw 29;
    }
    const std::string_view t = text_from_brace(text);
    try {
        entry_head head = read_entry_head(text);
        // Stored before the keys are read, so that the messages of read_block_keys and the handler
        // below show the right code.
        e.code = head.code;
        e.name = std::move(head.name);
        read_block_keys(e, log, t, text);
    } catch (const entry_unreadable&) {
        log << "FATAL: Soil table code " << e.code << ": some values could not be read\n" << std::string(t)
            << "[end-entry]";
        throw 29;
    }
}

void readSoilTable(modelobject& mo, int soilModelVariant, std::vector<soil_entry>& table) {
    mo.find_section(soil_kind.header, true);
    table = read_table_entries<soil_entry>(
        mo, soil_kind, [](soil_entry& e, int code) { initSoilEntry(e, code); },
        [&](soil_entry& e, std::string& text, int j) {
            // Any one of the three marks makes the entry a block; only a text with none of them is
            // read by position.
            if (!contains(text, "MultipleHorizons") && !contains(text, "method") && !contains(text, "{")) {
                readOldSoilLine(e, mo.log(), text, soilModelVariant);
            } else {
                // Must succeed before the keys are read, because readSoilEntry works on the text
                // it is given and fetches nothing more.
                if (!complete_block_entry(mo, text)) entry_cut_by_end_of_file(mo, soil_kind, j, text);
                readSoilEntry(e, mo.log(), text, "MultipleHorizons");
            }
        },
        [&](const soil_entry& e, const soil_entry& previous) {
            // Comparing with the previous entry carries one layer count along the table. An old
            // line read for a variant other than 2 has 0 layers and so cannot stand next to a
            // block entry, which has at least 1.
            if (e.layerCount != previous.layerCount) {
                mo.log() << "FATAL: the numbers of soil layers has to be equal for all soil types\n(here: soil type "
                         << e.code << ": " << e.layerCount << " layers, but soil type " << previous.code << ": "
                         << previous.layerCount << " layers)\n\n" << "[end-entry]";
                throw 30;
            }
        });
}

}  // namespace vandra
