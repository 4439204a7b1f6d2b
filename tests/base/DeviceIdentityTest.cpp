// The device identifier: its 16-hexadecimal-character form, the keyed hash of the machine identity (checked against
// an HMAC-SHA256 computed independently with the openssl command line), and the order of the identity sources.
#include "base/DeviceIdentity.h"

#include <gtest/gtest.h>

#include "tests/support/TempDir.h"

namespace Velkor {
namespace {

TEST(DeviceIdentity, TheFormIsSixteenHexadecimalCharacters)
{
    EXPECT_TRUE(IsDeviceIdText("0123456789abcdef"));
    EXPECT_TRUE(IsDeviceIdText("0123456789ABCDEF"));
    EXPECT_FALSE(IsDeviceIdText("0123456789abcdeg"));
    EXPECT_FALSE(IsDeviceIdText("0123456789abcde"));
    EXPECT_FALSE(IsDeviceIdText("0123456789abcdef0"));
    EXPECT_FALSE(IsDeviceIdText(""));
}

TEST(DeviceIdentity, TheIdentifierIsTheKeyedHashOfTheMachineText)
{
    // printf 'Helmward device id' | openssl dgst -sha256 -hmac 0123456789abcdef0123456789abcdef, first 8 bytes.
    EXPECT_EQ(DeviceIdFromMachineText("0123456789abcdef0123456789abcdef"), "2dd0a54c30ccf06b");
    EXPECT_EQ(DeviceIdFromMachineText(""), "");
}

TEST(DeviceIdentity, TheFirstReadableIdentityFileIsUsedTrimmed)
{
    TestSupport::TempDir temp;
    const std::string empty = temp.WriteFile("empty", "  \n");
    const std::string machine = temp.WriteFile("machine-id", "0123456789abcdef0123456789abcdef\n");
    const std::string other = temp.WriteFile("other-id", "ffff\n");
    EXPECT_EQ(DeriveDeviceId({temp.Join("missing"), empty, machine, other}), "2dd0a54c30ccf06b");
    // Without any, the host name stands in; the form is the same.
    EXPECT_TRUE(IsDeviceIdText(DeriveDeviceId({temp.Join("missing")})));
    EXPECT_TRUE(IsDeviceIdText(DeriveDeviceId()));
    EXPECT_EQ(DeriveDeviceId(), DeriveDeviceId());
}

}  // namespace
}  // namespace Velkor
