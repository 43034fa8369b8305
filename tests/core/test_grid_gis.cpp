// Grids as GIS tools exchange them: an ASCII grid in the layout GIS tools
// write when they export one (see data/grid/README.md) is read with its
// georeference, also with the CR LF line ends of Windows tools.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/grid_reader.h"
#include "tests/core/test_grid_fixture.h"

namespace vandra {
namespace {

class GisGridTest : public test::grid_file_test {};

TEST_F(GisGridTest, AsciiGridWrittenByAGisToolIsReadWithItsGeoreference) {
    set_geometry(4, 3, 3456789.5, 5301234.25, 12.5);
    const std::string lf = test::read_file(VANDRA_TEST_DATA_DIR "/grid/gis_tool_form.asc");
    std::string crlf;
    for (char ch : lf) {
        if (ch == '\n') crlf += '\r';
        crlf += ch;
    }
    for (const auto& [name, text] : {std::pair{"lf.asc", lf}, std::pair{"crlf.asc", crlf}}) {
        dir.write(name, text);
        matrix_2d m;
        read_grid(*obj, name, m, 0, true, false, 0, false, true, 0, false);
        EXPECT_EQ(values_of(m), (std::vector<double>{11.25, 12.25, 13.25, 14.25, 21.25, 22.25, -9999, 24.25, 31.25,
                                                     32.25, 33.25, 34.25}))
            << name;
        EXPECT_EQ(obj->grid_header[4], 12.5) << name;
        EXPECT_EQ(obj->grid_header[5], -9999) << name;
    }
}

}  // namespace
}  // namespace vandra
