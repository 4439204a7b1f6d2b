// One typed field value (kinds of base/FieldInfo.h) and its conversions to the other kinds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/FieldInfo.h"

namespace Velkor {

class Value {
public:
    Value() = default;

    void SetInt(int32_t value);
    void SetInt64(int64_t value);
    void SetDouble(double value);
    void SetText(std::string_view text);
    void SetBlob(const void* data, size_t size);
    void SetBool(bool value);
    // Kind 0 and no payload.
    void Clear();

    uint8_t Kind() const { return kind_; }
    // The bytes of a text or blob; empty for other kinds.
    const std::string& Bytes() const { return bytes_; }

    // Conversions; kind 0 gives 0, 0.0 and empty text.
    //  - a double rounds half away from zero, clamped to the target range (NaN gives 0);
    //  - a text is read as a decimal number prefix (none gives 0; out of range clamps);
    //  - a blob of exactly 4 (int) or 8 (int64, double) bytes is read little-endian, any other length gives 0;
    //  - a double as text has six significant digits in general notation, a blob is "0X" and two upper-case hex
    //    digits per byte, a boolean "TRUE" or "FALSE".
    int32_t ToInt() const;
    int64_t ToInt64() const;
    double ToDouble() const;
    std::string ToText() const;

private:
    uint8_t kind_ = kFieldEmpty;
    int64_t integer_ = 0;  // kinds 1, 2 and 6
    double real_ = 0.0;    // kind 3
    std::string bytes_;    // kinds 4 and 5
};

}  // namespace Velkor
