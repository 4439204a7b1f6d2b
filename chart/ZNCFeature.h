// Feature records of ZNC cells: the attributes of the record read last (CurrentFeature) and the typed value block
// that a record may carry for the conditional-symbology procedures.
//
// Record layout, at the offset that a feature-group entry gives (little-endian):
//   int32 n (body size, at least 14), then the body: 8 bytes not read, uint16 a, a attributes (int32 code,
//   uint16 length L, L bytes of text), uint16 p and p values of 8 bytes, uint16 q and q values of 8 bytes, then,
//   only when body bytes remain, a kind byte and the value block of that kind.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace Velkor {

class S57Dictionary;
class ZNCFile;

// A value block; its serialised form starts with the kind byte.
class FeatureValueBlock {
public:
    virtual ~FeatureValueBlock() = default;
    // Appends the serialised form to the bytes.
    virtual void Serialise(std::vector<uint8_t>& bytes) const = 0;
    virtual int32_t SerialisedSize() const = 0;
    virtual uint8_t Kind() const = 0;

    // The block of the kind from the bytes after the kind byte; null for an unknown kind or bytes that are too
    // short for the counts they hold (the record is then unreadable). used receives the bytes consumed.
    static std::unique_ptr<FeatureValueBlock> Parse(uint8_t kind, const uint8_t* data, size_t size, size_t& used);
    // Whether Parse knows the kind.
    static bool IsKnownKind(uint8_t kind) { return kind >= 1 && kind <= 4; }
};

// Kind 1: one byte (the topmark procedure).
class FeatureValueByte : public FeatureValueBlock {
public:
    explicit FeatureValueByte(uint8_t value = 0) : value_(value) {}
    void Serialise(std::vector<uint8_t>& bytes) const override;
    int32_t SerialisedSize() const override { return 2; }
    uint8_t Kind() const override { return 1; }
    uint8_t Value() const { return value_; }

private:
    uint8_t value_;
};

// Kind 2: pairs of doubles (the lights procedure).
class FeatureValueItems : public FeatureValueBlock {
public:
    FeatureValueItems() = default;
    explicit FeatureValueItems(std::vector<std::pair<double, double>> items) : items_(std::move(items)) {}
    void Serialise(std::vector<uint8_t>& bytes) const override;
    int32_t SerialisedSize() const override { return 16 * Count() + 5; }
    uint8_t Kind() const override { return 2; }
    int32_t Count() const { return static_cast<int32_t>(items_.size()); }
    const std::vector<std::pair<double, double>>& Items() const { return items_; }

private:
    std::vector<std::pair<double, double>> items_;
};

// Kind 3: a flag and doubles (DEPVAL and the underwater-hazard procedure; with flag 0 the least value counts).
class FeatureValueDoubles : public FeatureValueBlock {
public:
    FeatureValueDoubles() = default;
    FeatureValueDoubles(uint8_t flag, std::vector<double> values) : flag_(flag), values_(std::move(values)) {}
    void Serialise(std::vector<uint8_t>& bytes) const override;
    int32_t SerialisedSize() const override { return 8 * Count() + 6; }
    uint8_t Kind() const override { return 3; }
    uint8_t Flag() const { return flag_; }
    int32_t Count() const { return static_cast<int32_t>(values_.size()); }
    const std::vector<double>& Values() const { return values_; }

private:
    uint8_t flag_ = 0;
    std::vector<double> values_;
};

// Kind 4: count 4-bit groups (one per edge of an area for the depth-area procedure) packed two to a byte, group k
// in the low half of byte k / 2 when k is even and in the high half when odd; bits 0 and 1 of each group announce
// one double each, and the doubles follow in group order.
class FeatureValuePacked : public FeatureValueBlock {
public:
    FeatureValuePacked() = default;
    // groups holds one 4-bit group per element (upper bits ignored); values must hold ValueCount doubles.
    FeatureValuePacked(const std::vector<uint8_t>& groups, std::vector<double> values);
    void Serialise(std::vector<uint8_t>& bytes) const override;
    int32_t SerialisedSize() const override;
    uint8_t Kind() const override { return 4; }
    int32_t Count() const { return count_; }
    // Group k (0 <= k < Count()).
    uint8_t Group(int32_t k) const;
    // The number of set bits 0 and 1 over all groups.
    int32_t ValueCount() const;
    const std::vector<double>& Values() const { return values_; }

private:
    friend class FeatureValueBlock;
    int32_t count_ = 0;
    std::vector<uint8_t> packed_;  // ceil(count / 2) bytes
    std::vector<double> values_;
};

// The feature record read last (ZNCFile::ReadFeatureRecord). Attribute values refer into the record buffer, so
// they stay valid until the next read into the same object. The chart set owns the one instance that the chart
// passes and the chart queries share and guards it with its mutex, together with the cells (see CellReadState).
class CurrentFeature {
public:
    // The value bytes of the attribute, or none. A record with the same code twice keeps the later value.
    std::optional<std::string_view> FindAttribute(int32_t code) const;
    // Value 0 and missing true first. False when the code is 0 or the attribute is absent; true when present. A
    // non-empty value is read as a decimal integer (the C library's way; saturated to 32 bits) and clears missing.
    bool AttrInt(int32_t code, int32_t& value, bool& missing) const;
    // As AttrInt, the value read as a decimal floating-point number (0 when it is not one).
    bool AttrDouble(int32_t code, double& value, bool& missing) const;
    // The attribute named by its acronym in the dictionary; false without a dictionary or for an unknown acronym.
    bool AttrDouble(const S57Dictionary* dictionary, std::string_view acronym, double& value, bool& missing) const;
    // Clears the flags; presence as AttrInt. A non-empty value is split at "," when it has a comma, else at "/"
    // when it has a slash, else taken whole (trimmed); each piece v with 0 <= v <= 31 sets flags[v].
    bool AttrIntList(int32_t code, std::array<bool, 32>& flags) const;

    // Body size in bytes; 0 after a failed read.
    int32_t BodySize() const { return bodySize_; }
    int32_t AttributeCount() const { return static_cast<int32_t>(attributes_.size()); }
    // Body positions of the two 8-byte value arrays (their uint16 counts); 0 before a successful read.
    int32_t FirstArrayPosition() const { return firstArray_; }
    int32_t SecondArrayPosition() const { return secondArray_; }
    // The record's value block, or null.
    const FeatureValueBlock* ValueBlock() const { return valueBlock_.get(); }

    // Empties the record.
    void Clear();

private:
    friend class ZNCFile;
    // Parses the body of size bytes now in the buffer; false (and empty) when a count runs past the body.
    bool ParseBody(int32_t size);

    struct Attribute {
        int32_t code;
        int32_t position;  // of the value bytes in the buffer
        uint16_t length;
    };
    std::vector<Attribute> attributes_;  // sorted by code, one per code
    int32_t bodySize_ = 0;
    std::vector<uint8_t> buffer_;  // only grows, to the largest body read
    int32_t firstArray_ = 0;
    int32_t secondArray_ = 0;
    std::unique_ptr<FeatureValueBlock> valueBlock_;
};

}  // namespace Velkor
