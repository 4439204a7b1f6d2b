// The sentence layer of the AIS decoder: framing, checksum, fragments and the result codes.
#include "traffic/AisDecoder.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/Clock.h"
#include "tests/support/AisWriter.h"
#include "tests/traffic/AisFragmentKey.h"

namespace Velkor {
namespace {

using namespace TestSupport;

// Sentences go through DecodeAisSentence, and the tests check the result code, lastError, the
// decoded message kept in the decoder and the first fragments waiting in its pending store. A
// first fragment is stored under its talker, kind, sequential id and channel, and a matching
// second one takes it out again, so the order in which a decoder gets its sentences matters. Most
// inputs are built by the bit encoders and split by AisSentences; malformed ones are written out
// by hand. The last test replaces the clock to check how long a fragment waits.
const char kGood[] = "!AIVDM,1,1,,B,15M67FC000G?ufbE`FepT@3n00Sa,0*5C";

// body without '!' and checksum, framed again with a correct checksum.
std::string Framed(const std::string& body)
{
    // The checksum is computed over the body as given, so a body with a deliberate defect still
    // carries a matching one. A case built this way can then fail only for its defect and not for
    // its checksum.
    return "!" + body + "*" + ChecksumText(body);
}

TEST(AisDecoder, RefusesMalformedSentences)
{
    // Each sentence departs from a good one in one respect, and the expected code names the check
    // that must stop it. The last two rows are well formed throughout: one has a wrong checksum
    // digit, the other a changed payload character under the old checksum.
    const struct {
        std::string sentence;
        AisDecodeError error;
    } cases[] = {
        {"!AIVDM,1,1,,,1,0*5", AisDecodeError::Length},                                   // 18 characters
        {Framed("AIVDM,1,1,,B," + std::string(67, '0') + ",0"), AisDecodeError::Length},  // 85 characters
        {"$AIVDM,1,1,,B,15M67FC000G?ufbE`FepT@3n00Sa,0*5C", AisDecodeError::Header},
        {Framed("AIVDX,1,1,,B,15M67FC000G?ufbE`FepT@3n00Sa,0"), AisDecodeError::Header},
        {Framed("AIVDMX,1,1,,B,15M67FC000G?ufbE`FepT@3n00Sa,0"), AisDecodeError::Header},
        {Framed("AIVDM,3,1,,B,15M67FC000G?ufbE`FepT@3n00Sa,0"), AisDecodeError::FragmentFields},
        {Framed("AIVDM,11,1,,B,15M67FC000G?ufbE`FepT@3n00Sa,0"), AisDecodeError::FragmentFields},
        {Framed("AIVDM,1,0,,B,15M67FC000G?ufbE`FepT@3n00Sa,0"), AisDecodeError::FragmentFields},
        {Framed("AIVDM,1,2,,B,15M67FC000G?ufbE`FepT@3n00Sa,0"), AisDecodeError::FragmentFields},
        {Framed("AIVDM,1,1,12,B,15M67FC000G?ufbE`FepT@3n00Sa,0"), AisDecodeError::FragmentFields},
        {Framed("AIVDM,1,1,a,B,15M67FC000G?ufbE`FepT@3n00Sa,0"), AisDecodeError::FragmentFields},
        {Framed("AIVDM,1,1,,AB,15M67FC000G?ufbE`FepT@3n00Sa,0"), AisDecodeError::FragmentFields},
        {Framed("AIVDM,1,1,,B,15M67FC000G?ufbE`FepT@3n00Sa0*"), AisDecodeError::Payload},
        {Framed("AIVDM,1,1,,B,,0000000000000000"), AisDecodeError::Payload},
        {Framed("AIVDM,1,1,,B," + std::string(65, '0') + ",0"), AisDecodeError::Payload},  // 84 characters
        {Framed("AIVDM,1,1,,B,15M67FC000G?ufbE`FepT@3n00SX,0"), AisDecodeError::Payload},
        {Framed("AIVDM,1,1,,B,15M67FC000G?ufbE`FepT@3n00Sa,6"), AisDecodeError::Trailer},
        {"!AIVDM,1,1,,B,15M67FC000G?ufbE`FepT@3n00Sa,0#5C", AisDecodeError::Trailer},
        {"!AIVDM,1,1,,B,15M67FC000G?ufbE`FepT@3n00Sa,0*5", AisDecodeError::Trailer},
        {"!AIVDM,1,1,,B,15M67FC000G?ufbE`FepT@3n00Sa,0*5D", AisDecodeError::Checksum},
        {"!AIVDM,1,1,,B,15M67FC000G?ufbE`FepT@3n00Sb,0*5C", AisDecodeError::Checksum},
    };
    // A new decoder for each sentence keeps lastError from carrying over from the case before.
    for (const auto& c : cases) {
        AisDecoder decoder;
        EXPECT_EQ(DecodeAisSentence(decoder, c.sentence), AisResult::None) << c.sentence;
        EXPECT_EQ(decoder.lastError, c.error) << c.sentence;
    }
}

TEST(AisDecoder, ChecksumInLowerCaseAndAnyTalker)
{
    AisDecoder decoder;
    EXPECT_EQ(DecodeAisSentence(decoder, "!AIVDM,1,1,,A,15RTgt0PAso;90TKcjM8h6g208CQ,0*4a"), AisResult::PositionReport);
    EXPECT_EQ(decoder.lastError, AisDecodeError::None);
    // Neither the talker nor the channel needs a particular value: BS is taken like AI, and the
    // channel field may be empty.
    EXPECT_EQ(DecodeAisSentence(decoder, Framed("BSVDM,1,1,,,15M67FC000G?ufbE`FepT@3n00Sa,0")),
              AisResult::PositionReport);
}

TEST(AisDecoder, FailureLeavesTheLastMessage)
{
    AisDecoder decoder;
    ASSERT_EQ(DecodeAisSentence(decoder, kGood), AisResult::PositionReport);
    AisPositionReport before = decoder.position;
    // The same sentence passes with checksum 4a in the test above, so the wrong checksum alone
    // refuses it. It holds another position report, which would show in the fields below if the
    // decoder wrote them before checking.
    EXPECT_EQ(DecodeAisSentence(decoder, "!AIVDM,1,1,,A,15RTgt0PAso;90TKcjM8h6g208CQ,0*4B"), AisResult::None);
    EXPECT_EQ(decoder.position.mmsi, before.mmsi);
    EXPECT_EQ(decoder.position.latitude, before.latitude);
}

TEST(AisDecoder, ResultCodeOfEachSingleSentenceMessage)
{
    RawPositionReport position;
    position.mmsi = 1;
    RawPositionReport baseStation = position;
    // Type 4 keeps the length of a position report, so it is its type that has to be refused.
    baseStation.type = 4;
    RawPositionReport type3 = position;
    type3.type = 3;
    RawClassBExtended extended;
    RawAtoN aid;
    RawStaticVoyage voyage;
    // 360 bits fill 60 payload characters. As the first of two fragments the same bits yield a
    // partial voyage, but a sentence that says it is complete must hold the whole message.
    AisBitWriter voyageShort;  // the first 360 bits of a message 5 in one sentence
    for (size_t i = 0; i < 360; ++i) {
        voyageShort.Put(EncodeStaticVoyage(voyage).Bits()[i], 1);
    }
    const struct {
        const char* what;
        AisBitWriter bits;
        AisResult result;
    } cases[] = {
        {"type 1", EncodePositionReport(position), AisResult::PositionReport},
        {"type 3", EncodePositionReport(type3), AisResult::PositionReport},
        {"type 4", EncodePositionReport(baseStation), AisResult::None},
        {"type 18", EncodeClassBPosition({}), AisResult::ClassBPosition},
        {"type 19", EncodeClassBExtended(extended), AisResult::ClassBExtended},
        {"type 24 A of 160 bits", EncodeStaticPartA({0, 1, "A", false}), AisResult::StaticPartA},
        {"type 24 A of 168 bits", EncodeStaticPartA({0, 1, "A", true}), AisResult::StaticPartA},
        {"type 24 B", EncodeStaticPartB({}), AisResult::StaticPartB},
        {"type 21", EncodeAtoN(aid), AisResult::AtoN},
        {"type 5 in one sentence", voyageShort, AisResult::None},
    };
    for (const auto& c : cases) {
        AisDecoder decoder;
        EXPECT_EQ(DecodeAisSentence(decoder, AisSentence(c.bits)), c.result) << c.what;
        // None alone doesn't tell why there is no message; lastError must say that the sentence
        // was sound but its content is not one the decoder takes.
        if (c.result == AisResult::None) {
            EXPECT_EQ(decoder.lastError, AisDecodeError::Unsupported) << c.what;
        }
    }
}

TEST(AisDecoder, OwnTransponderSentencesClearTheFlag)
{
    AisSentenceOptions own;
    own.own = true;
    AisDecoder decoder;
    // The flag follows each sentence and doesn't stick to the decoder: 0 for the own transponder,
    // then 1 for a received report through the same decoder.
    ASSERT_EQ(DecodeAisSentence(decoder, AisSentence(EncodePositionReport({}), own)), AisResult::PositionReport);
    EXPECT_EQ(decoder.position.vdm, 0);
    ASSERT_EQ(DecodeAisSentence(decoder, AisSentence(EncodePositionReport({}))), AisResult::PositionReport);
    EXPECT_EQ(decoder.position.vdm, 1);
    ASSERT_EQ(DecodeAisSentence(decoder, AisSentence(EncodeStaticPartA({0, 7, "OWN", true}), own)),
              AisResult::StaticPartA);
    EXPECT_EQ(decoder.staticPartA.vdm, 0);
    std::vector<std::string> parts = AisSentences(EncodeStaticVoyage({}), own);
    ASSERT_EQ(parts.size(), 2u);
    // The partial voyage has to carry the flag already, since a caller may use it before the
    // second part comes.
    EXPECT_EQ(DecodeAisSentence(decoder, parts[0]), AisResult::StaticVoyagePartial);
    EXPECT_EQ(decoder.staticVoyage.vdm, 0);
    EXPECT_EQ(DecodeAisSentence(decoder, parts[1]), AisResult::StaticVoyage);
    EXPECT_EQ(decoder.staticVoyage.vdm, 0);
}

TEST(AisDecoder, TwoFragmentMessages)
{
    RawClassBExtended extended;
    extended.position.mmsi = 244000001;
    extended.name = "TWO PARTS";
    RawAtoN aid;
    aid.mmsi = 992000001;
    aid.name = "BUOY";
    aid.nameExtension = "EXTENDED";  // 272 + 48 bits: the first 48 characters hold every flag
    // split is the number of payload characters in the first part, at 6 bits each. It decides
    // whether the first part yields anything: for type 21, 48 characters give 288 bits, which
    // cover the 272 before the name extension, while 43 give only 258. For type 5, 360 bits yield
    // a partial voyage and 240 don't. A position report is not taken in two parts even when both
    // arrive.
    const struct {
        const char* what;
        AisBitWriter bits;
        size_t split;
        AisResult first;
        AisResult second;
    } cases[] = {
        {"type 5", EncodeStaticVoyage({}), 60, AisResult::StaticVoyagePartial, AisResult::StaticVoyage},
        {"type 5 with a short first part", EncodeStaticVoyage({}), 40, AisResult::None, AisResult::StaticVoyage},
        {"type 19", EncodeClassBExtended(extended), 30, AisResult::None, AisResult::ClassBExtended},
        {"type 21", EncodeAtoN(aid), 48, AisResult::AtoNFirstFragment, AisResult::AtoN},
        {"type 21 with a short first part", EncodeAtoN(aid), 43, AisResult::None, AisResult::AtoN},
        {"type 1 in two parts", EncodePositionReport({}), 20, AisResult::None, AisResult::None},
    };
    for (const auto& c : cases) {
        AisSentenceOptions options;
        options.maxPayloadChars = c.split;
        options.sequenceId = "4";
        std::vector<std::string> parts = AisSentences(c.bits, options);
        ASSERT_EQ(parts.size(), 2u) << c.what;
        AisDecoder decoder;
        EXPECT_EQ(DecodeAisSentence(decoder, parts[0]), c.first) << c.what;
        // The first part waits whether or not it yielded a result. The pointer is used only before
        // the next sentence, which takes the fragment out of the store.
        const AisPendingFragment* waiting = decoder.pending.Find(FragmentKey("AIVDM", 4, 'A'));
        ASSERT_NE(waiting, nullptr) << c.what;
        EXPECT_EQ(waiting->firstBits, static_cast<int16_t>(c.split * 6)) << c.what;
        EXPECT_EQ(DecodeAisSentence(decoder, parts[1]), c.second) << c.what;
        // The slot is freed even where the joined message is refused, as with type 1; otherwise
        // such messages would fill the store.
        EXPECT_EQ(decoder.pending.Waiting(), 0u) << c.what;
    }
    AisDecoder decoder;
    AisSentenceOptions options;
    // 30 characters are 180 bits, and the name starts at bit 143, so the cut falls inside its
    // seventh character, the R of PARTS. The name comes out right only if the parts are joined bit
    // by bit, without a gap.
    options.maxPayloadChars = 30;
    std::vector<std::string> parts = AisSentences(EncodeClassBExtended(extended), options);
    ASSERT_EQ(DecodeAisSentence(decoder, parts[0]), AisResult::None);
    ASSERT_EQ(DecodeAisSentence(decoder, parts[1]), AisResult::ClassBExtended);
    EXPECT_EQ(decoder.classBExtended.mmsi, 244000001u);
    EXPECT_STREQ(decoder.classBExtended.name, "TWO PARTS");
}

TEST(AisDecoder, SecondFragmentOfAnotherMessageIsDropped)
{
    AisSentenceOptions first;
    first.sequenceId = "2";
    AisSentenceOptions other;
    other.sequenceId = "3";
    RawStaticVoyage voyage;
    voyage.mmsi = 5;
    voyage.destination = "HOME";
    // Both pairs hold the same voyage and differ only in the sequential id, so the id alone must
    // keep b's second part from joining a's first.
    std::vector<std::string> a = AisSentences(EncodeStaticVoyage(voyage), first);
    std::vector<std::string> b = AisSentences(EncodeStaticVoyage(voyage), other);
    AisDecoder decoder;
    EXPECT_EQ(DecodeAisSentence(decoder, a[0]), AisResult::StaticVoyagePartial);
    EXPECT_EQ(DecodeAisSentence(decoder, b[1]), AisResult::None);
    EXPECT_EQ(decoder.lastError, AisDecodeError::FragmentMismatch);
    // The stray second part leaves the waiting first part alone, which then takes its own second part.
    ASSERT_EQ(decoder.pending.Waiting(), 1u);
    EXPECT_NE(decoder.pending.Find(FragmentKey("AIVDM", 2, 'A')), nullptr);
    EXPECT_EQ(DecodeAisSentence(decoder, a[1]), AisResult::StaticVoyage);
    EXPECT_STREQ(decoder.staticVoyage.destination, "HOME");
    EXPECT_EQ(decoder.pending.Waiting(), 0u);
    // A second part whose first part was taken already is dropped.
    EXPECT_EQ(DecodeAisSentence(decoder, a[1]), AisResult::None);
    EXPECT_EQ(decoder.lastError, AisDecodeError::FragmentMismatch);
}

TEST(AisDecoder, FragmentsJoinOnlyAFirstPartOfTheirOwnTalkerAndKind)
{
    // Two message 5 under the same sequential id and channel, their parts interleaved as a multiplexer passes them on:
    // first parts of both, then the second parts in the same order. Each second part joins its own first part.
    RawStaticVoyage firstShip;
    firstShip.mmsi = 413000001;
    firstShip.name = "OWN SHIP";
    firstShip.destination = "SHANGHAI";
    RawStaticVoyage secondShip;
    secondShip.mmsi = 211000012;
    secondShip.name = "SHIP 2";
    secondShip.destination = "HAMBURG";
    // Id and channel are the same in all the cases. The first case differs only in kind, the third
    // only in talker and the second in both, so each part of the key is tested by itself as well.
    const struct {
        const char* what;
        const char* firstTalker;
        bool firstOwn;
        const char* secondTalker;
        bool secondOwn;
    } cases[] = {
        {"own transponder and a received ship, one talker", "AI", true, "AI", false},
        {"own transponder and a receiver on a multiplexer", "AI", true, "AB", false},
        {"two receivers on a multiplexer", "AI", false, "AB", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AisSentenceOptions first;
        first.talker = c.firstTalker;
        first.own = c.firstOwn;
        first.sequenceId = "3";
        AisSentenceOptions second = first;
        second.talker = c.secondTalker;
        second.own = c.secondOwn;
        const std::vector<std::string> a = AisSentences(EncodeStaticVoyage(firstShip), first);
        const std::vector<std::string> b = AisSentences(EncodeStaticVoyage(secondShip), second);
        ASSERT_EQ(a.size(), 2u);
        ASSERT_EQ(b.size(), 2u);

        AisDecoder decoder;
        ASSERT_EQ(DecodeAisSentence(decoder, a[0]), AisResult::StaticVoyagePartial);
        ASSERT_EQ(DecodeAisSentence(decoder, b[0]), AisResult::StaticVoyagePartial);
        // Both first parts must be held at once. Were the key only the id and channel, the second
        // ship's would replace the first's, and a[1] would then put SHANGHAI's tail on SHIP 2.
        EXPECT_EQ(decoder.pending.Waiting(), 2u);
        ASSERT_EQ(DecodeAisSentence(decoder, a[1]), AisResult::StaticVoyage);
        EXPECT_EQ(decoder.staticVoyage.mmsi, 413000001u);
        EXPECT_STREQ(decoder.staticVoyage.name, "OWN SHIP");
        EXPECT_STREQ(decoder.staticVoyage.destination, "SHANGHAI");
        // The flag comes from the fragments of the message just completed, not from the sentence
        // received last before them: in the first case b[0] is a received sentence, yet a[1]
        // completes an own one with 0.
        EXPECT_EQ(decoder.staticVoyage.vdm, c.firstOwn ? 0 : 1);
        ASSERT_EQ(DecodeAisSentence(decoder, b[1]), AisResult::StaticVoyage);
        EXPECT_EQ(decoder.staticVoyage.mmsi, 211000012u);
        EXPECT_STREQ(decoder.staticVoyage.name, "SHIP 2");
        EXPECT_STREQ(decoder.staticVoyage.destination, "HAMBURG");
        EXPECT_EQ(decoder.staticVoyage.vdm, c.secondOwn ? 0 : 1);
        EXPECT_EQ(decoder.pending.Waiting(), 0u);
    }
}

TEST(AisDecoder, ASecondPartOfAnotherTalkerOrKindFindsNoFirstPart)
{
    RawStaticVoyage voyage;
    voyage.mmsi = 413000001;
    AisSentenceOptions options;
    options.talker = "AI";
    options.own = true;
    options.sequenceId = "1";
    // The options are changed step by step between the three encodings, so the same voyage goes
    // out as AIVDO, then AIVDM, then ABVDM, under one id and channel.
    const std::vector<std::string> own = AisSentences(EncodeStaticVoyage(voyage), options);
    options.own = false;
    const std::vector<std::string> received = AisSentences(EncodeStaticVoyage(voyage), options);
    options.talker = "AB";
    const std::vector<std::string> otherTalker = AisSentences(EncodeStaticVoyage(voyage), options);

    AisDecoder decoder;
    ASSERT_EQ(DecodeAisSentence(decoder, own[0]), AisResult::StaticVoyagePartial);
    // Both strays would complete a valid message 5 if they were joined, so nothing but the key can
    // refuse them.
    for (const std::string* stray : {&received[1], &otherTalker[1]}) {
        EXPECT_EQ(DecodeAisSentence(decoder, *stray), AisResult::None) << *stray;
        EXPECT_EQ(decoder.lastError, AisDecodeError::FragmentMismatch) << *stray;
    }
    const AisPendingFragment* waiting = decoder.pending.Find(FragmentKey("AIVDO", 1, 'A'));
    ASSERT_NE(waiting, nullptr);
    // A stray second part is not stored for later either; only first parts wait.
    EXPECT_EQ(decoder.pending.Find(FragmentKey("AIVDM", 1, 'A')), nullptr);
    EXPECT_EQ(DecodeAisSentence(decoder, own[1]), AisResult::StaticVoyage);
    EXPECT_EQ(decoder.staticVoyage.vdm, 0);
}

TEST(AisDecoder, WaitingFragmentsKeepAFewSlotsAndDropTheOldest)
{
    // Five stations start a two-part message on channel B, each under its own id; then all five finish.
    std::vector<std::vector<std::string>> messages;
    for (int i = 0; i < 5; ++i) {
        RawStaticVoyage voyage;
        voyage.mmsi = 100u + static_cast<uint32_t>(i);
        voyage.destination = "PORT " + std::to_string(i);
        AisSentenceOptions options;
        options.channel = "B";
        // The ids run from 1 to 5 while the index runs from 0 to 4, so messages[0] waits under id
        // 1.
        options.sequenceId = std::to_string(i + 1);
        messages.push_back(AisSentences(EncodeStaticVoyage(voyage), options));
    }
    AisDecoder decoder;
    for (const auto& parts : messages) {
        ASSERT_EQ(DecodeAisSentence(decoder, parts[0]), AisResult::StaticVoyagePartial);
    }
    // Five first parts came in, but the store holds no more than its slots. The four that complete
    // below are ids 2 to 5.
    EXPECT_EQ(decoder.pending.Waiting(), AisPendingFragments::kSlots);
    EXPECT_EQ(decoder.pending.Find(FragmentKey("AIVDM", 1, 'B')), nullptr);  // the oldest made room for the fifth
    // The second part of the displaced message finds nothing, and must not use up one of the four
    // fragments still waiting.
    EXPECT_EQ(DecodeAisSentence(decoder, messages[0][1]), AisResult::None);
    for (size_t i = 1; i < messages.size(); ++i) {
        ASSERT_EQ(DecodeAisSentence(decoder, messages[i][1]), AisResult::StaticVoyage) << i;
        EXPECT_EQ(decoder.staticVoyage.mmsi, 100u + i);
        EXPECT_EQ(decoder.staticVoyage.destination, "PORT " + std::to_string(i));
    }
    EXPECT_EQ(decoder.pending.Waiting(), 0u);
}

TEST(AisDecoder, SingleSentencesLeaveAPendingFragment)
{
    std::vector<std::string> parts = AisSentences(EncodeStaticVoyage({}));
    AisDecoder decoder;
    ASSERT_EQ(DecodeAisSentence(decoder, parts[0]), AisResult::StaticVoyagePartial);
    // A sentence that is complete in itself has no use for the pending store, so it may come
    // between two fragments without clearing it.
    ASSERT_EQ(DecodeAisSentence(decoder, kGood), AisResult::PositionReport);
    EXPECT_EQ(DecodeAisSentence(decoder, parts[1]), AisResult::StaticVoyage);
}

TEST(AisDecoder, EmptySequenceIdsJoin)
{
    AisSentenceOptions options;
    options.sequenceId = "";
    std::vector<std::string> parts = AisSentences(EncodeStaticVoyage({}), options);
    // The writer numbers two-part messages; take the id out of both parts again.
    for (std::string& part : parts) {
        // Takes the text between '!' and '*': it starts at index 1, and the length is one less
        // than the index of '*', so neither mark is included.
        std::string body = part.substr(1, part.find('*') - 1);
        // The channel is part of the search text so that the id is found and not the fragment
        // number: in ",2,1,1,A," only the last 1 is followed by the channel.
        body.replace(body.find(",1,A,"), 5, ",,A,");
        // Taking out a character changes the checksum, so the body has to be framed anew or the
        // decoder would refuse it before looking at the id.
        part = Framed(body);
    }
    AisDecoder decoder;
    EXPECT_EQ(DecodeAisSentence(decoder, parts[0]), AisResult::StaticVoyagePartial);
    EXPECT_EQ(DecodeAisSentence(decoder, parts[1]), AisResult::StaticVoyage);
}

// A first part waits 2 s of the program's clock for its second. Ship A's message 5 split after 30 characters (its
// name cut after 11 letters, as a receiver passes a message whose second part it lost); what follows it comes at a
// time after it. A second part of the same talker, kind, id and channel within 2 s completes it; a later one (A's own
// 2.1 s on, or ship B's 20 s on, which joined would name A "ABCDEFGHIJK" and B's tail) is dropped with it, and so is
// nothing of another id or channel, which leaves A waiting for her own. A new first part under the key starts the
// wait anew. A clock that went back since the first part tells nothing of how long it waited: a second part then is
// dropped with it too.
TEST(AisDecoder, ASecondPartCompletesAFirstOnlyWithinTwoSeconds)
{
    constexpr uint32_t kShipA = 413000010;
    constexpr uint32_t kShipB = 413000011;
    const char* const nameA = "ABCDEFGHIJKLMNOPQRST";
    const char* const nameB = "YYYYYYYYYYYYYYYYYYYY";
    // With 30 characters the first part has 180 bits. The name starts at bit 112, which leaves 68
    // bits, or 11 whole letters, and the second part brings the rest of it.
    const auto parts = [](uint32_t mmsi, const char* name, const char* sequenceId, const char* channel) {
        RawStaticVoyage voyage;
        voyage.mmsi = mmsi;
        voyage.name = name;
        AisSentenceOptions options;
        options.firstPayloadChars = 30;
        options.sequenceId = sequenceId;
        options.channel = channel;
        return AisSentences(EncodeStaticVoyage(voyage), options);
    };
    const std::vector<std::string> a = parts(kShipA, nameA, "1", "A");
    // Ship B's parts have the same key as ship A's, so only the time can keep the two ships apart.
    // The next two sets each change one part of the key.
    const std::vector<std::string> b = parts(kShipB, nameB, "1", "A");
    const std::vector<std::string> bOtherId = parts(kShipB, nameB, "2", "A");
    const std::vector<std::string> bOtherChannel = parts(kShipB, nameB, "1", "B");
    ASSERT_EQ(a.size(), 2u);
    ASSERT_EQ(b.size(), 2u);
    ASSERT_EQ(bOtherId.size(), 2u);
    ASSERT_EQ(bOtherChannel.size(), 2u);

    struct Step {
        int64_t atMs;  // after A's first part (before it where negative)
        // Points into the vectors above, which must outlive the table of cases.
        const std::string* sentence;
        AisResult result;
        AisDecodeError error;
        const char* name;  // of the message 5 completed, or null
    };
    // Steps run in order on one decoder. The limit is inclusive: 2000 ms completes, 2100 ms
    // doesn't. The wait counts from the newest first part: B's at 19000 lets B's second at 20500
    // join after 1500 ms, though A's first part is 20.5 s old by then. An expired fragment is gone
    // after its one report, so the next second part, at 2200, gets FragmentMismatch and not
    // FragmentExpired.
    const struct {
        const char* what;
        std::vector<Step> steps;
        size_t waitingAfter;
    } cases[] = {
        {"her own second part 1.9 s on", {{1900, &a[1], AisResult::StaticVoyage, AisDecodeError::None, nameA}}, 0},
        {"her own second part 2.0 s on", {{2000, &a[1], AisResult::StaticVoyage, AisDecodeError::None, nameA}}, 0},
        {"her own second part 2.1 s on", {{2100, &a[1], AisResult::None, AisDecodeError::FragmentExpired, nullptr}}, 0},
        {"another ship's second part 20 s on",
         {{20000, &b[1], AisResult::None, AisDecodeError::FragmentExpired, nullptr}},
         0},
        {"another ship's second part under another id 1 s on, then hers",
         {{1000, &bOtherId[1], AisResult::None, AisDecodeError::FragmentMismatch, nullptr},
          {1500, &a[1], AisResult::StaticVoyage, AisDecodeError::None, nameA}},
         0},
        {"another ship's second part on another channel 1 s on, then hers too late",
         {{1000, &bOtherChannel[1], AisResult::None, AisDecodeError::FragmentMismatch, nullptr},
          {2500, &a[1], AisResult::None, AisDecodeError::FragmentExpired, nullptr}},
         0},
        {"another ship's first part under the key 19 s on, then its second",
         {{19000, &b[0], AisResult::None, AisDecodeError::FragmentPending, nullptr},
          {20500, &b[1], AisResult::StaticVoyage, AisDecodeError::None, nameB}},
         0},
        {"her own second part 2.1 s on, then another ship's 0.1 s later",
         {{2100, &a[1], AisResult::None, AisDecodeError::FragmentExpired, nullptr},
          {2200, &b[1], AisResult::None, AisDecodeError::FragmentMismatch, nullptr}},
         0},
        {"her own second part after the clock went back 1 s",
         {{-1000, &a[1], AisResult::None, AisDecodeError::FragmentExpired, nullptr}},
         0},
        {"nothing of her key for 1 s",
         {{1000, &bOtherId[1], AisResult::None, AisDecodeError::FragmentMismatch, nullptr}},
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeClock clock;
        ScopedClock scoped(clock);
        // An hour's head start leaves room for the step at -1000, which then lies at a time the
        // clock can show and not below zero.
        clock.AdvanceMilliseconds(3600000);
        const uint64_t start = clock.TickMilliseconds();
        AisDecoder decoder;
        // 180 bits are too few for a partial voyage, so the result is None, and FragmentPending
        // tells this apart from a failure.
        ASSERT_EQ(DecodeAisSentence(decoder, a[0]), AisResult::None);
        ASSERT_EQ(decoder.lastError, AisDecodeError::FragmentPending);
        // The times are all counted from the first part, not from the step before, so the clock
        // moves by what is left: steps at 1000 and 2500 advance it by 1000 and then 1500 ms.
        for (const Step& step : c.steps) {
            // An advance by the difference modulo 2^64, which takes the clock back for a time before it.
            clock.AdvanceMilliseconds(static_cast<uint64_t>(static_cast<int64_t>(start) + step.atMs) -
                                      clock.TickMilliseconds());
            EXPECT_EQ(DecodeAisSentence(decoder, *step.sentence), step.result) << step.atMs;
            EXPECT_EQ(decoder.lastError, step.error) << step.atMs;
            if (step.name != nullptr) {
                EXPECT_STREQ(decoder.staticVoyage.name, step.name) << step.atMs;
                // This compares pointers, not text, which works because the steps hold nameA and
                // nameB themselves.
                EXPECT_EQ(decoder.staticVoyage.mmsi, step.name == nameA ? kShipA : kShipB) << step.atMs;
            }
        }
        EXPECT_EQ(decoder.pending.Waiting(), c.waitingAfter);
        // No message 5 but the ones completed within the wait: none named from two ships.
        if (std::none_of(c.steps.begin(), c.steps.end(), [](const Step& step) { return step.name != nullptr; })) {
            EXPECT_EQ(decoder.staticVoyage.mmsi, 0u);
            EXPECT_STREQ(decoder.staticVoyage.name, "");
        }
    }
}

}  // namespace
}  // namespace Velkor
