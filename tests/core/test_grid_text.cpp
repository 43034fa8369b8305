/*
 * Checks the parallel read_text_values against a plain loop over grid_text_scanner::number() on
 * the same file. scanned gives the reference values and outcome; read_parallel has the values set
 * into rows and flattens them again. The test then demands the same failure kind, index, text and
 * value bits for every pairing of window and thread count. Where a case leaves its count open, a
 * first scan of the whole text finds it.
 */
#include "core/grid_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <omp.h>

#include "core/grid_file.h"
#include "tests/support/temp_dir.h"

namespace vandra {
namespace {

namespace fs = std::filesystem;
using failure = text_values_outcome::failure;

constexpr int columns = 7;

// The values number() gives one after the other: the reading the parallel
// one must match.
text_values_outcome scanned(const fs::path& p, std::int64_t count, std::vector<double>& values) {
    grid_file f;
    EXPECT_TRUE(f.open(p, "rb"));
    grid_text_scanner s(f);
    text_values_outcome out;
    for (std::int64_t i = 0; i < count; ++i) {
        double v = 0;
        if (!s.number(v)) {
            out.kind = failure::unreadable;
            // The index counts from 0, so at a failure it is also the number of values appended so
            // far. The test relies on this to learn how many values a text holds.
            out.index = i;
            return out;
        }
        if (!std::isfinite(v)) {
            out.kind = failure::not_finite;
            out.index = i;
            out.text = s.last_text();
            return out;
        }
        values.push_back(v);
    }
    return out;
}

// read_text_values into rows of `columns` cells; the values it set, in order.
text_values_outcome read_parallel(const fs::path& p, std::int64_t count, std::size_t window,
                                  std::vector<double>& values) {
    const std::int64_t rows = count / columns + 2;
    // Rows and cells count from 1: table[0] and cell 0 of each row are not used, hence the stride
    // of columns + 1.
    std::vector<double> cells(static_cast<std::size_t>(rows * (columns + 1)), -1234.5);
    std::vector<double*> table(static_cast<std::size_t>(rows) + 1, nullptr);
    for (std::int64_t r = 1; r <= rows; ++r) table[static_cast<std::size_t>(r)] = &cells[static_cast<std::size_t>((r - 1) * (columns + 1))];
    grid_file f;
    EXPECT_TRUE(f.open(p, "rb"));
    const text_values_outcome out = read_text_values({}, f, table.data(), columns, count, window);
    // After a failure only the values in front of it are compared; what the table holds from there
    // on is ignored.
    const std::int64_t set = out.kind == failure::none ? count : out.index;
    // With 7 columns, value 6 is row 1, cell 7, and value 7 is row 2, cell 1.
    for (std::int64_t i = 0; i < set; ++i) values.push_back(table[static_cast<std::size_t>(i / columns + 1)][i % columns + 1]);
    return out;
}

// Numbers as scanf reads them, several of them running into each other, over
// far more text than one piece per thread.
std::string body(int items) {
    static const char* const kinds[] = {"12.75", "-3", "1-2", "3.5.25", "0x1A", "+4e-2", "-0", "7.", ".25",
                                        "1e-320", "123456789.125", "9e307", "2E5"};
    std::string text;
    for (int i = 0; i < items; ++i) {
        // The 13 kinds and the separator periods 11 and 5 share no factor, so each kind meets each
        // separator. Item 55 fits both periods and gets the line end, which is tested first.
        text += kinds[i % 13];
        text += i % 11 == 0 ? "\r\n" : (i % 5 == 0 ? "\t " : " ");
    }
    return text;
}

struct text_case {
    const char* what;
    std::string text;
    std::int64_t count;  // -1: every value the text holds
};

TEST(GridTextValues, ParallelReadingGivesTheScannersValuesAndFirstFailureForAnyThreadsAndWindow) {
    test::temp_dir dir;
    const std::string many = body(60000);
    const std::string two_bad = many.substr(0, 100000) + "nan " + many.substr(100000, 200000) + "x " + many;
    const text_case cases[] = {
        {"all values", many, -1},
        {"one value more than the text holds", many, 0},
        {"a word and a nan: the first in file order", two_bad, 1'000'000},
        {"a word after the last value wanted", many + "x 1 2", -1},
        {"an overflowing value", many.substr(0, 250000) + " 1e999 " + many, 1'000'000},
        {"a word glued to a number", many.substr(0, 300000) + " 5abc " + many, 1'000'000},
        {"an item longer than any number", many.substr(0, 50000) + " " + std::string(3u << 20, '1') + " 4", 1'000'000},
        {"no values at all", " \n\t ", 1},
    };
    for (const text_case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path p = dir.write("grid", c.text);
        std::vector<double> expected;
        std::int64_t count = c.count;
        if (count <= 0) {
            // As many values as the text holds (and one more for 0).
            const text_values_outcome all = scanned(p, 10'000'000, expected);
            // The scan stops at the first failure, so its index is the number of values. For a
            // count of 0 one more is asked for, which makes the end of the text the failure.
            count = all.index + (count == 0 ? 1 : 0);
            // scanned appends, so the values of the counting scan must go before the real one.
            expected.clear();
        }
        const text_values_outcome want = scanned(p, count, expected);
        // A window of 64 bytes forces very many cuts, and the item of 3145728 digits is longer
        // than both 64 and 100000.
        for (const std::size_t window : {std::size_t{64}, std::size_t{100000}, text_window_bytes}) {
            for (const int threads : {1, 8}) {
                SCOPED_TRACE(testing::Message() << "window " << window << ", threads " << threads);
                omp_set_num_threads(threads);
                std::vector<double> got;
                const text_values_outcome out = read_parallel(p, count, window, got);
                EXPECT_EQ(static_cast<int>(out.kind), static_cast<int>(want.kind));
                EXPECT_EQ(out.index, want.index);
                EXPECT_EQ(out.text, want.text);
                ASSERT_EQ(got.size(), expected.size());
                if (!got.empty()) {
                    // Comparing bytes tells -0 from 0, which == would not.
                    EXPECT_EQ(std::memcmp(got.data(), expected.data(), got.size() * sizeof(double)), 0);
                }
            }
        }
    }
    omp_set_num_threads(omp_get_num_procs());
}

}  // namespace
}  // namespace vandra
