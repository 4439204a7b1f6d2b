#include "chart/Instructions.h"

#include <algorithm>
#include <bit>
#include <limits>

#include "base/ByteCursor.h"
#include "base/LittleEndian.h"
#include "chart/PresentationLibrary.h"

namespace Velkor {

namespace {

constexpr size_t kMaxShort = 0xFFFF;

bool ReadI8(ByteCursor& cursor, int8_t& value)
{
    uint8_t raw;
    if (!cursor.ReadU8(raw)) {
        return false;
    }
    value = static_cast<int8_t>(raw);
    return true;
}

bool ReadF32(ByteCursor& cursor, float& value)
{
    const uint8_t* bytes;
    if (!cursor.ReadBytes(sizeof(float), bytes)) {
        return false;
    }
    value = LoadLittleEndian<float>(bytes);
    return true;
}

void AppendF32(std::vector<uint8_t>& out, float value)
{
    uint8_t bytes[sizeof(float)];
    StoreLittleEndian(bytes, value);
    out.insert(out.end(), bytes, bytes + sizeof(float));
}

template <typename Enum>
bool ReadEnum(ByteCursor& cursor, Enum& value)
{
    uint8_t raw;
    if (!cursor.ReadU8(raw)) {
        return false;
    }
    value = static_cast<Enum>(raw);
    return true;
}

template <typename Enum>
void AppendEnum(std::vector<uint8_t>& out, Enum value)
{
    out.push_back(static_cast<uint8_t>(value));
}

// The other instruction as this class; null when it is null or of another type code.
template <typename T>
const T* SameKind(const InstBS& self, const InstBS* other)
{
    if (other == nullptr || other->Kind() != self.Kind()) {
        return nullptr;
    }
    return static_cast<const T*>(other);
}

const std::string& NameAt(const Symbols& set, int16_t index)
{
    static const std::string kNone;
    const Symbol* drawing = set.At(static_cast<uint16_t>(index));
    return drawing == nullptr ? kNone : drawing->name;
}

}  // namespace

void HashCombineText(uint64_t& seed, std::string_view text)
{
    HashCombine(seed, Fnv1a64(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

void HashCombineFloat(uint64_t& seed, float value)
{
    HashCombineInteger(seed, value == 0.0f ? uint32_t{0} : std::bit_cast<uint32_t>(value));
}

int16_t ToInstructionIndex(int32_t index)
{
    if (index < 0 || index >= static_cast<int32_t>(kMaxShort)) {
        return -1;
    }
    return static_cast<int16_t>(static_cast<uint16_t>(index));
}

bool ReadShortString(ByteCursor& cursor, std::string& text)
{
    return cursor.ReadText(text);
}

bool WriteShortString(std::vector<uint8_t>& out, std::string_view text)
{
    AppendText(out, text);
    return text.size() <= kMaxShort;
}

bool ReadColourToken(ByteCursor& cursor, const PresentationLibrary& library, int16_t& index)
{
    std::string name;
    if (!cursor.ReadText(name)) {
        return false;
    }
    index = name.empty() ? int16_t{-1} : ToInstructionIndex(library.colorTokens.IndexOf(name));
    return true;
}

bool WriteColourToken(std::vector<uint8_t>& out, const PresentationLibrary& library, int16_t index)
{
    const std::vector<std::string>& names = library.colorTokens.Names();
    const auto at = static_cast<uint16_t>(index);
    return WriteShortString(out, at < names.size() ? std::string_view(names[at]) : std::string_view());
}

bool ReadDrawingReference(ByteCursor& cursor, const Symbols& set, int16_t& index)
{
    std::string name;
    if (!cursor.ReadText(name)) {
        return false;
    }
    index = name.empty() ? int16_t{-1} : ToInstructionIndex(set.IndexOf(name));
    return true;
}

bool WriteDrawingReference(std::vector<uint8_t>& out, const Symbols& set, int16_t index)
{
    return WriteShortString(out, NameAt(set, index));
}

std::unique_ptr<InstBS> InstBS::Create(int32_t code)
{
    switch (static_cast<InstKind>(static_cast<uint8_t>(code & 0xFF))) {
    case InstKind::TX: return std::make_unique<InstTX>();
    case InstKind::TE: return std::make_unique<InstTE>();
    case InstKind::SY: return std::make_unique<InstSY>();
    case InstKind::SYA: return std::make_unique<InstSYA>();
    case InstKind::SYD: return std::make_unique<InstSYD>();
    case InstKind::SYS: return std::make_unique<InstSYS>();
    case InstKind::DIR: return std::make_unique<InstDIR>();
    case InstKind::SEC: return std::make_unique<InstSEC>();
    case InstKind::LS: return std::make_unique<InstLS>();
    case InstKind::LC: return std::make_unique<InstLC>();
    case InstKind::AC: return std::make_unique<InstAC>();
    case InstKind::AP: return std::make_unique<InstAP>();
    case InstKind::CS: return std::make_unique<InstCS>();
    case InstKind::DP: return std::make_unique<InstDP>();
    case InstKind::SL: return std::make_unique<InstSL>();
    }
    return nullptr;
}

int InstSortRank(const InstBS& instruction)
{
    switch (instruction.Kind()) {
    case InstKind::AC:
    case InstKind::AP: return 1;
    case InstKind::LS:
    case InstKind::LC:
    case InstKind::SL: return 2;
    case InstKind::SY:
    case InstKind::SYA:
    case InstKind::SYD:
    case InstKind::SYS:
    case InstKind::DIR:
    case InstKind::SEC:
    case InstKind::DP: return 3;
    case InstKind::TX:
    case InstKind::TE: return 4;
    case InstKind::CS: return 5;
    }
    return 0;
}

// TX

bool InstTX::ReadText(ByteCursor& cursor, const PresentationLibrary& library)
{
    if (!cursor.ReadText(text) || !cursor.ReadI16(bodySize) || !cursor.ReadU8(hjust) || !cursor.ReadU8(vjust) ||
        !cursor.ReadU8(style) || !ReadEnum(cursor, weight) || !cursor.ReadU8(wrap) || !ReadI8(cursor, xOffset) ||
        !ReadI8(cursor, yOffset) || !cursor.ReadU8(halo)) {
        return false;
    }
    haloColour = 0;
    if (halo != 0 && !ReadColourToken(cursor, library, haloColour)) {
        return false;
    }
    return ReadColourToken(cursor, library, colour) && cursor.ReadI32(displayGroup);
}

bool InstTX::WriteText(std::vector<uint8_t>& out, const PresentationLibrary& library) const
{
    bool whole = WriteShortString(out, text);
    AppendI16(out, bodySize);
    AppendU8(out, hjust);
    AppendU8(out, vjust);
    AppendU8(out, style);
    AppendEnum(out, weight);
    AppendU8(out, wrap);
    AppendU8(out, static_cast<uint8_t>(xOffset));
    AppendU8(out, static_cast<uint8_t>(yOffset));
    AppendU8(out, halo);
    if (halo != 0) {
        WriteColourToken(out, library, haloColour);
    }
    WriteColourToken(out, library, colour);
    AppendI32(out, displayGroup);
    return whole;
}

bool InstTX::TextEquals(const InstTX& other) const
{
    return halo == other.halo && (halo == 0 || haloColour == other.haloColour) && text == other.text &&
           bodySize == other.bodySize && hjust == other.hjust && vjust == other.vjust && style == other.style &&
           weight == other.weight && wrap == other.wrap && xOffset == other.xOffset && yOffset == other.yOffset &&
           colour == other.colour && displayGroup == other.displayGroup;
}

void InstTX::HashText(uint64_t& seed) const
{
    HashCombineInteger(seed, Code());
    HashCombineText(seed, text);
    HashCombineInteger(seed, bodySize);
    HashCombineInteger(seed, hjust);
    HashCombineInteger(seed, vjust);
    HashCombineInteger(seed, style);
    HashCombineInteger(seed, weight);
    HashCombineInteger(seed, wrap);
    HashCombineInteger(seed, xOffset);
    HashCombineInteger(seed, yOffset);
    HashCombineInteger(seed, halo);
    if (halo != 0) {
        HashCombineInteger(seed, haloColour);
    }
    HashCombineInteger(seed, colour);
    HashCombineInteger(seed, displayGroup);
}

bool InstTX::Read(ByteCursor& cursor, const PresentationLibrary& library)
{
    return ReadText(cursor, library);
}

bool InstTX::Write(std::vector<uint8_t>& out, const PresentationLibrary& library) const
{
    return WriteText(out, library);
}

bool InstTX::Equals(const InstBS* other) const
{
    const InstTX* same = SameKind<InstTX>(*this, other);
    return same != nullptr && TextEquals(*same);
}

void InstTX::Hash(uint64_t& seed) const
{
    HashText(seed);
}

bool InstTX::IsLiteral() const
{
    return text.size() >= 2 && text.front() == '\'' && text.back() == '\'';
}

std::string_view InstTX::Literal() const
{
    std::string_view view(text);
    return IsLiteral() ? view.substr(1, view.size() - 2) : view;
}

// TE

bool InstTE::Read(ByteCursor& cursor, const PresentationLibrary& library)
{
    attributes.clear();
    uint16_t count;
    if (!ReadText(cursor, library) || !cursor.ReadU16(count)) {
        return false;
    }
    // Each name takes at least its two count bytes: a count beyond what is left cannot be real.
    if (count > cursor.Remaining() / 2) {
        return false;
    }
    attributes.resize(count);
    for (std::string& attribute : attributes) {
        if (!cursor.ReadText(attribute)) {
            return false;
        }
    }
    return true;
}

bool InstTE::Write(std::vector<uint8_t>& out, const PresentationLibrary& library) const
{
    bool whole = WriteText(out, library);
    const size_t count = std::min(attributes.size(), kMaxShort);
    whole = whole && count == attributes.size();
    AppendU16(out, static_cast<uint16_t>(count));
    for (size_t i = 0; i < count; ++i) {
        whole = WriteShortString(out, attributes[i]) && whole;
    }
    return whole;
}

bool InstTE::Equals(const InstBS* other) const
{
    const InstTE* same = SameKind<InstTE>(*this, other);
    return same != nullptr && TextEquals(*same) && attributes == same->attributes;
}

void InstTE::Hash(uint64_t& seed) const
{
    HashText(seed);
    for (const std::string& attribute : attributes) {
        HashCombineText(seed, attribute);
    }
}

// SY, SYA, SYD

bool InstSY::Read(ByteCursor& cursor, const PresentationLibrary& library)
{
    return ReadDrawingReference(cursor, library.symbols, symbol);
}

bool InstSY::Write(std::vector<uint8_t>& out, const PresentationLibrary& library) const
{
    return WriteDrawingReference(out, library.symbols, symbol);
}

bool InstSY::Equals(const InstBS* other) const
{
    const InstSY* same = SameKind<InstSY>(*this, other);
    return same != nullptr && symbol == same->symbol;
}

void InstSY::Hash(uint64_t& seed) const
{
    HashCombineInteger(seed, Code());
    HashCombineInteger(seed, symbol);
}

bool InstSYA::Read(ByteCursor& cursor, const PresentationLibrary& library)
{
    return InstSY::Read(cursor, library) && cursor.ReadText(attribute);
}

bool InstSYA::Write(std::vector<uint8_t>& out, const PresentationLibrary& library) const
{
    const bool whole = InstSY::Write(out, library);
    return WriteShortString(out, attribute) && whole;
}

bool InstSYA::Equals(const InstBS* other) const
{
    const InstSYA* same = SameKind<InstSYA>(*this, other);
    return same != nullptr && symbol == same->symbol && attribute == same->attribute;
}

void InstSYA::Hash(uint64_t& seed) const
{
    InstSY::Hash(seed);
    HashCombineText(seed, attribute);
}

bool InstSYD::Read(ByteCursor& cursor, const PresentationLibrary& library)
{
    return InstSY::Read(cursor, library) && ReadF32(cursor, rotation);
}

bool InstSYD::Write(std::vector<uint8_t>& out, const PresentationLibrary& library) const
{
    const bool whole = InstSY::Write(out, library);
    AppendF32(out, rotation);
    return whole;
}

bool InstSYD::Equals(const InstBS* other) const
{
    const InstSYD* same = SameKind<InstSYD>(*this, other);
    return same != nullptr && symbol == same->symbol && rotation == same->rotation;
}

void InstSYD::Hash(uint64_t& seed) const
{
    InstSY::Hash(seed);
    HashCombineFloat(seed, rotation);
}

// SYS, DIR, SEC: run time only, no body.

bool InstSYS::Read(ByteCursor&, const PresentationLibrary&)
{
    return true;
}

bool InstSYS::Write(std::vector<uint8_t>&, const PresentationLibrary&) const
{
    return true;
}

bool InstSYS::Equals(const InstBS* other) const
{
    const InstSYS* same = SameKind<InstSYS>(*this, other);
    return same != nullptr && symbols == same->symbols;
}

void InstSYS::Hash(uint64_t& seed) const
{
    HashCombineInteger(seed, Code());
    for (uint16_t symbol : symbols) {
        HashCombineInteger(seed, symbol);
    }
}

bool InstDIR::Read(ByteCursor&, const PresentationLibrary&)
{
    return true;
}

bool InstDIR::Write(std::vector<uint8_t>&, const PresentationLibrary&) const
{
    return true;
}

bool InstDIR::Equals(const InstBS* other) const
{
    const InstDIR* same = SameKind<InstDIR>(*this, other);
    return same != nullptr && range == same->range && orientation == same->orientation;
}

void InstDIR::Hash(uint64_t& seed) const
{
    HashCombineInteger(seed, Code());
    HashCombineFloat(seed, range);
    HashCombineFloat(seed, orientation);
}

bool InstSEC::Read(ByteCursor&, const PresentationLibrary&)
{
    return true;
}

bool InstSEC::Write(std::vector<uint8_t>&, const PresentationLibrary&) const
{
    return true;
}

bool InstSEC::Equals(const InstBS* other) const
{
    const InstSEC* same = SameKind<InstSEC>(*this, other);
    return same != nullptr && range == same->range && sectorStart == same->sectorStart &&
           sectorEnd == same->sectorEnd && arcRadius == same->arcRadius && colour == same->colour;
}

void InstSEC::Hash(uint64_t& seed) const
{
    HashCombineInteger(seed, Code());
    HashCombineFloat(seed, range);
    HashCombineFloat(seed, sectorStart);
    HashCombineFloat(seed, sectorEnd);
    HashCombineInteger(seed, arcRadius);
    HashCombineInteger(seed, colour);
}

// LS, LC

bool InstLS::Read(ByteCursor& cursor, const PresentationLibrary& library)
{
    return ReadEnum(cursor, pattern) && cursor.ReadU8(width) && ReadColourToken(cursor, library, colour);
}

bool InstLS::Write(std::vector<uint8_t>& out, const PresentationLibrary& library) const
{
    AppendEnum(out, pattern);
    AppendU8(out, width);
    return WriteColourToken(out, library, colour);
}

bool InstLS::Equals(const InstBS* other) const
{
    const InstLS* same = SameKind<InstLS>(*this, other);
    return same != nullptr && pattern == same->pattern && width == same->width && colour == same->colour;
}

void InstLS::Hash(uint64_t& seed) const
{
    HashCombineInteger(seed, Code());
    HashCombineInteger(seed, pattern);
    HashCombineInteger(seed, width);
    HashCombineInteger(seed, colour);
}

bool InstLC::Read(ByteCursor& cursor, const PresentationLibrary& library)
{
    return ReadDrawingReference(cursor, library.linestyles, linestyle);
}

bool InstLC::Write(std::vector<uint8_t>& out, const PresentationLibrary& library) const
{
    return WriteDrawingReference(out, library.linestyles, linestyle);
}

bool InstLC::Equals(const InstBS* other) const
{
    const InstLC* same = SameKind<InstLC>(*this, other);
    return same != nullptr && linestyle == same->linestyle;
}

void InstLC::Hash(uint64_t& seed) const
{
    HashCombineInteger(seed, Code());
    HashCombineInteger(seed, linestyle);
}

// AC, AP

bool InstAC::Read(ByteCursor& cursor, const PresentationLibrary& library)
{
    return ReadColourToken(cursor, library, colour) && cursor.ReadU8(alpha);
}

bool InstAC::Write(std::vector<uint8_t>& out, const PresentationLibrary& library) const
{
    const bool whole = WriteColourToken(out, library, colour);
    AppendU8(out, alpha);
    return whole;
}

bool InstAC::Equals(const InstBS* other) const
{
    const InstAC* same = SameKind<InstAC>(*this, other);
    return same != nullptr && colour == same->colour && alpha == same->alpha;
}

void InstAC::Hash(uint64_t& seed) const
{
    HashCombineInteger(seed, Code());
    HashCombineInteger(seed, colour);
    HashCombineInteger(seed, alpha);
}

bool InstAP::Read(ByteCursor& cursor, const PresentationLibrary& library)
{
    return ReadDrawingReference(cursor, library.patterns, pattern);
}

bool InstAP::Write(std::vector<uint8_t>& out, const PresentationLibrary& library) const
{
    return WriteDrawingReference(out, library.patterns, pattern);
}

bool InstAP::Equals(const InstBS* other) const
{
    const InstAP* same = SameKind<InstAP>(*this, other);
    return same != nullptr && pattern == same->pattern;
}

void InstAP::Hash(uint64_t& seed) const
{
    HashCombineInteger(seed, Code());
    HashCombineInteger(seed, pattern);
}

// CS, DP, SL

bool InstCS::Read(ByteCursor& cursor, const PresentationLibrary&)
{
    return ReadEnum(cursor, procedure);
}

bool InstCS::Write(std::vector<uint8_t>& out, const PresentationLibrary&) const
{
    AppendEnum(out, procedure);
    return true;
}

bool InstCS::Equals(const InstBS* other) const
{
    const InstCS* same = SameKind<InstCS>(*this, other);
    return same != nullptr && procedure == same->procedure;
}

void InstCS::Hash(uint64_t& seed) const
{
    HashCombineInteger(seed, Code());
    HashCombineInteger(seed, procedure);
}

bool InstDP::Read(ByteCursor& cursor, const PresentationLibrary&)
{
    return cursor.ReadText(text);
}

bool InstDP::Write(std::vector<uint8_t>& out, const PresentationLibrary&) const
{
    return WriteShortString(out, text);
}

bool InstDP::Equals(const InstBS* other) const
{
    const InstDP* same = SameKind<InstDP>(*this, other);
    return same != nullptr && text == same->text;
}

void InstDP::Hash(uint64_t& seed) const
{
    HashCombineInteger(seed, Code());
    HashCombineText(seed, text);
}

bool InstSL::Read(ByteCursor& cursor, const PresentationLibrary& library)
{
    return ReadColourToken(cursor, library, colour) && cursor.ReadU8(width) && ReadEnum(cursor, cap) &&
           ReadEnum(cursor, join);
}

bool InstSL::Write(std::vector<uint8_t>& out, const PresentationLibrary& library) const
{
    const bool whole = WriteColourToken(out, library, colour);
    AppendU8(out, width);
    AppendEnum(out, cap);
    AppendEnum(out, join);
    return whole;
}

bool InstSL::Equals(const InstBS* other) const
{
    const InstSL* same = SameKind<InstSL>(*this, other);
    return same != nullptr && colour == same->colour && width == same->width && cap == same->cap && join == same->join;
}

void InstSL::Hash(uint64_t& seed) const
{
    HashCombineInteger(seed, Code());
    HashCombineInteger(seed, colour);
    HashCombineInteger(seed, width);
    HashCombineInteger(seed, cap);
    HashCombineInteger(seed, join);
}

}  // namespace Velkor
