/*
 * Feeds pieces to a diagnostics_log with << and checks its two outputs, the XML file and the
 * console stream, against each other's expected text. A prefix such as "INFO: " sets the level and
 * is dropped from both, and the literal "[end-entry]" ends an entry. The file gets escaped text of
 * the levels up to the threshold, the console the text as it came. The closing tag is written only
 * when the log is closed or destroyed, so a file is validated after that. In the results,
 * diag_entries leaves out the log's own start and finished lines, while diag_lines counts them.
 */
#include "app/diagnostics_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/diag_file.h"
#include "tests/support/temp_dir.h"

namespace vandra {
namespace {

using test::diag_entries;
using test::diag_line;
using test::diag_lines;
using test::read_file;
using test::temp_dir;
using test::validates_against_pi_diag;

// A log writing into its own folder, with the console captured.
struct log_fixture {
    // Stands before path, which is built from it. A test declares its log after the fixture, so
    // the log is destroyed first and can still reach the folder and the console.
    temp_dir dir;
    std::filesystem::path path = dir / "diag.xml";
    std::ostringstream console;

    // Closes before it validates, since an open file lacks its closing tag. The log's destructor
    // runs later on the closed log, which must then leave the file alone. A failed validation does
    // not stop the test, so the text is returned in any case.
    std::string closed_file(diagnostics_log& log) {
        log.close();
        EXPECT_TRUE(validates_against_pi_diag(path)) << read_file(path);
        return read_file(path);
    }
};

TEST(DiagnosticsLog, HeaderStartAndFinishedLinesAreExact) {
    log_fixture f;
    {
        // The inner block ends the log's life before the file is read: no close() is called here,
        // so the finished line must come from the destructor.
        diagnostics_log log(f.path.string(), 4, f.console);
        EXPECT_EQ(log.file_name(), f.path.string());
        EXPECT_EQ(log.threshold(), 4);
    }  // destruction closes
    const std::string xml = read_file(f.path);
    // Only the digits of the two times are left open. The blank after "description=" and the line
    // ends between the attributes are part of the expected layout.
    const std::regex layout(
        "<\\?xml version='1\\.0' encoding='UTF-8'\\?>\n"
        "<Diag version=\"1\\.2\" xmlns=\"http://www\\.wldelft\\.nl/fews/PI\" \n"
        "xmlns:xsi=\"http://www\\.w3\\.org/2001/XMLSchema-instance\" \n"
        "xsi:schemaLocation=\"http://www\\.wldelft\\.nl/fews/PI "
        "http://fews\\.wldelft\\.nl/schemas/version1\\.0/pi-schemas/pi_diag\\.xsd\">\n"
        "\t<line level=\"3\" description= \"Vandra start at \\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\"/>\n"
        "\t<line level=\"3\" description= \"Vandra finished at \\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\"/>\n"
        "</Diag>\n");
    // regex_match has to cover the whole text, so one extra byte before or after the layout fails
    // too.
    EXPECT_TRUE(std::regex_match(xml, layout)) << xml;
    EXPECT_TRUE(validates_against_pi_diag(f.path));
    EXPECT_EQ(f.console.str(), "");  // the header goes to the file only
}

// Level numbers grow with detail, from 0 for FATAL to 4 for DEBUG, and an entry is written when
// its level is not above the threshold. With threshold 2 the file holds f, e and w.
TEST(DiagnosticsLog, ThresholdSelectsTheLevelsWrittenToTheFile) {
    // Every kind of first piece, in the order written.
    const std::vector<diag_line> all = {
        {0, "f"}, {1, "e"}, {2, "w"}, {3, "i"}, {4, "d"}, {4, "plain"}, {4, "7 apples"},
    };
    for (int threshold = 0; threshold <= 4; ++threshold) {
        SCOPED_TRACE("threshold " + std::to_string(threshold));
        log_fixture f;
        diagnostics_log log(f.path.string(), threshold, f.console);
        log << "FATAL: f[end-entry]";
        log << "ERROR: e[end-entry]";
        log << "WARNING: w[end-entry]";
        log << "INFO: i[end-entry]";
        log << "DEBUG: d[end-entry]";
        log << "SKIP: s[end-entry]";
        // Without a prefix an entry counts as level 4, so it is in the file only at threshold 4.
        log << "plain[end-entry]";
        // An entry may also begin with a number, which can carry no prefix; it gets level 4 as
        // well.
        log << 7 << " apples" << "[end-entry]";
        std::vector<diag_line> expected;
        for (const auto& d : all)
            if (d.level <= threshold) expected.push_back(d);
        // The SKIP entry is missing from the expected list at every threshold, as it has no level
        // that could let it into the file.
        EXPECT_EQ(diag_entries(f.closed_file(log)), expected);
        // The console shows every entry, SKIP included, without the prefixes.
        EXPECT_EQ(f.console.str(), "f\ne\nw\ni\nd\ns\nplain\n7 apples\n");
    }
}

TEST(DiagnosticsLog, TextIsEscapedForTheFileAndUnchangedOnTheConsole) {
    struct escape_case {
        std::string text;
        std::string description;
    };
    // Every line end becomes one semicolon, and a run of two or more hyphens shrinks to two:
    // "a---b" gives "a--b", and 76 hyphens give "--", while a single hyphen stays. An ampersand is
    // escaped even where it already starts an entity, so "&lt;" reads back as those four
    // characters.
    const std::vector<escape_case> cases = {
        {"a & b", "a &amp; b"},
        {"&lt; stays text", "&amp;lt; stays text"},
        {"x<y>z", "x&lt;y&gt;z"},
        {"it's \"q\"", "it&apos;s &quot;q&quot;"},
        {"one\ntwo\n", "one;two;"},
        {"a---b", "a--b"},
        {std::string(76, '-'), "--"},
        {"-- - ----- --", "-- - -- --"},
        {"tab\there", "tab\there"},
    };
    log_fixture f;
    diagnostics_log log(f.path.string(), 4, f.console);
    std::string console;
    std::vector<diag_line> expected;
    for (const auto& c : cases) {
        // c_str() matters: the end marker is recognised in character pointers, whereas in a
        // std::string it would be plain text and the entry would stay open.
        log << (c.text + "[end-entry]").c_str();
        console += c.text + "\n";
        expected.push_back({4, c.description});
    }
    EXPECT_EQ(diag_entries(f.closed_file(log)), expected);
    EXPECT_EQ(f.console.str(), console);
}

TEST(DiagnosticsLog, PiecesOfOneEntryMakeOneLine) {
    log_fixture f;
    diagnostics_log log(f.path.string(), 4, f.console);
    // The line end inside the text and the one that ends the entry both reach the console, hence
    // two there. In the file the first becomes a semicolon and the entry stays on one line.
    log << "FATAL: no more free grids in memeory, (max. " << 1000 << ")!\n" << "[end-entry]";
    const std::string xml = f.closed_file(log);
    // Searches the raw file with the line ends around the element, which shows that the three text
    // pieces share a single line.
    EXPECT_NE(xml.find("\n\t<line level=\"0\" description= \"no more free grids in memeory, (max. 1000)!;\"/>\n"),
              std::string::npos)
        << xml;
    EXPECT_EQ(f.console.str(), "no more free grids in memeory, (max. 1000)!\n\n");
}

TEST(DiagnosticsLog, ValuesUseTheStreamFormatAndTheFieldWidth) {
    log_fixture f;
    diagnostics_log log(f.path.string(), 4, f.console);
    // The default format keeps six significant digits, so 3.14159265 comes out as 3.14159.
    log << 3.14159265 << " " << 1e-7 << " " << 2.5f << " " << -12L << " " << 7u << " " << 5UL << " " << 9LL
        << "[end-entry]";
    // A width holds for the next value only: 42 is filled to six places with four blanks, and the
    // bracket after it is not padded.
    log << "[" << log_width{6} << 42 << "]" << "[end-entry]";
    // The 13 letters get seven blanks in front to make 20; the date behind them is unpadded again.
    log << log_width{20} << std::string("precipitation") << " " << 1 << "." << 1 << "." << 2000 << "[end-entry]";
    log << "quote " << '"' << " lt " << '<' << "[end-entry]";
    const void* p = &f;
    // The address differs from run to run, so the expected text is made by a stream rather than
    // written down.
    std::ostringstream pointer_text;
    pointer_text << p;
    log << "at " << p << "[end-entry]";
    const std::vector<diag_line> expected = {
        {4, "3.14159 1e-07 2.5 -12 7 5 9"},
        {4, "[    42]"},
        {4, "       precipitation 1.1.2000"},
        {4, "quote &quot; lt &lt;"},
        {4, "at " + pointer_text.str()},
    };
    EXPECT_EQ(diag_entries(f.closed_file(log)), expected);
    EXPECT_EQ(f.console.str(), "3.14159 1e-07 2.5 -12 7 5 9\n[    42]\n       precipitation 1.1.2000\nquote \" lt <\nat " +
                                   pointer_text.str() + "\n");
}

TEST(DiagnosticsLog, FloatingValuesReadAsTheDefaultStreamFormat) {
    // Where the fixed and the exponent form meet, and the values with words.
    const double values[] = {0.0,    -0.0,     1e-4,     1e-5,      123456.0, 1234567.0, 999999.5,
                             1e300, -2.5e-300, 4.9e-324, 1.0 / 0.0, -1.0 / 0.0, 0.0 / 0.0};
    log_fixture f;
    diagnostics_log log(f.path.string(), 4, f.console);
    std::string shown;
    std::vector<diag_line> expected;
    for (double v : values) {
        // The expected text comes from a fresh stream for each value, because the spelling of
        // values such as 0.0 / 0.0 depends on the platform.
        std::ostringstream stream;
        stream << v;
        log << v << "[end-entry]";
        shown += stream.str() + "\n";
        expected.push_back({4, stream.str()});
    }
    EXPECT_EQ(diag_entries(f.closed_file(log)), expected);
    EXPECT_EQ(f.console.str(), shown);
}

TEST(DiagnosticsLog, PrefixedPieceInsideAnEntryStartsANewFileLine) {
    log_fixture f;
    diagnostics_log log(f.path.string(), 4, f.console);
    // The second prefix ends the first line of the file and opens another with its own level,
    // though it is all one entry and one line on the console.
    log << "INFO: reading grid " << "WARNING: nodata filled" << "[end-entry]";
    // Threshold 2 keeps only the second half.
    log_fixture g;
    diagnostics_log filtered(g.path.string(), 2, g.console);
    // The threshold is applied to each line, not to the entry: the level 3 half is dropped and the
    // level 2 half kept.
    filtered << "INFO: reading grid " << "WARNING: nodata filled" << "[end-entry]";

    EXPECT_EQ(diag_entries(f.closed_file(log)),
              (std::vector<diag_line>{{3, "reading grid "}, {2, "nodata filled"}}));
    EXPECT_EQ(diag_entries(g.closed_file(filtered)), (std::vector<diag_line>{{2, "nodata filled"}}));
    EXPECT_EQ(f.console.str(), "reading grid nodata filled\n");
}

TEST(DiagnosticsLog, SkipInsideAnOpenEntryClosesItsFileLine) {
    log_fixture f;
    diagnostics_log log(f.path.string(), 4, f.console);
    // From SKIP on, the entry goes to the console only, and its line in the file ends with "step
    // 12 ". The next entry must start a line of its own and not take over level 3.
    log << "INFO: step 12 " << "SKIP: \nchoose one of the above options: " << "[end-entry]";
    log << "after the menu[end-entry]";
    EXPECT_EQ(diag_entries(f.closed_file(log)),
              (std::vector<diag_line>{{3, "step 12 "}, {4, "after the menu"}}));
    EXPECT_EQ(f.console.str(), "step 12 \nchoose one of the above options: \nafter the menu\n");
}

TEST(DiagnosticsLog, EntryStillOpenAtClosingIsFinished) {
    struct open_case {
        const char* piece;
        std::vector<diag_line> entries;
    };
    const std::vector<open_case> cases = {
        {"ERROR: never ended", {{1, "never ended"}}},
        {"SKIP: console only", {}},         // no line was started, none is closed
        {"DEBUG: above threshold", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.piece);
        log_fixture f;
        // Threshold 3 lets the ERROR piece (level 1) through and holds back the DEBUG piece (level
        // 4). In none of the cases is an end marker sent, so close() has to end the entry.
        diagnostics_log log(f.path.string(), 3, f.console);
        log << c.piece;
        EXPECT_EQ(diag_entries(f.closed_file(log)), c.entries);
    }
}

TEST(DiagnosticsLog, StringObjectIsTakenLiterallyAndNeverEndsAnEntry) {
    log_fixture f;
    diagnostics_log log(f.path.string(), 4, f.console);
    // The type of a piece decides: literals are searched for the end marker, string objects are
    // not. A file name that happens to contain the marker thus cannot cut its entry short, but its
    // markup is still escaped.
    log << "INFO: reading " << std::string("a<b>[end-entry]c.grd") << " now" << "[end-entry]";
    EXPECT_EQ(diag_entries(f.closed_file(log)),
              (std::vector<diag_line>{{3, "reading a&lt;b&gt;[end-entry]c.grd now"}}));
    EXPECT_EQ(f.console.str(), "reading a<b>[end-entry]c.grd now\n");
}

TEST(DiagnosticsLog, FileStaysUtf8XmlWhateverBytesComeIn) {
    struct bytes_case {
        std::string text;
        std::string description;
    };
    // A byte that is not part of valid UTF-8 is read as Latin-1 and encoded anew: E9 becomes C3
    // A9, and the cut sequence E2 82 becomes two characters. A control character XML forbids turns
    // into one question mark, and so does the whole three-byte sequence EF BF BF. Some literals
    // are split because a hex escape would swallow a following letter such as e or c. The explicit
    // length 8 keeps the zero byte and what follows it.
    const std::vector<bytes_case> cases = {
        {"caf\xE9", "caf\xC3\xA9"},                                        // Latin-1 byte
        {"Z\xC3\xBC" "rich", "Z\xC3\xBC" "rich"},                          // valid UTF-8 stays
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},                          // 4-byte sequence
        {"\xE2\x82", "\xC3\xA2\xC2\x82"},                                  // truncated sequence
        {"\xC0\xAF", "\xC3\x80\xC2\xAF"},                                  // overlong form
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},                      // surrogate
        {"bell\x07" "esc\x1B" "cr\r", "bell?esc?cr\r"},                    // forbidden controls
        {"\xEF\xBF\xBF", "?"},                                             // not an XML character
        {std::string("nul\0byte", 8), "nul?byte"},
    };
    log_fixture f;
    diagnostics_log log(f.path.string(), 4, f.console);
    std::string console;
    std::vector<diag_line> expected;
    for (const auto& c : cases) {
        // Passed as a string object, which carries its length; a character pointer would end at
        // the zero byte.
        log << c.text << "[end-entry]";
        console += c.text + "\n";
        expected.push_back({4, c.description});
    }
    EXPECT_EQ(diag_entries(f.closed_file(log)), expected);
    EXPECT_EQ(f.console.str(), console);  // the console gets the bytes as they came
}

TEST(DiagnosticsLog, EachEntryIsOnDiskWhenItEnds) {
    log_fixture f;
    diagnostics_log log(f.path.string(), 4, f.console);
    // The file is read while the log is still open, so the start line must have been flushed by
    // the constructor.
    EXPECT_EQ(diag_lines(read_file(f.path)).size(), 1u);  // the start line
    log << "INFO: first" << " entry";
    // The pieces are held back until the entry ends, so the count stays at one and no half line is
    // visible.
    EXPECT_EQ(diag_lines(read_file(f.path)).size(), 1u);  // an unfinished entry waits
    log << "[end-entry]";
    EXPECT_EQ(diag_lines(read_file(f.path)).back(), (diag_line{3, "first entry"}));
}

TEST(DiagnosticsLog, AfterClosingPiecesReachTheConsoleOnly) {
    log_fixture f;
    diagnostics_log log(f.path.string(), 4, f.console);
    const std::string xml = f.closed_file(log);
    log << "INFO: late[end-entry]";
    // Closing a second time must add neither another finished line nor another closing tag; the
    // comparison of the whole file shows both.
    log.close();
    EXPECT_EQ(read_file(f.path), xml);
    EXPECT_EQ(f.console.str(), "late\n");
}

TEST(DiagnosticsLog, EntriesFromManyThreadsStayWhole) {
    // 8 threads with 200 entries each make 1600 entries, every one sent in nine pieces, so there
    // is ample room for pieces to mix.
    constexpr int threads = 8;
    constexpr int per_thread = 200;
    log_fixture f;
    {
        diagnostics_log log(f.path.string(), 4, f.console);
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t) {
            pool.emplace_back([&log, t] {
                for (int i = 0; i < per_thread; ++i) {
                    log << "INFO: thread " << t << " entry " << i << " of " << std::string("worker") << " & "
                        << 0.5 << "[end-entry]";
                }
            });
        }
        // All threads must be joined inside this block: the log they hold by reference is
        // destroyed at its end.
        for (auto& th : pool) th.join();
    }
    EXPECT_TRUE(validates_against_pi_diag(f.path));
    const std::regex file_form("thread (\\d+) entry (\\d+) of worker &amp; 0\\.5");
    std::map<int, std::vector<int>> seen;
    const auto entries = diag_entries(read_file(f.path));
    // Asserted and not just expected, because a lost or split entry would make the checks below
    // meaningless.
    ASSERT_EQ(entries.size(), static_cast<std::size_t>(threads * per_thread));
    for (const auto& e : entries) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(e.description, m, file_form)) << e.description;
        EXPECT_EQ(e.level, 3);
        // Groups the entry numbers by thread in file order. Threads may alternate freely; only the
        // order within one thread is fixed.
        seen[std::stoi(m[1])].push_back(std::stoi(m[2]));
    }
    // Each thread's entries are all there, in the order it wrote them.
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(threads));
    for (const auto& [t, order] : seen) {
        // Has to stop the test on a wrong size, since the loop below indexes up to per_thread - 1.
        ASSERT_EQ(order.size(), static_cast<std::size_t>(per_thread)) << "thread " << t;
        for (int i = 0; i < per_thread; ++i) EXPECT_EQ(order[i], i);
    }
    // The console lines are whole too.
    std::istringstream console(f.console.str());
    // Same text as in the file, but with the bare ampersand, as the console is not escaped.
    const std::regex console_form("thread \\d+ entry \\d+ of worker & 0\\.5");
    int lines = 0;
    for (std::string line; std::getline(console, line); ++lines)
        EXPECT_TRUE(std::regex_match(line, console_form)) << line;
    EXPECT_EQ(lines, threads * per_thread);
}

TEST(DiagnosticsLog, UnopenableNameFallsBackToTheDefaultFile) {
    temp_dir dir;
    // The default name is relative, so the working directory is moved into the temporary folder.
    // Declared after dir, this object is destroyed before the folder is.
    test::scoped_cwd cwd(dir.path());
    std::ostringstream console;
    // The folder "missing" is never created, which makes opening this name fail.
    const std::string given = (dir / "missing" / "diag.xml").string();
    {
        diagnostics_log log(given, 4, console);
        // file_name() gives the name really in use, not the one asked for.
        EXPECT_EQ(log.file_name(), "Vandra_Diag.xml");
        log << "INFO: written[end-entry]";
    }
    // The warning goes to the console during construction, so it stands ahead of the first entry.
    EXPECT_EQ(console.str(), "(mpi-rank  0) \n ----- Warning -----\n error opening diagnostics output file " + given +
                                 "\n(mpi-rank  0) \nusing default name Vandra_Diag.xml in actual working directory\n"
                                 " -------------------\n\n\nwritten\n");
    EXPECT_EQ(diag_entries(read_file(dir / "Vandra_Diag.xml")), (std::vector<diag_line>{{3, "written"}}));
    EXPECT_TRUE(validates_against_pi_diag(dir / "Vandra_Diag.xml"));
}

TEST(DiagnosticsLog, NoFileAtAllThrows320) {
    temp_dir dir;
    test::scoped_cwd cwd(dir.path());
    // A directory cannot be opened for writing, so the fallback fails as well as the given name.
    std::filesystem::create_directory(dir / "Vandra_Diag.xml");  // a folder where the default file should be
    std::ostringstream console;
    const std::string given = (dir / "missing" / "diag.xml").string();
    try {
        diagnostics_log log(given, 4, console);
        FAIL() << "no exception";
    } catch (int code) {
        EXPECT_EQ(code, 320);
    }
    EXPECT_NE(console.str().find(" error opening diagnostics output file " + given + "\n"), std::string::npos);
    // The message about the default file has to be the last output: after it the constructor gives
    // up.
    EXPECT_TRUE(console.str().ends_with("(mpi-rank  0) Error opening diagnostics output file Vandra_Diag.xml\n"))
        << console.str();
}

// A file that takes nothing (a full disk) is reported once on the console;
// the entries still reach the console.
TEST(DiagnosticsLog, WriteFailureIsReportedOnceOnTheConsole) {
    std::ostringstream console;
    // On Linux this device can be opened, but every write to it fails with "No space left on
    // device". The name is therefore accepted without a fallback and the failure shows only on
    // writing.
    diagnostics_log log("/dev/full", 4, console);
    // Already true before the first entry, because the header is written out during construction.
    EXPECT_TRUE(log.write_failed());
    log << "INFO: first" << "[end-entry]";
    log << "INFO: second" << "[end-entry]";
    log.close();
    EXPECT_TRUE(log.write_failed());
    const std::string text = console.str();
    const std::string report =
        "(mpi-rank  0) Error writing diagnostics output file /dev/full: No space left on device (the file is incomplete)\n";
    ASSERT_NE(text.find(report), std::string::npos) << text;
    // Looks again from one character behind the first hit, so a second report from either entry or
    // from close() would be found.
    EXPECT_EQ(text.find(report, text.find(report) + 1), std::string::npos) << "told once";
    // The two entries must follow each other directly, with no report between them.
    EXPECT_NE(text.find("first\nsecond\n"), std::string::npos) << text;

    log_fixture f;
    // The counterpart on a writable file: after entries and a close the flag must still be false.
    diagnostics_log fine(f.path.string(), 4, f.console);
    fine << "INFO: written" << "[end-entry]";
    f.closed_file(fine);
    EXPECT_FALSE(fine.write_failed());
}

}  // namespace
}  // namespace vandra
