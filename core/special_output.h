#pragma once
// The point output ("special_output"): the values of chosen grids of the
// grid pool at chosen points, one row per model time step, in plain text
// files.
//
// The section, after the module switch and the time interval:
//   numfiles = 1;
//   pointfile {
//     header = run_17;
//     filename = points.txt;
//     entity {
//       ID = soil_moisture; Symbol = SM;
//       Xcoords = 3500025, 3500075; Ycoords = 5600025, 5600075;
//       Level = 1, 2;
//     }
//   }
// Each point file is one block: its first line opens it (a brace on that
// line is not counted) and it ends at the line where the braces opened after
// it are closed.  Keys are found as plain substrings; a value runs from the
// "=" after the key to the next ";" (or to the end of the text).  Lists are
// separated by blanks, tabs, line ends, "," or ";"; their last occurrence
// counts, and a missing list is empty.  Level is optional: one level of the
// grid's stack per point.
//
// A point file starts with three title lines (columns as
// Symbol/column/row[/level], the header word, columns as Symbol/x/y[/level])
// and gets one row per step: YY MM DD HH and the value of every point.  Rows
// are buffered (2097152 bytes per file) and appended when the buffer is full
// and at the end of the run.  A point whose grid does not exist, whose cell
// belongs to another instance or whose level is not in the grid's stack reads
// -9999.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/teilmodellklasse.h"

namespace vandra {

class SpecialOutputClass;

// One grid and its points.
class point_entity {
public:
    // Parses the entity's text; throws after its FATAL entry: 104 ID or
    // Symbol missing or a list value not a number (no entry of its own),
    // 1006 x and y counts differ, 1007 a level count neither 0 nor the point
    // count, 1008 a point outside the grid.
    point_entity(const SpecialOutputClass& owner, std::string_view text);

    // Value of point k (0-based) as the grids hold it now.
    double value(const SpecialOutputClass& owner, std::size_t k) const;

    int points = 0;
    int grid_index = 0;  // 0: no grid of that name
    double xll = 0, yll = 0, cellsize = 0;
    int ncols = 0, nrows = 0;
    std::string ID;
    std::string Symbol;
    std::vector<double> Xcoords, Ycoords;
    std::vector<int> Level;  // empty, or one per point
    std::vector<int> columns, rows;
};

// One output file and its row buffer.
class point_file {
public:
    static constexpr std::uint64_t buffer_bytes = 2097152;
    static constexpr std::uint64_t capacity_without_entities = 52428;

    // Parses the block and creates the file with its title lines.  Throws
    // after its FATAL entry: 104 header or filename missing, an entity
    // without braces, a file name longer than 1200 characters; 1007 the file
    // cannot be created; the entities' codes.
    point_file(SpecialOutputClass& owner, std::string_view block);

    // Fills one row with the date and the values of every point; flushes a full buffer.
    void write_step(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year);
    // Appends the filled rows to the file and empties the buffer.  Ctrl-C is
    // ignored while it works and the program's handler is armed again on
    // every path.  Throws 65 when the file cannot be opened, 18 when the rows
    // cannot be written; the rows then stay in the buffer.
    void flush();

    int points = 0;
    std::uint64_t capacity = 0;
    std::uint64_t rows = 0;
    std::string header;
    std::string file_name;  // with the output directory in front
    std::vector<point_entity> entities;
    bool new_row = true;

    // Buffered row r (1..rows): field 0..3 = year, month, day, hour; value k (1..points).
    std::int64_t date(std::uint64_t r, int field) const { return dates_[r * 4 + static_cast<std::uint64_t>(field)]; }
    double value(std::uint64_t r, int k) const {
        return values_[r * (static_cast<std::uint64_t>(points) + 1) + static_cast<std::uint64_t>(k)];
    }

private:
    std::string title_lines() const;
    void create_file() const;
    void write_rows();

    SpecialOutputClass* owner_;
    // Rows 0..capacity; a row is filled before it is read, so the buffers
    // (two megabytes each file) are never cleared.
    std::unique_ptr<std::int64_t[]> dates_;  // four fields each
    std::unique_ptr<double[]> values_;       // positions 0..points each
};

class SpecialOutputClass : public teilmodellklasse {
public:
    static constexpr const char* section_name = "special_output";
    static constexpr std::size_t max_file_name_length = 1200;
    static constexpr std::size_t piece_length = 1199;  // characters of a line read at once

    // Reads the section "[special_output]" when the module is on (the
    // section name of setup is not used).  error: 0, or the code of the
    // first failure (after its FATAL entry): 104 a key missing, a block not
    // closed before the end of the control file, anything else unreadable;
    // 1006, 1007, 1008 as for point_entity and point_file; 11 the control
    // file not closed; 103 anything unexpected; no point files then.  A
    // missing section leaves the module off without error.  Failures of the
    // module base (28, 17, 63, 11) are stored in error and thrown as well.
    SpecialOutputClass(int& error, diagnostics_log& log, const module_setup& setup);

    // One row in every point file; nothing when the module is off.  Throws
    // the codes of point_file::flush when a full buffer cannot be written.
    void writeStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year);
    // Appends the pending rows of every point file.  Throws as point_file::flush.
    void flushAll();
    // Empties the list of point files; writes nothing.
    void release() override;

    std::vector<std::unique_ptr<point_file>> files;
    int numfiles = 0;
    double** instance_grid = nullptr;  // "MPIRegions", when it exists

private:
    void read_section();
    // The next piece of a control-file line (its line end included when it
    // fits); false at the end of the file.
    bool read_piece(std::string& piece);
};

}  // namespace vandra
