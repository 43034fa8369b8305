/*
 * Checks the platform helpers against the real clock and file system: time stamps, file sizes,
 * atomic replacement, renaming, removal and waiting. The file tests each work in a temp_dir of
 * their own and judge a helper by what is left on disk as well as by its return value. Time zone
 * and sleep function are state of the whole process, so the tests that change them put the former
 * value back.
 */
#include "app/platform.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace vandra {
namespace {

namespace fs = std::filesystem;

// Local time fixed to UTC for the test, so the expected texts hold anywhere.
class PlatformClock : public ::testing::Test {
protected:
    void SetUp() override {
        // The value is copied because the setenv below may overwrite the text that getenv points
        // to.
        if (const char* tz = std::getenv("TZ")) saved_tz_ = tz;
        setenv("TZ", "UTC0", 1);
        tzset();
    }
    void TearDown() override {
        // An empty optional means TZ was not set at all. That differs from TZ set to an empty
        // text, so the variable is removed in that case.
        if (saved_tz_) {
            setenv("TZ", saved_tz_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    std::optional<std::string> saved_tz_;
};

TEST_F(PlatformClock, StampsAndCtimeText) {
    struct clock_case {
        std::time_t t;
        const char* stamp;
        const char* ctime;
    };
    for (const clock_case c : {
             // The cases cover the extra blank before a one-digit day, time zero and the last
             // second of a year.
             clock_case{1709622489, "2024-03-05T07:08:09", "Tue Mar  5 07:08:09 2024"},
             clock_case{0, "1970-01-01T00:00:00", "Thu Jan  1 00:00:00 1970"},
             clock_case{1735689599, "2024-12-31T23:59:59", "Tue Dec 31 23:59:59 2024"},
         }) {
        EXPECT_EQ(local_time_stamp(c.t), c.stamp);
        EXPECT_EQ(ctime_text(c.t), c.ctime);
        // The model log's stamp is the C library's text without its line end.
        char buffer[32];
        EXPECT_EQ(ctime_text(c.t) + "\n", ctime_r(&c.t, buffer));
    }
    // Without an argument the text depends on when the test runs, so only the length is checked:
    // 10 + 1 + 8 characters for the stamp, and 24 for the ctime form.
    EXPECT_EQ(local_time_stamp().size(), 19u);
    EXPECT_EQ(ctime_text().size(), 24u);
}

TEST(Platform, FileSizeOfRegularFilesOnly) {
    test::temp_dir dir;
    EXPECT_EQ(regular_file_size(dir.write("five.txt", "12345")), std::optional<std::uintmax_t>(5));
    // An empty file has a size, 0, while a missing file and a folder have none.
    EXPECT_EQ(regular_file_size(dir.write("empty.txt", "")), std::optional<std::uintmax_t>(0));
    EXPECT_EQ(regular_file_size(dir / "missing.txt"), std::nullopt);
    EXPECT_EQ(regular_file_size(dir.path()), std::nullopt);
}

TEST(Platform, AtomicFileReplacesTheTargetOnlyOnCommit) {
    test::temp_dir dir;
    const fs::path target = dir.write("grid.asc", "old");
    {
        atomic_file file(target);
        // The temporary file has to share the target's folder, as a rename is atomic only within
        // one file system.
        EXPECT_EQ(file.temp_path().parent_path(), target.parent_path());
        EXPECT_NE(file.temp_path(), target);
        std::ofstream(file.temp_path()) << "half written";
        // destroyed without commit: a failed write
    }
    EXPECT_EQ(test::read_file(target), "old");
    // The one entry is the target itself; a second would be the temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1) << "temp file left";

    {
        atomic_file file(target);
        std::ofstream(file.temp_path()) << "new";
        EXPECT_TRUE(file.commit());
        EXPECT_TRUE(file.committed());
    }
    EXPECT_EQ(test::read_file(target), "new");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

    const fs::path fresh = dir / "fresh.stat";
    {
        atomic_file file(fresh);
        std::ofstream(file.temp_path()) << "first";
        EXPECT_TRUE(file.commit());
    }
    EXPECT_EQ(test::read_file(fresh), "first");
}

TEST(Platform, AtomicFileThatCannotBeCommittedLeavesNoTemp) {
    test::temp_dir dir;
    const fs::path target = dir / "busy";
    fs::create_directories(target / "inside");  // a non-empty folder cannot be replaced by a file
    {
        atomic_file file(target);
        std::ofstream(file.temp_path()) << "data";
        EXPECT_FALSE(file.commit());
        EXPECT_FALSE(file.committed());
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    EXPECT_TRUE(fs::is_directory(target / "inside"));
}

TEST(Platform, RenameNeverReplacesAnExistingFile) {
    test::temp_dir dir;
    const fs::path from = dir.write("ext.asc", "grid");
    const fs::path taken = dir.write("taken.asc", "keep");
    // A plain POSIX rename would silently replace taken.asc, so both contents are checked after
    // the refusal.
    EXPECT_FALSE(rename_no_replace(from, taken));
    EXPECT_EQ(test::read_file(taken), "keep");
    EXPECT_EQ(test::read_file(from), "grid");

    const fs::path to = dir / "ext.asc_2024_03_05_07_1234";
    EXPECT_TRUE(rename_no_replace(from, to));
    EXPECT_FALSE(fs::exists(from));
    EXPECT_EQ(test::read_file(to), "grid");

    EXPECT_FALSE(rename_no_replace(dir / "missing", dir / "other"));
}

TEST(Platform, RemoveFile) {
    test::temp_dir dir;
    const fs::path p = dir.write("semaphore", "");
    EXPECT_TRUE(remove_file(p));
    EXPECT_FALSE(fs::exists(p));
    EXPECT_FALSE(remove_file(p));
}

TEST(Platform, SleepCanBeReplaced) {
    std::vector<std::chrono::milliseconds> waits;
    sleep_function previous = set_sleep_function([&](std::chrono::milliseconds d) { waits.push_back(d); });
    sleep_for(std::chrono::milliseconds(200));
    sleep_for(std::chrono::milliseconds(200));
    // The double writes to the local waits by reference, so it has to be taken out before the test
    // ends. The same call hands it back.
    sleep_function mine = set_sleep_function(previous);
    EXPECT_THAT(waits, ::testing::ElementsAre(std::chrono::milliseconds(200), std::chrono::milliseconds(200)));
    ASSERT_TRUE(mine);
    sleep_for(std::chrono::milliseconds(0));  // the real sleep again
    EXPECT_EQ(waits.size(), 2u);
}

}  // namespace
}  // namespace vandra
