#include "chart/PresentationLibrary.h"

#include "base/ByteCursor.h"
#include "chart/ByteReader.h"

namespace Velkor {

bool PresentationLibrary::ReadColorTables(IReader& reader)
{
    ClearColorTables();
    std::vector<uint8_t> buffer;
    int32_t size = 0;
    if (!ReadValue(reader, size) || size <= 0 || !ReadBlock(reader, size, buffer)) {
        return false;
    }
    ByteCursor block(buffer);
    int32_t count = 0;
    if (!block.ReadI32(count)) {
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        std::string name;
        if (!block.ReadText(name)) {
            ClearColorTables();
            return false;
        }
        colorTokens.AddToken(std::move(name));
    }
    int32_t palettes = 0;
    if (!ReadValue(reader, palettes)) {
        ClearColorTables();
        return false;
    }
    for (int32_t i = 0; i < palettes; ++i) {
        int32_t length = 0;
        auto table = std::make_unique<ColorTable>(&colorTokens);
        if (!ReadValue(reader, length) || length <= 0 || !ReadBlock(reader, length, buffer)) {
            ClearColorTables();
            return false;
        }
        ByteCursor record(buffer);
        if (!table->Read(record) || !colorTokens.AddPalette(std::move(table))) {
            ClearColorTables();
            return false;
        }
    }
    return true;
}

void PresentationLibrary::Clear()
{
    version = 0;
    symbols.Clear();
    linestyles.Clear();
    patterns.Clear();
    ClearColorTables();
}

bool PresentationLibrary::Empty() const
{
    return version == 0 && colorTokens.Names().empty() && colorTokens.Palettes().empty() && symbols.Count() == 0 &&
           linestyles.Count() == 0 && patterns.Count() == 0;
}

bool LoadPresentationLibraryFile(PresentationLibrary& library, IReader* reader)
{
    if (reader == nullptr || !reader->IsOpen()) {
        library.loadError_ = LibraryLoadError::NoReader;
        return false;
    }
    library.Clear();
    library.loadError_ = LibraryLoadError::None;
    uint8_t header[8];
    if (!ReadExact(*reader, header, 8)) {
        library.loadError_ = LibraryLoadError::ShortHeader;
        return false;
    }
    if (header[0] != 'P' || header[1] != 'S' || header[2] != 'L') {
        library.loadError_ = LibraryLoadError::BadMagic;
        return false;
    }
    ByteCursor version(header, 8, 4);
    version.ReadI32(library.version);
    if (!library.ReadColorTables(*reader)) {
        library.loadError_ = LibraryLoadError::ColorTables;
    } else if (!library.symbols.Read(*reader)) {
        library.loadError_ = LibraryLoadError::Symbols;
    } else if (!library.linestyles.Read(*reader)) {
        library.loadError_ = LibraryLoadError::Linestyles;
    } else if (!library.patterns.Read(*reader)) {
        library.loadError_ = LibraryLoadError::Patterns;
    }
    if (library.loadError_ != LibraryLoadError::None) {
        library.Clear();
        return false;
    }
    return true;
}

void AppendTokenBlock(std::vector<uint8_t>& out, const std::vector<std::string>& names)
{
    std::vector<uint8_t> block;
    AppendI32(block, static_cast<int32_t>(names.size()));
    for (const std::string& name : names) {
        AppendText(block, name);
    }
    AppendI32(out, static_cast<int32_t>(block.size()));
    out.insert(out.end(), block.begin(), block.end());
}

void AppendPaletteRecord(std::vector<uint8_t>& out, const ColorTable& table)
{
    std::vector<uint8_t> record;
    table.Write(record);
    AppendI32(out, static_cast<int32_t>(record.size()));
    out.insert(out.end(), record.begin(), record.end());
}

std::vector<uint8_t> WritePresentationLibrary(const PresentationLibrary& library)
{
    std::vector<uint8_t> out = {'P', 'S', 'L', 0};
    AppendI32(out, library.version);
    AppendTokenBlock(out, library.colorTokens.Names());
    AppendI32(out, static_cast<int32_t>(library.colorTokens.Palettes().size()));
    for (const auto& [key, table] : library.colorTokens.Palettes()) {
        AppendPaletteRecord(out, *table);
    }
    library.symbols.WriteBytes(out);
    library.linestyles.WriteBytes(out);
    library.patterns.WriteBytes(out);
    return out;
}

}  // namespace Velkor
