/*
 * Builds a small, fully known model and an interpolator on it, so that a test only supplies
 * station files, a section text and, where it matters, elevations. The constructor fills the grids
 * and enters them in the pool and the settings, which refer to the rows of the fixture's matrices.
 * make() then writes the control file and constructs the interpolator, which reports through the
 * member error; tests check that before they step.
 */
#pragma once
// An interpolator on a model of 4 columns and 3 rows with one zone: the pool
// holds the zone grid, the elevation, "RelCellArea", "CoordX" and "CoordY";
// the control file "run.cntrl" holds the section under test.

#include <memory>
#include <string>
#include <vector>

#include "app/grid_pool.h"
#include "config/configuration_settings.h"
#include "meteo/meteointerpol.h"
#include "tests/meteo/station_text.h"
#include "tests/support/log_fixture.h"

namespace vandra::test {

class interpolator_test : public logged_test {
protected:
    static constexpr int ncols = 4, nrows = 3;
    // The first pool index after the five input grids, kept for the result.
    static constexpr int result_entry = 6;

    // Declared ahead of the matrices because their initializers allocate through it; moving it
    // below them would use it before it is constructed.
    std::unique_ptr<memory_handling> memory = std::make_unique<memory_handling>(*log, "test");
    grid_pool pool;
    matrix_2d zones_grid = memory->matrix(1, nrows, 1, ncols);
    matrix_2d elevation = memory->matrix(1, nrows, 1, ncols);
    matrix_2d area = memory->matrix(1, nrows, 1, ncols);
    matrix_2d cx = memory->matrix(1, nrows, 1, ncols);
    matrix_2d cy = memory->matrix(1, nrows, 1, ncols);
    // Record 0 is not a zone; record 1 is the single zone, with number 1 and share 1.
    zone_records zones{{1, 12, 1, 0.012, 12}, {12, 12, 1, 1, 12}};
    configuration_settings settings;
    output_file_table files;
    meteo_period period{{2001, 1, 1, 24}, {2001, 1, 31, 24}, 1440};
    int error = -1;

    interpolator_test() {
        for (int r = 1; r <= nrows; ++r)
            for (int c = 1; c <= ncols; ++c) {
                zones_grid[r][c] = 1;
                area[r][c] = 1;
                // Cell centres on a 1000 m raster: columns 1 to 4 lie at x 1500 to 4500, rows 1 to
                // 3 at y 2500 down to 500, so row 1 is the northern edge.
                cx[r][c] = 500 + 1000 * c;
                cy[r][c] = 3500 - 1000 * r;
            }
        add(1, "zones", zones_grid);
        pool[1].file_name = "zones.asc";
        add(2, "elevation", elevation);
        add(3, "RelCellArea", area);
        add(4, "CoordX", cx);
        add(5, "CoordY", cy);
        settings.ncols = ncols;
        settings.nrows = nrows;
        settings.first_row = 1;
        settings.last_row = nrows;
        settings.cellsize = 1000;
        settings.nodata = -9999;
        // Indexed by row from 1, hence one entry more than rows; each row spans all columns.
        settings.row_extent.assign(nrows + 1, {1, ncols});
        settings.rel_cell_area = area.rows();
        settings.zoneTable = &zones;
        settings.zoneCount = 1;
        settings.outputControl = 1;
        settings.default_output_directory = dir.path().string() + "/";
    }

public:
    // The lines of a valid section of method 1 after the method line.
    static std::vector<std::string> idw_lines();
    // Every line gets its newline, the last one too, so the text can go straight into make().
    static std::string joined(const std::vector<std::string>& lines) {
        std::string t;
        for (const auto& l : lines) t += l + "\n";
        return t;
    }

protected:
    // The pool gets the matrix's own rows. A test may therefore fill the elevation after the
    // fixture is built, and the interpolator still sees the values.
    void add(int index, const std::string& name, const matrix_2d& data) {
        pool[index].name = name;
        pool[index].data = data.rows();
    }

    // Puts the five header lines for three stations in front, so each record needs a date and
    // three values.
    void write_stations(const std::string& name = "stations.dat", const std::string& records =
                                                                      "2001 1 1 24 1 2 3\n2001 1 2 24 4 5 6\n"
                                                                      "2001 1 3 24 7 8 9\n") {
        dir.write(name, station_header() + records);
    }

    // The interpolator of "temperature" on a control file with the section text.
    // With at_end the file ends with the section.
    std::unique_ptr<meteointerpol> make(const std::string& section, bool at_end = false) {
        // Overwrites the control file on each call. The section text must begin with the method
        // line, as nothing is put between it and the section name.
        dir.write("run.cntrl", "[model_time]\n24\n\n[temperature]\n" + section + (at_end ? "" : "\n[other]\n"));
        return std::make_unique<meteointerpol>(error, *log, &files, 200, "temperature", settings,
                                               (dir / "run.cntrl").string(), &pool, result_entry, period);
    }
};

// The order of the lines carries the meaning; the words after each value are only labels. Element
// 0 is the station file, and tests swap it or add a second file by index, so new lines must not
// shift it.
inline std::vector<std::string> interpolator_test::idw_lines() {
    return {"stations.dat   AdditionalColumns=0",
            "none           regression file",
            "temperature.asc result grid",
            "0              write code",
            "1.0            scaling factor",
            "temperature.sta 0 statistic",
            "9999           nodata",
            "2.0            idw weight",
            "0.5            fraction of idw",
            "50000          maximum distance",
            "0              anisotropy slope",
            "1              anisotropy b/a",
            "-100           V1",
            "-100           V2",
            "100            V3",
            "100            V4",
            "0              SzenUse"};
}

}  // namespace vandra::test
