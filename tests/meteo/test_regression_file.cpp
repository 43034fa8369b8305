/*
 * Writes small regression files in text and in binary form, opens them at a start date and
 * compares what find_start and fetch deliver, or the code they throw. set_from derives the eleven
 * numbers of a record from one value k, and the two record builders put the same date and numbers
 * into either form, so both can be held against the same expectations. find_start has to come
 * first: it leaves the start record in date and set, and fetch then moves both on to the next
 * record until it returns false.
 */
#include "meteo/regression_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/log_fixture.h"
#include "tests/support/thrown_code.h"

namespace vandra {
namespace {

const meteo_date jan1{2001, 1, 1, 24};

// Eleven numbers k + 0.5, k + 1.5, ...
regression_set set_from(double k) {
    regression_set s{};
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = k + static_cast<double>(i) + 0.5;
    return s;
}

// The six decimals of std::to_string lose nothing for the values of k used here, such as 1.5 or
// -1.75, so the tests can compare the numbers read back with exact equality.
std::string text_record(std::int64_t y, std::int64_t m, std::int64_t d, std::int64_t h, double k) {
    std::string line = std::to_string(y) + " " + std::to_string(m) + " " + std::to_string(d) + " " + std::to_string(h);
    for (double v : set_from(k)) line += " " + std::to_string(v);
    return line + "\n";
}

// Shifting writes the lowest byte first whatever the byte order of the machine, so 24 becomes the
// byte 24 followed by seven zero bytes.
void put_le(std::string& out, std::uint64_t u) {
    for (int k = 0; k < 8; ++k) out.push_back(static_cast<char>((u >> (8 * k)) & 0xff));
}

// Four integers and eleven doubles of 8 bytes each make a record of 120 bytes, without any
// separator. A negative field keeps its two's complement bits through the cast to unsigned.
std::string binary_record(std::int64_t y, std::int64_t m, std::int64_t d, std::int64_t h, double k) {
    std::string out;
    for (std::int64_t v : {y, m, d, h}) put_le(out, static_cast<std::uint64_t>(v));
    for (double v : set_from(k)) {
        std::uint64_t u = 0;
        // Copies the bit pattern of the double; a cast would convert the value to an integer and
        // drop its fraction.
        std::memcpy(&u, &v, sizeof u);
        put_le(out, u);
    }
    return out;
}

class RegressionFileTest : public test::logged_test {
protected:
    regression_file file(const std::string& bytes) {
        return regression_file(dir.write("regression.dat", bytes).string());
    }
    int open(regression_file& f, const meteo_date& start = jan1) {
        return test::thrown_code([&] { f.find_start(*log, "temperature", start); });
    }
};

// One fetched record. As set_from(k) begins with k + 0.5, a1 is enough to tell which record was
// delivered.
struct step {
    meteo_date date;
    double a1;
};

// Collects the records after the start record, which find_start has already taken. The guard ends
// the loop after 1000 records, so a fetch that never returns false shows up as a wrong number of
// steps and not as a hang.
std::vector<step> steps_to_end(diagnostics_log& log, regression_file& f) {
    std::vector<step> steps;
    for (int guard = 0; guard < 1000 && f.fetch(log); ++guard) steps.push_back({f.date, f.set[0]});
    return steps;
}

TEST_F(RegressionFileTest, TextAndBinaryForms) {
    struct row {
        const char* what;
        std::string bytes;
        meteo_date start;
        // The code expected from opening or from stepping, 0 when both succeed.
        int code;
        bool text;
        double start_a1;
        std::vector<step> steps;
    };
    const std::string head = "jr mo dd hh a1 b1 z1 a2 b2 z2 a3 b3 c0 cx cy\n";
    const std::string text3 = head + text_record(2001, 1, 1, 24, 1) + text_record(2001, 1, 2, 24, 2) +
                              text_record(2001, 1, 3, 24, 3);
    const std::string bin3 =
        binary_record(2001, 1, 1, 24, 1) + binary_record(2001, 1, 2, 24, 2) + binary_record(2001, 1, 3, 24, 3);
    // Broken input ends in different ways: a text line cut off at the end of the file just ends
    // the data, while a record of ten numbers inside the file or a binary remainder below 120
    // bytes gives 49. A start date that is not found gives 51. Years up to 999 count from 1900 in
    // both forms, so 101 is 2001 and matches jan1, and 999 becomes 2899.
    const row rows[] = {
        {"text", text3, jan1, 0, true, 1.5, {{{2001, 1, 2, 24}, 2.5}, {{2001, 1, 3, 24}, 3.5}}},
        {"text, start inside", text3, {2001, 1, 2, 24}, 0, true, 2.5, {{{2001, 1, 3, 24}, 3.5}}},
        {"text, CR LF", "jrxmo\r\n2001 1 1 24 1 2 3 4 5 6 7 8 9 10 11\r\n2001 1 2 24 2 2 3 4 5 6 7 8 9 10 11 rest\r\n",
         jan1, 0, true, 1, {{{2001, 1, 2, 24}, 2}}},
        {"text, the end marker", head + text_record(2001, 1, 1, 24, 1) + text_record(0, 0, 0, 0, 0) +
         text_record(2001, 1, 2, 24, 2), jan1, 0, true, 1.5, {}},
        {"text, years up to 999 are after 1900", head + text_record(101, 1, 1, 24, 1) + text_record(999, 1, 2, 24, 2),
         jan1, 0, true, 1.5, {{{2899, 1, 2, 24}, 2.5}}},
        {"text, start date missing", text3, {2001, 2, 1, 24}, 51, true, 0, {}},
        {"text, start before the data", text3, {2000, 1, 1, 24}, 51, true, 0, {}},
        {"text, a record of ten numbers", head + "2001 1 1 24 1 2 3 4 5 6 7 8 9 10\n" + text_record(2001, 1, 2, 24, 2),
         {2001, 1, 2, 24}, 49, true, 0, {}},
        {"text, a last line cut off", head + text_record(2001, 1, 1, 24, 1) + "2001 1 2 24 1 2", jan1, 0, true, 1.5,
         {}},
        {"binary", bin3, jan1, 0, false, 1.5, {{{2001, 1, 2, 24}, 2.5}, {{2001, 1, 3, 24}, 3.5}}},
        {"binary, the end marker", binary_record(2001, 1, 1, 24, 1) + binary_record(0, 0, 0, 0, 0) +
         binary_record(2001, 1, 2, 24, 2), jan1, 0, false, 1.5, {}},
        {"binary, years up to 999", binary_record(101, 1, 1, 24, 1) + binary_record(1999, 1, 2, 24, 2), jan1, 0,
         false, 1.5, {{{1999, 1, 2, 24}, 2.5}}},
        {"binary, a short last record", bin3 + std::string(100, '\0'), jan1, 49, false, 0, {}},
        {"binary, a short record before the start", binary_record(2001, 1, 1, 24, 1).substr(0, 119), jan1, 49, false,
         0, {}},
        {"binary, start date missing", bin3, {2002, 1, 1, 24}, 51, false, 0, {}},
        // Dates whose key cannot be computed.
        {"text, a year beyond the date key", head + text_record(2001, 1, 1, 24, 1) +
         text_record(99999999999999999, 1, 2, 24, 2), jan1, 49, true, 0, {}},
        {"text, an hour beyond the date key before the start", head + text_record(2001, 1, 1, -99999999999999999, 1)
         + text_record(2001, 1, 1, 24, 1), jan1, 49, true, 0, {}},
        {"binary, a month beyond the date key", binary_record(2001, 1, 1, 24, 1) +
         binary_record(2001, 99999999999999999, 2, 24, 2), jan1, 49, false, 0, {}},
        {"binary, a day beyond the date key before the start", binary_record(2001, 1, -99999999999999999, 24, 1) +
         binary_record(2001, 1, 1, 24, 1), jan1, 49, false, 0, {}},
        {"binary, empty", "", jan1, 51, false, 0, {}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        regression_file f = file(r.bytes);
        const int code = open(f, r.start);
        int step_code = 0;
        std::vector<step> steps;
        // Stepping needs a positioned file, so it is left out when opening has already failed. A
        // bad record behind the start may come to light in either call, which is why the first
        // code that occurs is the one compared.
        if (code == 0) step_code = test::thrown_code([&] { steps = steps_to_end(*log, f); });
        EXPECT_EQ(code != 0 ? code : step_code, r.code) << console.str();
        if (r.code != 0) continue;
        EXPECT_EQ(f.text, r.text);
        ASSERT_EQ(steps.size(), r.steps.size());
        for (std::size_t k = 0; k < steps.size(); ++k) {
            EXPECT_EQ(steps[k].date, r.steps[k].date);
            EXPECT_EQ(steps[k].a1, r.steps[k].a1);
        }
        EXPECT_FALSE(f.fetch(*log));  // stays ended
    }
}

// The start is the second record, whose numbers begin at 7.5 and not at 1.5, so a set left over
// from the record passed on the way would be noticed. The index one past the block size means that
// no buffered record is left and the next fetch has to read.
TEST_F(RegressionFileTest, StartRecordCarriesItsSet) {
    regression_file f = file(binary_record(2001, 1, 1, 24, 1) + binary_record(2001, 1, 2, 24, 7));
    ASSERT_EQ(open(f, {2001, 1, 2, 24}), 0);
    EXPECT_EQ(f.set, set_from(7));
    EXPECT_EQ(f.date, (meteo_date{2001, 1, 2, 24}));
    EXPECT_EQ(f.next_index, regression_file::block_records + 1);
}

// Decodes straight from memory, without a file. The negative year must come back as -3, so
// decoding adds no 1900, and the differing fields reveal any two that are swapped.
TEST_F(RegressionFileTest, BinaryRecordsAreDecodedFieldByField) {
    const std::string bytes = binary_record(-3, 12, 31, 23, -2.25);
    meteo_date d;
    regression_set s{};
    regression_file::decode_binary(reinterpret_cast<const unsigned char*>(bytes.data()), d, s);
    EXPECT_EQ(d, (meteo_date{-3, 12, 31, 23}));
    EXPECT_EQ(s, set_from(-2.25));
}

TEST_F(RegressionFileTest, SmallBlocksAndRewind) {
    std::string bytes;
    for (int d = 1; d <= 7; ++d) bytes += binary_record(2001, 1, d, 24, d);
    for (const bool text : {false, true}) {
        SCOPED_TRACE(text);
        std::string content = bytes;
        if (text) {
            content = "jr mo\n";
            for (int d = 1; d <= 7; ++d) content += text_record(2001, 1, d, 24, d);
        }
        regression_file f = file(content);
        ASSERT_EQ(open(f), 0);
        for (int pass = 0; pass < 2; ++pass) {
            // An index of capacity + 1 marks the block as used up, so both fields are set
            // together. Six records follow the start, which makes three full blocks, and the data
            // end exactly on a block border.
            f.capacity = 2;
            f.next_index = 3;
            const std::vector<step> steps = steps_to_end(*log, f);
            ASSERT_EQ(steps.size(), 6u);
            for (int k = 0; k < 6; ++k) EXPECT_EQ(steps[static_cast<std::size_t>(k)].a1, k + 2.5);
            // Goes back to the start record, so that the second pass has to deliver days 2 to 7
            // again, with a1 from 2.5 to 7.5.
            f.rewind(jan1);
        }
    }
}

TEST_F(RegressionFileTest, MissingFileIs49) {
    // The constructor stands outside thrown_code and must not throw; the missing file is reported
    // only by find_start.
    regression_file f((dir / "none" / "r.dat").string());
    EXPECT_EQ(open(f), 49);
    EXPECT_NE(console.str().find("error opening file " + f.file_name), std::string::npos);
}

}  // namespace
}  // namespace vandra
