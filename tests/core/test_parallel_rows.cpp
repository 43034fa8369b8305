#include "core/parallel_rows.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <string>
#include <vector>

#include "tests/support/log_fixture.h"

namespace vandra {
namespace {

class ParallelRows : public test::logged_test {};

// Rows 1..200 of 1000 cells: large enough for the parallel region.
constexpr row_range big{1, 200, 1000};

TEST_F(ParallelRows, EveryRowRunsOnceOnAnyThreadCount) {
    for (int threads : {1, 4}) {
        omp_set_num_threads(threads);
        std::vector<int> runs(201, 0);
        for_each_row(nullptr, big, [&](int r) { ++runs[static_cast<std::size_t>(r)]; });
        EXPECT_EQ(runs[0], 0);
        for (int r = 1; r <= 200; ++r) EXPECT_EQ(runs[static_cast<std::size_t>(r)], 1) << r;
    }
}

TEST_F(ParallelRows, AnEmptyRangeRunsNothing) {
    bool ran = false;
    for_each_row(nullptr, row_range{5, 4, 100}, [&](int) { ran = true; });
    EXPECT_FALSE(ran);
}

// The failure reported is the first in row order, with the entries of the rows
// before it and none after it, whatever the threads did first.
TEST_F(ParallelRows, TheFirstFailureInRowOrderIsReportedAfterTheRegion) {
    for (int threads : {1, 4}) {
        omp_set_num_threads(threads);
        console.str("");
        int thrown = 0;
        try {
            for_each_row(log.get(), big, [](int r, row_report& rep) {
                if (r % 50 == 0) rep.add("WARNING: row " + std::to_string(r));
                if (r == 170) throw 33;
                if (r == 120) {
                    rep.add("FATAL: row 120 failed");
                    throw 21;
                }
            });
        } catch (int c) {
            thrown = c;
        }
        EXPECT_EQ(thrown, 21);
        const std::string text = console.str();
        const auto w50 = text.find("row 50");
        const auto w100 = text.find("row 100");
        const auto f120 = text.find("row 120 failed");
        ASSERT_NE(w50, std::string::npos);
        ASSERT_NE(w100, std::string::npos);
        ASSERT_NE(f120, std::string::npos);
        EXPECT_LT(w50, w100);
        EXPECT_LT(w100, f120);
        EXPECT_EQ(text.find("row 150"), std::string::npos);
    }
}

// A body without reports keeps no table per row: the code thrown is still the first failed row's.
TEST_F(ParallelRows, WithoutReportsTheFirstFailedRowsCodeIsThrown) {
    for (int threads : {1, 4}) {
        omp_set_num_threads(threads);
        int thrown = 0;
        try {
            for_each_row(nullptr, big, [](int r) {
                if (r % 7 == 3 && r > 120) throw 33;
                if (r == 120) throw 21;
            });
        } catch (int c) {
            thrown = c;
        }
        EXPECT_EQ(thrown, 21) << threads << " threads";
    }
}

TEST_F(ParallelRows, AnExceptionThatIsNoCodeCounts103) {
    int thrown = 0;
    try {
        for_each_row(nullptr, row_range{1, 3, 10}, [](int r) {
            if (r == 2) throw std::string("boom");
        });
    } catch (int c) {
        thrown = c;
    }
    EXPECT_EQ(thrown, 103);
}

}  // namespace
}  // namespace vandra
