/*
 * Checks that landuse_albedo_table, resolved once per date and then asked cell by cell, returns
 * the same bits, thrown codes and failure details as a direct call of valueAtDate. Helpers build
 * land-use entries with the last fix point repeated in front, and the eight-slot table mixes
 * fixed, altitude-dependent, monthly and per-cell entries with out-of-range and default ones. Each
 * date gets a fresh table, and resolve runs before at, because the calls to at pass neither the
 * entries nor the date. A second test covers a table resolved without entries.
 */
#include "snow/landuse_albedo_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/thrown_code.h"

namespace vandra {
namespace {

// Puts the last element, shifted by wrap_shift, in front, so the real fix points start at index 1
// and index 0 stands for the last one of the year before: days 110, 170, 250, 300 with -366 become
// -66, 110, 170, 250, 300. v must not be empty, since back() is read first.
template <class T>
std::vector<T> wrapped(const std::vector<T>& v, T wrap_shift) {
    std::vector<T> w{v.back() + wrap_shift};
    w.insert(w.end(), v.begin(), v.end());
    return w;
}

landuse_entry albedo_entry(int code, int method, const std::vector<int>& days, const std::vector<double>& albedo,
                           std::vector<double> altdep = {}) {
    landuse_entry e;
    e.code = code;
    e.method = method;
    // The count leaves out the wrapped element, so the vectors hold fixPointCount + 1 values.
    e.fixPointCount = static_cast<int>(days.size());
    e.julDays = wrapped(days, -366);
    e.julDaysWork = e.julDays;
    if (altdep.empty()) altdep.assign(days.size(), 0.0);
    e.AltDep = wrapped(altdep, 0.0);
    e.Albedo = parameter_series{wrapped(albedo, 0.0), false};
    return e;
}

// A start day of the dynamic phenology per cell of a 2 x 2 grid.
struct start_days {
    std::vector<double> cells{0, 0, 0, 0, 0, 60, 140, 0, 80, 200};
    // The row pointers lead into this object's own cells, and row 0 is null because rows count
    // from 1. A copy would still point into the object it was made from.
    std::vector<double*> rows{nullptr, &cells[3], &cells[6]};
    double** grid() { return rows.data(); }
};

// Comparing bit patterns lets a NaN match the same NaN and tells 0.0 from -0.0, which == on
// doubles does not.
std::uint64_t bits(double v) {
    std::uint64_t b = 0;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// The table gives the bytes the evaluation of every cell gives, failures
// included, for entries it resolves once and for those it leaves to the cells.
TEST(LanduseAlbedoTable, SameAsTheEvaluationOfEachCell) {
    start_days starts;
    std::vector<landuse_entry> table(8);
    table[1] = albedo_entry(1, landuse_method_variable_days, {110, 170, 250, 300}, {0.2, 0.18, 0.22, 0.2});
    // Fix points that move with the altitude.
    table[2] = albedo_entry(2, landuse_method_variable_days, {100, 200, 300}, {0.1, 0.3, 0.2}, {0.02, -0.01, 0});
    // The old form's monthly values.
    table[3] = albedo_entry(3, landuse_method_old, {100, 200}, {0.1, 0.2});
    // Slots 0 and 13 repeat December (0.22) and January (0.11), so each month has a neighbour on
    // both sides.
    std::vector<double> monthly(14);
    for (int m = 1; m <= 12; ++m) monthly[static_cast<std::size_t>(m)] = 0.1 + 0.01 * m;
    monthly[0] = monthly[12];
    monthly[13] = monthly[1];
    table[3].Albedo = parameter_series{monthly, true};
    // A dynamic start per cell.
    table[4] = albedo_entry(4, landuse_method_dynamic_1, {1, -1, 30, 200, 366}, {0.1, 0.2, 0.3, 0.4, 0.5});
    table[4].phenoFixIndex = 2;
    table[4].phenology.startDay = {nullptr, starts.grid()};
    // A fix point outside the year at any altitude, and one above 1000 m only.
    table[5] = albedo_entry(5, landuse_method_variable_days, {100, 400}, {0.1, 0.2});
    table[6] = albedo_entry(6, landuse_method_variable_days, {100, 300}, {0.1, 0.2}, {0, 0.2});
    // Not read: its evaluation is refused.
    table[7] = landuse_entry{};

    struct date {
        int day, month, year;
    };
    const date dates[] = {{1, 1, 2001}, {15, 3, 2001}, {29, 2, 2004}, {20, 6, 2003}, {31, 12, 2001}};
    const double altitudes[] = {-9999, 0, 400, 1350.5, 3000, std::numeric_limits<double>::quiet_NaN(),
                                std::numeric_limits<double>::infinity()};
    // 0.5 and -9999 lie below the first code, 8 is just past the last slot, and 2.7 is cut to 2 by
    // the cast below.
    const double codes[] = {0.5, 1, 2, 2.7, 3, 4, 5, 6, 7, 8, -9999};
    for (const date& d : dates) {
        landuse_albedo_table albedos;
        albedos.resolve(&table, d.day, d.month, d.year);
        for (const double code : codes) {
            for (const double altitude : altitudes) {
                for (int row = 1; row <= 2; ++row) {
                    for (int col = 1; col <= 2; ++col) {
                        SCOPED_TRACE(std::to_string(d.day) + "." + std::to_string(d.month) + "." +
                                     std::to_string(d.year) + " code " + std::to_string(code) + " altitude " +
                                     std::to_string(altitude) + " cell " + std::to_string(row) + "," +
                                     std::to_string(col));
                        // Both start at the no-data value handed to at, so a throw or a code
                        // outside the table leaves them comparable.
                        double expected = -9999, got = -9999;
                        series_failure expected_failure, got_failure;
                        int expected_code = 0, got_code = 0;
                        bool expected_other = false, got_other = false;
                        try {
                            if (code >= 1 && code < static_cast<double>(table.size()))
                                expected = valueAtDate(expected_failure, table[static_cast<std::size_t>(code)],
                                                       landuse_parameter::Albedo, d.day, d.month, d.year, 1,
                                                       altitude, row, col);
                        } catch (int c) {
                            expected_code = c;
                        } catch (...) {
                            expected_other = true;
                        }
                        try {
                            got = albedos.at(got_failure, code, altitude, row, col, -9999);
                        } catch (int c) {
                            got_code = c;
                        } catch (...) {
                            got_other = true;
                        }
                        EXPECT_EQ(got_code, expected_code);
                        EXPECT_EQ(got_other, expected_other);
                        EXPECT_EQ(bits(got), bits(expected));
                        EXPECT_EQ(got_failure.fix_point_out_of_range, expected_failure.fix_point_out_of_range);
                        EXPECT_EQ(got_failure.corrected_day, expected_failure.corrected_day);
                        EXPECT_EQ(got_failure.fix_point, expected_failure.fix_point);
                    }
                }
            }
        }
    }
}

TEST(LanduseAlbedoTable, WithoutATableEveryCodeIsOutside) {
    landuse_albedo_table albedos;
    albedos.resolve(nullptr, 1, 1, 2001);
    series_failure failure;
    EXPECT_EQ(albedos.at(failure, 1, 400, 1, 1, -9999), -9999);
}

}  // namespace
}  // namespace vandra
