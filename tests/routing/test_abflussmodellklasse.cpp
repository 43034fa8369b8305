/*
 * Runs the routing module from control file text to its results and checks water balance, output
 * files, lake grids, refused networks and error codes. A test sets the fixture's section texts and
 * runoff first, because started() writes run.cntrl, builds the module, binds the runoff table and
 * runs the initial passes with whatever runoff stands there. ComputeStep then routes one time step
 * from the current runoff table; FinishRun comes before the statistic file is read, and release
 * ends the module. Errors arrive either through the constructor's error parameter or as a thrown
 * int, and build() turns both into one code.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/thrown_code.h"
#include "tests/routing/routing_fixture.h"

namespace vandra::test {
namespace {

// Subbasins 1 and 2 share one channel to 3, so its area is their sum, 40 + 25 = 65 km2.
std::string summed() {
    return "TG 3 (AE=100, AErel=1.0)\nSUMTRIB 1&2 " + channel_values(2.5, 12000, 65) + "\nend\n";
}

// The balance is in = out + (stored at the end - stored at the start), taken over 1000 hourly
// steps for three kinds of network.
TEST_F(routing_test, WaterIsKeptOverAThousandSteps) {
    struct network_case {
        const char* name;
        std::string descriptions;
    };
    // The inflow file has 1200 hourly rows, more than the 1000 steps, so the external inflow does
    // not run out during the test.
    const std::string with_inflows = "TG 2 (AE=65, AErel=1.0)\nOL 1 " + channel(2, 8000, 40) +
                                     "\nZL 1 =extern " + inflow_file(1200) + " 1 5 " + channel(1, 3000, 12) +
                                     "\nTG 3 (AE=100, AErel=0.8)\nOL 2 " + channel(3, 15000, 65) +
                                     "\nZL 2 =constant 4.5 " + channel(2, 9000, 30) + "\nend\n";
    const std::vector<network_case> networks = {
        {"chain", chain()}, {"summed channel", summed()}, {"chain with inflows", with_inflows}};
    for (const network_case& net : networks) {
        SCOPED_TRACE(net.name);
        // This runoff feeds the initial passes inside started(), so the channels already hold
        // water before the first step and that amount has to be taken off in the balance.
        set_runoff(0.2, 0.3, 0.1);
        auto routing = started(net.descriptions);
        ASSERT_TRUE(routing);
        const double start = routing->stored_water();
        double in = 0, out = 0;
        for (int t = 0; t < 1000; ++t) {
            // Storms of up to 9 mm per hour that reach the flood plains, and dry spells.
            const double storm = (t % 97) < 12 ? 9.0 * std::sin(3.14159 * (t % 97) / 12.0) : 0.0;
            // The storm returns every 97 steps and the pulse in subbasin 3 every 31. The two
            // periods share no divisor, so they meet at changing offsets. The storm's peak is 9 at
            // t % 97 = 6, which gives 5.45 in subbasin 2.
            set_runoff(0.1 + storm, 0.05 + 0.6 * storm, (t % 31) < 5 ? 2.0 : 0.02);
            routing->ComputeStep(t % 24, 1 + t / 24, 1, 2001);
            in += routing->step_input();
            out += routing->step_outflow();
        }
        const double stored = routing->stored_water();
        // The tolerances below scale with the input, so a run with hardly any water would prove
        // nothing.
        EXPECT_GT(in, 1000.0);
        EXPECT_NEAR(in, out + stored - start, 1e-9 * in);
        // The module's own sums are those of its steps.
        const routing_balance& b = routing->balance;
        // The loop's sums begin with the first ComputeStep, so the module's sums must not contain
        // the water of the initial passes.
        EXPECT_NEAR(b.runoff + b.inflow, in, 1e-12 * in);
        EXPECT_NEAR(b.outflow + b.abstracted, out, 1e-12 * in);
        routing->FinishRun();
        routing->release();
    }
}

TEST_F(routing_test, TheStatisticInCubicMetresPerSecond) {
    // The unit is written into the [output_interval] section, so it has to be set before started()
    // writes the control file.
    unit = 1;
    set_runoff(1, 1, 1);
    {
        // Without descriptions every subbasin shows its own runoff: 1 mm per
        // hour over 40, 25 and 35 km2.
        auto routing = started("no descriptions\n");
        ASSERT_TRUE(routing);
        // With no channels to fill there is no travel time to cover, and the number of passes
        // stays at its minimum of 1.
        EXPECT_EQ(routing->initial_passes, 1);
        routing->ComputeStep(1, 1, 1, 2001);
        routing->FinishRun();
        // last_values drops the four date columns, so v[0] is subbasin 1, v[1] subbasin 2 and v[2]
        // subbasin 3.
        const std::vector<double> v = last_values(dir / "qstat.sta");
        ASSERT_EQ(v.size(), 3u);
        // 1 mm per hour over 1 km2 is 1000 m3 in 3600 s, hence area / 3.6: 40 / 3.6 = 11.11.
        EXPECT_NEAR(v[0], 11.11111, 1e-5);
        EXPECT_NEAR(v[1], 6.94444, 1e-5);
        EXPECT_NEAR(v[2], 9.72222, 1e-5);
        routing->release();
    }
    // Through the chain, once it carries the constant runoff: 1 mm per hour
    // over 100 km2 leaves the outlet as 27.78 m3/s.
    auto routing = started(chain());
    ASSERT_TRUE(routing);
    // The runoff stays constant for 400 steps so that the channels reach a steady state; before
    // that the outlet would still show the filling.
    for (int t = 0; t < 400; ++t) routing->ComputeStep(t % 24, 1 + t / 24, 1, 2001);
    routing->FinishRun();
    const std::vector<double> v = last_values(dir / "qstat.sta");
    ASSERT_EQ(v.size(), 3u);
    EXPECT_NEAR(v[0], 11.11111, 1e-5);
    // Subbasin 2 now carries its tributary too: 40 + 25 = 65 km2. The relative area of 0.8 at the
    // outlet of 3 does not change a discharge in m3/s.
    EXPECT_NEAR(v[1], 65 / 3.6, 1e-5);
    EXPECT_NEAR(v[2], 27.77778, 1e-5);
    routing->release();
}

TEST_F(routing_test, TheStatisticInMillimetres) {
    // The fixture's unit of 0 stands here, which selects millimetres and is named in the header of
    // the file.
    set_runoff(0.5, 0.5, 0.5);
    auto routing = started(chain());
    ASSERT_TRUE(routing);
    for (int t = 0; t < 400; ++t) routing->ComputeStep(t % 24, 1 + t / 24, 1, 2001);
    routing->FinishRun();
    const std::string text = read_file(dir / "qstat.sta");
    EXPECT_NE(text.find("routed discharge [mm per subbasin] _submodel:routing_model"), std::string::npos);
    const std::vector<double> v = last_values(dir / "qstat.sta");
    ASSERT_EQ(v.size(), 3u);
    // The routed subbasins carry mm over their whole catchment (the outlet of
    // 3 over 100 km2 / 0.8).
    EXPECT_NEAR(v[0], 0.5, 1e-5);
    EXPECT_NEAR(v[1], 0.5, 1e-5);
    // 0.5 mm over 100 km2, spread over 100 / 0.8 = 125 km2, is 0.4 mm.
    EXPECT_NEAR(v[2], 0.4, 1e-5);
    routing->release();
}

// Descriptions have to be listed from upstream to downstream, each subbasin may drain to one place
// only, and a subbasin may have one description. A breach of these rules ends the build with code
// 41.
TEST_F(routing_test, NetworksThatWouldLoseOrDoubleWaterAreRefused) {
    struct network_case {
        const char* name;
        std::string descriptions;
        std::string message;
    };
    const std::string ol1 = "OL 1 " + channel(2, 8000, 40) + "\n", ol2 = "OL 2 " + channel(2, 8000, 40) + "\n";
    // A loop needs no check of its own: whichever of its descriptions comes first has a tributary
    // that is described later, so the rule of order already refuses it.
    const std::vector<network_case> cases = {
        {"downstream first", "TG 3 (AE=100, AErel=1)\n" + ol2 + "TG 2 (AE=65, AErel=1)\n" + ol1 + "end\n",
         "FATAL: routing description 1 (TG 3) comes before routing description 2 (TG 2) of its tributary"},
        {"a loop", "TG 2 (AE=65, AErel=1)\n" + ol1 + "TG 1 (AE=65, AErel=1)\n" + ol2 + "end\n",
         "FATAL: routing description 1 (TG 2) comes before routing description 2 (TG 1) of its tributary"},
        {"two ways down", "TG 2 (AE=65, AErel=1)\n" + ol1 + "TG 3 (AE=100, AErel=1)\n" + ol1 + "end\n",
         "FATAL: subbasin 1 flows into subbasin 2 and into subbasin 3"},
        {"listed twice", "TG 3 (AE=100, AErel=1)\nSUMTRIB 1&2&1 " + channel(2, 8000, 65) + "\nend\n",
         "FATAL: subbasin 1 flows into subbasin 3 and into subbasin 3"},
        {"two descriptions of a subbasin", "TG 2 (AE=65, AErel=1)\n" + ol1 + "TG 2 (AE=65, AErel=1)\n" + "end\n",
         "FATAL: routing descriptions 1 and 2 are both for TG 2"},
    };
    for (const network_case& c : cases) {
        SCOPED_TRACE(c.name);
        // logged() searches the whole console text, so a message left by the previous case would
        // let this one pass.
        console.str("");
        std::unique_ptr<abflussmodellklasse> routing;
        EXPECT_EQ(build(routing, c.descriptions), 41);
        EXPECT_TRUE(logged(c.message)) << console.str();
        // The pointer stays null when the constructor throws; when it reports through its error
        // parameter the module exists and has to be released.
        if (routing) routing->release();
    }
}

TEST_F(routing_test, ATributaryWithoutDescriptionEntersUnrouted) {
    // Subbasin 2 has no description of its own: its runoff enters 3's channel as it is.
    set_runoff(0, 1, 0);
    // The area of 60 km2 is 25 + 35, without subbasin 1. A channel of length 1 with a tiny kh
    // delays the water hardly at all, so one step is enough to see it at the outlet.
    auto routing = started("TG 3 (AE=60, AErel=1)\nOL 2 " + channel(0.01, 1, 25) + "\nend\n");
    ASSERT_TRUE(routing);
    routing->ComputeStep(1, 1, 1, 2001);
    // 1 mm from the 25 km2 of subbasin 2, spread over 60 km2, is 0.4167 mm.
    EXPECT_NEAR(routing->arrays.runoff[3], 25.0 / 60, 1e-6);
    EXPECT_NEAR(routing->step_outflow(), routing->step_input(), 1e-9);  // subbasin 1 flows out on its own
    routing->release();
}

TEST_F(routing_test, SwitchedOffNothingIsMade) {
    // The line with the table limits is left out: with the switch at 0 the build still has to
    // succeed without it.
    head = "0 switch\n60 time step\n";
    std::unique_ptr<abflussmodellklasse> routing;
    ASSERT_EQ(build(routing, chain()), 0);
    // find_grid gives 0 for a name that is not in the pool, so the switched-off module has
    // registered no grid.
    EXPECT_EQ(pool.find_grid("PrecOnLakes", false), 0);
    routing->BindSubbasinRunoff(nullptr);  // not needed when off
    routing->InitialiseRouting();
    routing->ComputeStep(1, 1, 1, 2001);
    routing->FinishRun();
    routing->release();
    // Neither the statistic file nor a channel table may appear, even after a step and FinishRun.
    EXPECT_FALSE(std::filesystem::exists(dir / "qstat.sta"));
    EXPECT_FALSE(std::filesystem::exists(dir / "wq_table.001"));
}

TEST_F(routing_test, LakePrecipitationGridStaysZeroWithoutLakes) {
    set_runoff(1, 1, 1);
    auto routing = started(chain());
    ASSERT_TRUE(routing);
    const int k = pool.find_grid("PrecOnLakes", false);
    ASSERT_GT(k, 0);
    routing->ComputeStep(1, 1, 1, 2001);
    for (int r = 1; r <= 2; ++r)
        for (int c = 1; c <= 3; ++c) EXPECT_EQ(pool[k].data[r][c], 0.0);
    EXPECT_TRUE(logged("INFO: no LAKE-grid was found in routing_model"));
    routing->release();
    // The module takes its grid out of the pool on release, so the name must no longer be found.
    EXPECT_EQ(pool.find_grid("PrecOnLakes", false), 0);
}

// Follows the links from the pool's names to the module's grid numbers and then the rain on the
// one lake cell. Only the top layer's ponding grid is offered, so the link has to settle for that
// one.
TEST_F(routing_test, LakeGridsWithThePondFallingBackToItsTopLayer) {
    // The grid links of a module whose lake switch is on.
    auto routing = started(chain());
    ASSERT_TRUE(routing);
    routing->LinkLakeGrids(false);
    EXPECT_EQ(routing->lake_grids.codes, 0);  // lake mode off: nothing linked
    matrix_2d lakes = memory->matrix(1, 2, 1, 3, 2), pond = memory->matrix(1, 2, 1, 3, 2),
              et = memory->matrix(1, 2, 1, 3, 2), rain = memory->matrix(1, 2, 1, 3, 2);
    for (int r = 1; r <= 2; ++r)
        for (int c = 1; c <= 3; ++c) {
            // One cell, (2, 3), carries a lake code and the others are nodata. The rain is
            // different in every cell (23 at the lake), so a value taken from the wrong cell would
            // show.
            lakes[r][c] = r == 2 && c == 3 ? 7 : -9999;
            rain[r][c] = 10 * r + c;
        }
    const char* names[] = {"lake_codes", "ponding_storage_top", "real_transpiration0", "precipitation"};
    double** data[] = {lakes.rows(), pond.rows(), et.rows(), rain.rows()};
    for (int k = 0; k < 4; ++k) {
        const int e = pool.free_entry();
        pool[e].name = names[k];
        pool[e].data = data[k];
    }
    // The control text of the fixture switches no lakes on, so the mode is set by hand and the
    // links are made again.
    routing->lake_mode = 1;
    routing->LinkLakeGrids(false);
    EXPECT_EQ(routing->lake_grids.ponding, pool.find_grid("ponding_storage_top", false));
    EXPECT_EQ(routing->lake_grids.input, pool.find_grid("precipitation", false));
    // A grid that is not in the pool keeps the number 0 and is no error here.
    EXPECT_EQ(routing->lake_grids.exchange, 0);
    EXPECT_EQ(routing->lake_cells, 1);
    set_runoff(1, 1, 1);
    routing->ComputeStep(1, 1, 1, 2001);
    double** on_lakes = pool[pool.find_grid("PrecOnLakes", false)].data;
    EXPECT_EQ(on_lakes[2][3], 23.0);
    // It rains 11 on this cell, but it is no lake, so the grid stays 0.
    EXPECT_EQ(on_lakes[1][1], 0.0);
    routing->release();
}

// A missing runoff table is found at two moments: while building, when the soil model has no
// subbasins, and while binding, when the table is null. Both give code 43.
TEST_F(routing_test, NoRunoffTableIsFatal) {
    std::unique_ptr<abflussmodellklasse> routing;
    // The soil model off: no subbasins.
    const soil_model_values none;
    const soil_model_values kept = soil;
    soil = none;
    EXPECT_EQ(build(routing, chain()), 43);
    EXPECT_TRUE(logged("FATAL: No valid discharges for discharge routing!"));
    // The code came back through the error parameter, so the refused module exists and is released
    // like any other.
    routing->release();
    soil = kept;
    ASSERT_EQ(build(routing, chain()), 0);
    try {
        routing->BindSubbasinRunoff(nullptr);
        // Reached only if the null table was accepted. FAIL leaves the test by a return, not by an
        // int, so the catch below cannot swallow it.
        FAIL();
    } catch (int code) {
        EXPECT_EQ(code, 43);
    }
    EXPECT_TRUE(logged("FATAL: No valid discharges for discharge routing!")) << console.str();
}

TEST_F(routing_test, AnAbstractionFromAReservoirNeedsOne) {
    const std::string ol = "OL 1 " + channel(2, 8000, 40);
    std::unique_ptr<abflussmodellklasse> routing;
    // The abstraction names a reservoir as its source while the section describes none, which
    // gives a code of its own, 44.
    EXPECT_EQ(build(routing, "TG 2 (AE=65, AErel=1)\n" + ol + "\nAL 1 (mode=intern_with_rule_from_reservoir)\nend\n"),
              44);
    EXPECT_TRUE(logged("FATAL: abstraction 1 takes its water from a reservoir")) << console.str();
    if (routing) routing->release();
    // A file name that holds "SP" is no reservoir.
    observed_line = "SP1_out.txt observed\n";
    routing = started(chain());
    ASSERT_TRUE(routing);
    EXPECT_EQ(routing->counts.reservoirs, 0);
    routing->release();
}

// Each case spoils one place of the section. Code 17 stands for a value that cannot be read or is
// out of range, 38 for descriptions that are absent or incomplete, 40 for text that is too long
// and 41 for a network that does not fit the subbasins.
TEST_F(routing_test, BadSections) {
    struct bad_case {
        const char* name;
        std::string head, descriptors, descriptions;
        int code;
        // A part of the message is enough, as logged() looks for it anywhere in the console text.
        std::string message;
    };
    const std::string h = "1 switch\n60 time step\n";
    const std::string d = "0 column descriptors\n0 time offset\n";
    const std::string long_line = "OL 1 " + channel(2, 8000, 40) + " " + std::string(1200, 'x') + "\n";
    std::string huge = "TG 2 (AE=65, AErel=1)\n";
    // A line has about 1000 characters and stays below the limit of 1200, but thirteen of them
    // come to about 12950, above the 12000 allowed for one description.
    for (int k = 0; k < 13; ++k) huge += "OL 1 " + channel(2, 8000, 40) + std::string(900, ' ') + "\n";
    // The two cases of a file ending early differ only in the last newline: without it the
    // unfinished line counts as too long (40), with it the end of the file is reported (38).
    const std::vector<bad_case> cases = {
        {"limits missing", h + "1 1000 20\n", d, chain(), 17, "FATAL: values for min/max specific discharge"},
        {"minimum 0", h + "0 1000 20 2\n", d, chain(), 17, "the minimum specific discharge must be above 0:\n0 1000 20 2"},
        {"maximum at the minimum", h + "5 5 20 2\n", d, chain(), 17, "the maximum specific discharge must be above"},
        {"no interval", h + "1 1000 0.5 2\n", d, chain(), 17, "at least 1 interval"},
        {"no sub-interval", h + "1 1000 20 0\n", d, chain(), 17, "at least 1 sub-interval"},
        {"no statistic code", h + "1 1000 20 2\nqstat.sta nocode\nobs.txt\n", d, chain(), 17,
         "FATAL: error in control file, name of the Qstatfiles for "},
        {"descriptor without column", h + "1 1000 20 2\nq.sta 2001\nobs.txt\n", "1 descriptors\n2 x\n0 offset\n", chain(),
         17, "FATAL: error reading a column number for column indexing in routing model"},
        {"descriptor of no subbasin", h + "1 1000 20 2\nq.sta 2001\nobs.txt\n", "1 descriptors\n7 1\n0 offset\n",
         chain(), 41, "FATAL: there is no subbasin with code 7"},
        {"negative descriptor count", h + "1 1000 20 2\nq.sta 2001\nobs.txt\n", "-1 descriptors\n0 offset\n", chain(),
         17, "it cannot be below 0"},
        {"end of file in the list", h + "1 1000 20 2\nq.sta 2001\nobs.txt\n", d,
         "TG 2 (AE=65, AErel=1)\nOL 1 " + channel(2, 8000, 40), 40, "FATAL: string is too long (max. 1200 chars):\nOL 1"},
        {"end of file after the list", h + "1 1000 20 2\nq.sta 2001\nobs.txt\n", d,
         "TG 2 (AE=65, AErel=1)\nOL 1 " + channel(2, 8000, 40) + "\n", 38,
         "FATAL: error reading a routing description from control file! (eof reached)."},
        {"a line too long", h + "1 1000 20 2\nq.sta 2001\nobs.txt\n", d, "TG 2 (AE=65, AErel=1)\n" + long_line + "end\n",
         40, "FATAL: string is too long (max. 1200 chars):\n"},
        {"a description too long", h + "1 1000 20 2\nq.sta 2001\nobs.txt\n", d, huge + "end\n", 40,
         "FATAL: routing description 1 is longer than 12000 characters"},
        {"no TG first", h + "1 1000 20 2\nq.sta 2001\nobs.txt\n", d, "OL 1 " + channel(2, 8000, 40) + "\nend\n", 38,
         "The first line of the descriptions has no TG entry"},
        {"relative area 0", h + "1 1000 20 2\nq.sta 2001\nobs.txt\n", d,
         "TG 2 (AE=65, AErel=0)\nOL 1 " + channel(2, 8000, 40) + "\nend\n", 41, "the relative area of TG 2 is"},
        {"a tributary of its own", h + "1 1000 20 2\nq.sta 2001\nobs.txt\n", d,
         "TG 2 (AE=65, AErel=1)\nOL 2 " + channel(2, 8000, 40) + "\nend\n", 41,
         "FATAL: subbasin 2: code of tributary 1 (2) is equal to subbasin code!"},
    };
    for (const bad_case& c : cases) {
        SCOPED_TRACE(c.name);
        console.str("");
        head = c.head;
        // A head that brings its own statistic line must not get a second one, or the lines after
        // it would shift. The case without a code is asked for by name, since its "qstat.sta" does
        // not contain "q.sta".
        statistic_line = c.head.find("q.sta") != std::string::npos || c.name == std::string("no statistic code")
                             ? ""
                             : "qstat.sta 2001 routed discharge\n";
        observed_line = c.head.find("obs.txt") != std::string::npos || c.name == std::string("no statistic code")
                            ? ""
                            : "no_such_observed_file.txt observed discharge\n";
        descriptors = c.descriptors;
        // Written directly and not through control(), which would append [output_interval]; the
        // cases at the end of the file need the text to stop inside or right after the list.
        dir.write("run.cntrl", "[routing_model]\n" + head + statistic_line + observed_line + descriptors + c.descriptions);
        int error = 0;
        std::unique_ptr<abflussmodellklasse> routing;
        try {
            routing = std::make_unique<abflussmodellklasse>(error, *log, setup, soil);
        } catch (int code) {
            // Thrown codes and those of the error parameter meet in one variable, so the table
            // need not say which way a case fails.
            error = code;
        }
        EXPECT_EQ(error, c.code);
        EXPECT_TRUE(logged(c.message)) << console.str();
        if (routing) routing->release();
    }
}

TEST_F(routing_test, ALongLineAfterTheDescriptionsEndsTheList) {
    // Only the lines of a description are held to their length.
    auto routing = started("TG 2 (AE=65, AErel=1)\nOL 1 " + channel(2, 8000, 40) + "\n# " + std::string(1500, '-') + "\n");
    ASSERT_TRUE(routing);
    EXPECT_EQ(routing->counts.elements, 1);
    routing->release();
}

TEST_F(routing_test, AKeywordAtTheStartOfALineIsAnEntryWhateverEndsTheLineBefore) {
    // Lines that end in a number or a name, without a closing bracket.
    const std::string values = "kh=2, kv=8, Bm=5, Bf=60, Tm=1.0, Mm=30, Mf=8, I=0.002, L=8000, AE=";
    auto routing = started("TG 3 AE=100 AErel=1.0\nOL 1 " + values + "40\nOL 2 " + values + "25\nend\n");
    ASSERT_TRUE(routing);
    ASSERT_EQ(routing->elements.size(), 2u);
    // Slot 0 of the channels and of the elements is no entry of the list: two channels give a size
    // of 3, one description a size of 2.
    EXPECT_EQ(routing->elements[1]->channels.size(), 3u);
    // Indexed by subbasin code: 1 and 2 flow into 3, and 3 has 0 because nothing lies downstream
    // of it.
    EXPECT_EQ(routing->downstream_map, (std::vector<int>{0, 3, 3, 0}));
    routing->release();
}

TEST_F(routing_test, ColumnDescriptorsAcrossLines) {
    // Two pairs on one line, a blank line, a later pair for the same subbasin wins.
    descriptors = "3 column descriptors\n1 3 2 4\n\n1 5 rest of the line\n0 time offset\n";
    auto routing = started(chain());
    ASSERT_TRUE(routing);
    EXPECT_EQ(routing->column_map, (std::vector<int>{0, 5, 4, 0}));
    // Both descriptions are found, so reading went on at the right line after the descriptors.
    EXPECT_EQ(routing->counts.elements, 2);
    routing->release();
}

TEST_F(routing_test, CountsOfTheDescriptions) {
    auto routing = started("TG 2 (AE=65, AErel=1)\nOL 1 " + channel(2, 8000, 40) + "\nTG 3 (AE=100, AErel=1)\n" +
                           "OL 2 " + channel(2, 8000, 65) + " (ALPHA is no keyword)\nend\n");
    ASSERT_TRUE(routing);
    EXPECT_EQ(routing->counts.elements, 2);
    EXPECT_EQ(routing->counts.tributaries, 2);
    // AL opens an abstraction, but the AL in ALPHA must not be counted as one.
    EXPECT_EQ(routing->counts.abstractions, 0);
    const std::string log_text = console.str();
    EXPECT_NE(log_text.find("number inbetween areas (routings)    : 2"), std::string::npos);
    EXPECT_NE(log_text.find("so the total of routingchannels is   : 2"), std::string::npos);
    // Maps a subbasin code to the number of its description, counted from 1: code 2 has the first,
    // code 3 the second, and code 1 has none and keeps 0.
    EXPECT_EQ(routing->element_map, (std::vector<int>{0, 0, 1, 2}));
    EXPECT_EQ(routing->downstream_map, (std::vector<int>{0, 2, 3, 0}));
    EXPECT_EQ(routing->order_list[1], 1);
    EXPECT_EQ(routing->order_list[2], 2);
    routing->release();
    // This text is logged by release(), so it can only be checked after the call.
    EXPECT_TRUE(logged(" free memory TG 2, OL 1 (Subb. 1) Rest... ok"));
}

TEST_F(routing_test, AreasOfTheCatchments) {
    // TG 3 claims 101 km2; the zone grid has 100 (40 + 25 + 35).
    auto routing = started("TG 2 (AE=65.001, AErel=1)\nOL 1 " + channel(2, 8000, 40) +
                           "\nTG 3 (AE=101, AErel=0.5)\nOL 2 " + channel(2, 8000, 65) + "\nend\n");
    ASSERT_TRUE(routing);
    const std::string text = console.str();
    // The claimed 65.001 km2 differ too little from the 65 of the zone grid to be reported,
    // whereas 101 against 100 is reported and replaced.
    EXPECT_FALSE(logged("INFO: Basin 2:")) << console.str();
    EXPECT_TRUE(logged("INFO: Basin 3: area in contr.file: 101 <-> zone-grid 100 (adjusted to the latter)"));
    EXPECT_NEAR(routing->elements[2]->area, 100, 1e-9);
    // Shares of the whole upstream catchments; the relative area at the outlet.
    EXPECT_NEAR(routing->arrays.area_share[2], 0.65, 1e-12);
    EXPECT_NEAR(routing->arrays.area_share[3], 1.0, 1e-12);
    EXPECT_EQ(routing->arrays.relative_area[3], 0.5);
    // Share 0 is the subbasin's own part, 35 of 100 km2, and share 1 that of its tributary, 65 of
    // 100; both times the relative area 0.5: 0.175 and 0.325.
    EXPECT_NEAR(routing->elements[2]->shares[0], 0.35 * 0.5, 1e-12);
    EXPECT_NEAR(routing->elements[2]->shares[1], 0.65 * 0.5, 1e-12);
    routing->release();
}

TEST_F(routing_test, TheTablesOfTheChannels) {
    auto routing = started("TG 1 (AE=100, AErel=1)\nSUMTRIB 2&3 " + channel(2, 8000, 60) + "\nend\n");
    ASSERT_TRUE(routing);
    // The table's number is the code of the tributary; a summed channel takes the first code of
    // its list, here 2.
    const std::string text = read_file(dir / "wq_table.002");
    std::istringstream in(text);
    std::string first;
    std::getline(in, first);
    EXPECT_EQ(first, "waterlevel-discharge-table for the channel of subbasins 2 and 3 to the outlet of subbasin 1");
    // The 20 intervals of the control line give a table of 21 rows, and the last row stands at the
    // upper limit of 1000: 3.6 mm per hour over 60 km2, which is 60 m3/s.
    EXPECT_NE(text.find("intervals for w-q-table[-]        :      21\n"), std::string::npos);
    EXPECT_NE(text.find("sub-intervals (time)   [-]        :       2  \n"), std::string::npos);
    EXPECT_NE(text.find("\n 21  3.600 1000.0   60.00  "), std::string::npos);
    routing->release();

    // A table that cannot be written is reported, and the next one follows.
    std::filesystem::remove(dir / "wq_table.002");
    // A directory under the table's name makes opening the file fail. OL 3 is listed first, so the
    // table of OL 2 proves that the module carried on; the old table 2 was removed so that it
    // cannot be mistaken for the new one.
    std::filesystem::create_directory(dir / "wq_table.003");
    routing = started("TG 1 (AE=100, AErel=1)\nOL 3 " + channel(2, 8000, 35) + "\nOL 2 " + channel(2, 8000, 25) +
                      "\nend\n");
    ASSERT_TRUE(routing);
    EXPECT_TRUE(logged("ERROR: error opening file wq_table.003 (check user rights or disk space)"));
    EXPECT_EQ(read_file(dir / "wq_table.002").rfind("waterlevel-discharge-table for the channel of subbasin 2 to the "
                                                    "outlet of subbasin 1\n",
                                                    0),
              0u);
    routing->release();
}

TEST_F(routing_test, InitialPassesCoverTheLongestTravelTimes) {
    set_runoff(0.3, 0.2, 0.1);
    auto routing = started(chain());
    ASSERT_TRUE(routing);
    // Travel times add up along the chain. The module is expected to cut each channel's time to
    // whole hours before adding, so 5.9 and 3.8 would count as 5 + 3 = 8.
    const int hours = static_cast<int>(routing->elements[1]->channels[1].table.rows[1].t) +
                      static_cast<int>(routing->elements[2]->channels[1].table.rows[1].t);
    ASSERT_GT(hours, 1);
    EXPECT_EQ(routing->initial_passes, hours);  // one pass per hour at 60-minute steps
    EXPECT_TRUE(logged("routing the initialization discharges (" + std::to_string(hours) + " times)"));
    routing->release();

    head = "1 switch\n1440 time step\n1 1000 20 2 table limits and sub-intervals\n";
    routing = started(chain());
    ASSERT_TRUE(routing);
    const int day_hours = static_cast<int>(routing->elements[1]->channels[1].table.rows[1].t) +
                          static_cast<int>(routing->elements[2]->channels[1].table.rows[1].t);
    // Rounded up to whole daily steps, and at least one: 25 hours are 1500 minutes, (1500 + 1439)
    // / 1440 = 2 passes.
    EXPECT_EQ(routing->initial_passes, std::max(1, (day_hours * 60 + 1439) / 1440));
    routing->release();
}

TEST_F(routing_test, StorageFlagsThatReadNoStateStillFillTheChannels) {
    // Flags 2 and 4 only write the state at the end: the channels start
    // from the initial passes as with flag 0.
    head = "1 switch\n60 time step\n1 1000 20 2 table limits and sub-intervals\n";
    std::vector<double> first_outlet;
    for (int flag : {0, 2, 4}) {
        SCOPED_TRACE(flag);
        // The flag has to stand in the soil values before started(), as the module is built from
        // them.
        soil.storage_flag = flag;
        // Only subbasin 1 yields water, and it reaches the outlet of 3 through both channels.
        // After a single step it shows there only if the initial passes have filled them.
        set_runoff(2.0, 0.0, 0.0);
        auto routing = started(chain());
        ASSERT_TRUE(routing);
        // The test writes no such state file; with these flags the call must leave the filled
        // channels as they are.
        routing->ReadStorageSection("state.ftz", flag);
        routing->ComputeStep(1, 1, 1, 2001);
        first_outlet.push_back(routing->arrays.runoff[3]);
        routing->release();
    }
    EXPECT_GT(first_outlet[0], 0.01);
    // Compared exactly: the three runs must do the same arithmetic, not merely come close.
    EXPECT_EQ(first_outlet[1], first_outlet[0]);
    EXPECT_EQ(first_outlet[2], first_outlet[0]);
}

}  // namespace
}  // namespace vandra::test
