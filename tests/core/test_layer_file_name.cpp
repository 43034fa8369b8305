/*
 * Pins where a tag goes into an output path: before the last dot of the file's own name, or at the
 * end when that name has no dot.
 */
#include "core/layer_file_name.h"

#include <gtest/gtest.h>

namespace vandra {
namespace {

TEST(LayerFileName, SuffixGoesBeforeTheExtensionOfTheFileItself) {
    struct {
        const char* name;
        int layer;
        const char* expected;
    } const cases[] = {
        {"etp.grd", 1, "etp_Layer_1.grd"},
        {"etp.grd", 2, "etp_Layer_2.grd"},
        {"out/etp.asc", 3, "out/etp_Layer_3.asc"},
        {"etp.stat.txt", 1, "etp.stat_Layer_1.txt"},
        // A folder with a dot in its name keeps it.
        {"run.2001/etp", 1, "run.2001/etp_Layer_1"},
        {"./results/etp", 1, "./results/etp_Layer_1"},
        {"../x.y/throughfall.asc", 2, "../x.y/throughfall_Layer_2.asc"},
        {"etp", 4, "etp_Layer_4"},
    };
    for (const auto& c : cases) EXPECT_EQ(layer_file_name(c.name, c.layer), c.expected) << c.name;
}

TEST(FileNameWithTag, GlacierSnowMeltStatistic) {
    EXPECT_EQ(file_name_with_tag("qglac.txt", "_qsgl_"), "qglac_qsgl_.txt");
    EXPECT_EQ(file_name_with_tag("out.v2/qglac", "_qsgl_"), "out.v2/qglac_qsgl_");
    // The last dot counts, not the first: q.glac.txt splits into q.glac and .txt, and the tag goes
    // between the two.
    EXPECT_EQ(file_name_with_tag("out/q.glac.txt", "_qsgl_"), "out/q.glac_qsgl_.txt");
}

}  // namespace
}  // namespace vandra
