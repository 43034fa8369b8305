/*
 * Reads the optional section of stacked land-use types, in which each block lists the land-use
 * codes of its layers and may set the extinction coefficient and the leaf area scale. Failures
 * throw different numbers: 112 without the layer list, 110 for unreadable values and 111 when two
 * types differ in their number of layers.
 */
#include "tables/multilayer_table.h"

#include <algorithm>
#include <utility>

#include "app/diagnostics_log.h"
#include "core/modelobject.h"
#include "tables/entry_syntax.h"
#include "tables/table_layout.h"

namespace vandra {

namespace {

constexpr table_kind multilayer_kind{"[multilayer_landuse]", "multilayer_landuse_table",
                                     ": some parameters could not be read\n", 110};

}  // namespace

void readMultilayerEntry(multilayer_landuse_entry& e, diagnostics_log& log, const std::string& text) {
    // Tested outside the try block, so that a missing list gives 112 and not the 110 of an
    // unreadable value.
    if (!contains(text, "Landuse_Layers")) {
        log << "FATAL: multiple landuse table: parameter Landuse_Layers not found " << text << "[end-entry]";
        throw 112;
    }
    try {
        entry_head head = read_entry_head(text);
        e.code = head.code;
        e.name = std::move(head.name);
        e.codeCopy = e.code;
        e.landuseLayers = readIntList(text, "Landuse_Layers");
        // Element 0 of the list is its count: the layers 3 and 5 are held as 2, 3, 5, and the
        // layer count becomes 2.
        e.mlLayerCount = e.landuseLayers[0];
        e.layerCodes = e.landuseLayers;
        e.k_extinct = readEntryValue(text, "k_extinct", 0.3);
        e.LAI_scale = readEntryValue(text, "LAI_scale", 10.0);
    } catch (const entry_unreadable&) {
        log << "FATAL: multilayer_landuse_table code " << e.code << multilayer_kind.unreadable << text
            << "[end-entry]";
        throw 110;
    }
}

void readMultilayerLanduse(modelobject& mo, int /*soilModelVariant*/, std::vector<multilayer_landuse_entry>& table) {
    // A missing section is no error: the table ends up empty, without even a header record.
    if (mo.find_section(multilayer_kind.header, false) == 0) {
        table.clear();
        return;
    }
    // The assignment happens after the whole section was read, so an exception leaves the caller's
    // table unchanged.
    table = read_table_entries<multilayer_landuse_entry>(
        mo, multilayer_kind, [](multilayer_landuse_entry& e, int code) { initMultilayerEntry(e, code); },
        [&](multilayer_landuse_entry& e, std::string& text, int j) {
            // A block is read to its "}" even when its key stands on a later
            // line, so that none of its lines is taken for the next entry.
            if (contains(text, "Landuse_Layers") || contains(text, "{")) {
                // Completed before it is parsed, since the layer list may stand on a later line
                // than the brace.
                if (!complete_block_entry(mo, text)) entry_cut_by_end_of_file(mo, multilayer_kind, j, text);
                readMultilayerEntry(e, mo.log(), text);
            }
        },
        [&](const multilayer_landuse_entry& e, const multilayer_landuse_entry& previous) {
            // Comparing neighbours is enough for equality along a run of entries: if the second
            // matches the first and the third the second, all three agree. Counts of 2 and then 3
            // throw 111.
            if (e.mlLayerCount != previous.mlLayerCount) {
                mo.log() << "FATAL: \nThe numbers of landuse layers has to be equal for all multilayer-landuse types\n"
                            "(here: multilayer-landuse type "
                         << e.code << ": " << e.mlLayerCount << " layers, but multilayer-landuse type "
                         << previous.code << ": " << previous.mlLayerCount << " layers)\n\n" << "[end-entry]";
                throw 111;
            }
        });
}

}  // namespace vandra
