#include "tests/support/net/ShipBlockWriter.h"

#include <cstdint>
#include <string>
#include <vector>

#include <msgpack.hpp>
#include <zlib.h>

namespace Velkor::TestSupport {

namespace {

// msgpack-c's packer writes into this buffer.
struct ByteSink {
    std::vector<uint8_t>& bytes;
    void write(const char* data, size_t size) { bytes.insert(bytes.end(), data, data + size); }
};

}  // namespace

MsgpackWriter& MsgpackWriter::Array(uint32_t count)
{
    ByteSink sink{bytes_};
    msgpack::packer<ByteSink>(sink).pack_array(count);
    return *this;
}

MsgpackWriter& MsgpackWriter::Map(uint32_t count)
{
    ByteSink sink{bytes_};
    msgpack::packer<ByteSink>(sink).pack_map(count);
    return *this;
}

MsgpackWriter& MsgpackWriter::Int(int64_t value)
{
    ByteSink sink{bytes_};
    msgpack::packer<ByteSink>(sink).pack_int64(value);
    return *this;
}

MsgpackWriter& MsgpackWriter::Uint(uint64_t value)
{
    ByteSink sink{bytes_};
    msgpack::packer<ByteSink>(sink).pack_uint64(value);
    return *this;
}

MsgpackWriter& MsgpackWriter::Str(std::string_view text)
{
    ByteSink sink{bytes_};
    msgpack::packer<ByteSink> packer(sink);
    packer.pack_str(static_cast<uint32_t>(text.size()));
    packer.pack_str_body(text.data(), static_cast<uint32_t>(text.size()));
    return *this;
}

MsgpackWriter& MsgpackWriter::Bin(std::string_view bytes)
{
    ByteSink sink{bytes_};
    msgpack::packer<ByteSink> packer(sink);
    packer.pack_bin(static_cast<uint32_t>(bytes.size()));
    packer.pack_bin_body(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return *this;
}

MsgpackWriter& MsgpackWriter::Nil()
{
    ByteSink sink{bytes_};
    msgpack::packer<ByteSink>(sink).pack_nil();
    return *this;
}

MsgpackWriter& MsgpackWriter::Bool(bool value)
{
    ByteSink sink{bytes_};
    msgpack::packer<ByteSink> packer(sink);
    if (value) {
        packer.pack_true();
    } else {
        packer.pack_false();
    }
    return *this;
}

MsgpackWriter& MsgpackWriter::Double(double value)
{
    ByteSink sink{bytes_};
    msgpack::packer<ByteSink>(sink).pack_double(value);
    return *this;
}

MsgpackWriter& MsgpackWriter::Raw(const std::vector<uint8_t>& bytes)
{
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

MsgpackWriter& MsgpackWriter::Record(const ShipEntry& entry, uint32_t count, uint32_t extra)
{
    count = count > 11 ? 11 : count;
    Array(count + extra);
    for (uint32_t item = 0; item < count; ++item) {
        switch (item) {
        case 0: Int(entry.id); break;
        case 1: Uint(entry.mmsi); break;
        case 2: Uint(entry.length); break;
        case 3: Uint(entry.width); break;
        case 4: Uint(entry.left); break;
        case 5: Uint(entry.trail); break;
        case 6: Str(entry.name); break;
        case 7: Str(entry.callSign); break;
        case 8: Uint(entry.imo); break;
        case 9: Uint(entry.shipType); break;
        default: Uint(entry.source); break;
        }
    }
    for (uint32_t item = 0; item < extra; ++item) {
        Nil();
    }
    return *this;
}

std::vector<uint8_t> PackShipBlock(const ShipBatch& batch)
{
    MsgpackWriter writer;
    writer.Array(2).Int(batch.version).Array(static_cast<uint32_t>(batch.entries.size()));
    for (const ShipEntry& entry : batch.entries) {
        writer.Record(entry);
    }
    return writer.Bytes();
}

std::string CompressBlock(const std::vector<uint8_t>& bytes)
{
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::string out(size, '\0');
    if (compress(reinterpret_cast<Bytef*>(out.data()), &size, bytes.data(), static_cast<uLong>(bytes.size())) != Z_OK) {
        return {};
    }
    out.resize(size);
    return out;
}

std::string ShipBlockBody(const ShipBatch& batch)
{
    return CompressBlock(PackShipBlock(batch));
}

}  // namespace Velkor::TestSupport
