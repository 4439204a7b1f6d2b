#include "tools/cell-compiler/ChartFolder.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "base/FileSystem.h"
#include "chart/InstructionText.h"
#include "tests/support/writers/ChartSetTablesWriter.h"
#include "tools/cell-compiler/S57Source.h"

namespace Velkor::Compiler {

namespace {

bool WriteReplacing(const std::string& path, const std::vector<uint8_t>& bytes)
{
    return WriteFileReplacing(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace

std::vector<std::string> ListBaseCells(const std::string& folder)
{
    std::vector<std::string> cells;
    std::error_code code;
    for (const auto& entry : std::filesystem::directory_iterator(folder, code)) {
        const std::filesystem::path& path = entry.path();
        if (path.extension() == ".000" && !entry.is_directory(code)) {
            cells.push_back(path.string());
        }
    }
    std::sort(cells.begin(), cells.end());
    return cells;
}

std::vector<std::string> MissingDrawingLines(const MissingDrawings& missing)
{
    std::vector<std::string> lines;
    for (const auto& [drawing, classes] : missing) {
        std::string line = "the look-up tables name " + drawing + " (";
        bool first = true;
        for (const std::string& objectClass : classes) {
            line += (first ? "" : ", ") + objectClass;
            first = false;
        }
        line +=
            "), which the presentation library lacks; " + std::string(kMissingDrawingSymbol) + " is drawn in its place";
        lines.push_back(std::move(line));
    }
    return lines;
}

bool CompileChartFolder(const std::string& sourceFolder, const std::string& outputFolder, const CompileContext& context,
                        FolderReport& report)
{
    report = FolderReport();
    std::error_code code;
    if (!std::filesystem::is_directory(sourceFolder, code)) {
        report.errors.push_back(sourceFolder + " is not a folder");
        return false;
    }
    // Made where missing with the access of the folder it is made in, as the program makes its folders.
    if (!MakeMissingFolders(outputFolder)) {
        report.errors.push_back("cannot make the folder " + outputFolder);
        return false;
    }

    Writers::CatalogFile catalog;
    catalog.projectionKind = 0;
    for (const std::string& path : ListBaseCells(sourceFolder)) {
        S57Dataset dataset;
        std::string error;
        if (!ReadS57Dataset(path, dataset, error)) {
            report.failures.push_back(path + ": " + error);
            continue;
        }
        CompiledCell cell;
        CellReport cellReport;
        const bool compiled = CompileCell(dataset, context, cell, cellReport);
        for (const auto& [drawing, classes] : cellReport.missingDrawings) {
            report.missingDrawings[drawing].insert(classes.begin(), classes.end());
        }
        report.cells.push_back(cellReport);
        if (!compiled) {
            report.failures.push_back(
                path + ": not compiled, " +
                (cellReport.problems.empty() ? std::string("no reason given") : cellReport.problems.back()));
            continue;
        }
        const bool duplicate =
            std::any_of(catalog.records.begin(), catalog.records.end(),
                        [&](const Writers::CatalogRecord& r) { return r.name == cell.catalog.name; });
        if (duplicate) {
            report.failures.push_back(path + ": another cell of the folder has the name " + cell.catalog.name);
            continue;
        }
        if (cell.catalog.name.size() > Writers::kCatalogMaxNameLength) {
            report.failures.push_back(path + ": the cell name is longer than the catalogue holds");
            continue;
        }
        const std::string target = outputFolder + "/" + dataset.name + ".znc";
        if (!WriteReplacing(target, cell.bytes)) {
            report.errors.push_back("cannot write " + target);
            continue;
        }
        catalog.records.push_back(cell.catalog);
    }

    std::vector<uint8_t> bytes;
    if (!Writers::WriteCatalogBytes(catalog, bytes) || !WriteReplacing(outputFolder + "/cells.cat", bytes)) {
        report.errors.push_back("cannot write " + outputFolder + "/cells.cat");
    }
    if (!WriteReplacing(outputFolder + "/global.smc", Writers::ScaleTableBytes(Writers::ScaleTableFile()))) {
        report.errors.push_back("cannot write " + outputFolder + "/global.smc");
    }
    if (!WriteReplacing(outputFolder + "/global.ftb", Writers::FeatureTableBytes(Writers::FeatureTableFile()))) {
        report.errors.push_back("cannot write " + outputFolder + "/global.ftb");
    }
    return report.failures.empty() && report.errors.empty();
}

}  // namespace Velkor::Compiler
