/*
 * Turns the land-use section of the control file into entries, choosing for each between a
 * one-line form with values at fixed positions and a block form with named keys in braces. Both
 * readers fill the same arrays: fix-point data stand in elements 1..n, with element 0 kept for the
 * turn of the year, and the old form adds defaults for fields it has no place for. Bad input is
 * signalled by entry_unreadable, which the two entry readers turn into a FATAL message and the
 * thrown number 29. The caller's table is replaced last, after the header record has received its
 * balance days.
 */
#include "tables/landuse_table.h"

#include <algorithm>
#include <array>
#include <utility>

#include "app/diagnostics_log.h"
#include "core/modelobject.h"
#include "tables/entry_syntax.h"
#include "tables/table_layout.h"

namespace vandra {

namespace {

constexpr table_kind landuse_kind{"[landuse_table]", "landuse table", ": some values could not be read\n", 29};

struct method_name {
    const char* name;
    int method;
};

// In the order the first line of an entry is tested.
constexpr std::array<method_name, 5> block_methods{{
    {"VariableDayCount", landuse_method_variable_days},
    {"DynamicPhenology_1", landuse_method_dynamic_1},
    {"DynamicPhenology_2", landuse_method_dynamic_2},
    {"DynamicPhenology_3", landuse_method_dynamic_3},
    {"DynamicPhenology_4", landuse_method_dynamic_4},
}};

// The block method announced on the first line of an entry, or nothing (old form).
const method_name* block_method_of_line(std::string_view line) {
    // The method word, the brace and the method name must all stand on this one line. If one is
    // missing, or the name is not in the list, the result is null and readLanduseTable takes the
    // line for the old form.
    if (!contains(line, "method") || !contains(line, "{")) return nullptr;
    for (const method_name& m : block_methods)
        if (contains(line, m.name)) return &m;
    return nullptr;
}

// The flag tells two layouts apart: false goes with n + 1 values at the fix points, true with the
// 14 monthly values of the old form.
parameter_series fix_point_series(std::vector<double> values) { return parameter_series{std::move(values), false}; }

// Element 0 is filled as well, so n = 4 gives five equal values and the series has the same shape
// as one read from a list.
parameter_series constant_series(int n, double value) {
    return fix_point_series(std::vector<double>(static_cast<std::size_t>(n) + 1, value));
}

parameter_series optional_series(std::string_view t, std::string_view key, int n, double default_value) {
    return has_key(t, key) ? fix_point_series(readEntryList(t, key, n)) : constant_series(n, default_value);
}

std::vector<double> optional_rough_coeff(std::string_view t, std::string_view key) {
    if (has_key(t, key)) return readEntryList(t, key, 3);
    return {default_sr_rough_coeff.begin(), default_sr_rough_coeff.end()};
}

// Fields the old form does not give but later users read: the block defaults.
void set_block_defaults_for_old_form(landuse_entry& e) {
    // The constant series are sized by this count, so the caller must set fixPointCount first.
    const int n = e.fixPointCount;
    // Monthly layout with 14 elements, like rsc and rs_evaporation of the old form, and not one
    // value per fix point.
    e.rs_interception = parameter_series{std::vector<double>(14, default_rs_interception), true};
    e.tillageDays = {no_tillage_day};
    e.tillageCount = 0;
    e.SR_StemDiameter = constant_series(n, default_sr_series);
    e.SR_ResidCovrg = constant_series(n, default_sr_series);
    e.SR_rough_coeff1.assign(default_sr_rough_coeff.begin(), default_sr_rough_coeff.end());
    e.SR_rough_coeff2.assign(default_sr_rough_coeff.begin(), default_sr_rough_coeff.end());
    e.nFactor = constant_series(n, default_n_factor);
    e.nf_freezing = default_n_factor;
    e.nf_thawing = default_n_factor;
}

// Reads the keys of the dynamic methods; a missing one is named before the entry fails.
class method_keys {
public:
    // Keeps references and a view, no copies: the log, the entry and the text must outlive this
    // object. The entry serves only to give the land-use code in messages, so its code has to be
    // set before.
    method_keys(diagnostics_log& log, const landuse_entry& e, std::string_view t) : log_(log), e_(e), t_(t) {}

    double number(const char* key) const {
        require(key);
        return readEntryValue(t_, key);
    }
    int integer(const char* key) const {
        require(key);
        return readEntryInteger(t_, key);
    }
    // Unlike number(), a missing key is no failure here: the default is logged as INFO and
    // returned.
    double number_or(const char* key, double default_value) const {
        if (has_key(t_, key)) return readEntryValue(t_, key);
        log_ << "INFO: parameter \"" << std::string(key) << "\" not found for land use " << e_.code
             << "; Using default of " << default_value << "[end-entry]";
        return default_value;
    }

private:
    void require(const char* key) const {
        if (has_key(t_, key)) return;
        log_ << "FATAL: parameter \"" << std::string(key) << "\" not found for land use " << e_.code << "[end-entry]";
        throw entry_unreadable("missing method key");
    }

    diagnostics_log& log_;
    const landuse_entry& e_;
    std::string_view t_;
};

// Translates a string of 0 and 1 into the bit mask, first character to highest bit: "10100000"
// gives 128 + 32 = 160. Without the key all eight bits are set, which makes 255.
void read_use_internal_parameters(landuse_entry& e, std::string_view t) {
    if (!has_key(t, "useInternalParameters")) {
        e.useInternalParameters = "11111111";
        e.useInternalMask = 255;
        return;
    }
    const std::string_view v = value_text(t, "useInternalParameters");
    // Whatever stands before the first 0 or 1, such as a blank, is skipped; otherwise it would
    // shift the bit positions.
    const std::size_t start = v.find_first_of("01");
    if (start == std::string_view::npos) throw entry_unreadable("useInternalParameters without 0 or 1");
    e.useInternalParameters.assign(v.substr(start));
    e.useInternalMask = 0;
    // Characters after the eighth do not count, and with fewer than eight the remaining bits stay
    // 0: "11" gives 192.
    const std::size_t count = std::min<std::size_t>(8, e.useInternalParameters.size());
    for (std::size_t i = 0; i < count; ++i)
        if (e.useInternalParameters[i] == '1') e.useInternalMask += 128 >> i;
}

void read_method_keys(landuse_entry& e, diagnostics_log& log, std::string_view t) {
    const method_keys k(log, e, t);
    const int n = e.fixPointCount;
    // These three methods share the DP1 keys and F*; methods 2 and 4 then read keys of their own
    // further down. The index -1 remains when no fix point is marked.
    if (e.method == landuse_method_dynamic_1 || e.method == landuse_method_dynamic_2 ||
        e.method == landuse_method_dynamic_4) {
        e.phenoStartDay = -1;
        e.phenoFixIndex = -1;
        e.FStar = k.number("F*");
        e.DP1_t1_dorm = k.integer("DP1_t1_dorm");
        e.DP1_T_Bf = k.number("DP1_T_Bf");
        e.JDReset_TStart = k.integer("JDReset_TStart");
        e.maxStartJDforDP1 = k.integer("maxStartJDforDP1");
        // A negative day marks the fix point that the dynamic start replaces.
        for (int i = 1; i <= n - 1; ++i) {
            // The first negative day wins and the last fix point is not searched: with the days 1,
            // -110, 250, 366 the index becomes 2.
            if (e.julDays[static_cast<std::size_t>(i)] < 0) {
                e.phenoFixIndex = i;
                break;
            }
        }
    }
    if (e.method == landuse_method_dynamic_2) {
        e.DP2_t0_dorm = k.integer("DP2_t0_dorm");
        e.DP2_t1_dorm = k.integer("DP2_t1_dorm");
        e.DP2_T_Bf = k.number("DP2_T_Bf");
        e.DP2_T_Bc = k.number("DP2_T_Bc");
        e.DP2_Par_a = k.number("DP2_Par_a");
        e.DP2_Par_b = k.number("DP2_Par_b");
        e.DP2_Offset_1 = k.number_or("DP2_Offset_1", -3.4);
        e.DP2_Offset_2 = k.number_or("DP2_Offset_2", 12.0);
    }
    if (e.method == landuse_method_dynamic_3) {
        e.DP1_t1_dorm = k.integer("DP1_t1_dorm");
        e.DP1_T_Bf = k.number("DP1_T_Bf");
        e.JDReset_TStart = k.integer("JDReset_TStart");
        e.maxStartJDforDP1 = k.integer("maxStartJDforDP1");
        // This method takes one threshold per fix point instead of the single F*, so the list is
        // read with the count n.
        e.ForcingThreshold = fix_point_series(readEntryList(t, "ForcingThreshold", n));
    }
    if (e.method == landuse_method_dynamic_4) {
        e.DP4_t0_dorm = k.integer("DP4_t0_dorm");
        e.DP4_t1_dorm = k.integer("DP4_t1_dorm");
        e.DP4_T0 = k.number("DP4_T0");
        e.DP4_T1 = k.number("DP4_T1");
        e.DP4_Par_a = k.number("DP4_Par_a");
        e.DP4_Par_b = k.number("DP4_Par_b");
        e.DP4_T_xylstop = k.number("DP4_T_xylstop");
        e.DP4_t_xs1 = k.integer("DP4_t_xs1");
        e.DP4_SPSLF = k.integer("DP4_SPSLF");
        // Stages count from 1: a lower index would name no stage to stop at.
        if (e.DP4_SPSLF < 1) {
            log << "FATAL: parameter \"DP4_SPSLF\" for land use " << e.code << " must be 1 or more, not "
                << e.DP4_SPSLF << "[end-entry]";
            throw entry_unreadable("DP4_SPSLF below 1");
        }
    }
}

// Needs the days from readFixPointDays, because it looks at element 1 and element n. Together the
// two tests make the samples span the whole year, from day 1 to day 366.
void check_sample_days(const landuse_entry& e, diagnostics_log& log) {
    const int first = e.julDays[1];
    const int last = e.julDays[static_cast<std::size_t>(e.fixPointCount)];
    if (first != 1) {
        log << "FATAL: Error in Landuse Table (Code: " << e.code
            << "): for Method DynamicPhenology_3 the first sample day (JulDay) must be 1 and not " << first
            << "[end-entry]";
        throw entry_unreadable("first sample day");
    }
    if (last != 366) {
        log << "FATAL: Error in Landuse Table (Code: " << e.code
            << "): for Method DynamicPhenology_3 the last sample day (JulDay) must be 366 and not " << last
            << "[end-entry]";
        throw entry_unreadable("last sample day");
    }
}

// Returns the codes of SR_cultivation: 1 conserving, 2 nonconserving, 3 other. A missing key also
// means 3, but a key whose value holds none of the words fails the entry.
int read_cultivation(const landuse_entry& e, diagnostics_log& log, std::string_view t) {
    if (!has_key(t, "SR_cultivation")) return 3;
    const std::string_view v = value_text(t, "SR_cultivation");
    // "nonconserving" holds "conserving": the longer word is tested first.
    if (contains(v, "other")) return 3;
    if (contains(v, "nonconserving")) return 2;
    if (contains(v, "conserving")) return 1;
    log << "FATAL: no valid value for parameter \"SR_cultivation\" for land use " << e.code << "[end-entry]";
    throw entry_unreadable("SR_cultivation");
}

void read_block_keys(landuse_entry& e, diagnostics_log& log, std::string_view t) {
    e.RootDist = readEntryValue(t, "RootDist");
    e.TReduWet = readEntryValue(t, "TReduWet");
    read_use_internal_parameters(e, t);
    e.LimitReduWet = readEntryValue(t, "LimitReduWet", 0.0);
    e.HReduDry = readEntryValue(t, "HReduDry");
    // These fallbacks differ from the initial values in the struct: without the keys, the stop day
    // becomes 0 instead of 1000 and the reset day -1 instead of 1. The -1 lets first_positive pass
    // over the entry.
    e.StartVegetationPeriodForBalance = readEntryInteger(t, "StartVegetationPeriodForBalance", 0);
    e.StopVegetationPeriodForBalance = readEntryInteger(t, "StopVegetationPeriodForBalance", 0);
    e.JDVegetationResetForBalance = readEntryInteger(t, "JDVegetationResetForBalance", -1);
    e.JDVegetationWriteForBalance = readEntryInteger(t, "JDVegetationWriteForBalance", -1);
    e.IntercepCap = readEntryValue(t, "IntercepCap", -1.0);
    e.StressFactorDynPhen = readEntryValue(t, "StressFactorDynPhen", 0.0);

    // The days come before all lists, since n is the count the lists below are read with, and
    // read_method_keys searches julDays for the negative day.
    const int n = readFixPointDays(e, t);
    if (e.method == landuse_method_dynamic_3) check_sample_days(e, log);
    read_method_keys(e, log, t);

    e.Albedo = fix_point_series(readEntryList(t, "Albedo", n));
    e.rsc = fix_point_series(readEntryList(t, "rsc", n));
    e.LAI = fix_point_series(readEntryList(t, "LAI", n));
    e.Z0 = fix_point_series(readEntryList(t, "Z0", n));
    e.VCF = fix_point_series(readEntryList(t, "VCF", n));
    e.RootDepth = fix_point_series(readEntryList(t, "RootDepth", n));
    e.AltDep = readEntryList(t, "AltDep", n);
    e.rs_interception = optional_series(t, "rs_interception", n, default_rs_interception);
    e.rs_evaporation = optional_series(t, "rs_evaporation", n, default_rs_evaporation);

    if (has_key(t, "SoilTillage")) {
        readTillageDays(e, t);
    } else {
        // The single element -9999 stands for no tillage; with the count 0, a loop over
        // 1..tillageCount does not touch it.
        e.tillageDays = {no_tillage_day};
        e.tillageCount = 0;
    }
    e.SR_cultivation = read_cultivation(e, log, t);
    e.SR_CropDistX = readEntryValue(t, "SR_CropDistX", 0.3);
    e.SR_CropDistY = readEntryValue(t, "SR_CropDistY", 0.3);
    e.SR_K_ST = readEntryValue(t, "SR_K_ST", 10.0);
    e.SR_C_WR = readEntryValue(t, "SR_C_WR", 1.5);
    e.SR_rough_coeff1 = optional_rough_coeff(t, "SR_rough_coeff1");
    e.SR_rough_coeff2 = optional_rough_coeff(t, "SR_rough_coeff2");
    e.SR_StemDiameter = optional_series(t, "SR_StemDiameter", n, default_sr_series);
    e.SR_ResidCovrg = optional_series(t, "SR_ResidCovrg", n, default_sr_series);
    e.nFactor = optional_series(t, "n-factor", n, default_n_factor);
    e.nf_freezing = readEntryValue(t, "nf_freezing", default_n_factor);
    e.nf_thawing = readEntryValue(t, "nf_thawing", default_n_factor);
}

// The first positive value of a balance day among the entries 1..N, or the fallback.
int first_positive(const std::vector<landuse_entry>& table, int landuse_entry::*field, int fallback) {
    for (std::size_t j = 1; j < table.size(); ++j)
        if (table[j].*field > 0) return table[j].*field;
    return fallback;
}

}  // namespace

int readFixPointDays(landuse_entry& e, std::string_view text) {
    e.julDays = readDayList(text, "JulDays");
    e.julDaysWork = e.julDays;
    // Element 0 is the extra day before the year, so it is not counted: four days make five
    // elements and the count 4.
    e.fixPointCount = static_cast<int>(e.julDays.size()) - 1;
    return e.fixPointCount;
}

int readTillageDays(landuse_entry& e, std::string_view text) {
    e.tillageDays = readDayList(text, "SoilTillage");
    e.tillageCount = static_cast<int>(e.tillageDays.size()) - 1;
    return e.tillageCount;
}

// Reads the values strictly in the order of the calls, as the line has no keys; moving one call
// would assign every later number to the wrong field.
void readOldLanduseLine(landuse_entry& e, diagnostics_log& log, const std::string& line, int soilModelVariant) {
    try {
        positional_values p(line);
        e.code = p.next_integer();
        e.name = p.next_word();
        const double albedo = p.next_number();
        std::array<double, 12> monthly{};
        for (double& v : monthly) v = p.next_number();
        std::array<int, 4> days{};
        for (int& d : days) d = p.next_integer();
        // Reads four values into elements 1..4 and repeats the fourth in element 0, as the last
        // fix point also precedes the first across the turn of the year.
        auto four = [&p] {
            std::vector<double> v(5, 0.0);
            for (std::size_t i = 1; i <= 4; ++i) v[i] = p.next_number();
            v[0] = v[4];
            return fix_point_series(std::move(v));
        };
        e.LAI = four();
        e.Z0 = four();
        e.VCF = four();
        e.RootDepth = four();
        // The two numbers are taken from the line only for the layered soil model; for other
        // variants both fields keep what they held.
        if (soilModelVariant == 2) {
            e.RootDist = p.next_number();
            e.HReduDry = p.next_number();
        }

        e.method = landuse_method_old;
        e.fixPointCount = 4;
        e.Albedo = constant_series(4, albedo);
        std::vector<double> resistances(14, 0.0);
        for (std::size_t m = 1; m <= 12; ++m) resistances[m] = monthly[m - 1];
        // Elements 1..12 are January to December. Element 0 repeats December and element 13
        // January, so each month has a neighbour on both sides.
        resistances[0] = resistances[12];
        resistances[13] = resistances[1];
        // Copied here and moved in the next statement: the old form has one set of resistances for
        // both series, and the order matters because the move empties the vector.
        e.rsc = parameter_series{resistances, true};
        e.rs_evaporation = parameter_series{std::move(resistances), true};
        e.julDays.assign(5, 0);
        for (std::size_t i = 1; i <= 4; ++i) e.julDays[i] = days[i - 1];
        // The fourth day counted from the start of the following year, 366 less: day 330 becomes
        // -36.
        e.julDays[0] = day_of_year_before(e.julDays[4]);
        e.julDaysWork = e.julDays;
        e.TReduWet = 0.95;
        e.LimitReduWet = 0;
        // Five elements for four fix points; element 0 repeats the value of the fourth.
        e.AltDep = {-0.025, 0.025, 0.025, -0.025, -0.025};
        set_block_defaults_for_old_form(e);
    } catch (const entry_unreadable&) {
        log << "FATAL: landuse table code " << e.code << landuse_kind.unreadable << line << "[end-entry]";
        throw 29;
    }
}

void readLanduseEntry(landuse_entry& e, diagnostics_log& log, const std::string& text, std::string_view methodName) {
    // The name has to match exactly here, while block_method_of_line only looks for it within the
    // line.
    const auto m = std::find_if(block_methods.begin(), block_methods.end(),
                                [&](const method_name& b) { return methodName == b.name; });
    if (m == block_methods.end()) {
        log << "FATAL: landuse table method unknown " << text << "[end-entry]";
        throw 29;
    }
    // A view into text: the keys are searched from the brace on, while the head with code and name
    // is read from the whole text.
    const std::string_view t = text_from_brace(text);
    try {
        entry_head head = read_entry_head(text);
        // Set before the keys are read, so that the messages about a missing or bad key name the
        // right land use.
        e.code = head.code;
        e.name = std::move(head.name);
        e.method = m->method;
        e.phenoStarted = false;
        e.phenoStartDay = -1;
        read_block_keys(e, log, t);
    } catch (const entry_unreadable&) {
        log << "FATAL: landuse table code " << e.code << landuse_kind.unreadable << std::string(t) << "[end-entry]";
        throw 29;
    }
}

void readLanduseTable(modelobject& mo, int soilModelVariant, std::vector<landuse_entry>& table) {
    mo.find_section(landuse_kind.header, true);
    std::vector<landuse_entry> entries = read_table_entries<landuse_entry>(
        mo, landuse_kind, [](landuse_entry& e, int code) { initLanduseEntry(e, code); },
        [&](landuse_entry& e, std::string& text, int j) {
            // The pointer leads into block_methods and not into text, so it stays valid while the
            // block is completed.
            if (const method_name* m = block_method_of_line(text)) {
                if (!complete_block_entry(mo, text)) entry_cut_by_end_of_file(mo, landuse_kind, j, text);
                readLanduseEntry(e, mo.log(), text, m->name);
            } else {
                readOldLanduseLine(e, mo.log(), text, soilModelVariant);
            }
        },
        [](const landuse_entry&, const landuse_entry&) {});

    landuse_entry& header = entries[0];
    // An old-form entry set up by initLanduseEntry keeps the reset day 1, which is positive and
    // therefore counts as given. With no positive day in the table, the header gets 1 for the
    // reset and 365 for the write.
    header.JDVegetationResetForBalance = first_positive(entries, &landuse_entry::JDVegetationResetForBalance, 1);
    header.JDVegetationWriteForBalance = first_positive(entries, &landuse_entry::JDVegetationWriteForBalance, 365);
    // Last step on purpose: an exception further up leaves the caller's table as it was.
    table = std::move(entries);
}

}  // namespace vandra
