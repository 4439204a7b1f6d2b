// Loads arbitrary bytes as an S-57 dictionary ("DIC" stream). A load that succeeds must write back bytes that load
// again to the same dictionary, and a JSON form that reads back writes the same text. Nothing may read out of
// bounds or crash.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "chart/ByteReader.h"
#include "chart/S57Dictionary.h"

namespace {

void Check(bool condition)
{
    if (!condition) {
        __builtin_trap();
    }
}

bool Load(Velkor::S57Dictionary& dictionary, const uint8_t* data, size_t size)
{
    Velkor::MemReader reader(data, static_cast<int32_t>(size));
    return dictionary.Load(&reader);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Velkor;
    if (size > (size_t{1} << 20)) {
        return 0;
    }
    S57Dictionary dictionary;
    if (!Load(dictionary, data, size)) {
        Check(dictionary.ObjectClasses().empty() && dictionary.Attributes().empty());
        Check(dictionary.LastLoadError() != DictionaryLoadError::None);
        return 0;
    }
    for (const auto& objectClass : dictionary.ObjectClasses()) {
        Check(dictionary.FindObjectClass(objectClass->acronym) == objectClass.get());
        Check(dictionary.ObjectClassCode(objectClass->acronym) == objectClass->code);
    }
    const std::vector<uint8_t> written = WriteS57Dictionary(dictionary);
    S57Dictionary again;
    Check(Load(again, written.data(), written.size()));
    Check(WriteS57Dictionary(again) == written);

    // The JSON form may refuse what the binary form holds (texts that are not UTF-8 are written replaced, and may
    // then repeat an acronym); what it reads must write the same text again.
    const std::string text = S57DictionaryToJson(dictionary);
    S57Dictionary fromJson;
    if (S57DictionaryFromJson(text, fromJson)) {
        Check(S57DictionaryToJson(fromJson) == text);
    }
    return 0;
}
