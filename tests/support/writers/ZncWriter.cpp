/*
 * Lays out a chart cell as one byte vector, taking each offset from the vector's current end.
 * WriteZncCell reserves zeros for the header and descriptors, then appends point arrays, geometry
 * blocks with records, entry blocks with index nodes, the optional reference block and the
 * portrayal block. The reserved front is filled last, when offsets, boxes and the CRC are known.
 * In this order a part refers only to parts already placed. The same offsets go to the caller in
 * the layout, which the functions that read and patch integers by position can use.
 */
#include "tests/support/writers/ZncWriter.h"

#include <algorithm>
#include <cstring>

namespace Velkor::Writers {

namespace {

constexpr size_t kHeaderSize = 120;
// Group g has its descriptor at 120 + 40g, so with three groups the data begins at 240.
constexpr size_t kDescriptorSize = 40;

struct Box {
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // Tells an untouched box from a real one at the origin, which would otherwise look the same.
    bool empty = true;

    // An empty receiver takes the other box whole, so its zeros never enter the union: adding (5,
    // 5, 5, 5) and then (1, 9, 1, 9) gives (1, 5, 5, 9).
    void Add(const Box& other)
    {
        if (other.empty) {
            return;
        }
        if (empty) {
            *this = other;
            return;
        }
        x1 = std::min(x1, other.x1);
        y1 = std::min(y1, other.y1);
        x2 = std::max(x2, other.x2);
        y2 = std::max(y2, other.y2);
    }
};

// Appends little-endian values to a vector that it only refers to. The vector must outlive it, and
// may also be appended to directly between calls, as ZncFeatureRecord does.
class Bytes {
public:
    explicit Bytes(std::vector<uint8_t>& out) : out_(out) {}
    void U8(uint8_t v) { out_.push_back(v); }
    void U16(uint16_t v)
    {
        U8(static_cast<uint8_t>(v));
        U8(static_cast<uint8_t>(v >> 8));
    }
    void U32(uint32_t v)
    {
        for (int shift = 0; shift < 32; shift += 8) {
            U8(static_cast<uint8_t>(v >> shift));
        }
    }
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void U64(uint64_t v)
    {
        U32(static_cast<uint32_t>(v));
        U32(static_cast<uint32_t>(v >> 32));
    }
    void F64(double v)
    {
        uint64_t bits;
        static_assert(sizeof(bits) == sizeof(v));
        // Copying the bit pattern avoids the undefined behaviour of reading a double through an
        // integer pointer.
        std::memcpy(&bits, &v, sizeof(bits));
        U64(bits);
    }
    void Raw(const std::vector<uint8_t>& bytes) { out_.insert(out_.end(), bytes.begin(), bytes.end()); }
    void Box4(const Box& b)
    {
        I32(b.x1);
        I32(b.y1);
        I32(b.x2);
        I32(b.y2);
    }
    // The place where the next byte will land, so it has to be read before the block that it
    // describes is appended.
    int32_t Offset() const { return static_cast<int32_t>(out_.size()); }

private:
    std::vector<uint8_t>& out_;
};

// Entries of such a group carry a depth as well. EntrySize and the entry loop in WriteZncCell both
// ask here, which keeps them in agreement.
bool IsSoundingGroup(const ZncGroup& group)
{
    return group.geometry == 1 && group.objectClass == 129;
}

// A point entry is x, y, a flag byte and the record offset, 4 + 4 + 1 + 4 = 13 bytes, and a depth
// adds 4. Other entries are a 16-byte box with the offset and size of the geometry block. A change
// to the entry loop must be repeated here.
size_t EntrySize(const ZncGroup& group)
{
    if (group.geometry == 1) {
        return IsSoundingGroup(group) ? 17 : 13;
    }
    return 24;
}

// A point grows by the margin on each side: x 100 with margin 5 spans 95 to 105. Other features
// cover the points of the edges they use; an edge index out of range makes at() throw.
Box FeatureBox(const ZncCell& cell, const ZncGroup& group, const ZncFeature& feature)
{
    Box box;
    if (group.geometry == 1) {
        box = {feature.x - group.boxMargin, feature.y - group.boxMargin, feature.x + group.boxMargin,
               feature.y + group.boxMargin, false};
        return box;
    }
    for (const ZncEdgeUse& use : feature.edges) {
        for (const ZncPoint& p : cell.edges.at(static_cast<size_t>(use.edge)).points) {
            box.Add({p.x, p.y, p.x, p.y, false});
        }
    }
    // With the flag cleared, this box counts in the unions above it, which then take in the
    // origin.
    if (box.empty) {
        box.empty = false;  // a feature without points gets the empty box at 0
    }
    return box;
}

// An index child: the box, the offset and the count of a node or an entry block.
struct Child {
    Box box;
    int32_t offset = 0;
    int32_t count = 0;
};

}  // namespace

// The common reflected CRC-32, as in zlib: the nine ASCII digits 123456789 give 0xCBF43926. Empty
// input gives 0.
uint32_t ZncCrc32(const uint8_t* data, size_t size)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
        }
    }
    return ~crc;
}

// Overwrites in place and never grows the vector. Past the end at() throws, by which time the
// bytes that did fit have been changed.
void PutInt32(std::vector<uint8_t>& bytes, size_t offset, int32_t value)
{
    for (size_t i = 0; i < 4; ++i) {
        bytes.at(offset + i) = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
    }
}

void PutUInt16(std::vector<uint8_t>& bytes, size_t offset, uint16_t value)
{
    bytes.at(offset) = static_cast<uint8_t>(value);
    bytes.at(offset + 1) = static_cast<uint8_t>(value >> 8);
}

// The counterpart of PutInt32: 9C FF FF FF reads as -100.
int32_t GetInt32(const std::vector<uint8_t>& bytes, size_t offset)
{
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) {
        value |= static_cast<uint32_t>(bytes.at(offset + i)) << (8 * i);
    }
    return static_cast<int32_t>(value);
}

// The body is built first because its length leads the record, not counting its own 4 bytes. Apart
// from the unread bytes and the value block, one attribute with a 3-byte value and no further
// values give 2 + 4 + 2 + 3 + 2 + 2 = 15 body bytes.
std::vector<uint8_t> ZncFeatureRecord(const ZncFeature& feature)
{
    std::vector<uint8_t> body;
    Bytes out(body);
    body.insert(body.end(), feature.unread.begin(), feature.unread.end());
    out.U16(static_cast<uint16_t>(feature.attributes.size()));
    for (const ZncAttribute& attribute : feature.attributes) {
        out.I32(attribute.code);
        out.U16(static_cast<uint16_t>(attribute.value.size()));
        body.insert(body.end(), attribute.value.begin(), attribute.value.end());
    }
    for (const auto* values : {&feature.firstValues, &feature.secondValues}) {
        out.U16(static_cast<uint16_t>(values->size()));
        for (uint64_t value : *values) {
            out.U64(value);
        }
    }
    out.Raw(feature.valueBlock);
    std::vector<uint8_t> record(4 + body.size());
    PutInt32(record, 0, static_cast<int32_t>(body.size()));
    std::copy(body.begin(), body.end(), record.begin() + 4);
    return record;
}

// Offsets and sizes must come in the order of the feature's edges. Two edges take 4 + 1 + 2 = 7
// bytes, padded to 8, and 16 for the pairs, 24 in all before any ring data.
std::vector<uint8_t> ZncGeometryBlock(const ZncFeature& feature, const std::vector<int32_t>& edgeOffsets,
                                      const std::vector<int32_t>& edgeSizes, bool area)
{
    std::vector<uint8_t> block;
    Bytes out(block);
    const size_t edges = feature.edges.size();
    out.I32(static_cast<int32_t>(edges));
    out.U8(feature.featureFlags);
    for (const ZncEdgeUse& use : feature.edges) {
        out.U8(use.flags);
    }
    // Aligns the pairs relative to the start of the block, not of the file.
    while (block.size() % 4 != 0) {
        out.U8(0);
    }
    for (size_t i = 0; i < edges; ++i) {
        out.I32(edgeOffsets.at(i));
        out.I32(edgeSizes.at(i));
    }
    if (area && !feature.ringEdgeCounts.empty()) {
        out.I32(static_cast<int32_t>(feature.ringEdgeCounts.size()));
        // A single ring writes just the number 1, without its edge count. An area without rings
        // writes nothing here, not even a zero.
        if (feature.ringEdgeCounts.size() > 1) {
            for (int32_t count : feature.ringEdgeCounts) {
                out.I32(count);
            }
        }
    }
    return block;
}

std::vector<uint8_t> WriteZncCell(const ZncCell& cell, ZncLayout* layoutOut)
{
    ZncLayout layout;
    // The front is reserved at its final size, because the offsets taken below would all be wrong
    // if it grew later.
    std::vector<uint8_t> file(kHeaderSize + kDescriptorSize * cell.groups.size(), 0);
    Bytes out(file);

    // Point arrays.
    std::vector<int32_t> edgeSizes;
    for (const ZncEdge& edge : cell.edges) {
        // An edge is stored once, at 8 bytes per point, and the features that use it share its
        // offset.
        layout.edgeOffsets.push_back(out.Offset());
        edgeSizes.push_back(static_cast<int32_t>(8 * edge.points.size()));
        for (const ZncPoint& p : edge.points) {
            out.I32(p.x);
            out.I32(p.y);
        }
    }

    // Geometry blocks and records; a record follows its geometry block directly.
    layout.groups.resize(cell.groups.size());
    for (size_t g = 0; g < cell.groups.size(); ++g) {
        const ZncGroup& group = cell.groups[g];
        for (size_t f = 0; f < group.features.size(); ++f) {
            const ZncFeature& feature = group.features[f];
            ZncLayout::Feature placed;
            // Such a point repeats the placement of an earlier one in its group and appends no
            // record. Only features before f are placed yet, so any other index gets a record of
            // its own.
            if (group.geometry == 1 && feature.sharedRecord >= 0 && static_cast<size_t>(feature.sharedRecord) < f) {
                placed = layout.groups[g].features[static_cast<size_t>(feature.sharedRecord)];
                layout.groups[g].features.push_back(placed);
                continue;
            }
            // Points need no geometry block, as their entries hold the coordinates.
            if (group.geometry != 1) {
                std::vector<int32_t> offsets, sizes;
                for (const ZncEdgeUse& use : feature.edges) {
                    offsets.push_back(layout.edgeOffsets.at(static_cast<size_t>(use.edge)));
                    sizes.push_back(edgeSizes.at(static_cast<size_t>(use.edge)));
                }
                std::vector<uint8_t> block = ZncGeometryBlock(feature, offsets, sizes, group.geometry == 3);
                placed.geometryOffset = out.Offset();
                placed.geometrySize = static_cast<int32_t>(block.size());
                out.Raw(block);
            }
            std::vector<uint8_t> record = ZncFeatureRecord(feature);
            placed.recordOffset = out.Offset();
            placed.recordSize = static_cast<int32_t>(record.size());
            out.Raw(record);
            layout.groups[g].features.push_back(placed);
        }
    }

    // Entry blocks and index nodes.
    struct Descriptor {
        Box box;
        int32_t offset = 0;
        uint8_t flag = 0;
        uint8_t count = 0;
    };
    std::vector<Descriptor> descriptors(cell.groups.size());
    for (size_t g = 0; g < cell.groups.size(); ++g) {
        const ZncGroup& group = cell.groups[g];
        ZncLayout::Group& placed = layout.groups[g];
        const size_t entrySize = EntrySize(group);
        // By default a block takes as many entries as fit into 192 bytes: 14 of 13 bytes, 11 of 17
        // or 8 of 24.
        const size_t perBlock = group.entriesPerBlock > 0 ? static_cast<size_t>(group.entriesPerBlock)
                                                          : 192 / entrySize;
        const size_t n = group.features.size();
        // A flat index keeps the group in one block. Otherwise 20 features at 8 per block make
        // blocks of 8, 8 and 4.
        const size_t blockSize = group.index == ZncIndex::Flat ? std::max<size_t>(n, 1) : perBlock;
        std::vector<Child> blocks;
        for (size_t first = 0; first < n; first += blockSize) {
            Child block;
            block.offset = out.Offset();
            const size_t last = std::min(n, first + blockSize);
            block.count = static_cast<int32_t>(last - first);
            for (size_t i = first; i < last; ++i) {
                const ZncFeature& feature = group.features[i];
                const Box box = FeatureBox(cell, group, feature);
                block.box.Add(box);
                if (group.geometry == 1) {
                    out.I32(feature.x);
                    out.I32(feature.y);
                    if (IsSoundingGroup(group)) {
                        out.I32(feature.depth);
                    }
                    out.U8(feature.entryFlags);
                    out.I32(placed.features[i].recordOffset);
                } else {
                    out.Box4(box);
                    // The record's own offset isn't stored for lines and areas: it is the geometry
                    // offset plus the geometry size, which holds because the two were appended
                    // together.
                    out.I32(placed.features[i].geometryOffset);
                    out.I32(placed.features[i].geometrySize);
                }
            }
            placed.blockOffsets.push_back(block.offset);
            blocks.push_back(block);
        }
        Descriptor& descriptor = descriptors[g];
        for (const Child& block : blocks) {
            descriptor.box.Add(block.box);
        }
        if (group.index == ZncIndex::Flat) {
            // An empty group has no block and gets the current end of the data as its offset, with
            // a count of 0.
            descriptor.offset = blocks.empty() ? out.Offset() : blocks[0].offset;
            // The count field is one byte, which allows a flat group at most 255 features.
            descriptor.count = static_cast<uint8_t>(n);
            descriptor.flag = 0;
        } else {
            descriptor.flag = 1;
            std::vector<Child> level = blocks;
            uint8_t kind = 0;
            const size_t fanOut = static_cast<size_t>(std::max(group.fanOut, 1));
            // Builds the tree from the bottom up, with kind 0 for nodes over entry blocks and 1
            // for nodes over nodes. The second condition forces a node even over a single block,
            // so the descriptor points at a node and not at entries. With a fan-out of 8, 20
            // blocks give nodes of 8, 8 and 4 children, then a root of 3.
            while (level.size() > 1 || (kind == 0 && !level.empty())) {
                std::vector<Child> parents;
                for (size_t first = 0; first < level.size(); first += fanOut) {
                    Child node;
                    node.offset = out.Offset();
                    const size_t last = std::min(level.size(), first + fanOut);
                    node.count = static_cast<int32_t>(last - first);
                    // A node is this byte and 21 bytes per child: 16 for the box, 4 for the
                    // offset, 1 for the count. Eight children take 169 bytes.
                    out.U8(kind);
                    for (size_t i = first; i < last; ++i) {
                        out.Box4(level[i].box);
                        out.I32(level[i].offset);
                        out.U8(static_cast<uint8_t>(level[i].count));
                        node.box.Add(level[i].box);
                    }
                    placed.nodeOffsets.push_back(node.offset);
                    parents.push_back(node);
                }
                level = std::move(parents);
                kind = 1;
            }
            // A tree group without features has no node and keeps offset 0 and count 0, with the
            // flag still 1.
            if (!level.empty()) {
                descriptor.offset = level[0].offset;
                descriptor.count = static_cast<uint8_t>(level[0].count);
            }
        }
        placed.indexOffset = descriptor.offset;
    }

    // The reference block.
    int32_t referenceOffset = 0;
    // Without a block the offset stays 0 and goes into the header as such. A forced block without
    // references is 24 bytes, 8 zeros and four counts; each reference adds 12.
    if (!cell.references.empty() || cell.writeReferenceBlock) {
        referenceOffset = out.Offset();
        for (int i = 0; i < 8; ++i) {
            out.U8(0);
        }
        for (int32_t section = 0; section < 4; ++section) {
            out.I32(static_cast<int32_t>(std::count_if(cell.references.begin(), cell.references.end(),
                                                       [&](const ZncReference& r) { return r.section == section; })));
        }
        // One pass per section sorts the references by section while keeping their given order
        // within it. A section outside 0 to 3 is neither counted nor written.
        for (int32_t section = 0; section < 4; ++section) {
            for (const ZncReference& r : cell.references) {
                if (r.section != section) {
                    continue;
                }
                const ZncLayout::Feature& target =
                    layout.groups.at(static_cast<size_t>(r.group)).features.at(static_cast<size_t>(r.feature));
                out.I32(r.id);
                out.U16(r.part1);
                out.U16(r.part2);
                // Sections 0 and 1 lead to the record, 2 and 3 to the geometry block, which only
                // lines and areas have.
                out.I32(section < 2 ? target.recordOffset : target.geometryOffset);
            }
        }
    }
    layout.referenceBlockOffset = referenceOffset;

    // The portrayal block.
    layout.portrayalOffset = out.Offset();
    std::vector<uint8_t> portrayal = ZncPortrayalBlock(cell.portrayalRecords);
    // The raw bytes follow the packed records, and the size in the header covers both.
    portrayal.insert(portrayal.end(), cell.portrayalBlock.begin(), cell.portrayalBlock.end());
    out.Raw(portrayal);

    // Descriptors, then the header with their CRC.
    std::vector<uint8_t> descriptorBytes;
    for (size_t g = 0; g < cell.groups.size(); ++g) {
        const ZncGroup& group = cell.groups[g];
        const Descriptor& d = descriptors[g];
        std::vector<uint8_t> raw;
        Bytes put(raw);
        put.I32(group.objectClass);
        put.I32(group.primaryRecord);
        put.I32(group.alternateRecord);
        put.I32(group.scale);
        put.Box4(d.box);
        put.I32(d.offset);
        put.U8(d.flag);
        put.U8(d.count);
        put.U8(group.geometry);
        put.U8(0);
        descriptorBytes.insert(descriptorBytes.end(), raw.begin(), raw.end());
        layout.groups[g].descriptorOffset = static_cast<int32_t>(kHeaderSize + kDescriptorSize * g);
    }
    // Taken over the plain descriptors, so it has to come before the loop below changes them in
    // place.
    const uint32_t crc = descriptorBytes.empty() ? 0 : ZncCrc32(descriptorBytes.data(), descriptorBytes.size());
    if (cell.encipher) {
        // A 40-byte descriptor is five steps of 8, so no partial block is left over.
        for (size_t at = 0; at < descriptorBytes.size(); at += 8) {
            cell.encipher(descriptorBytes.data() + at);
        }
    }
    std::copy(descriptorBytes.begin(), descriptorBytes.end(), file.begin() + kHeaderSize);

    std::vector<uint8_t> header;
    Bytes put(header);
    put.U8('Z');
    put.U8('N');
    put.U8('C');
    put.U8(cell.version);
    put.I32(cell.dateStamp);
    put.I32(layout.portrayalOffset);
    put.I32(static_cast<int32_t>(portrayal.size()));
    // The 16 bytes put so far are filled up with zeros to 52, and the next put continues from
    // there.
    header.resize(52, 0);
    put.I32(cell.header52);
    put.U32(cell.soundingDivisor);
    for (double value : cell.extent) {
        put.F64(value);
    }
    put.I32(static_cast<int32_t>(cell.groups.size()));
    put.I32(cell.header96);
    put.I32(cell.header100);
    put.U8(0);
    put.U8(0);
    put.U8(cell.header106);
    put.U8(cell.encipher ? 1 : 0);
    put.U32(crc);
    put.I32(referenceOffset);
    put.U8(cell.header116);
    header.resize(kHeaderSize, 0);
    if (cell.encipher) {
        // Concerns the last 8 header bytes alone, and must wait until the header has its full 120.
        cell.encipher(header.data() + 112);
    }
    std::copy(header.begin(), header.end(), file.begin());

    if (layoutOut != nullptr) {
        *layoutOut = std::move(layout);
    }
    return file;
}

// Returns the object so that calls can be chained.
ZncInstructionBytes& ZncInstructionBytes::U8(uint8_t value)
{
    bytes_.push_back(value);
    return *this;
}

ZncInstructionBytes& ZncInstructionBytes::U16(uint16_t value)
{
    return U8(static_cast<uint8_t>(value)).U8(static_cast<uint8_t>(value >> 8));
}

// Low half first, and low byte first within each half: 70000 is 0x00011170 and becomes 70 11 01
// 00.
ZncInstructionBytes& ZncInstructionBytes::I32(int32_t value)
{
    const auto bits = static_cast<uint32_t>(value);
    return U16(static_cast<uint16_t>(bits)).U16(static_cast<uint16_t>(bits >> 16));
}

ZncInstructionBytes& ZncInstructionBytes::F32(float value)
{
    uint32_t bits;
    static_assert(sizeof(bits) == sizeof(value));
    std::memcpy(&bits, &value, sizeof(bits));
    return I32(static_cast<int32_t>(bits));
}

// The length leads and no terminator follows: AB gives 02 00 41 42. Its 16 bits allow 65535 bytes.
ZncInstructionBytes& ZncInstructionBytes::Text(std::string_view text)
{
    U16(static_cast<uint16_t>(text.size()));
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    return *this;
}

// Each record is 11 bytes and its instructions, with no padding and no overall count, so the
// instruction length is what leads to the next record. Instructions of 10 and 0 bytes give 21 + 11
// = 32 bytes.
std::vector<uint8_t> ZncPortrayalBlock(const std::vector<ZncPortrayalRecord>& records)
{
    std::vector<uint8_t> block;
    Bytes put(block);
    for (const ZncPortrayalRecord& record : records) {
        put.U8(record.priority);
        put.U8(record.radar);
        put.U8(record.category);
        put.I32(record.viewingGroup);
        put.I32(static_cast<int32_t>(record.instructions.size()));
        put.Raw(record.instructions);
    }
    return block;
}

}  // namespace Velkor::Writers
