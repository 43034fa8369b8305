/*
 * Tests compileSymbols, which turns a control file into a copy with the suffix ".$$$": symbols
 * defined by $set lines are replaced, comments cut and "//" joiners removed. Most tests write a
 * control text through make, run the step and compare the copy or the console text. Faulty content
 * stops with code 17, a file that cannot be opened with 28. The copy appears only after a
 * successful run, while its name is handed back on a content failure too, and several tests rely
 * on that.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/config/config_fixture.h"

namespace vandra {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class PreprocessingTest : public test::ConfigTest {
protected:
    // Preprocesses text as the control file "run.ini" and returns the copy.
    std::string copy_of(const std::string& text) {
        defaultini& d = make(text);
        std::string copy_name;
        d.compileSymbols(d.control_file_name(), copy_name);
        // The name is returned through the second argument; the suffix is added to the full path,
        // so the copy lies beside the control file.
        EXPECT_EQ(copy_name, d.control_file_name() + ".$$$");
        return test::read_file(copy_name);
    }

    // Names in the folder other than the control file, its copy and the log.
    std::vector<std::string> stray_files() const {
        // Whatever a run leaves in the folder under another name shows up here, such as a partly
        // written file.
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
            const std::string n = e.path().filename().string();
            if (n != "run.ini" && n != "run.ini.$$$" && n != "diag.xml") out.push_back(n);
        }
        return out;
    }
};

struct copy_case {
    const char* what;
    const char* control;
    const char* copy;
};

TEST_F(PreprocessingTest, CopyHasSymbolsSubstitutedCommentsCutAndJoinersRemoved) {
    // "//" ends a symbol name and then vanishes, so a directory value must bring its own slash.
    // The character just before # goes with the comment: "7#x" loses the 7, while "1 # note" loses
    // a blank. A $set line in the first column is dropped from the copy; an indented one still
    // defines its symbol but is copied as it stands, with its "//". A second definition of a name
    // does not change the first.
    const copy_case cases[] = {
        {"no symbols", "a = 1 # note\n# whole line\nb = x//y\n", "a = 1\nb = xy\n"},
        {"directory with slash", "$set $dir = /home/run/\nfile = $dir//data.txt\n", "file = /home/run/data.txt\n"},
        {"directory without slash", "$set $dir = /home/run\nfile = $dir//data.txt\n", "file = /home/rundata.txt\n"},
        {"value using an earlier symbol", "$set $a = 1\n$set $b = $a//0\nv = $b\n", "v = 10\n"},
        {"redefinition keeps the first value", "$set $a = x\n$set $a = y\nv = $a $a\n", "v = x x\n"},
        {"indented $set is kept", "  $set $a = 5\nv = $a;\n", "  $set $a = 5\nv = 5;\n"},
        {"character before # is replaced", "value = 7#x\n", "value = \n"},
        {"comment on a $set line", "$set $a = 1 # one\nv = $a\n", "v = 1\n"},
        {"symbol value cut by its comment", "$set $a = 1#one\nv = [$a ]\n", "v = [ ]\n"},
        {"last line without line end", "a = 1\nb = 2", "a = 1\nb = 2"},
        {"CR at line ends dropped", "a = 1\r\n$set $x = 3\r\nb = $x\r\n", "a = 1\nb = 3\n"},
        {"symbol in the first column", "$set $g = grid.asc\n$g 1\n", "grid.asc 1\n"},
        {"$set line returned unchanged", "x = 1 # $set\n  $set $a = b//c\n", "x = 1\n  $set $a = b//c\n"},
        {"several symbols on one line", "$set $a = A\n$set $b = B\nv = $a//$b $b;$a\n", "v = AB B;A\n"},
        {"byte-order mark skipped", "\xEF\xBB\xBF[model_time]\n1\n", "[model_time]\n1\n"},
        {"byte-order mark before a $set line", "\xEF\xBB\xBF$set $a = 1\nv = $a\n", "v = 1\n"},
    };
    for (const copy_case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(copy_of(c.control), c.copy);
    }
    EXPECT_THAT(console_text(), HasSubstr("compiling symbols in control file "));
    // Checked once after all cases, since they share one folder.
    EXPECT_THAT(stray_files(), ::testing::IsEmpty());
}

TEST_F(PreprocessingTest, NextRunOverwritesTheCopy) {
    // The first text is longer on purpose: a copy that was not cut to the new length would still
    // end with old lines.
    copy_of("a = 1\nb = 2\nc = 3\n");
    EXPECT_EQ(copy_of("z = 9\n"), "z = 9\n");
}

struct failure_case {
    const char* what;
    const char* control;
    const char* message;
};

TEST_F(PreprocessingTest, UndefinedOrSelfReferringSymbolStopsWith17AndTheLineNumber) {
    // Line numbers are those of the control file, with comments and blank lines counted. A single
    // "/" does not end a name, so "$dir/file" is looked up as a whole. An undefined symbol inside
    // a $set value stops the run even if the defined symbol is never used.
    const failure_case cases[] = {
        {"no symbols at all", "a = 1\nb = $nope\n", "undefined symbol at line 2:\n b = $nope\n"},
        {"symbol must end at a separator", "$set $dir = /x\nf = $dir/file\n", "undefined symbol at line 2:\n f = $dir/file"},
        {"$ as first character", "$\n", "undefined symbol at line 1:\n $\n"},
        {"comment lines count", "# c\n\nx = $u\n", "undefined symbol at line 3:"},
        {"undefined in a value", "a = 1\n$set $a = $b\n", "undefined symbol at line 2:"},
        {"value refers to itself", "$set $a = x//$a\n", "symbol $a refers to itself at line 1:"},
        {"values refer to each other", "$set $set = $set\n$set $b = $set\nv = $b\n", "symbol $set refers to itself at line 3:"},
    };
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the message of an earlier case could satisfy the checks of the next one.
        console.str("");
        defaultini& d = make(c.control);
        std::string copy_name;
        EXPECT_EQ(test::thrown_code([&] { d.compileSymbols(d.control_file_name(), copy_name); }), 17);
        EXPECT_THAT(console_text(), HasSubstr(c.message));
        EXPECT_THAT(console_text(), HasSubstr("possible error in control file!\n"));
        // This holds because no case here succeeds; an earlier good run would have left its copy
        // in place.
        EXPECT_FALSE(std::filesystem::exists(copy_name));
    }
    EXPECT_THAT(stray_files(), ::testing::IsEmpty());
}

// Each symbol holds the one before it twice: 31 such lines of 20 bytes would
// make a value of 2^31 characters.
std::string doubling_symbols(int lines) {
    std::string text = "$set $s0 = xx\n";
    for (int i = 1; i < lines; ++i)
        text += "$set $s" + std::to_string(i) + " = $s" + std::to_string(i - 1) + "//$s" + std::to_string(i - 1) + "\n";
    return text + "v = $s" + std::to_string(lines - 1) + "\n";
}

TEST_F(PreprocessingTest, ExpansionBeyondTheLineBoundStopsWith17) {
    // Both lengths must fail on the same line: the work stops at the first line over the bound,
    // however many doublings follow.
    for (int lines : {26, 31}) {
        SCOPED_TRACE(lines);
        console.str("");
        defaultini& d = make(doubling_symbols(lines));
        std::string copy_name;
        EXPECT_EQ(test::thrown_code([&] { d.compileSymbols(d.control_file_name(), copy_name); }), 17);
        EXPECT_THAT(console_text(), HasSubstr("possible error in control file!\nline 22 grows beyond 4194304 "
                                              "characters when its symbols are replaced"));
        EXPECT_FALSE(std::filesystem::exists(copy_name));
    }
    // Up to the bound the expansion is written as it is.
    const std::string copy = copy_of(doubling_symbols(21));
    EXPECT_EQ(copy, "v = " + std::string(std::size_t{1} << 21, 'x') + "\n");
}

// Many symbols or lines that each hold a long value stay below the line
// bound one by one, yet together would fill memory or the disk: 33 of 2 MiB
// go beyond 64 MiB.
TEST_F(PreprocessingTest, ExpansionBeyondTheTotalBoundStopsWith17) {
    const std::string symbols = doubling_symbols(21);  // ends with "v = $s20": 2 MiB
    struct total_case {
        const char* what;
        std::string (*line)(int);
        int line_of_failure;
    };
    // 64 MiB are 32 values of 2 MiB, and symbols and copy are summed apart. $s0 to $s20 together
    // hold 2^22 - 2 characters, about two such values, so the 30th added symbol goes beyond. In
    // the copy the "v" line is one value, so the 31st added line does.
    const total_case cases[] = {
        // Values that differ at their start: no duplicate to report.
        {"symbols", [](int i) { return "$set $b" + std::to_string(i) + " = " + std::to_string(i) + "//$s20\n"; }, 52},
        {"lines of the copy", [](int i) { return "w" + std::to_string(i) + " = $s20\n"; }, 53},
    };
    for (const total_case& c : cases) {
        SCOPED_TRACE(c.what);
        console.str("");
        std::string text = symbols;
        // The symbols take 22 lines, so the line for i is number 23 + i: i = 29 gives 52 and i =
        // 30 gives 53.
        for (int i = 0; i < 33; ++i) text += c.line(i);
        defaultini& d = make(text);
        std::string copy_name;
        EXPECT_EQ(test::thrown_code([&] { d.compileSymbols(d.control_file_name(), copy_name); }), 17);
        EXPECT_THAT(console_text(), HasSubstr("possible error in control file!\nthe control file grows beyond "
                                              "67108864 characters when its symbols are replaced (at line " +
                                              std::to_string(c.line_of_failure) + ")"));
        EXPECT_FALSE(std::filesystem::exists(copy_name));
    }
    EXPECT_THAT(stray_files(), ::testing::IsEmpty());
}

// Two symbols with the same long value are reported with its start only,
// not with megabytes of log for every pair.
TEST_F(PreprocessingTest, DuplicateOfALongValueIsQuotedWithItsStart) {
    // $t is defined after the "v" line and has exactly the value of $s20; the other symbols all
    // differ in length, so this is the one pair to report.
    copy_of(doubling_symbols(21) + "$set $t = $s20\n");
    const std::string text = console_text();
    EXPECT_THAT(text, HasSubstr("content of symbol $s20 is the same as symbol $t, \n (which is: " +
                                std::string(200, 'x') + " ...).\n"));
    // Quoting the value in full would take more than two million characters.
    EXPECT_LT(text.size(), std::size_t{100000});
}

TEST_F(PreprocessingTest, FailedRunLeavesTheEarlierCopyWhole) {
    copy_of("a = 1\n");
    defaultini& d = make("a = $missing\n");
    std::string copy_name;
    EXPECT_EQ(test::thrown_code([&] { d.compileSymbols(d.control_file_name(), copy_name); }), 17);
    // The earlier copy must still be complete, so the new text may not touch it before the whole
    // control file has been worked through. copy_name has to be set although the call threw.
    EXPECT_EQ(test::read_file(copy_name), "a = 1\n");
}

TEST_F(PreprocessingTest, FilesThatCannotBeOpenedStopWith28) {
    defaultini& d = make("");
    std::string copy_name;
    // The folder "nowhere" is not created, so opening the input fails first.
    const std::string missing = (dir / "nowhere" / "run.ini").string();
    EXPECT_EQ(test::thrown_code([&] { d.compileSymbols(missing, copy_name); }), 28);
    EXPECT_THAT(console_text(), HasSubstr("error opening " + missing));
    // A file that can be read in a folder where nothing can be written.
    EXPECT_EQ(test::thrown_code([&] { d.compileSymbols("/proc/self/status", copy_name); }), 28);
    EXPECT_THAT(console_text(), HasSubstr("error opening /proc/self/status.$$$"));
}

TEST_F(PreprocessingTest, EqualTextValuesGiveOneWarningEach) {
    // The warning is given for each pair: three symbols with "abc" make a-b, a-c and b-c. Equal
    // numbers and the word "info" are not reported.
    copy_of("$set $a = abc\n$set $n = 12.5\n$set $b = abc\n$set $m = 12.5\n$set $i = info\n$set $j = info\n"
            "$set $c = abc\n");
    const std::string text = console_text();
    EXPECT_THAT(text, HasSubstr("content of symbol $a is the same as symbol $b, \n (which is: abc).\n"
                                "this may lead to collusions!\n"));
    EXPECT_THAT(text, HasSubstr("content of symbol $a is the same as symbol $c"));
    EXPECT_THAT(text, HasSubstr("content of symbol $b is the same as symbol $c"));
    EXPECT_THAT(text, Not(HasSubstr("symbol $n")));
    EXPECT_THAT(text, Not(HasSubstr("symbol $i")));
    EXPECT_THAT(text, HasSubstr(std::string(24, '-') + " WARNING " + std::string(26, '-')));
}

}  // namespace
}  // namespace vandra
