/*
 * Checks how a field list keeps its names unique without regard to ASCII case, and how its name
 * lookup stays in step with the order of the fields. Adding by name resolves a clash with a
 * numeric suffix, while adding a ready-made field refuses the clash instead. Insertion and removal
 * at the front shift every position, so the tests look names up again after each kind of change.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/FieldInfo.h"

namespace Velkor {
namespace {

std::vector<std::string> Names(const FieldList& list)
{
    std::vector<std::string> names;
    for (const auto& field : list.Fields()) {
        names.push_back(field->name);
    }
    return names;
}

TEST(FieldListTest, UniqueNameRule)
{
    struct Case {
        std::vector<std::string> added;
        std::vector<std::string> names;
    };
    // The suffix counts up from 0 until the lower-cased result is free. In the third row "A"
    // clashes with "a", then "a_0" is taken too, so it becomes "A_1" and keeps its own capitals.
    // An empty or reserved name gets a suffix even in an empty list.
    const Case cases[] = {
        {{"Name", "NAME"}, {"Name", "NAME_0"}},
        {{"Name", "NAME", "name"}, {"Name", "NAME_0", "name_1"}},
        {{"a", "a_0", "A"}, {"a", "a_0", "A_1"}},
        {{""}, {"_0"}},
        {{"", ""}, {"_0", "_1"}},
        {{"velkor_x1"}, {"velkor_x1_0"}},
        {{"VELKOR_ID", "Velkor_Id"}, {"VELKOR_ID_0", "Velkor_Id_1"}},
        {{"velkor_idx"}, {"velkor_idx"}},
        {{"\xE6\xB8\xAF", "\xE6\xB8\xAF"}, {"\xE6\xB8\xAF", "\xE6\xB8\xAF_0"}},  // only ASCII letters fold
    };
    for (const Case& c : cases) {
        FieldList list;
        for (const std::string& name : c.added) {
            EXPECT_TRUE(list.AddField(name, kFieldText));
        }
        EXPECT_EQ(Names(list), c.names);
        for (size_t i = 0; i < c.names.size(); ++i) {
            EXPECT_EQ(list.IndexOf(c.names[i]), static_cast<int32_t>(i)) << c.names[i];
        }
        // One index entry per field: candidates tried and rejected on the way to a free name must
        // leave nothing behind.
        EXPECT_EQ(list.Index().size(), c.names.size());
    }
}

TEST(FieldListTest, IndexOfIgnoresAsciiCase)
{
    FieldList list;
    list.AddField("Name", kFieldText);
    list.AddField("NAME", kFieldInt);
    EXPECT_EQ(list.IndexOf("name"), 0);
    EXPECT_EQ(list.IndexOf("name_0"), 1);
    EXPECT_EQ(list.IndexOf("nAmE_0"), 1);
    EXPECT_EQ(list.IndexOf("other"), -1);
    EXPECT_EQ(list.Fields()[1]->kind, kFieldInt);
}

TEST(FieldListTest, InsertFieldFirstRebuildsTheIndex)
{
    FieldList list;
    list.AddField("a", kFieldInt);
    list.AddField("b", kFieldInt);
    EXPECT_TRUE(list.InsertFieldFirst("new", kFieldInt64));
    EXPECT_EQ(list.IndexOf("new"), 0);
    EXPECT_EQ(list.IndexOf("a"), 1);
    EXPECT_EQ(list.IndexOf("b"), 2);
    // "A" folds to the existing "a", so front insertion renames it by the same rule as adding at
    // the end.
    EXPECT_TRUE(list.InsertFieldFirst("A", kFieldInt));
    EXPECT_EQ(Names(list), (std::vector<std::string>{"A_0", "new", "a", "b"}));

    // These two calls drop "A_0" and "new", which moves "a" from position 2 back to 0.
    EXPECT_TRUE(list.RemoveFirst());
    EXPECT_TRUE(list.RemoveFirst());
    EXPECT_EQ(list.IndexOf("a"), 0);
    EXPECT_EQ(list.IndexOf("b"), 1);
    EXPECT_EQ(list.IndexOf("new"), -1);
    EXPECT_TRUE(list.RemoveFirst());
    EXPECT_TRUE(list.RemoveFirst());
    EXPECT_FALSE(list.RemoveFirst());
    EXPECT_EQ(list.Size(), 0u);
}

TEST(FieldListTest, AddFieldInfoSharesAndRefusesTakenNames)
{
    FieldList first;
    FieldList second;
    auto field = std::make_shared<FieldInfo>(FieldInfo{"Depth", kFieldDouble});
    EXPECT_TRUE(first.AddFieldInfo(field));
    EXPECT_TRUE(second.AddFieldInfo(field));
    EXPECT_EQ(first.Fields()[0].get(), second.Fields()[0].get());  // shared, not copied

    // The clash is found on the folded name, and neither refusal changes the list, as the size
    // below confirms.
    EXPECT_FALSE(first.AddFieldInfo(std::make_shared<FieldInfo>(FieldInfo{"DEPTH", kFieldText})));
    EXPECT_FALSE(first.AddFieldInfo(nullptr));
    EXPECT_EQ(first.Size(), 1u);
    // No renaming: a reserved name is taken as it is.
    EXPECT_TRUE(first.AddFieldInfo(std::make_shared<FieldInfo>(FieldInfo{"velkor_id", kFieldInt})));
    EXPECT_EQ(first.IndexOf("VELKOR_ID"), 1);
}

TEST(FieldListTest, MakeUniqueNameAndReservedNames)
{
    for (const char* name :
         {"velkor_id", "velkor_rd", "velkor_ge", "velkor_x1", "velkor_x2", "velkor_y1", "velkor_y2"}) {
        EXPECT_TRUE(FieldList::IsReservedName(name)) << name;
    }
    EXPECT_FALSE(FieldList::IsReservedName("VELKOR_ID"));  // the argument is lower-cased by the caller
    EXPECT_FALSE(FieldList::IsReservedName("velkor_x3"));

    FieldList list;
    list.AddField("x", kFieldInt);
    std::string lowered = "x";
    // A leftover value shows that the suffix is overwritten on each call, and emptied when the
    // name is already free.
    std::string suffix = "stale";
    EXPECT_TRUE(list.MakeUniqueName(lowered, suffix));
    EXPECT_EQ(lowered, "x_0");
    EXPECT_EQ(suffix, "_0");
    lowered = "y";
    EXPECT_TRUE(list.MakeUniqueName(lowered, suffix));
    EXPECT_EQ(lowered, "y");
    EXPECT_EQ(suffix, "");
}

}  // namespace
}  // namespace Velkor
