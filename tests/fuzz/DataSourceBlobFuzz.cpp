// Feeds arbitrary bytes to the readers of a data source's registry blobs: the FIELDS schema blob and the STYLE
// blob's count. Neither may read out of bounds; a schema that reads whole has an index entry per field and reads
// back unchanged after it is written again.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "chart/DataSourceLayer.h"

namespace {

void Check(bool condition)
{
    if (!condition) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Velkor;
    const std::span<const uint8_t> bytes(data, size);

    FieldList fields;
    if (DecodeFieldsBlob(bytes, fields)) {
        Check(size >= 4);
        Check(fields.Index().size() == fields.Size());
        // The names a schema ends up with are unique, so writing and reading it again changes nothing.
        const std::vector<uint8_t> encoded = EncodeFieldsBlob(fields);
        FieldList again;
        Check(DecodeFieldsBlob(encoded, again));
        Check(again.Size() == fields.Size());
        for (size_t i = 0; i < fields.Size(); ++i) {
            Check(again.Fields()[i]->name == fields.Fields()[i]->name);
            Check(again.Fields()[i]->kind == fields.Fields()[i]->kind);
        }
        Check(EncodeFieldsBlob(again) == encoded);
    } else {
        Check(fields.Size() == 0);
    }

    std::span<const uint8_t> body;
    if (StyleBlobBody(bytes, body)) {
        Check(size >= 4 && body.data() == data + 4 && body.size() <= size - 4);
    } else {
        Check(body.empty());
    }
    return 0;
}
