#pragma once
// The one message channel of the process: every piece goes to the console and,
// filtered by the level threshold, to the Diag XML file (Delft-FEWS PI 1.2).
//
// A message is a chain of pieces ended by a text piece that ends with
// "[end-entry]"; the prefix of the first piece ("FATAL: ", "ERROR: ", ...)
// selects its level.  Pieces of one entry are collected per thread and the
// finished entry is emitted under one lock, so cell loops may log.

#include <filesystem>
#include <iosfwd>
#include <string>

namespace vandra {

// Field width for the next value, as std::setw on both streams.
struct log_width {
    int n;
};

class diagnostics_log {
public:
    // Opens file_name (or "Vandra_Diag.xml" when empty or unopenable) and writes
    // the XML header and the start line.  Throws 320 when no file can be opened.
    diagnostics_log(const std::string& file_name, int threshold);
    // Same, with the console going to the given stream (tests).
    diagnostics_log(const std::string& file_name, int threshold, std::ostream& console);
    ~diagnostics_log();  // close()

    diagnostics_log(const diagnostics_log&) = delete;
    diagnostics_log& operator=(const diagnostics_log&) = delete;

    diagnostics_log& operator<<(const char* text);
    diagnostics_log& operator<<(const std::string& text);  // a name inside a message; never ends an entry
    diagnostics_log& operator<<(char v);
    diagnostics_log& operator<<(int v);
    diagnostics_log& operator<<(unsigned v);
    diagnostics_log& operator<<(long v);
    diagnostics_log& operator<<(unsigned long v);
    diagnostics_log& operator<<(long long v);
    diagnostics_log& operator<<(unsigned long long v);
    diagnostics_log& operator<<(double v);
    diagnostics_log& operator<<(float v);
    diagnostics_log& operator<<(const void* p);
    diagnostics_log& operator<<(log_width w);

    // Writes the closing lines and closes the file; later pieces reach the console only.
    void close();
    // True once a write to the file has failed (a full disk): the file is
    // incomplete.  The console was told at the failure.
    bool write_failed() const;

    // Code of a diagnostics file that cannot be opened or written completely.
    static constexpr int file_error_code = 320;

    const std::string& file_name() const;
    int threshold() const;

private:
    struct impl;
    impl* impl_;
};

}  // namespace vandra
