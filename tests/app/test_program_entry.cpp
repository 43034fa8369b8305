/*
 * Runs the program's entry point inside the test process, and at the end the built executable, to
 * check exit statuses, diagnostics entries and console text. entry_run gives each run its own
 * folder and hands program_entry a factory that makes a simulation_double per control file. The
 * script held by entry_run tells the doubles where to throw, raise a signal or return a code, and
 * collects the order of their calls. In a diagnostics file at threshold 4 the five banner entries
 * come first, so the tests look for a run's own entries from index 5 on.
 */
#include "app/program_entry.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>
#include <vector>

#include "app/diagnostics_log.h"
#include "app/interrupt_handling.h"
#include "app/modell_application.h"
#include "tests/support/diag_file.h"
#include "tests/support/temp_dir.h"

namespace vandra {
namespace {

using test::diag_entries;
using test::diag_line;
using test::read_file;
using test::scoped_cwd;
using test::temp_dir;
using test::validates_against_pi_diag;

// What the simulation double of each control file does, and what it saw.
struct script {
    std::map<std::string, int> init_throws;  // control file -> code thrown by init
    std::map<std::string, int> run_throws;   // control file -> code thrown by run
    std::map<std::string, int> run_returns;  // control file -> run's result (else 0)
    std::string run_throws_bad_alloc;        // control file whose run throws std::bad_alloc
    std::map<std::string, int> init_raises;  // control file -> signal its init raises
    std::vector<std::string> events;
    std::vector<int> thresholds;             // the log's threshold at each init
    bool registered_while_running = true;    // current_application, interrupt target, handler
};

class simulation_double : public ModellApplication {
public:
    // The script is held by reference and must outlive the double, whose destructor still writes
    // to it.
    simulation_double(diagnostics_log& log, script& s) : ModellApplication(log), s_(s) {}
    ~simulation_double() override { s_.events.push_back("destroy " + name_); }

    void init(diagnostics_log& log, int argc, char** argv, int index) override {
        ASSERT_LT(index, argc);
        name_ = argv[index];
        s_.events.push_back("init " + name_);
        s_.thresholds.push_back(log.threshold());
        // raise returns once the handler has run, so a signal alone does not end init; the double
        // goes on to its normal run.
        if (auto it = s_.init_raises.find(name_); it != s_.init_raises.end()) std::raise(it->second);
        if (auto it = s_.init_throws.find(name_); it != s_.init_throws.end()) {
            log << "FATAL: init failed for " << name_ << "[end-entry]";
            throw it->second;
        }
    }

    int run() override {
        s_.events.push_back("run " + name_);
        struct sigaction now {};
        // A null new action makes sigaction only report the current one.
        sigaction(SIGINT, nullptr, &now);
        if (current_application != this || interrupt_target() != &ctrl_c_state || now.sa_handler != on_interrupt)
            s_.registered_while_running = false;
        if (name_ == s_.run_throws_bad_alloc) throw std::bad_alloc();
        if (auto it = s_.run_throws.find(name_); it != s_.run_throws.end()) {
            log() << "FATAL: run failed for " << name_ << "[end-entry]";
            throw it->second;
        }
        auto it = s_.run_returns.find(name_);
        return it == s_.run_returns.end() ? 0 : it->second;
    }

    void ClearMemory() override { s_.events.push_back("clear " + name_); }

private:
    script& s_;
    std::string name_;
};

// argv as main gets it.
class arguments {
public:
    explicit arguments(std::vector<std::string> args) : text_(std::move(args)) {
        // The program name goes in before any pointer is taken, since inserting moves the strings
        // and would leave earlier pointers wrong. Two arguments give argc 3 and four pointers, the
        // last one null as main guarantees.
        text_.insert(text_.begin(), "vandravcz64");
        for (auto& a : text_) ptrs_.push_back(a.data());
        ptrs_.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(text_.size()); }
    char** argv() { return ptrs_.data(); }

private:
    std::vector<std::string> text_;
    std::vector<char*> ptrs_;
};

// One program run in its own folder with the double.
struct entry_run {
    temp_dir dir;
    script s;
    std::ostringstream console;
    int status = -1;
    int made = 0;

    void run(std::vector<std::string> args) {
        // Relative names such as the default Vandra_Diag.xml end up in this run's folder, so runs
        // do not meet each other's files.
        scoped_cwd cwd(dir.path());
        // The entry installs the program's signal handlers; they go again afterwards.
        struct sigaction saved_int {}, saved_term {};
        sigaction(SIGINT, nullptr, &saved_int);
        sigaction(SIGTERM, nullptr, &saved_term);
        // A termination signal is remembered beyond a single run. One left from an earlier run
        // would end this one early, so it is cleared both before and after.
        clear_termination_signal();
        arguments a(std::move(args));
        status = program_entry(
            a.argc(), a.argv(),
            [this](diagnostics_log& log) {
                ++made;
                return std::make_unique<simulation_double>(log, s);
            },
            console);
        sigaction(SIGINT, &saved_int, nullptr);
        sigaction(SIGTERM, &saved_term, nullptr);
        clear_termination_signal();
    }
    std::filesystem::path file(const std::string& name = "Vandra_Diag.xml") const { return dir / name; }
    // The entries of a diagnostics file, which must validate.
    std::vector<diag_line> entries(const std::string& name = "Vandra_Diag.xml") const {
        // EXPECT does not return, so the entries are still handed back after a failed validation
        // and the caller's own checks add to the report.
        EXPECT_TRUE(validates_against_pi_diag(file(name))) << read_file(file(name));
        return diag_entries(read_file(file(name)));
    }
};

// This is the text as a diagnostics entry: a semicolon stands where the console has a line break,
// and angle brackets are escaped for XML. The console form is compared separately with plain
// brackets.
const std::string usage_line =
    ";usage: vandravc[o]&lt;32|64&gt; &lt;1st cntrl-file&gt; [&lt;2nd cntrl-file&gt; ... [n-th cntrl-file]] "
    "[-diagfile:&lt;diagnostics_file&gt; [-diaglevel:&lt;FATAL|ERROR|WARNING|INFO|DEBUG&gt;]];";

void expect_banner(const std::vector<diag_line>& e) {
    // ASSERT leaves only this helper, so the caller checks the size again before it indexes
    // further.
    ASSERT_GE(e.size(), 5u);
    EXPECT_EQ(e[0], (diag_line{4, "--"}));
    EXPECT_EQ(e[1], (diag_line{4, "Vandra (OpenMP) "}));
    EXPECT_EQ(e[2], (diag_line{4, "64-bit Version on Linux "}));
    EXPECT_EQ(e[3].level, 4);
    EXPECT_TRUE(e[3].description.starts_with("Version: Vandra ")) << e[3].description;
    EXPECT_EQ(e[3].description.find('$'), std::string::npos);
    EXPECT_NE(e[3].description.find(", compiled at "), std::string::npos) << e[3].description;
    EXPECT_EQ(e[4].level, 4);
    EXPECT_TRUE(e[4].description.ends_with(";--")) << e[4].description;
}

TEST(ProgramEntry, NoArgumentShowsBannerAndUsageAndStopsWith2) {
    entry_run r;
    r.run({});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.made, 0);
    const auto e = r.entries();
    expect_banner(e);
    // Five banner entries, the usage and the two closing entries.
    ASSERT_EQ(e.size(), 8u);
    EXPECT_EQ(e[5], (diag_line{0, usage_line}));
    EXPECT_EQ(e[6], (diag_line{0, "Execption 2 caught at top level!"}));
    EXPECT_EQ(e[7], (diag_line{0, "Program aborted with exit code 2"}));

    const std::string console = r.console.str();
    EXPECT_TRUE(console.starts_with(std::string(76, '-') + "\nVandra (OpenMP) \n64-bit Version on Linux \nVersion: "));
    EXPECT_NE(console.find(std::string(75, '-') + "\n\nusage: vandravc[o]<32|64> <1st cntrl-file>"), std::string::npos);
    EXPECT_TRUE(console.ends_with("]]\n\nExecption 2 caught at top level!\nProgram aborted with exit code 2\n"))
        << console;
}

TEST(ProgramEntry, OnlyOptionsRunNothingAndEndWell) {
    const std::vector<std::vector<std::string>> cases = {
        {"-diagfile:d.xml"},
        {"-diaglevel:ERROR", "-diagfile:d.xml"},
        {"-diagfile:d.xml", "-diaglevel:info"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args.front());
        entry_run r;
        r.run(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.made, 0);
        EXPECT_TRUE(r.console.str().ends_with("\nexitcode 0\no.k.\n\nthe end.\n")) << r.console.str();
        const auto e = r.entries("d.xml");
        // A single argument means that no -diaglevel was given, and the file has five banner
        // entries plus two closing ones. With ERROR (1) or info (3) every level 4 entry is
        // dropped, and the file still validates without entries.
        if (args.size() == 1) {  // threshold 4: the level-4 entries are in the file
            ASSERT_EQ(e.size(), 7u);
            EXPECT_EQ(e[5], (diag_line{4, "exitcode 0"}));
            EXPECT_EQ(e[6], (diag_line{4, "o.k.;;the end."}));
        } else {
            EXPECT_TRUE(e.empty());
        }
        EXPECT_FALSE(std::filesystem::exists(r.file()));
    }
}

TEST(ProgramEntry, DiaglevelValueSetsTheThreshold) {
    // nullopt leaves the option out, while the empty text gives it without a value. Case is
    // ignored but the whole word has to match, so INFOX and fatal with a trailing blank fall back
    // to 4.
    const std::vector<std::pair<std::optional<std::string>, int>> cases = {
        {std::nullopt, 4}, {"FATAL", 0}, {"error", 1}, {"Warning", 2}, {"info", 3}, {"INFO", 3},
        {"DEBUG", 4},      {"", 4},      {"bogus", 4}, {"INFOX", 4},   {"fatal ", 4},
    };
    for (const auto& [value, threshold] : cases) {
        SCOPED_TRACE(value.value_or("(no option)"));
        entry_run r;
        std::vector<std::string> args = {"a.cntrl"};
        if (value) args.push_back("-diaglevel:" + *value);
        r.run(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.s.thresholds, std::vector<int>{threshold});
        EXPECT_EQ(r.s.events, (std::vector<std::string>{"init a.cntrl", "run a.cntrl", "clear a.cntrl",
                                                        "destroy a.cntrl"}));
        // The banner is level 4: in the file exactly when the threshold lets it through.
        EXPECT_EQ(r.entries().size(), threshold == 4 ? 7u : 0u);
    }
}

TEST(ProgramEntry, LastOccurrenceOfAnOptionCountsAndOnlyItIsSkipped) {
    entry_run r;
    r.run({"-diaglevel:FATAL", "a.cntrl", "-diaglevel:info", "-diagfile:first.xml", "b.cntrl",
           "-diagfile:second.xml", "-diaglevel", "-diagfil:x"});
    EXPECT_EQ(r.status, 0);
    // Eight arguments less the two options that take effect leave six, each treated as a control
    // file: the two overruled options, the -diaglevel without a colon, the misspelt -diagfil:x and
    // the two real names. All of them see threshold 3 from the last -diaglevel:info.
    EXPECT_EQ(r.s.thresholds, std::vector<int>(6, 3));
    std::vector<std::string> inits;
    for (const auto& ev : r.s.events)
        if (ev.starts_with("init ")) inits.push_back(ev.substr(5));
    EXPECT_EQ(inits, (std::vector<std::string>{"-diaglevel:FATAL", "a.cntrl", "-diagfile:first.xml", "b.cntrl",
                                               "-diaglevel", "-diagfil:x"}));
    EXPECT_FALSE(std::filesystem::exists(r.file("first.xml")));
    EXPECT_TRUE(r.entries("second.xml").empty());  // threshold 3, nothing above DEBUG was logged
}

TEST(ProgramEntry, EachControlFileGetsItsOwnSimulationInOrder) {
    entry_run r;
    r.run({"a.cntrl", "-diagfile:d.xml", "b.cntrl", "c.cntrl"});
    EXPECT_EQ(r.status, 0);
    // The option between the names is no control file, so four arguments make three simulations.
    EXPECT_EQ(r.made, 3);
    // Each destroy comes before the next init, so two models are never initialised at once.
    EXPECT_EQ(r.s.events,
              (std::vector<std::string>{"init a.cntrl", "run a.cntrl", "clear a.cntrl", "destroy a.cntrl",
                                        "init b.cntrl", "run b.cntrl", "clear b.cntrl", "destroy b.cntrl",
                                        "init c.cntrl", "run c.cntrl", "clear c.cntrl", "destroy c.cntrl"}));
    EXPECT_TRUE(r.s.registered_while_running);
    // The registrations must not point at a destroyed simulation once the entry has returned.
    EXPECT_EQ(current_application, nullptr);
    EXPECT_EQ(interrupt_target(), nullptr);
    const auto e = r.entries("d.xml");
    ASSERT_EQ(e.size(), 7u);
    EXPECT_EQ(e[5], (diag_line{4, "exitcode 0"}));
}

TEST(ProgramEntry, ExitCodeIsTheLastRunsResult) {
    struct result_case {
        std::vector<int> results;  // run results of a.cntrl, b.cntrl, ...
        int status;
    };
    // A returned 99 does not stop the later runs, unlike a throw. With results 99 then 0 the
    // second run overwrites the first and the status is 0; the other way round it is 99.
    const std::vector<result_case> cases = {{{99}, 99}, {{99, 0}, 0}, {{0, 99}, 99}};
    for (const auto& c : cases) {
        entry_run r;
        std::vector<std::string> args;
        for (std::size_t i = 0; i < c.results.size(); ++i) {
            const std::string name = std::string(1, static_cast<char>('a' + i)) + ".cntrl";
            args.push_back(name);
            r.s.run_returns[name] = c.results[i];
        }
        r.run(args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.entries()[5], (diag_line{4, "exitcode " + std::to_string(c.status)}));
    }
}

TEST(ProgramEntry, FailureStopsTheRemainingRunsAndEndsWithItsCode) {
    struct failure_case {
        const char* what;
        void (*arrange)(script&);
        int status;
        std::string code_text;  // the code as the top-level entries name it
        std::vector<std::string> events_of_b;
    };
    // The failing file is the second of three, which shows both the completed run before it and
    // the skipped one after it. Only the low eight bits of an exit status usually reach the parent
    // process, so 512 (2 * 256) would read as success. It becomes 1, as 0 does, while the log
    // still names the thrown code.
    const std::vector<failure_case> cases = {
        {"init throws 17", [](script& s) { s.init_throws["b.cntrl"] = 17; }, 17, "17",
         {"init b.cntrl", "destroy b.cntrl"}},
        {"run throws 98", [](script& s) { s.run_throws["b.cntrl"] = 98; }, 98, "98",
         {"init b.cntrl", "run b.cntrl", "destroy b.cntrl"}},
        {"low byte 0 reads as 1", [](script& s) { s.run_throws["b.cntrl"] = 512; }, 1, "512",
         {"init b.cntrl", "run b.cntrl", "destroy b.cntrl"}},
        {"code 0 reads as 1", [](script& s) { s.run_throws["b.cntrl"] = 0; }, 1, "0",
         {"init b.cntrl", "run b.cntrl", "destroy b.cntrl"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        entry_run r;
        c.arrange(r.s);
        r.run({"a.cntrl", "b.cntrl", "c.cntrl"});
        EXPECT_EQ(r.status, c.status);
        std::vector<std::string> expected = {"init a.cntrl", "run a.cntrl", "clear a.cntrl", "destroy a.cntrl"};
        expected.insert(expected.end(), c.events_of_b.begin(), c.events_of_b.end());
        EXPECT_EQ(r.s.events, expected);  // b is not cleared down, c never runs
        EXPECT_EQ(current_application, nullptr);
        EXPECT_EQ(interrupt_target(), nullptr);
        const auto e = r.entries();
        // Five banner entries, the double's own FATAL message and the two top-level entries make
        // eight.
        ASSERT_EQ(e.size(), 8u);
        EXPECT_EQ(e[5].level, 0);
        EXPECT_EQ(e[6], (diag_line{0, "Execption " + c.code_text + " caught at top level!"}));
        EXPECT_EQ(e[7], (diag_line{0, "Program aborted with exit code " + c.code_text}));
        // The abort text has exit code in two words, so this search finds only the line of a
        // normal end.
        EXPECT_EQ(r.console.str().find("exitcode"), std::string::npos);
    }
}

TEST(ProgramEntry, OtherExceptionsEndWith103) {
    entry_run r;
    r.s.run_throws_bad_alloc = "a.cntrl";
    r.run({"a.cntrl", "b.cntrl"});
    EXPECT_EQ(r.status, 103);
    EXPECT_EQ(r.s.events, (std::vector<std::string>{"init a.cntrl", "run a.cntrl", "destroy a.cntrl"}));
    EXPECT_EQ(interrupt_target(), nullptr);
    const auto e = r.entries();  // closed and valid
    // The double throws bad_alloc without logging, so there is one entry fewer than after a thrown
    // code.
    ASSERT_EQ(e.size(), 7u);
    EXPECT_EQ(e[5].level, 0);
    EXPECT_TRUE(e[5].description.starts_with("unexpected exception caught at top level")) << e[5].description;
    EXPECT_EQ(e[6], (diag_line{0, "Program aborted with exit code 103"}));
}

TEST(ProgramEntry, NoDiagnosticsFileEndsWith320WithoutTopLevelEntries) {
    entry_run r;
    // A folder under the default name blocks the fallback file, and the requested path lies in a
    // folder that does not exist, so neither can be opened.
    std::filesystem::create_directory(r.dir / "Vandra_Diag.xml");
    r.run({"a.cntrl", "-diagfile:" + (r.dir / "missing" / "d.xml").string()});
    EXPECT_EQ(r.status, 320);
    EXPECT_EQ(r.made, 0);
    const std::string console = r.console.str();
    EXPECT_TRUE(console.ends_with("(mpi-rank  0) Error opening diagnostics output file Vandra_Diag.xml\n")) << console;
    EXPECT_EQ(console.find("caught at top level"), std::string::npos);
}

// A signal that comes while a control file runs ends the program before the
// next one, with a closed diagnostics file and 128 + the signal's number.
TEST(ProgramEntry, SignalEndsTheProgramBeforeTheNextControlFile) {
    for (const auto& [signal, code, name] :
         {std::tuple{SIGTERM, 143, "SIGTERM"}, std::tuple{SIGINT, 130, "Ctrl-C (SIGINT)"}}) {
        SCOPED_TRACE(name);
        entry_run r;
        r.s.init_raises["a.cntrl"] = signal;
        r.run({"a.cntrl", "b.cntrl"});
        EXPECT_EQ(r.status, code);
        // a.cntrl is run and cleared to its end although the signal came in its init; only b.cntrl
        // is skipped.
        EXPECT_EQ(r.s.events, (std::vector<std::string>{"init a.cntrl", "run a.cntrl", "clear a.cntrl",
                                                        "destroy a.cntrl"}));
        const auto e = r.entries();
        ASSERT_GE(e.size(), 3u);
        EXPECT_EQ(e[e.size() - 3], (diag_line{0, std::string("the run was stopped by ") + name}));
        EXPECT_EQ(e.back(), (diag_line{0, "Program aborted with exit code " + std::to_string(code)}));
    }
}

// A diagnostics file that cannot be written completely (a full disk) is no
// success: the console says so and the program ends with 320.
TEST(ProgramEntry, IncompleteDiagnosticsFileEndsWith320) {
    entry_run r;
    // On Linux /dev/full opens normally and fails each write with no space left, so the failure
    // shows only once entries are written out. Reading it yields endless zero bytes, so entries()
    // cannot be used on it.
    r.run({"a.cntrl", "-diagfile:/dev/full"});
    EXPECT_EQ(r.status, 320);
    EXPECT_EQ(r.s.events, (std::vector<std::string>{"init a.cntrl", "run a.cntrl", "clear a.cntrl",
                                                    "destroy a.cntrl"}));
    const std::string console = r.console.str();
    EXPECT_NE(console.find("Error writing diagnostics output file /dev/full: No space left on device"),
              std::string::npos)
        << console;
    EXPECT_NE(console.find("exitcode 0"), std::string::npos) << "the run itself went well";
}

// The real program, as a user starts it.
int run_program(const std::filesystem::path& dir, const std::vector<std::string>& args, std::string& output) {
    const std::filesystem::path out = dir / "console.txt";
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        // _exit ends the child without running the test process's exit handlers or flushing its
        // copied buffers. 126 and 127 mark a failed setup and a failed exec, and no case expects
        // either.
        if (chdir(dir.c_str()) != 0) _exit(126);
        int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) _exit(126);
        // Both streams share one open file and its position, so neither overwrites the other's
        // text.
        dup2(fd, STDOUT_FILENO);
        dup2(fd, STDERR_FILENO);
        std::vector<char*> argv;
        std::string exe = VANDRA_EXECUTABLE;
        argv.push_back(exe.data());
        // execv takes pointers to non-const char, so the arguments are copied; the copies stay
        // alive until the program image is replaced.
        std::vector<std::string> copy = args;
        for (auto& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    int wstatus = 0;
    if (waitpid(pid, &wstatus, 0) < 0) return -1;
    output = read_file(out);
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
}

TEST(ProgramEntry, ExecutableExitStatus) {
    struct status_case {
        const char* what;
        std::vector<std::string> args;
        bool default_file_blocked;
        int status;
        const char* diag_file;    // written and validated, or null
        const char* console_has;
    };
    // The 320 of the in-process tests arrives here as 64, because only the low eight bits pass:
    // 320 - 256 = 64. Codes below 256, such as 2 and 28, are unchanged.
    const std::vector<status_case> cases = {
        {"no argument", {}, false, 2, "Vandra_Diag.xml", "Program aborted with exit code 2\n"},
        {"only options", {"-diaglevel:INFO", "-diagfile:d.xml"}, false, 0, "d.xml", "o.k.\n\nthe end.\n"},
        {"no diagnostics file", {"-diagfile:missing/d.xml"}, true, 64, nullptr,
         "Error opening diagnostics output file Vandra_Diag.xml\n"},
        {"missing control file", {"a.cntrl"}, false, 28, "Vandra_Diag.xml",
         "exceptions in ModellApplication::init() caught!\n"},
        {"diagnostics file on a full disk", {"-diagfile:/dev/full"}, false, 64, nullptr,
         "Error writing diagnostics output file /dev/full: No space left on device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        // The folder takes the default name, so falling back from missing/d.xml fails as well.
        if (c.default_file_blocked) std::filesystem::create_directory(dir / "Vandra_Diag.xml");
        std::string console;
        EXPECT_EQ(run_program(dir.path(), c.args, console), c.status);
        EXPECT_NE(console.find(c.console_has), std::string::npos) << console;
        // Null also covers /dev/full, which cannot be read back as a document.
        if (c.diag_file) {
            EXPECT_TRUE(validates_against_pi_diag(dir / c.diag_file)) << read_file(dir / c.diag_file);
        }
    }
}

}  // namespace
}  // namespace vandra
