#include "vertical/infiltrationsmodellklasse.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/grid_pool.h"
#include "tests/support/log_fixture.h"

namespace vandra {
namespace {

using ::testing::HasSubstr;

class InfiltrationTest : public test::logged_test {
protected:
    grid_pool pool;
    std::vector<int> zone_index{0, 1};
    zone_records zone_table{{0, 0, 1, 1, 0}, {1, 1, 1, 1, 1}};
    module_setup setup;

    void SetUp() override {
        setup.module_name = "infiltration_model";
        setup.control_file_name = (dir / "run.ini").string();
        setup.pool = &pool;
        setup.zone_index = &zone_index;
        setup.zone_table = &zone_table;
        setup.zone_count = 1;
    }
};

// The soil model is built on its own section before the infiltration reads
// its own; each section's switch is refused or accepted on its own.
TEST_F(InfiltrationTest, SoilModelFirstThenTheInfiltrationSection) {
    const std::string soil_off = "[soil_model]\n0 flow control\n1440 time\n";
    struct {
        const char* label;
        std::string control;
        int code;
        const char* message;
    } cases[] = {
        {"both off", soil_off + "[infiltration_model]\n0 flow control\n", 0, "initialisieren infiltration_model"},
        {"no soil section: the soil model is off", "[infiltration_model]\n0 flow control\n", 0,
         "section [soil_model] not found in "},
        {"no infiltration section", soil_off, 17, "error in control file, [infiltration_model]; (EOF)not found!"},
        {"infiltration without the soil model", soil_off + "[infiltration_model]\n1 flow control\n", 47,
         "Das Infiltrationsmodell kann nur ausgefuehrt werden, wenn\nauch das Bodenmodell ausgefuehrt wird."},
        {"unreadable infiltration switch", soil_off + "[infiltration_model]\nx flow control\n", 17,
         "error in control file, ignoranzparameter fuer Infiltrationsmodell, dem Vorfahr vom ; soil_modelnot found!"},
        {"infiltration on", soil_off + "[infiltration_model]\n2 flow control\n", 100,
         "the infiltration model is not part of this build"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        console.str("");
        dir.write("run.ini", c.control);
        int error = -1;
        infiltrationsmodellklasse m(error, *log, setup);
        EXPECT_EQ(error, c.code);
        EXPECT_THAT(console.str(), HasSubstr(c.message));
        EXPECT_EQ(m.name(), "soil_model");
        EXPECT_EQ(m.infiltration_name, "infiltration_model");
        EXPECT_FALSE(m.control_file_is_open());
    }
}

}  // namespace
}  // namespace vandra
