/*
 * Tests portrayal records from single record to whole cell: their packed bytes, equality and hash,
 * the pool that keeps one record per content, and the loading of a cell's record block. Records
 * are made from S-52 instruction text or read from sample cells written in memory. Loaded records
 * live in the process-wide pool and cells only point to them, so clearing the pool affects open
 * cells as well. The last tests damage or shorten the block and check that loading reports a
 * reason or yields usable records.
 */
#include "chart/PortrayalRecords.h"

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

#include "chart/InstructionText.h"
#include "chart/ZNCFile.h"
#include "tests/chart/InstructionFixture.h"
#include "tests/chart/ZncSamples.h"

namespace Velkor {
namespace {

using namespace TestSupport;

using Bytes = std::vector<uint8_t>;

// The pool is a singleton that outlives a test, so it is emptied on both sides of each one.
// Without that, the exact pool sizes expected below would depend on which tests ran before.
class PortrayalRecords : public ::testing::Test {
protected:
    void SetUp() override
    {
        PortrayalRecordPool::Instance().Clear();
        library_ = MakeInstructionLibrary();
    }
    void TearDown() override { PortrayalRecordPool::Instance().Clear(); }

    // The member order matters. The layout comes before the bytes because the writer fills it
    // while the bytes are being initialised. The bytes come before the file because the file reads
    // them in place, and members are destroyed in reverse order, so the file goes first.
    struct Cell {
        ZncLayout layout;
        Bytes bytes;
        ZNCFile file;

        explicit Cell(const ZncCell& source) : bytes(WriteZncCell(source, &layout)) {}
        // The file keeps reading from this buffer, so the vector must not be resized after
        // opening. Changing bytes in place is possible and is used below. Calling this again
        // reopens the same bytes.
        bool Open() { return file.OpenMemory(bytes.data(), bytes.size()); }
    };

    // Builds a record from its head fields and instruction text. The parse result is not checked,
    // so a misspelt instruction shows up only as a failed comparison in the test. An empty text
    // gives an empty list.
    std::unique_ptr<PortrayalRecord> Record(uint8_t priority, uint8_t radar, uint8_t category, int32_t group,
                                            const std::string& instructions)
    {
        auto record = std::make_unique<PortrayalRecord>();
        record->displayPriority = priority;
        record->radar = radar;
        record->displayCategory = category;
        record->viewingGroup = group;
        ParseS52Instructions(instructions, *library_, record->instructions);
        return record;
    }

    std::unique_ptr<PresentationLibrary> library_;
};

TEST_F(PortrayalRecords, WriterGoldenBytes)
{
    // Traced through the bytes: priority 5, radar 1, category 2, then 26220 = 0x666C as 6C 66 00
    // 00, low byte first. The list length follows as 09 00 00 00. The nine list bytes are the code
    // 0B, the name length 05 00, the five letters of DEPDW and a last FF, which stands there when
    // AC gives no second parameter.
    const auto record = Record(5, 1, 2, 26220, "AC(DEPDW)");
    Bytes bytes;
    EXPECT_TRUE(AppendPortrayalRecord(bytes, *record, *library_));
    const Bytes expected = {0x05, 0x01, 0x02, 0x6C, 0x66, 0x00, 0x00, 0x09, 0x00, 0x00,
                            0x00, 0x0B, 0x05, 0x00, 0x44, 0x45, 0x50, 0x44, 0x57, 0xFF};
    EXPECT_EQ(bytes, expected);
    // The test writer packs the same record the same way.
    EXPECT_EQ(ZncPortrayalBlock({{5, 1, 2, 26220, ZncInstructionBytes().AC("DEPDW", 255)}}), expected);

    // A block is its records back to back; an empty list has length 0.
    const auto empty = Record(0, 0, 0, -1, "");
    Bytes block;
    // The null entry is skipped without failing the write and leaves no bytes. The result is the
    // 20 bytes from above plus an 11-byte head whose viewing group -1 is stored as FF FF FF FF.
    EXPECT_TRUE(WritePortrayalRecordBlock(block, {record.get(), nullptr, empty.get()}, *library_));
    Bytes both = expected;
    both.insert(both.end(), {0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00});
    EXPECT_EQ(block, both);
}

TEST_F(PortrayalRecords, EqualityAndHash)
{
    const auto a = Record(5, 0, 2, 26220, "SY(ACHARE51);LS(DASH,2,CHMGD)");
    EXPECT_TRUE(PortrayalRecord::Equals(*a, *Record(5, 0, 2, 26220, "SY(ACHARE51);LS(DASH,2,CHMGD)")));
    EXPECT_EQ(PortrayalRecord::Hash(a.get()),
              PortrayalRecord::Hash(Record(5, 0, 2, 26220, "SY(ACHARE51);LS(DASH,2,CHMGD)").get()));
    // Each variant departs from the first record in one respect: priority, radar, category,
    // viewing group, instruction order, or a missing instruction. The fifth has the same two
    // instructions swapped, so order counts as content.
    const std::vector<std::unique_ptr<PortrayalRecord>> others = [&] {
        std::vector<std::unique_ptr<PortrayalRecord>> list;
        list.push_back(Record(6, 0, 2, 26220, "SY(ACHARE51);LS(DASH,2,CHMGD)"));
        list.push_back(Record(5, 1, 2, 26220, "SY(ACHARE51);LS(DASH,2,CHMGD)"));
        list.push_back(Record(5, 0, 1, 26220, "SY(ACHARE51);LS(DASH,2,CHMGD)"));
        list.push_back(Record(5, 0, 2, 26221, "SY(ACHARE51);LS(DASH,2,CHMGD)"));
        list.push_back(Record(5, 0, 2, 26220, "LS(DASH,2,CHMGD);SY(ACHARE51)"));
        list.push_back(Record(5, 0, 2, 26220, "SY(ACHARE51)"));
        return list;
    }();
    for (size_t i = 0; i < others.size(); ++i) {
        EXPECT_FALSE(PortrayalRecord::Equals(*a, *others[i])) << i;
        // Unequal records may in principle share a hash. The inputs here are fixed, so the check
        // gives the same answer on each run unless the hash function changes.
        EXPECT_NE(PortrayalRecord::Hash(a.get()), PortrayalRecord::Hash(others[i].get())) << i;
    }
    EXPECT_EQ(PortrayalRecord::Hash(nullptr), 0u);

    // From the seed 0: priority, radar and category one byte each, the viewing group four, then the instructions.
    const auto plain = Record(5, 1, 2, 0x01020304, "CS(DEPARE02)");
    const uint8_t head[] = {5, 1, 2};
    const uint8_t group[] = {0x04, 0x03, 0x02, 0x01};
    uint64_t expected = 0;
    // The three bytes are hashed and combined one at a time. Hashing them as one run of three
    // would give another value.
    for (const uint8_t& byte : head) {
        HashCombine(expected, Fnv1a64(&byte, 1));
    }
    HashCombine(expected, Fnv1a64(group, 4));
    // The instruction continues from the running value, which it changes in place, so it has to
    // come after the head fields.
    plain->instructions.At(0).Hash(expected);
    EXPECT_EQ(PortrayalRecord::Hash(plain.get()), expected);
}

TEST_F(PortrayalRecords, PoolKeepsOneRecordPerContent)
{
    PortrayalRecordPool& pool = PortrayalRecordPool::Instance();
    EXPECT_EQ(pool.Size(), 0u);
    // A null record gives null back and adds nothing; the sizes below count from 0.
    EXPECT_EQ(pool.Intern(nullptr), nullptr);
    const PortrayalRecord* first = pool.Intern(Record(5, 0, 2, 26220, "SY(ACHARE51)"));
    ASSERT_NE(first, nullptr);
    // The second record is a separate object with equal content. The pool takes ownership of it
    // and answers with the pointer it already holds, so callers can compare records by address.
    EXPECT_EQ(pool.Intern(Record(5, 0, 2, 26220, "SY(ACHARE51)")), first);
    EXPECT_EQ(pool.Size(), 1u);
    // Only the radar byte differs: another record.
    const PortrayalRecord* radar = pool.Intern(Record(5, 1, 2, 26220, "SY(ACHARE51)"));
    EXPECT_NE(radar, first);
    EXPECT_EQ(pool.Size(), 2u);
    // Many records: the pool grows past its first buckets and still finds each.
    std::vector<const PortrayalRecord*> pooled;
    for (int32_t group = 0; group < 200; ++group) {
        pooled.push_back(pool.Intern(Record(1, 0, 1, group, "AC(DEPDW,2)")));
    }
    // The second pass offers equal records again and must add none: the 2 from before plus 200
    // groups make 202.
    for (int32_t group = 0; group < 200; ++group) {
        EXPECT_EQ(pool.Intern(Record(1, 0, 1, group, "AC(DEPDW,2)")), pooled[static_cast<size_t>(group)]);
    }
    EXPECT_EQ(pool.Size(), 202u);
    // Pointers handed out before a clear no longer count. The changed generation lets a holder
    // notice that, even if the pool has since been filled again.
    const uint64_t generation = pool.Generation();
    pool.Clear();
    EXPECT_EQ(pool.Size(), 0u);
    EXPECT_NE(pool.Generation(), generation);
}

// Pins each field of the text that loading adds to anchorages. The colour is an index into the
// token table of the library passed in, so it has to be looked up per library.
TEST_F(PortrayalRecords, AnchorageNameText)
{
    const std::unique_ptr<InstTX> text = AnchorageNameText(*library_);
    EXPECT_EQ(text->text, "OBJNAM");
    EXPECT_EQ(text->bodySize, 10);
    EXPECT_EQ(text->hjust, 1);
    EXPECT_EQ(text->vjust, 2);
    EXPECT_EQ(text->style, 1);
    EXPECT_EQ(text->weight, InstTextWeight::Plain);
    EXPECT_EQ(text->wrap, 0);
    EXPECT_EQ(text->xOffset, 0);
    EXPECT_EQ(text->yOffset, -2);
    EXPECT_EQ(text->halo, 0);
    EXPECT_EQ(text->colour, library_->colorTokens.IndexOf("CHBLK"));
    EXPECT_EQ(text->displayGroup, 21);
    // This library has no CHBLK token. The text is still made, with colour -1 instead of an index.
    PresentationLibrary without;
    without.colorTokens.AddToken("DEPDW");
    EXPECT_EQ(AnchorageNameText(without)->colour, -1);
}

TEST_F(PortrayalRecords, LoadsTheBlockAndNamesAnchorages)
{
    Cell cell(PortrayalCell());
    ASSERT_TRUE(cell.Open());
    // Opening a cell does not read its records; until the load, a lookup gives null even for a
    // valid number.
    EXPECT_FALSE(cell.file.HasPortrayalRecords());
    EXPECT_EQ(cell.file.PortrayalRecordAt(1), nullptr);
    ASSERT_TRUE(cell.file.LoadPortrayalRecords(*library_));
    EXPECT_EQ(cell.file.PortrayalError(), PortrayalBlockError::None);
    ASSERT_EQ(cell.file.PortrayalRecordCount(), 7);
    // Records are numbered from 1, so with seven records the valid numbers are 1 to 7. Numbers on
    // either side, and negative ones, give null.
    EXPECT_EQ(cell.file.PortrayalRecordAt(0), nullptr);
    EXPECT_EQ(cell.file.PortrayalRecordAt(8), nullptr);
    EXPECT_EQ(cell.file.PortrayalRecordAt(-1), nullptr);

    // Returns a copy, or an empty list if the record is absent, so that a missing record fails the
    // comparison instead of being dereferenced.
    auto instructions = [&](int32_t number) {
        const PortrayalRecord* record = cell.file.PortrayalRecordAt(number);
        EXPECT_NE(record, nullptr) << number;
        return record == nullptr ? InstList() : record->instructions.Clone();
    };
    // Builds the expected list from text. With the flag set, the name text goes last, which is
    // where loading has to put it because list order counts in the comparison.
    auto parsed = [&](const std::string& text, bool named) {
        InstList list;
        ParseS52Instructions(text, *library_, list);
        if (named) {
            list.Append(AnchorageNameText(*library_));
        }
        return list;
    };
    const PortrayalRecord* first = cell.file.PortrayalRecordAt(1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->displayPriority, 5);
    EXPECT_EQ(first->radar, 0);
    EXPECT_EQ(first->displayCategory, 2);
    EXPECT_EQ(first->viewingGroup, 26220);
    // Anchorage points named through field 8 only, and anchorage areas without a text, get the name.
    EXPECT_TRUE(InstList::Equals(instructions(1), parsed("SY(ACHARE51)", true)));
    EXPECT_TRUE(InstList::Equals(instructions(6), parsed("AP(DIAMOND1);LC(ACHARE51)", true)));
    // A record that has a text, one of anchorage lines and those of other classes are as stored.
    ASSERT_EQ(instructions(3).Count(), 2u);
    EXPECT_EQ(instructions(3).At(1).Kind(), InstKind::TE);
    // Record 5 holds the same symbol call as record 1 but does not get the name.
    EXPECT_TRUE(InstList::Equals(instructions(5), parsed("SY(ACHARE51)", false)));
    EXPECT_TRUE(InstList::Equals(instructions(2), parsed("AC(DEPDW);LS(DASH,2,CHMGD)", false)));
    // An unknown code ends a list early without failing the load.
    EXPECT_TRUE(InstList::Equals(instructions(7), parsed("SY(BOYCAN60)", false)));
    // Records 2 and 4 differ only in the radar byte.
    EXPECT_NE(cell.file.PortrayalRecordAt(2), cell.file.PortrayalRecordAt(4));
    EXPECT_EQ(cell.file.PortrayalRecordAt(4)->radar, 1);
    // Seven records in the block give seven in the pool, so no two of them are equal as loaded.
    // Records 1 and 5 remain apart through the added name.
    EXPECT_EQ(PortrayalRecordPool::Instance().Size(), 7u);
}

// Two cells with equal records must end up with the same pooled pointers, whatever numbers the
// records have in each cell.
TEST_F(PortrayalRecords, CellsShareEqualRecords)
{
    Cell a(PortrayalCell());
    ZncCell otherSource = PortrayalCell();
    // Another cell: the depth-area record first, then a record of its own.
    otherSource.portrayalRecords = {SamplePortrayalRecords()[1], {9, 0, 1, 1, ZncInstructionBytes().CS(22)}};
    // Only one group is kept, and its two record numbers are set to the new block's 1 and 2. The
    // numbers it was copied with refer to the longer list.
    otherSource.groups = {otherSource.groups[3]};
    otherSource.groups[0].primaryRecord = 1;
    otherSource.groups[0].alternateRecord = 2;
    Cell b(otherSource);
    ASSERT_TRUE(a.Open());
    ASSERT_TRUE(b.Open());
    ASSERT_TRUE(a.file.LoadPortrayalRecords(*library_));
    const size_t pooled = PortrayalRecordPool::Instance().Size();
    ASSERT_TRUE(b.file.LoadPortrayalRecords(*library_));
    // Index 1 of the sample list is record 2 in the first cell and record 1 in the second. The
    // addresses are compared, not the contents.
    EXPECT_EQ(b.file.PortrayalRecordAt(1), a.file.PortrayalRecordAt(2));
    // Only the CS record is new to the pool; the depth-area record was there already.
    EXPECT_EQ(PortrayalRecordPool::Instance().Size(), pooled + 1);
    // Records outlive the cell that read them.
    const PortrayalRecord* shared = b.file.PortrayalRecordAt(1);
    b.file.Close();
    EXPECT_EQ(b.file.PortrayalRecordAt(1), nullptr);
    // Closing the cell drops its own lookup, but the pool owns the record, so the pointer stays
    // valid until the pool is cleared.
    EXPECT_EQ(shared->viewingGroup, 13030);
    EXPECT_EQ(a.file.PortrayalRecordAt(2), shared);
}

// Loading twice must not parse twice. The test damages the block between two loads: the second
// succeeds only if it leaves the block alone.
TEST_F(PortrayalRecords, SecondLoadReadsNothing)
{
    // A cell in memory is read where it lies, without a read-ahead copy.
    Cell cell(PortrayalCell());
    ASSERT_TRUE(cell.Open());
    ASSERT_TRUE(cell.file.LoadPortrayalRecords(*library_));
    const PortrayalRecord* first = cell.file.PortrayalRecordAt(1);
    // Broken now: a read of the block would fail.
    PutInt32(cell.bytes, static_cast<size_t>(cell.layout.portrayalOffset) + 7, 0x7FFFFFFF);
    // The overwritten number is the first record's list length, which follows three single bytes
    // and the four-byte viewing group, hence the 7 added to the block's offset.
    EXPECT_TRUE(cell.file.LoadPortrayalRecords(*library_));
    EXPECT_EQ(cell.file.PortrayalRecordAt(1), first);
    // After a pool clear the block is read again, and now fails.
    PortrayalRecordPool::Instance().Clear();
    EXPECT_FALSE(cell.file.LoadPortrayalRecords(*library_));
    // The length 0x7FFFFFFF now reaches far past the block, which shows that this load did read
    // the changed bytes.
    EXPECT_EQ(cell.file.PortrayalError(), PortrayalBlockError::ListOutsideBlock);
}

// A cell that stays open must not hand out pointers to records the pool has destroyed. It reports
// no records and a count of 0 until it is loaded again.
TEST_F(PortrayalRecords, ClearingThePoolDropsTheRecordsOfOpenCells)
{
    Cell cell(PortrayalCell());
    ASSERT_TRUE(cell.Open());
    ASSERT_TRUE(cell.file.LoadPortrayalRecords(*library_));
    ASSERT_TRUE(cell.file.HasPortrayalRecords());
    PortrayalRecordPool::Instance().Clear();
    EXPECT_FALSE(cell.file.HasPortrayalRecords());
    EXPECT_EQ(cell.file.PortrayalRecordCount(), 0);
    for (int32_t number = 1; number <= 7; ++number) {
        EXPECT_EQ(cell.file.PortrayalRecordAt(number), nullptr) << number;
    }
    // Loaded anew, into the new pool.
    ASSERT_TRUE(cell.file.LoadPortrayalRecords(*library_));
    ASSERT_NE(cell.file.PortrayalRecordAt(2), nullptr);
    EXPECT_EQ(cell.file.PortrayalRecordAt(2)->viewingGroup, 13030);
    // The reload puts the same seven records back, with none left over from before the clear.
    EXPECT_EQ(PortrayalRecordPool::Instance().Size(), 7u);
}

// The second open uses the very same bytes, and the pool still holds the records. The cell
// nevertheless starts afresh and needs another load.
TEST_F(PortrayalRecords, ReopeningForgetsTheRecords)
{
    Cell cell(PortrayalCell());
    ASSERT_TRUE(cell.Open());
    ASSERT_TRUE(cell.file.LoadPortrayalRecords(*library_));
    ASSERT_TRUE(cell.Open());
    EXPECT_FALSE(cell.file.HasPortrayalRecords());
    EXPECT_EQ(cell.file.PortrayalRecordAt(1), nullptr);
}

TEST_F(PortrayalRecords, BrokenBlocksFailWithTheirReason)
{
    // A case breaks the cell in one of two ways: through its source before it is written, or by
    // patching the finished bytes. Either function may be null and is then skipped.
    struct Case {
        const char* name;
        std::function<void(ZncCell&)> source;
        std::function<void(Bytes&, const ZncLayout&)> patch;
        PortrayalBlockError error;
    };
    // The patches use two header numbers: the block's offset at byte 8 and its size at byte 12.
    // The block ends the file, so a size one larger already leaves it. A size below zero counts as
    // an empty block, not as one outside the file. In the last two cases the head is complete with
    // its 11 bytes, but the list length of 100 or -1 does not fit what follows.
    const std::vector<Case> cases = {
        {"no block", [](ZncCell& c) { c.portrayalRecords.clear(); }, nullptr, PortrayalBlockError::EmptyBlock},
        {"negative size", nullptr, [](Bytes& b, const ZncLayout&) { PutInt32(b, 12, -5); },
         PortrayalBlockError::EmptyBlock},
        {"size past the end", nullptr, [](Bytes& b, const ZncLayout&) { PutInt32(b, 12, GetInt32(b, 12) + 1); },
         PortrayalBlockError::BlockOutsideFile},
        {"huge size", nullptr, [](Bytes& b, const ZncLayout&) { PutInt32(b, 12, 0x7FFFFFFF); },
         PortrayalBlockError::BlockOutsideFile},
        {"negative offset", nullptr, [](Bytes& b, const ZncLayout&) { PutInt32(b, 8, -1); },
         PortrayalBlockError::BlockOutsideFile},
        {"offset past the end", nullptr,
         [](Bytes& b, const ZncLayout&) { PutInt32(b, 8, static_cast<int32_t>(b.size())); },
         PortrayalBlockError::BlockOutsideFile},
        {"bytes after the last record",
         [](ZncCell& c) {
             // Three bytes are fewer than the 11 of a record head, so the loader has to stop
             // before reading the viewing group.
             c.portrayalBlock = {1, 2, 3};
         },
         nullptr, PortrayalBlockError::ShortHead},
        {"list past the block", [](ZncCell& c) { c.portrayalBlock = {1, 0, 1, 0, 0, 0, 0, 100, 0, 0, 0, 13, 3}; },
         nullptr, PortrayalBlockError::ListOutsideBlock},
        {"negative list length", [](ZncCell& c) { c.portrayalBlock = {1, 0, 1, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}; },
         nullptr, PortrayalBlockError::ListOutsideBlock},
    };
    for (const Case& c : cases) {
        ZncCell source = PortrayalCell();
        if (c.source) {
            c.source(source);
        }
        Cell cell(source);
        if (c.patch) {
            c.patch(cell.bytes, cell.layout);
        }
        // A broken portrayal block does not stop the cell from opening; the fault is reported by
        // the load.
        ASSERT_TRUE(cell.Open()) << c.name;
        EXPECT_FALSE(cell.file.LoadPortrayalRecords(*library_)) << c.name;
        EXPECT_EQ(cell.file.PortrayalError(), c.error) << c.name;
        EXPECT_FALSE(cell.file.HasPortrayalRecords()) << c.name;
        EXPECT_EQ(cell.file.PortrayalRecordAt(1), nullptr) << c.name;
    }
    // A file that was never opened has its own reason, distinct from those for a bad block.
    ZNCFile closed;
    EXPECT_FALSE(closed.LoadPortrayalRecords(*library_));
    EXPECT_EQ(closed.PortrayalError(), PortrayalBlockError::CellNotOpen);
}

// The block cut at every size: whole records load, anything else fails; no read leaves the block.
TEST_F(PortrayalRecords, BlockCutAtEverySize)
{
    Cell intact(PortrayalCell());
    ASSERT_TRUE(intact.Open());
    ASSERT_TRUE(intact.file.LoadPortrayalRecords(*library_));
    // Collects the sizes at which a cut falls exactly between two records: each adds an 11-byte
    // head and its list.
    std::vector<int32_t> ends;
    int32_t end = 0;
    for (const ZncPortrayalRecord& record : SamplePortrayalRecords()) {
        end += 11 + static_cast<int32_t>(record.instructions.size());
        ends.push_back(end);
    }
    // The computed end must match the stored size, which confirms that the records lie back to
    // back with no padding. The loop below relies on it.
    ASSERT_EQ(end, intact.file.PortrayalBlockSize());
    for (int32_t size = 1; size <= end; ++size) {
        Cell cell(PortrayalCell());
        PutInt32(cell.bytes, 12, size);
        // The block is the file's tail: cut the file there, so that a read past the block is a read past the end.
        cell.bytes.resize(static_cast<size_t>(cell.layout.portrayalOffset + size));
        ASSERT_TRUE(cell.Open()) << size;
        const auto whole = std::find(ends.begin(), ends.end(), size);
        const bool loaded = cell.file.LoadPortrayalRecords(*library_);
        EXPECT_EQ(loaded, whole != ends.end()) << size;
        if (!loaded) {
            const PortrayalBlockError error = cell.file.PortrayalError();
            // A cut inside a head gives the first reason, a cut inside a list the second.
            EXPECT_TRUE(error == PortrayalBlockError::ShortHead || error == PortrayalBlockError::ListOutsideBlock)
                << size;
            continue;
        }
        // The position of the matching end gives the number of whole records: a cut at the first
        // end leaves one record.
        const auto count = static_cast<int32_t>(whole - ends.begin()) + 1;
        ASSERT_EQ(cell.file.PortrayalRecordCount(), count) << size;
        for (int32_t number = 1; number <= count; ++number) {
            // The intact cell stays loaded and the pool is not cleared in between, so equal
            // records must come back at the same address.
            EXPECT_EQ(cell.file.PortrayalRecordAt(number), intact.file.PortrayalRecordAt(number)) << size;
        }
    }
}

// Every byte of the block overwritten: the load succeeds or fails, and what it loads is usable.
TEST_F(PortrayalRecords, OverwrittenBlockBytesNeverCrash)
{
    const Cell intact(PortrayalCell());
    const size_t from = static_cast<size_t>(intact.layout.portrayalOffset);
    // The block runs to the end of the file, so this covers all of its bytes and leaves the header
    // untouched.
    for (size_t at = from; at < intact.bytes.size(); ++at) {
        // The values matter most in length fields: as the top byte of a list length, 0x7F makes it
        // huge and 0xFF makes it negative.
        for (uint8_t value : {uint8_t{0x00}, uint8_t{0x07}, uint8_t{0x7F}, uint8_t{0xFF}}) {
            // A fresh cell for each value, so that only one byte at a time differs from the
            // sample.
            Cell cell(PortrayalCell());
            cell.bytes[at] = value;
            ASSERT_TRUE(cell.Open());
            if (!cell.file.LoadPortrayalRecords(*library_)) {
                continue;
            }
            for (int32_t number = 1; number <= cell.file.PortrayalRecordCount(); ++number) {
                const PortrayalRecord* record = cell.file.PortrayalRecordAt(number);
                ASSERT_NE(record, nullptr);
                Bytes again;
                // The writer's result is not checked, as a damaged record need not be writable in
                // full. Running it touches the record's instructions, and at least a head must
                // come out.
                AppendPortrayalRecord(again, *record, *library_);
                EXPECT_GE(again.size(), kPortrayalRecordHeadSize);
            }
        }
    }
}

}  // namespace
}  // namespace Velkor
