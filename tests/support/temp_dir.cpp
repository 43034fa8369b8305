/*
 * Gives tests a folder to work in: the two classes undo in their destructors what their
 * constructors did, and the helpers read a file whole or run xmllint in a child process.
 */
#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vandra::test {

temp_dir::temp_dir() {
    // mkdtemp replaces the six X in place, so it needs this writable string, which then holds the
    // path.
    std::string tmpl = (std::filesystem::temp_directory_path() / "vandra-test-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

temp_dir::~temp_dir() {
    // With an error code, remove_all reports a failure there instead of throwing out of the
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path temp_dir::write(const std::string& name, const std::string& text) const {
    auto p = path_ / name;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << text;
    return p;
}

scoped_cwd::scoped_cwd(const std::filesystem::path& dir) : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
}

scoped_cwd::~scoped_cwd() {
    std::error_code ec;
    std::filesystem::current_path(saved_, ec);
}

std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool validates_against_pi_diag(const std::filesystem::path& xml) {
    const char* xsd = VANDRA_PI_DIAG_XSD;
    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        // Keep the test output readable: xmllint's chatter goes nowhere.
        int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) dup2(devnull, STDOUT_FILENO);
        execlp("xmllint", "xmllint", "--noout", "--schema", xsd, xml.c_str(), static_cast<char*>(nullptr));
        // Reached only when execlp fails, as without xmllint installed; _exit skips the exit
        // handlers and stdio buffers copied from the parent, and 127 makes the result false.
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) < 0) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace vandra::test
