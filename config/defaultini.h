#pragma once
// The configuration object of a simulation: one per run, created first and
// released last among the model objects.  It turns the control file into its
// preprocessed copy, reads the shared settings, the model time and the static
// grids, ranks the zones, owns the parameter tables and the static grids, and
// serves the driver in every step (periodic grids, land-use parameters, the
// output and the zonal statistics of the standard grids).
//
// Pool layout: entry 1 is the zone grid, entry 2 the elevation model, entries
// 3 .. standardGridCount + 2 the standard grids in the order of
// "[standard_grids]" followed by every grid this object appends later.  What
// the control file says about each of these grids (fill and read codes,
// output name, statistic, periodicity) lives in gridSettings under the same
// index; the pool entry itself holds the name and the file name.
//
// Operations that the later stages of the configuration build (tables,
// derived grids, irrigation, variable and periodic grids, coupling, land-use
// parameters) are declared here and defined by those stages.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/grid_pool.h"
#include "app/memory_handling.h"
#include "config/configuration_settings.h"
#include "config/coupling_entities.h"
#include "config/irrigation_rules.h"
#include "config/soil_redistribution_grids.h"
#include "core/modelobject.h"
#include "core/row_zone_sums.h"
#include "core/zonalstatistic.h"
#include "core/zone_record.h"
#include "tables/landuse_entry.h"
#include "tables/multilayer_landuse_entry.h"
#include "tables/soil_entry.h"

namespace vandra {

class diagnostics_log;

// What the control file says about one grid of the pool, by pool index.
struct standard_grid_settings {
    std::string fileName;  // the file the grid is read from
    int fillCode = 0;
    int readCode = 1;  // above 0: read from the file; else made from defaultValue
    double defaultValue = 0;
    int writeCode = 0;
    std::string outName;   // registered as the output file name
    std::string statFile;  // empty: no zonal statistic
    int statCode = 0;

    int periodCount = -1;  // above 0: re-read during the run
    std::string periodUnit;
    int periodStep = -1;
    bool persistent = true;
    int restoreStepCount = 0;
    std::string periodicFileName;

    int periodCounter = 0;
    int stepCounter = 0;
    std::array<int, 2> lastDateValues{9999, 9999};
    bool restorePending = false;
    int restoreCounter = 0;
    matrix_2d savedCopy;  // initial values of a grid that is not persistent

    // The zonal statistic kept for the grid when it names a statfile; null
    // while there is none.  It accumulates in statisticZones, which therefore
    // comes first and is destroyed after it.
    zone_records statisticZones;
    std::unique_ptr<zonalstatistic> statistic;
};

// One region of the regional regressions and its centre.
struct region_record {
    int code = 0;
    double rowSum = 0;
    double columnSum = 0;
    double cellCount = 0;
    int centreRow = 0;  // truncated means
    int centreColumn = 0;
    double centreRowExact = 0;
    double centreColumnExact = 0;
};

// A grid this object derives from others: its pool entry, its data (made
// here or given by the user), whether the user gave it (then it is used
// unchanged and not written), and the matrix when it was made here.
struct derived_grid {
    int index = 0;  // pool index; 0 while there is none
    double** data = nullptr;
    bool given = false;
    matrix_2d owned;
};

class defaultini : public modelobject {
public:
    static constexpr int max_zone_code = 32767;
    static constexpr int max_zone_count = 16000;
    static constexpr int max_region_count = 30;
    static constexpr int scan_wait_default = 100;
    static constexpr char exchange_mode_default = 'I';

    // error_code: 0, the code thrown while building, or 103 for any other
    // exception.  The pool is read through the driver's pointer.
    defaultini(int& error_code, diagnostics_log& log, std::string control_file_name,
               output_file_table& output_files, int output_file_capacity, int table_mode, grid_pool*& pool);
    ~defaultini() override;

    // --- control-file preprocessing ------------------------------------------
    // Releases the work buffers of the symbol pass that are present.
    void releaseSymbolBuffers();
    // Collects the "$set" symbols of the control file and writes the
    // preprocessed copy "<path>.$$$" (whole or not at all); copy_name receives
    // its name.  Throws 28 (open, rewind), 11 (close) or 17 (symbols).
    void compileSymbols(const std::string& path, std::string& copy_name);
    // One line (with its leading blank): comment cut, then, unless it holds
    // "$set", the symbols 1..count substituted and every "//" removed.
    // Throws 17 for a symbol that is not defined or refers to itself.
    std::string& substituteSymbols(std::string& line, int line_number, const std::vector<std::string>& names,
                                   const std::vector<std::string>& values, int count);

    // --- shared settings -----------------------------------------------------
    // Reads "[output_interval]", "[output_list]", "[coordinates]",
    // "[meteo_data_count]" and "[meteo_names]" from file_name, which becomes
    // the object's control file and is closed at the end.  The four key
    // settings of "[output_interval]" go to the model-object part.
    void readOutputSettings(const std::string& file_name, int& output_control, int& output_switch1,
                            int& output_switch2, double& min_to_int_end, int& meteo_count, double& latitude,
                            double& longitude, double& reference_meridian, double& time_shift,
                            std::vector<std::string>& meteo_names, int& output_list_count,
                            std::vector<int>& output_list_codes);

    // --- static grids --------------------------------------------------------
    // "[zone_grid]", "[elevation_model]" and "[standard_grids]" from the open
    // control file into pool entries 1 .. N+2 and gridSettings; reads no grid.
    void readStandardGrids();
    // Ranks the zone codes of the entry's grid, fixes row_extent and returns
    // the total area (km2 for a cell size in metres).  weights: the relative
    // cell areas, or null.  Throws 3, 4 or 7.
    double rankZones(const grid_entry& zone_entry, double** weights, int columns, int rows, double nodata_value);
    // Ranks the region codes of the pool grid and computes the region centres.
    void rankRegions(int region_grid_index);
    // "MPIRegions", "MPIHelper" and "MPIHalo" in the first free pool entries:
    // every valid cell belongs to instance 0.  The per-instance arrays get
    // instance_count + 1 elements; the row band becomes 1 .. nrows.
    void buildPartitionGrids(std::vector<std::int64_t>& cells_per_instance, std::vector<int>& first_rows,
                             std::vector<int>& last_rows, int& band_first_row, int& band_last_row);

    // --- model time and per-step output --------------------------------------
    void readModelTime();
    void writeStandardGridOutput(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year);
    void writeVariableGridOutput(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year);
    double getMaximumElevation() const { return maximumElevation; }
    // Largest value of pool grid k over the domain, starting from nodata.
    double gridMaximum(int k) const;

    // --- per-step zonal statistics of the elevation model and standard grids --
    void startZonalStatistics();
    void accumulateZonalStatistics();
    void writeZonalStatistics(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year);
    void flushZonalStatistics();

    // Hands the settings over; the preprocessed name is released here.
    void handOverSettings(configuration_settings& settings);

    // --- initialisation sequence of the static data (tables/init) -------------
    // One step per call; the call after the last step closes the control file,
    // sets initialised and done to 1.  Always returns 0; failures are thrown.
    int initialiseStaticData(unsigned char& done);
    // The zonal statistic file of every standard grid that names one.
    void createStandardGridStatistics();
    int initStep = 0;  // next step of initialiseStaticData
    std::string savedPath;  // control-file path while the sequence runs
    std::int64_t endDateCode = 0;  // date key of the end of the model period
    double timeStepMinutes = 0;    // fourth value of "[output_interval]"
    double timeStepHours = 0;
    int radiationCorrectionSwitch = 0;  // first value of "[radiation_correction]"
    int irrigationSwitch = 0;  // set by the irrigation reader; 0 without irrigation
    std::vector<irrigation_entry> irrigationTable;  // entries 0..N; empty without irrigation

    // Owners of the grids and stacks this object reads or makes, by pool index
    // (0..1000); an entry whose data another member owns stays empty here.
    std::vector<matrix_2d> gridOwners;
    std::vector<matrix_3d> stackOwners;

    // Variable grids: read code per grid (1..variableGridCount).
    std::vector<int> variableGridReadCodes;
    double** soilStorageGrid = nullptr;  // the variable grid "soil_storage"

    // Per-layer land-use parameter grids: data and pool index by base name,
    // layers 1..landuseLayerCount (element 0 unused).
    enum layer_parameter : int {
        lp_root_depth,
        lp_vegetation_coverage_degree,
        lp_leaf_area_index,
        lp_SurfaceCanopyResistance,
        lp_SurfaceIntercepResistance,
        lp_RoughnessLength,
        lp_VegetationStart,
        lp_VegetationStop,
        lp_VegetationDuration,
        lp_SumOfForcingUnits,  // the four phenology grids, with dynamic phenology only
        lp_Pheno_start,
        lp_SumOfChillingUnits,
        lp_FStar_ForcingThreshold,
        layer_parameter_count
    };
    std::array<std::vector<double**>, layer_parameter_count> layerParameterGrids;
    std::array<std::vector<int>, layer_parameter_count> layerParameterIndices;
    std::vector<double***> multipleStartTimesStacks;  // "MultipleStartTimes" per layer
    int multipleStartTimesIndex = 0;  // pool index of MultipleStartTimes1, 0 when none
    int highestFixPointCount = 0;
    // Single grids of the land-use parameters (none when absent).
    double** albedoGrid = nullptr;
    double** surfaceEvaporationResistanceGrid = nullptr;
    double** temperatureAvgGrid = nullptr;       // "TemperatureAVG"
    double** startDayOfLeaveFallGrid = nullptr;  // "StartDayOfLeaveFall"
    double** temperatureMovAvg7Grid = nullptr;   // "TemperatureMOVAVG7"
    matrix_3d* temperatureMovAvg7History = nullptr;  // its 8 levels per cell, levels 1..8
    int albedoIndex = 0, surfaceEvaporationResistanceIndex = 0;
    int temperatureAvgIndex = 0, startDayOfLeaveFallIndex = 0, temperatureMovAvg7Index = 0;

    // --- operations of the later configuration stages (declared only) --------
    void release() override;
    // The result-grid output of the standard and variable grids finds the
    // ends of days, months and years with it: min_to_int_end in hours.
    double get_time_shift() const override { return min_to_int_end / 60.0; }
    // Frees the tables and the grids of the static data (each matrix once);
    // part of release.
    void releaseStaticData();
    [[noreturn]] void showIrrigationRules(int position);
    void readMultilayerLanduse(int soil_model_variant);
    void readLanduseTable(int soil_model_variant);
    void readSoilTable(int soil_model_variant);
    int readRadiationCorrection();
    void readIrrigationTable(int soil_model_variant);
    void readGridHeader(int& columns, int& rows, double& x_corner, double& y_corner, double& cell_size,
                        double& nodata_value);
    void checkLanduseCodes(int landuse_index);
    void check_SOIL_Codes(int soil_index);
    void check_irrig_Codes(int irrigation_index);
    void updatePeriodicGrids(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year,
                             double time_step_minutes);
    void readVariableGrids();
    void make_nFK_kWert_and_Na();
    double fillFromNeighbours(int row, int column, double** grid, int& neighbours_used);
    void make_Slope_and_Aspect();
    void check_ice_firn_grid();
    void MakeRegionWeightGrids();
    void makeRegionWeights();
    void makeCellSizeGrids();
    void makeCoordinateGrids();
    // Frees the derived grids made here and their pool entries (each once).
    void releaseDerivedGrids();
    void updateLandUseParametersLayered(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year,
                                        int layer_count);
    void updateLandUseParameters(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year,
                                 double time_step_minutes, const soil_redistribution_grids& soil);
    void makeLanduseLayerGrids();
    // The layer grids again from the (re-read) land-use grid, in the domain
    // columns of this instance's rows; the pool entries stay as they are.
    void renewLanduseLayerGrids();
    // Layer grid k from the land-use grid for rows first..last: the layer-k
    // code of the cell's multilayer entry, -9999 past its layers, nodata
    // outside the domain; only the row_extent columns when asked.
    void fillLanduseLayer(int layer, int rows_first, int rows_last, bool domain_columns_only);
    // A re-read code grid ("landuse", "soil_types", "irrigation_codes")
    // renumbered to table positions like the code checks do; an unknown code
    // in the domain is refused with the check's code (311, 31, 32; 31).
    void renumberRereadCodeGrid(int pool_index);
    void generateMultiLayerParameterGrids(int layer_count);
    // The per-layer parameter grids of layer m at the start date.
    void fillLayerParameterGrids(int layer);
    bool isCoupled() const;
    void GetCouplingParameters();
    void readExternalGrids(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year);
    const std::string& getSemaphoreFileName() const;
    const std::string& getInformSemaphoreName() const;
    const std::string& getInformSemaphoreContent() const;
    int getScanWaitInterval() const;
    char getExchangeModeLetter() const;
    void resolveCouplingEntities();
    void accumulateCouplingGrids();
    void writeCouplingOutputs(int day, int month, int year, bool end_of_day, bool end_of_month, bool end_of_year);
    bool usesExternalGroundwaterTable() const;
    double getExternalTimeStep() const;

    // --- members ---------------------------------------------------------------
    // Control file.
    std::string preprocessedControlFileName;  // "<control file>.$$$"

    // Static grids.
    int standardGridCount = 0;
    std::vector<standard_grid_settings> gridSettings;  // by pool index 0..1000
    double** zoneGrid = nullptr;
    double** elevationGrid = nullptr;
    double** regionGrid = nullptr;      // "MPIRegions"
    double** regionWorkGrid = nullptr;  // "MPIHelper"
    int firstVariableGrid = 0;  // pool index of the first variable grid
    int variableGridCount = 0;
    double maximumElevation = 0;

    // Output settings.
    int outputControl = 0;
    int outputSwitch1 = 0;
    int outputSwitch2 = 0;
    double min_to_int_end = 0;
    int meteoCount = 0;
    std::vector<std::string> meteoNames;
    double latitude = 0;
    double longitude = 0;
    double referenceMeridian = 0;
    double timeShift = 0;
    int outputListCount = 0;
    std::vector<int> outputListCodes;

    // Model period.
    std::int64_t startHour = 0, startDay = 0, startMonth = 0, startYear = 0;
    std::int64_t endHour = 0, endDay = 0, endMonth = 0, endYear = 0;

    // Zones and regions.
    zone_records zoneTable;  // ranks 0..zoneCount (core/zone_record.h)
    std::vector<int> zoneMap;            // code 0..maxZoneCode -> rank, 0 when absent
    row_zone_sums statisticSums;         // the rows' sums of a step, kept for their capacity
    int zoneCount = 0;
    int maxZoneCode = 0;
    std::vector<region_record> regionTable;  // ranks 1..regionCount
    std::vector<int> regionMap;
    int regionCount = 0;
    int regionLimit = max_region_count;

    // Partition grids (owned here, registered in the pool).
    matrix_2d partitionRegions;
    matrix_2d partitionHelper;
    matrix_2d partitionHalo;

    // Tables.
    std::vector<landuse_entry> landuseTable;
    std::vector<soil_entry> soilTable;
    std::vector<multilayer_landuse_entry> multilayerTable;  // empty: no multilayer land use
    int soilModelVariant = 0;  // the table mode given at construction

    // Land-use layers.
    std::vector<double**> landuseLayerGrids;
    int landuseLayerCount = 0;

    // Dynamic phenology.
    bool dynamicPhenologyUsed = false;
    bool cellFixPointsUsed = false;
    // Advances the phenology states of every domain cell and land-use layer
    // 1..layer_count by one day (the day of the year that ends).
    void advancePhenology(int day_of_year, int layer_count);
    double** temperatureGrid = nullptr;          // "temperature", found on first use
    double** meanThetaInRootZoneGrid = nullptr;  // "MeanThetaInRootZone"; none: no soil-moisture stress
    int temperatureDayCount = 0;                 // days in the seven-day mean (1..7)
    // Per land-use layer 1..L (element 0 unused): days in a row with a cold
    // seven-day mean, and the xylem-stop day (0 while there is none).
    std::vector<matrix_2d> coldDayCounts, xylemStopDays;
    // The root zone and its water ratio, given by the soil model that owns
    // them; the water follows a changed root depth only while both are set.
    double** rootZoneGrid = nullptr;
    double** rootZoneRatioGrid = nullptr;

    // Coupling.
    int couplingScanWaitInterval = scan_wait_default;
    char couplingExchangeMode = exchange_mode_default;
    coupling_settings coupling;  // the rest of "[ExternalCoupling]" and the exchange state

    // Derived static grids (made here unless given; freed by releaseDerivedGrids).
    derived_grid cellSizeX, cellSizeY, relCellArea;  // "CellSizeX", "CellSizeY", "RelCellArea"
    derived_grid coordX, coordY;                      // "CoordX", "CoordY"
    derived_grid slopeAngle, slopeAspect;             // "slope_angle", "slope_aspect"
    double** iceFirnGrid = nullptr;                   // "ice_firn", or null
    derived_grid availableSoilMoisture, hydraulicConductivity, fillablePorosity;
    derived_grid regressionRegions;                   // "regression_regions"
    std::array<derived_grid, 4> regressionWeights;    // 1..3: "regression_weights1" .. "3"
    std::array<derived_grid, 4> furtherRegions;       // 2, 3: "regression_regions2", "3"
    double transitionDistance = 0;                    // "[region_transition_distance]"

    // The driver's output-file table.
    output_file_table* outputFiles = nullptr;
    int outputFileCapacity = 0;

private:
    // Work buffers of the symbol pass, present only while it runs.
    struct symbol_work_buffers {
        std::string line;
        std::string blank_line;
        std::string keyword;
        std::string equals;
    };
    std::unique_ptr<symbol_work_buffers> symbolBuffers;
    std::vector<std::string> symbolNames;   // 1..count while compileSymbols runs
    std::vector<std::string> symbolValues;

    // Reads one standard-grid line (pool entry k, grid i) from the control file.
    void readStandardGridLine(int i, int k);
    // The key settings of a standard-grid line.
    void readStandardGridKeys(const std::string& key_text, int i, bool old_form, standard_grid_settings& s);
    // The key lines after the four values of "[output_interval]".
    void readOutputKeyLines();
    // Pass 1 of compileSymbols: "$set" lines into the symbol table.
    void collectSymbols(std::istream& in, const std::string& path);
};

}  // namespace vandra
