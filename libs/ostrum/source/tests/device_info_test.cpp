#include <gtest/gtest.h>

#include <cstdio>

#include "libs/ostrum/source/device_identifiers.h"
#include "libs/ostrum/source/device_info.h"
#include "libs/ostrum/source/ostrum_log.h"
#include "libs/ostrum/source/tests/identity_fixture.h"
#include "host/network_info.h"

namespace ostrum::testing {
namespace {

using DeviceInformation = IdentityStores;

TEST_F(DeviceInformation, CountryCarrierAndLanguage) {
  struct Case {
    const char* why;
    const char* carrierCountry;
    const char* mcc;
    const char* mnc;
    const char* localeCountry;
    const char* language;
    const char* country;
    const char* carrier;
    const char* languageOut;
  } cases[] = {
      {"the carrier's country first", "fr", "208", "01", "DE", "fr", "fr", "20801", "fr"},
      {"the world region reads us", "", "", "", "001", "en", "us", "N/A", "en"},
      {"carrier's 001 alike", "001", "310", "", "", "", "us", "N/A", "en"},
      {"no carrier and no locale", "", "", "", "", "de", "XX", "N/A", "de"},
      {"the locale's country", "", "", "02", "BR", "pt-BR", "BR", "N/A", "pt-BR"},
  };
  for (const Case& c : cases) {
    DeviceFacts facts;
    facts.carrierCountry = c.carrierCountry;
    facts.mobileCountryCode = c.mcc;
    facts.mobileNetworkCode = c.mnc;
    facts.localeCountry = c.localeCountry;
    facts.language = c.language;
    facts.hasAddress = true;
    DeviceInfo info;
    MakeDeviceInfo(facts, info);
    EXPECT_EQ(info.country, c.country) << c.why;
    EXPECT_EQ(info.carrier, c.carrier) << c.why;
    EXPECT_EQ(info.language, c.languageOut) << c.why;
  }
}

TEST_F(DeviceInformation, DeviceIdFromTheAddressOrTheKeychain) {
  DeviceFacts facts;
  facts.hasAddress = true;
  const uint8_t address[6] = {0x00, 0x1b, 0x63, 0xaa, 0x0f, 0xe1};
  std::copy(address, address + 6, facts.address);
  DeviceInfo info;
  MakeDeviceInfo(facts, info);
  // md5 of "00:1B:63:AA:0F:E1", as `printf %s 00:1B:63:AA:0F:E1 | md5sum` gives it.
  EXPECT_EQ(info.deviceId, "5945da3ea468465e01c187f292501a7b");

  facts.hasAddress = false;
  DeviceInfo first;
  MakeDeviceInfo(facts, first);
  EXPECT_EQ(first.deviceId.size(), 36u);
  EXPECT_EQ(App(kDeviceIdItem), first.deviceId);
  DeviceInfo second;
  MakeDeviceInfo(facts, second);
  EXPECT_EQ(second.deviceId, first.deviceId);
}

TEST_F(DeviceInformation, IdentifiersTextHasOnlyPartsWithValues) {
  DeviceFacts facts;
  facts.hasAddress = true;
  facts.advertisingIdentifier = GetAdvertisingIdentifier();
  facts.vendorIdentifier = GetVendorIdentifier();
  DeviceInfo info;
  MakeDeviceInfo(facts, info);
  EXPECT_EQ(info.identifiers, "md5mac=" + info.deviceId + " idfa=00000000-0000-0000-0000-000000000000 ");
  facts.vendorIdentifier = "V";
  MakeDeviceInfo(facts, info);
  EXPECT_EQ(info.identifiers, "md5mac=" + info.deviceId + " idfa=00000000-0000-0000-0000-000000000000 idfv=V ");
}

TEST_F(DeviceInformation, GatheredFromThisMachine) {
  DeviceInfo info;
  GetDeviceInfo(info);
  EXPECT_FALSE(info.model.empty());
  EXPECT_EQ(info.carrier, "N/A");
  EXPECT_EQ(info.deviceId.size() == 32 || info.deviceId.size() == 36, true) << info.deviceId;
}

TEST(NetworkInfo, LocaleCountry) {
  EXPECT_EQ(kovo::platform::LocaleCountry("pt_BR.UTF-8"), "BR");
  EXPECT_EQ(kovo::platform::LocaleCountry("de_DE@euro"), "DE");
  EXPECT_EQ(kovo::platform::LocaleCountry("en_001"), "001");
  EXPECT_EQ(kovo::platform::LocaleCountry("C"), "");
  EXPECT_EQ(kovo::platform::LocaleCountry(nullptr), "");
}

TEST(ClientLog, LevelsAndPrefix) {
  InitLog();
  ::testing::internal::CaptureStdout();
  Log(kLogInfo, "hidden %d", 4);
  Log(kLogAlways, "shown %d", 0);
  SetLogLevel(9);
  Log(7, "deep");
  Log(kLogFatal, "bad");
  InitLog();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[OSTRUM_] shown 0\n[OSTRUM_VERBOSE] deep\n[OSTRUM_FATAL] bad\n");
}

}  // namespace
}  // namespace ostrum::testing
