// Signals sent to the running program on the example catchment, a Ctrl-C
// menu answered on standard input.
//
// The program arms its SIGINT handler twice: first at its start (a signal
// during the initialisation ends the run), then before the time loop (Ctrl-C
// brings the menu).  The time loop looks at the Ctrl-C flag at the start of
// every step, and nothing is written between the second arming and its look
// before the first step.  So the program runs under ptrace: it is held
// right after the system call that arms the handler the test chooses, the
// signal is queued to its main thread there and delivered before it runs one
// more instruction of its own.  The signal thus always lands at the same
// point, whatever the speed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>
#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/control_sections.h"
#include "tests/support/example_inputs.h"
#include "tests/support/example_runs.h"
#include "tests/support/statistic_files.h"
#include "tests/support/temp_dir.h"

namespace vandra::test {
namespace {

namespace fs = std::filesystem;

#if defined(__x86_64__)

constexpr const char* menu_question = "Ctrl-C: cancel the model?";
constexpr const char* noted_message = "Cntr-C pressed! please wait...";

struct run_result {
    bool interrupted = false;  // SIGINT was delivered right after the handler was armed
    std::string trace_error;   // what went wrong while following the program
    int status = -1;           // wait status of the ended program
};

// True when the tracee, stopped at a system call entry, is arming a SIGINT
// handler (neither the default action nor "ignore").
bool arms_sigint_handler(pid_t pid, const user_regs_struct& regs) {
    if (regs.orig_rax != SYS_rt_sigaction || regs.rdi != SIGINT || regs.rsi == 0) return false;
    errno = 0;
    // The kernel's sigaction starts with the handler.
    const long handler = ptrace(PTRACE_PEEKDATA, pid, reinterpret_cast<void*>(regs.rsi), nullptr);
    if (errno != 0) return false;
    return handler != reinterpret_cast<long>(SIG_DFL) && handler != reinterpret_cast<long>(SIG_IGN);
}

// Follows the traced program from its exec to the end of the system call
// that arms its Ctrl-C handler for the arming-th time, raises signal there
// and lets it go.
void interrupt_when_armed(pid_t pid, run_result& r, int arming_number, int signal) {
    int st = 0;
    if (waitpid(pid, &st, 0) != pid || !WIFSTOPPED(st)) {
        r.trace_error = "the program did not stop at its start";
        return;
    }
    ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL));
    int pass_signal = 0;
    bool arming = false;  // inside an arming call, waiting for its exit
    int armed = 0;        // arming calls that have ended
    for (;;) {
        if (ptrace(PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(pass_signal))) != 0) {
            r.trace_error = std::string("ptrace: ") + std::strerror(errno);
            return;
        }
        pass_signal = 0;
        if (waitpid(pid, &st, 0) != pid) {
            r.trace_error = "waitpid failed";
            return;
        }
        if (WIFEXITED(st) || WIFSIGNALED(st)) {
            r.status = st;
            r.trace_error = "the program ended without arming its Ctrl-C handler";
            return;
        }
        if (!WIFSTOPPED(st)) continue;
        if (WSTOPSIG(st) == signal && r.interrupted) {
            // The signal-delivery stop of our signal: hand it over on leaving.
            ptrace(PTRACE_DETACH, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(signal)));
            return;
        }
        if (WSTOPSIG(st) != (SIGTRAP | 0x80)) {
            pass_signal = WSTOPSIG(st) == SIGTRAP ? 0 : WSTOPSIG(st);
            continue;
        }
        if (r.interrupted) continue;
        user_regs_struct regs{};
        if (ptrace(PTRACE_GETREGS, pid, nullptr, &regs) != 0) {
            r.trace_error = std::string("PTRACE_GETREGS: ") + std::strerror(errno);
            return;
        }
        const bool at_entry = static_cast<long>(regs.rax) == -ENOSYS;
        if (at_entry) {
            arming = arms_sigint_handler(pid, regs);
        } else if (arming && regs.orig_rax == SYS_rt_sigaction) {
            if (static_cast<long>(regs.rax) != 0) {
                r.trace_error = "arming the Ctrl-C handler failed in the program";
                return;
            }
            arming = false;
            if (++armed < arming_number) continue;
            syscall(SYS_tgkill, pid, pid, signal);
            r.interrupted = true;
        }
    }
}

// Whether this process may trace a child of its own: containers and
// hardened kernels can forbid it, and then the test cannot hold the program.
bool may_trace_children() {
    const pid_t pid = fork();
    if (pid == 0) {
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(125);
        raise(SIGSTOP);
        _exit(0);
    }
    if (pid < 0) return false;
    int st = 0;
    if (waitpid(pid, &st, 0) != pid) return false;
    const bool stopped = WIFSTOPPED(st);
    if (stopped) {
        kill(pid, SIGKILL);
        ptrace(PTRACE_CONT, pid, nullptr, nullptr);
        waitpid(pid, &st, 0);
    }
    return stopped;
}

// The example's control file for its first step only.
std::string first_step_only(const std::string& control) {
    control_sections c(control);
    for (long k = 0; k < 4; ++k) c.set_first_value("model_time", 4 + k, c.first_value("model_time", k));
    return c.text();
}

// The files a run wrote, relative to its folder: all but the inputs, its
// console, diagnostics and model log, and the answer on standard input.
std::set<fs::path> written_files(const fs::path& folder) {
    std::set<fs::path> out;
    for (const auto& f : fs::recursive_directory_iterator(folder)) {
        if (!f.is_regular_file() || is_example_input(f)) continue;
        const std::string name = f.path().filename().string();
        if (name == "console.txt" || name == "answer.txt" || name == "Vandra_Diag.xml" || name.rfind("modell", 0) == 0 ||
            f.path().extension() == ".$$$")
            continue;
        out.insert(fs::relative(f.path(), folder));
    }
    return out;
}

// Whole lines, and in each step line as many columns as in the header.
std::string statistic_fault(const fs::path& file) {
    const std::string text = read_file(file);
    if (text.empty() || text.back() != '\n') return "the last line is cut";
    std::istringstream in(text);
    std::string header;
    std::getline(in, header);
    const auto columns = [](const std::string& line) { return std::count(line.begin(), line.end(), '\t') + 1; };
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("--", 0) == 0 && line.find('\t') == std::string::npos) break;  // the goodness of fit
        std::istringstream fields(line);
        int year = 0;
        if (fields >> year && year > 1000 && columns(line) != columns(header)) return "a short line: " + line;
    }
    return "";
}

// A copy of the example catchment in a folder of its own.
class CtrlCExecutable : public ::testing::Test {
protected:
    void SetUp() override {
        if (!may_trace_children()) GTEST_SKIP() << "this machine does not let a process trace its own child";
    }

    CtrlCExecutable() {
        for (const auto& f : fs::directory_iterator(fs::path(VANDRA_SOURCE_DIR) / "examples" / "catchment"))
            if (is_example_input(f)) fs::copy_file(f.path(), dir / f.path().filename().string());
    }

    // Runs the program with answer on standard input and Ctrl-C pressed
    // before its first step.
    run_result run_with_ctrl_c(const std::string& answer) { return run_with_signal(answer, 2, SIGINT); }

    // The same with signal sent right after the arming-th arming of the Ctrl-C handler.
    run_result run_with_signal(const std::string& answer, int arming_number, int signal) {
        run_result r;
        dir.write("answer.txt", answer);
        const std::string exe = VANDRA_EXECUTABLE;
        const std::string work = dir.path().string();
        std::vector<std::string> args{exe, "catchment.cntrl", "-diagfile:Vandra_Diag.xml"};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const int in = open((dir / "answer.txt").c_str(), O_RDONLY | O_CLOEXEC);
        const int out = open((dir / "console.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (in < 0 || out < 0) {
            r.trace_error = "cannot open the standard input or output files";
            return r;
        }
        const pid_t pid = fork();
        if (pid == 0) {
            // Only async-signal-safe calls between fork and exec.
            if (chdir(work.c_str()) != 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0) _exit(126);
            if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(125);
            execv(exe.c_str(), argv.data());
            _exit(127);
        }
        close(in);
        close(out);
        if (pid < 0) {
            r.trace_error = "fork failed";
            return r;
        }
        interrupt_when_armed(pid, r, arming_number, signal);
        if (r.status == -1) {
            if (!r.trace_error.empty()) kill(pid, SIGKILL);
            int st = 0;
            if (waitpid(pid, &st, 0) == pid) r.status = st;
        }
        console = read_file(dir / "console.txt");
        return r;
    }

    static int exit_status(const run_result& r) { return WIFEXITED(r.status) ? WEXITSTATUS(r.status) : -1; }

    temp_dir dir;
    std::string console;
};

TEST_F(CtrlCExecutable, Option1StopsWithTheNextIntervalAndWritesEverything) {
    const run_result r = run_with_ctrl_c("1\n");
    ASSERT_TRUE(r.trace_error.empty()) << r.trace_error << "\n" << console;
    ASSERT_TRUE(r.interrupted);
    // A run ended through option 1 returns 99, which becomes the exit status.
    EXPECT_EQ(exit_status(r), 99) << console;
    EXPECT_NE(console.find(noted_message), std::string::npos) << console;
    EXPECT_NE(console.find(menu_question), std::string::npos) << console;
    EXPECT_EQ(console.find("end of input"), std::string::npos) << "the answer was read";
    EXPECT_NE(console.find("end of simulation reached successfully!"), std::string::npos) << console;
    EXPECT_NE(console.find("exitcode 99"), std::string::npos) << console;
    for (const char* f :
         {"Vandra_Diag.xml", "modell_0.log", "catchment.cntrl.$$$", "output/soil_storage.sta", "output/stations.txt"})
        EXPECT_TRUE(fs::exists(dir / f)) << f;
    for (const char* f : {"Vandra_Diag.xml", "catchment.cntrl.$$$", "output/soil_storage.sta", "output/stations.txt"})
        EXPECT_GT(fs::file_size(dir / f), 0u) << f;
    EXPECT_TRUE(validates_against_pi_diag(dir / "Vandra_Diag.xml"));
    const std::string diag = read_file(dir / "Vandra_Diag.xml");
    EXPECT_EQ(diag.find("level=\"0\""), std::string::npos) << "a FATAL entry";
    // The menu comes before the first step: that step still ran and was
    // written, and the run ended after it.
    const std::string statistic = read_file(dir / "output" / "soil_storage.sta");
    const std::string lines = statistic.substr(statistic.find("1.0000\n") + 7);
    EXPECT_EQ(lines.rfind("2001\t 1\t 1\t24\t0.", 0), 0u) << statistic;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << statistic;
    // Every file is complete: the same as a run over that one step writes
    // (statistic files with their goodness of fit, the storage file, the
    // state and result grids, the routing's tables).
    temp_dir one_step;
    copy_example_inputs(fs::path(VANDRA_SOURCE_DIR) / "examples" / "catchment", one_step.path());
    one_step.write("catchment.cntrl", first_step_only(read_file(one_step / "catchment.cntrl")));
    ASSERT_EQ(run_program(VANDRA_EXECUTABLE, one_step.path(), "catchment.cntrl", 2), 0)
        << read_file(one_step / "console.txt");
    const std::set<fs::path> files = written_files(one_step.path());
    EXPECT_EQ(written_files(dir.path()), files);
    int statistics = 0;
    for (const fs::path& f : files) {
        SCOPED_TRACE(f.string());
        EXPECT_TRUE(read_file(dir.path() / f) == read_file(one_step.path() / f)) << "the file differs";
        if (!is_statistic_file(dir.path() / f)) continue;
        ++statistics;
        EXPECT_EQ(statistic_fault(dir.path() / f), "");
    }
    EXPECT_GT(statistics, 10);
    EXPECT_GT(files.count("output/soil_state.ftz"), 0u);
}

TEST_F(CtrlCExecutable, Option2EndsAtOnceWithCode98) {
    const run_result r = run_with_ctrl_c("2\n");
    ASSERT_TRUE(r.trace_error.empty()) << r.trace_error << "\n" << console;
    ASSERT_TRUE(r.interrupted);
    EXPECT_EQ(exit_status(r), 98) << console;
    EXPECT_NE(console.find(menu_question), std::string::npos) << console;
    EXPECT_NE(console.find("program manually killed by pressing Ctrl-C and selecting 2!"), std::string::npos)
        << console;
    EXPECT_EQ(console.find("end of simulation reached successfully!"), std::string::npos) << "no clear-down";
    // The log is still closed properly on the way out.
    EXPECT_TRUE(validates_against_pi_diag(dir / "Vandra_Diag.xml"));
    const std::string diag = read_file(dir / "Vandra_Diag.xml");
    EXPECT_NE(diag.find("Program aborted with exit code 98"), std::string::npos) << diag;
    // Nothing of the buffers is saved; what is there consists of whole lines.
    for (const fs::path& f : written_files(dir.path())) {
        SCOPED_TRACE(f.string());
        if (is_statistic_file(dir.path() / f)) {
            EXPECT_EQ(statistic_fault(dir.path() / f), "");
        }
    }
}

// Going on (option 0) or flushing the buffers and going on (option 3): the
// run ends as usual, and its files are those of a run without Ctrl-C.
TEST_F(CtrlCExecutable, GoingOnWritesWhatARunWithoutCtrlCWrites) {
    temp_dir plain;
    copy_example_inputs(fs::path(VANDRA_SOURCE_DIR) / "examples" / "catchment", plain.path());
    ASSERT_EQ(run_program(VANDRA_EXECUTABLE, plain.path(), "catchment.cntrl", 2), 0) << read_file(plain / "console.txt");
    const std::set<fs::path> files = written_files(plain.path());
    for (const char* answer : {"0\n", "3\n"}) {
        SCOPED_TRACE(answer);
        for (const fs::path& f : written_files(dir.path())) fs::remove(dir.path() / f);
        const run_result r = run_with_ctrl_c(answer);
        ASSERT_TRUE(r.trace_error.empty()) << r.trace_error << "\n" << console;
        ASSERT_TRUE(r.interrupted);
        EXPECT_EQ(exit_status(r), 0) << console;
        EXPECT_NE(console.find(menu_question), std::string::npos) << console;
        EXPECT_TRUE(validates_against_pi_diag(dir / "Vandra_Diag.xml"));
        EXPECT_EQ(written_files(dir.path()), files);
        for (const fs::path& f : files) {
            SCOPED_TRACE(f.string());
            EXPECT_TRUE(read_file(dir.path() / f) == read_file(plain.path() / f)) << "the file differs";
        }
    }
}

// A signal at the program's start (before the initialisation) ends the run:
// a FATAL entry, a closed diagnostics file and 128 + the signal's number.
TEST_F(CtrlCExecutable, SignalAtTheStartEndsTheRunCleanly) {
    for (const auto& [signal, code, name] :
         {std::tuple{SIGINT, 130, "Ctrl-C (SIGINT)"}, std::tuple{SIGTERM, 143, "SIGTERM"}}) {
        SCOPED_TRACE(name);
        const run_result r = run_with_signal("1\n", 1, signal);
        ASSERT_TRUE(r.trace_error.empty()) << r.trace_error << "\n" << console;
        ASSERT_TRUE(r.interrupted);
        EXPECT_EQ(exit_status(r), code) << console;
        EXPECT_EQ(console.find(menu_question), std::string::npos) << "no menu before the time loop";
        EXPECT_EQ(console.find("end of simulation reached successfully!"), std::string::npos) << console;
        EXPECT_TRUE(validates_against_pi_diag(dir / "Vandra_Diag.xml"));
        const std::string diag = read_file(dir / "Vandra_Diag.xml");
        EXPECT_NE(diag.find(std::string("<line level=\"0\" description= \"the run was stopped by ") + name + "\"/>"),
                  std::string::npos)
            << diag;
        EXPECT_NE(diag.find("Program aborted with exit code " + std::to_string(code)), std::string::npos) << diag;
        EXPECT_NE(diag.find("</Diag>"), std::string::npos);
    }
}

#else

TEST(CtrlCExecutable, NeedsX86_64Ptrace) { GTEST_SKIP() << "the Ctrl-C test follows the program with x86-64 ptrace"; }

#endif

}  // namespace
}  // namespace vandra::test
