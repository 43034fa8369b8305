// The storage file's writer and the reader of a module's section.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "core/storage_file_writer.h"
#include "core/storage_section_reader.h"
#include "tests/support/log_fixture.h"
#include "tests/support/thrown_code.h"

namespace vandra::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

class StorageFileWriter : public logged_test {
protected:
    // Names in the folder other than the log's.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir.path()))
            if (e.path().filename() != "diag.xml") names.push_back(e.path().filename().string());
        return names;
    }
};

// The sections stand in file order whatever the order they come in, and the
// file replaces the old one whole.
TEST_F(StorageFileWriter, SectionsInFileOrder) {
    dir.write("state.txt", "[routing_model]\nold run\n");
    storage_file_writer w(dir / "state.txt");
    EXPECT_TRUE(w.empty());
    w.hand_in(storage_file_writer::section::snow, "[snow_model]\n3\n");
    w.hand_in(storage_file_writer::section::soil, "[soil_model]\n1\n");
    w.hand_in(storage_file_writer::section::routing, "[routing_model]\n0\n");
    w.hand_in(storage_file_writer::section::soil, "[soil_model]\n2\n");  // handed in again: replaces
    EXPECT_TRUE(w.has(storage_file_writer::section::soil));
    w.write(*log);
    EXPECT_EQ(read_file(dir / "state.txt"), "[routing_model]\n0\n[soil_model]\n2\n[snow_model]\n3\n");
    EXPECT_EQ(files(), std::vector<std::string>{"state.txt"});
    EXPECT_TRUE(w.empty());
}

// Without any section (a run that does not write its results) the old file stays.
TEST_F(StorageFileWriter, NothingHandedInWritesNothing) {
    dir.write("state.txt", "old\n");
    storage_file_writer w(dir / "state.txt");
    w.write(*log);
    EXPECT_EQ(read_file(dir / "state.txt"), "old\n");
}

// A file that cannot be written or renamed into place is FATAL 18, and no
// temporary file is left behind.
TEST_F(StorageFileWriter, FailuresAreFatal) {
    struct case_t {
        const char* label;
        fs::path target;
    };
    fs::create_directory(dir / "a_folder");
    const case_t cases[] = {
        {"folder missing", dir / "missing" / "state.txt"},
        {"a folder where the file goes", dir / "a_folder"},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.label);
        console.str("");
        storage_file_writer w(c.target);
        w.hand_in(storage_file_writer::section::soil, "[soil_model]\n");
        EXPECT_EQ(thrown_code([&] { w.write(*log); }), 18);
        EXPECT_THAT(console.str(), HasSubstr("error writing storage content file " + c.target.string() + " ("));
        EXPECT_EQ(files(), std::vector<std::string>{"a_folder"});
    }
}

TEST(StorageSectionReader, HeaderAndLines) {
    temp_dir dir;
    storage_section_reader in;
    EXPECT_FALSE(in.open(dir / "none.txt"));
    EXPECT_NE(in.open_error(), 0);
    // A folder opens as a file but cannot be read: refused, not thrown.
    fs::create_directory(dir / "folder.txt");
    bool opened = true;
    EXPECT_NO_THROW(opened = in.open(dir / "folder.txt"));
    EXPECT_FALSE(opened);
    EXPECT_EQ(in.open_error(), EISDIR);
    dir.write("s.txt", "[routing_model]\n[soil_model] x\n[soil_model]x\n  [soil_model] \r\n1 2\r\n\n  \n3\n");
    ASSERT_TRUE(in.open(dir / "s.txt"));
    EXPECT_FALSE(in.find_header("[snow_model]"));
    ASSERT_TRUE(in.find_header("[soil_model]"));
    EXPECT_EQ(in.line_number(), 4);
    std::string line;
    ASSERT_TRUE(in.next_line(line));
    EXPECT_EQ(line, "1 2");
    ASSERT_TRUE(in.next_filled_line(line));
    EXPECT_EQ(line, "3");
    EXPECT_EQ(in.line_number(), 8);
    EXPECT_FALSE(in.next_line(line));
}

TEST(StorageSectionReader, LeadingNumbers) {
    struct case_t {
        const char* line;
        std::size_t count;
        std::vector<double> values;
    };
    const case_t cases[] = {
        {"1\t2.5 -3e-2\t(label)", 5, {1, 2.5, -0.03}},
        {"1 2 3 4", 2, {1, 2}},
        {"1 2x 3", 3, {1}},
        {"nan 1", 2, {}},
        {"1 inf", 2, {1}},
        {"", 1, {}},
        {"  \t 0.1 ", 3, {0.1}},
        {"0.10000000000000001 (a value in round-trip precision)", 1, {0.1}},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(storage_section_reader::leading_numbers(c.line, c.count), c.values);
    }
}

}  // namespace
}  // namespace vandra::test
