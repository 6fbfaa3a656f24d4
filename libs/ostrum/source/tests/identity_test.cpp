#include <gtest/gtest.h>

#include <set>

#include "libs/ostrum/source/XCode/x_keychain_item_wrapper.h"
#include "libs/ostrum/source/tests/identity_fixture.h"

namespace ostrum::testing {
namespace {

using Identity = IdentityStores;

VexmoorID Retrieve() {
  VexmoorID record;
  GetDeviceIdentity(record);
  return record;
}

TEST_F(Identity, FirstRunCreatesAndStoresANewIdentity) {
  const VexmoorID record = Retrieve();
  EXPECT_EQ(record.kind, VexmoorID::kKindZkuid);
  EXPECT_EQ(record.password.size(), 16u);
  for (const char c : record.password) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << record.password;
  EXPECT_EQ(App(kIdentityItem).size(), 24u);
  EXPECT_EQ(defaults.Get(kIdentityItem), App(kIdentityItem));
  EXPECT_EQ(defaults.Get(kPasswordItem), App(kPasswordItem));
  std::string bytes;
  ASSERT_TRUE(DecodeIdentityText(App(kIdentityItem), bytes));
  EXPECT_EQ(bytes, IdentifierOf(record));
  ASSERT_TRUE(DecodeIdentityText(App(kPasswordItem), bytes));
  EXPECT_EQ(bytes, record.password);

  // A second call is served from the process's record.
  const int keychainCalls = keychain.GetTotalCallCount();
  const int defaultsCalls = defaults.GetCallCount();
  const VexmoorID again = Retrieve();
  EXPECT_EQ(IdentifierOf(again), IdentifierOf(record));
  EXPECT_EQ(again.password, record.password);
  EXPECT_EQ(keychain.GetTotalCallCount(), keychainCalls);
  EXPECT_EQ(defaults.GetCallCount(), defaultsCalls);
}

TEST_F(Identity, NewIdentitiesDiffer) {
  std::set<std::string> seen;
  for (int i = 0; i < 8; ++i) {
    VexmoorID::ForgetCachedRecordForTesting();
    keychain.Clear();
    defaults.Clear();
    seen.insert(IdentifierOf(Retrieve()));
  }
  EXPECT_EQ(seen.size(), 8u);
}

TEST_F(Identity, OldUserDefaultsTextMovesWithADerivedPassword) {
  const std::string bytes = Bytes16(0x10);
  defaults.Set(kOldIdentityDefault, ToPropertyListData(bytes));
  const VexmoorID record = Retrieve();
  EXPECT_EQ(IdentifierOf(record), bytes);
  EXPECT_EQ(record.password, VexmoorID::DerivedPassword(record));
  EXPECT_EQ(record.password.size(), 4u);
  EXPECT_EQ(App(kPasswordItem).size(), 12u);
  std::string password;
  ASSERT_TRUE(DecodeIdentityText(App(kPasswordItem), password));
  EXPECT_EQ(password, record.password + "    ");
  EXPECT_FALSE(defaults.Has(kOldIdentityDefault));
  EXPECT_EQ(App(Bundle()), "");
}

TEST_F(Identity, OldUserDefaultsTextIsCopiedIntoTheOldKeychainItem) {
  // With deletes failing the old item stays, holding the text it received before the move.
  const std::string bytes = Bytes16(0x10);
  defaults.Set(kOldIdentityDefault, ToPropertyListData(bytes));
  keychain.FailCalls(kovo::host::ScriptedKeychain::kDelete, true);
  EXPECT_EQ(IdentifierOf(Retrieve()), bytes);
  EXPECT_EQ(App(Bundle()), ToPropertyListData(bytes));
}

TEST_F(Identity, DerivedPasswordIsEachWordModulo25) {
  uint8_t bytes[16] = {};
  const uint32_t words[4] = {0, 24, 25, 0xFFFFFFFFu};
  std::memcpy(bytes, words, sizeof bytes);
  // 0xFFFFFFFF % 25 = 20: "u".
  EXPECT_EQ(VexmoorID::DerivedPassword(VexmoorID(bytes)), "ayau");
}

TEST_F(Identity, OldPlacesThatDisagreeTakeTheKeychain) {
  defaults.Set(kOldIdentityDefault, ToPropertyListData(Bytes16(0x10)));
  PutApp(Bundle(), ToPropertyListData(Bytes16(0x40)));
  EXPECT_EQ(IdentifierOf(Retrieve()), Bytes16(0x40));
}

TEST_F(Identity, NewLocationsInOrder) {
  struct Case {
    const char* why;
    bool inKeychain, inShared, inDefaults;
    bool withPasswords;
    uint8_t expected;  // first byte of the identity found
    bool copiedToDefaults, copiedToKeychain;
  } cases[] = {
      {"only user defaults, copied into the keychain", false, false, true, true, 0x30, false, true},
      {"only the shared keychain, copied into the user defaults", false, true, false, true, 0x20, true, false},
      {"the application's keychain wins over the others", true, true, true, true, 0x10, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    keychain.Clear();
    defaults.Clear();
    VexmoorID::ForgetCachedRecordForTesting();
    if (c.inKeychain) {
      PutApp(kIdentityItem, StoredIdentity(Bytes16(0x10)));
      PutApp(kPasswordItem, StoredPassword("keychainpass0001"));
    }
    if (c.inShared) {
      PutShared(kIdentityItem, StoredIdentity(Bytes16(0x20)));
      PutShared(kPasswordItem, StoredPassword("sharedpass000001"));
    }
    if (c.inDefaults) {
      defaults.Set(kIdentityItem, StoredIdentity(Bytes16(0x30)));
      defaults.Set(kPasswordItem, StoredPassword("short"));
    }
    const VexmoorID record = Retrieve();
    EXPECT_EQ(IdentifierOf(record), Bytes16(c.expected));
    EXPECT_FALSE(record.password.empty());
    if (c.copiedToDefaults) {
      EXPECT_EQ(defaults.Get(kIdentityItem), StoredIdentity(Bytes16(c.expected)));
    }
    if (c.copiedToKeychain) {
      EXPECT_EQ(App(kIdentityItem), StoredIdentity(Bytes16(c.expected)));
    }
    if (c.expected == 0x30) {
      EXPECT_EQ(record.password, "short");
    }
  }
}

TEST_F(Identity, IdentityWithoutPasswordIsKept) {
  PutApp(kIdentityItem, StoredIdentity(Bytes16(0x50)));
  const VexmoorID record = Retrieve();
  EXPECT_EQ(IdentifierOf(record), Bytes16(0x50));
  EXPECT_EQ(record.password, "");
  EXPECT_EQ(App(kIdentityItem), StoredIdentity(Bytes16(0x50)));
}

TEST_F(Identity, TextsThatDoNotDecodeAreKeptAside) {
  const char* kDamaged = "not base64 !!";
  const char* kShort = "AAAA";  // 3 bytes: not a whole cipher
  PutApp(kIdentityItem, kDamaged);
  PutApp(kPasswordItem, kShort);
  defaults.Set(kIdentityItem, kShort);
  defaults.Set(kPasswordItem, kDamaged);
  const VexmoorID record = Retrieve();
  EXPECT_EQ(record.password.size(), 16u);
  EXPECT_EQ(App(std::string(kIdentityItem) + kUnreadableSuffix), kDamaged);
  EXPECT_EQ(App(std::string(kPasswordItem) + kUnreadableSuffix), kShort);
  EXPECT_EQ(defaults.Get(std::string(kIdentityItem) + kUnreadableSuffix), kShort);
  EXPECT_EQ(defaults.Get(std::string(kPasswordItem) + kUnreadableSuffix), kDamaged);
  std::string bytes;
  ASSERT_TRUE(DecodeIdentityText(App(kIdentityItem), bytes));
  EXPECT_EQ(bytes, IdentifierOf(record));
}

TEST_F(Identity, AnyDecodingPlaceSavesTheIdentity) {
  // The keychain's text is damaged but the user defaults still hold the identity.
  PutApp(kIdentityItem, "damaged");
  PutApp(kPasswordItem, "damaged");
  defaults.Set(kIdentityItem, StoredIdentity(Bytes16(0x60)));
  defaults.Set(kPasswordItem, StoredPassword("kept-password-01"));
  const VexmoorID record = Retrieve();
  EXPECT_EQ(IdentifierOf(record), Bytes16(0x60));
  EXPECT_EQ(record.password, "kept-password-01");
}

TEST_F(Identity, EachFailingKeychainCallCountsAsNothingStored) {
  using Call = kovo::host::ScriptedKeychain::Call;
  for (const Call call : {Call::kGet, Call::kAdd, Call::kUpdate, Call::kDelete}) {
    SCOPED_TRACE(call);
    keychain.Reset();
    defaults.Clear();
    VexmoorID::ForgetCachedRecordForTesting();
    defaults.Set(kIdentityItem, StoredIdentity(Bytes16(0x70)));
    defaults.Set(kPasswordItem, StoredPassword("defaults-pass-01"));
    keychain.FailCalls(call, true);
    const VexmoorID record = Retrieve();
    // The user defaults still give the identity whatever the keychain does.
    EXPECT_EQ(IdentifierOf(record), Bytes16(0x70));
    EXPECT_EQ(record.password, "defaults-pass-01");
  }
}

TEST(IdentityTexts, DecodingRefusesWhatIsNotACipher) {
  struct Case {
    const char* why;
    std::string text;
    bool decodes;
  } cases[] = {
      {"empty", "", false},
      {"outside the alphabet", "@@@@@@@@@@@@", false},
      {"one cipher word only", "AAAAAA==", false},
      {"five bytes", "AAAAAAA=", false},
      {"two words", EncodeIdentityText("abcdefgh"), true},
      {"the 16 identifier bytes", EncodeIdentityText(Bytes16(1)), true},
  };
  for (const Case& c : cases) {
    std::string bytes;
    EXPECT_EQ(DecodeIdentityText(c.text, bytes), c.decodes) << c.why;
  }
  std::string bytes;
  ASSERT_TRUE(DecodeIdentityText(EncodeIdentityText("abcde"), bytes));
  EXPECT_EQ(bytes, std::string("abcde\0\0\0", 8));
}

TEST(IdentityTexts, PropertyListData) {
  EXPECT_EQ(ToPropertyListData(std::string("\x00\x11\xaa\xbb\xcc", 5)), "<0011aabb cc>");
  struct Case {
    const char* text;
    bool parses;
    size_t size;
  } cases[] = {
      {"<0011aabb ccddeeff>", true, 8}, {"<>", true, 0},     {"0011", false, 0},
      {"<0011aab>", false, 0},          {"<00 11>", true, 2}, {"<0 011>", false, 0},
      {"<zz>", false, 0},
  };
  for (const Case& c : cases) {
    std::string bytes;
    EXPECT_EQ(ParsePropertyListData(c.text, bytes), c.parses) << c.text;
    if (c.parses) {
      EXPECT_EQ(bytes.size(), c.size) << c.text;
    }
  }
}

TEST(KeychainItemWrapper, WritesAndFailsAsResults) {
  kovo::host::ScriptedKeychain keychain;
  XKeychainItemWrapper wrapper(keychain);
  ASSERT_TRUE(wrapper.initWithIdentifier("id", "svc", ""));
  EXPECT_EQ(wrapper.objectForKey(XKeychainItemWrapper::kValueData), "");
  EXPECT_TRUE(wrapper.setObject("one", XKeychainItemWrapper::kValueData));
  EXPECT_EQ(keychain.Peek("svc", "id", ""), "one");
  EXPECT_TRUE(wrapper.setObject("two", XKeychainItemWrapper::kValueData));
  EXPECT_EQ(keychain.Peek("svc", "id", ""), "two");
  EXPECT_TRUE(wrapper.setObject(nullptr, XKeychainItemWrapper::kValueData));

  XKeychainItemWrapper again(keychain);
  ASSERT_TRUE(again.initWithIdentifier("id", "svc", ""));
  EXPECT_EQ(again.objectForKey(XKeychainItemWrapper::kValueData), "two");
  keychain.FailCalls(kovo::host::ScriptedKeychain::kUpdate, true);
  EXPECT_FALSE(again.setObject("three", XKeychainItemWrapper::kValueData));
  EXPECT_EQ(again.GetLastError(), "Couldn't update the Keychain Item.");
  keychain.FailCalls(kovo::host::ScriptedKeychain::kDelete, true);
  EXPECT_FALSE(again.deleteKeychainItem());
  EXPECT_EQ(again.GetLastError(), "Problem deleting current dictionary.");

  XKeychainItemWrapper fresh(keychain);
  keychain.FailCalls(kovo::host::ScriptedKeychain::kAdd, true);
  ASSERT_TRUE(fresh.initWithIdentifier("other", "svc", ""));
  EXPECT_FALSE(fresh.setObject("x", XKeychainItemWrapper::kValueData));
  EXPECT_EQ(fresh.GetLastError(), "Couldn't add the Keychain Item.");
}

}  // namespace
}  // namespace ostrum::testing
