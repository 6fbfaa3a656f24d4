#pragma once

#include <cstdint>
#include <string>

// The device identity: a ZKUID of 16 bytes made once per device and its password. It is kept in
// the keychain and the user defaults ("ZK_ZKUN", "ZK_PS", enciphered under the identity storage
// key and written as Base64) and moved there from the older places on first use. The 16 bytes key
// the save files, so a stored identity is never replaced while any place still decodes, and texts
// that do not decode are kept aside (".unreadable") before a new identity is stored.
//
// Settings (environment, read on first use):
//   KOVO_IDENTITY_KEY  the identity storage key as 32 hexadecimal digits (default: a fixed key)
namespace ostrum {

inline constexpr char kIdentityKeyVariable[] = "KOVO_IDENTITY_KEY";
inline constexpr char kIdentityItem[] = "ZK_ZKUN";
inline constexpr char kPasswordItem[] = "ZK_PS";
inline constexpr char kOldIdentityDefault[] = "VEXMOOR_ZKUID";
inline constexpr char kUnreadableSuffix[] = ".unreadable";

class VexmoorID {
 public:
  static constexpr int32_t kKindZkuid = 1;
  static constexpr int32_t kKindEmpty = 2;

  VexmoorID();
  explicit VexmoorID(const uint8_t identifier[16]);
  VexmoorID(const VexmoorID& other) = default;
  VexmoorID& operator=(const VexmoorID& other) = default;

  // The cached record, obtained from the stores on the first call of the process.
  static void RetrieveDeviceZKUID(VexmoorID& out);

  static bool ZKUIDDataExistsInOldLocations();
  static VexmoorID GetZkuidFromOldLocations();
  static bool ZKUIDExistsInNewLocations();
  // False when no new location yields an identifier.
  static bool GetZkuidFromNewLocations(VexmoorID& out);
  static bool EncryptAndSaveToNewLocations(const VexmoorID& record);
  static bool DeleteOldLocations();
  static VexmoorID CreateNewZKUID();

  // Four lower-case letters of the identifier words, for identities moved from the old places.
  static std::string DerivedPassword(const VexmoorID& record);
  // 16 characters of [a-zA-Z0-9] from the system's secure generator.
  static std::string RandomPassword();

  // Forgets the cached record (tests only: the process keeps its identity).
  static void ForgetCachedRecordForTesting();

  int32_t kind;
  uint32_t identifier[4];
  std::string firstText;
  std::string password;
  int32_t flag;
  std::string secondText;
  std::string thirdText;

  const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(identifier); }
};

// Under the identity lock, the cached record; both give the same record.
void GetDeviceIdentity(VexmoorID& out);
void GetUserIdentity(VexmoorID& out);

// The stored forms. Encoding: zero-padded to a multiple of 4 (at least 8), XXTEA under the
// identity storage key, Base64; empty on failure. Decoding gives the deciphered bytes, false when
// the text is not Base64 of a whole number of cipher words.
std::string EncodeIdentityText(const std::string& bytes);
bool DecodeIdentityText(const std::string& text, std::string& bytes);

// The old property-list data form "<0011aabb ccdd...>" and its reader.
std::string ToPropertyListData(const std::string& bytes);
bool ParsePropertyListData(const std::string& text, std::string& bytes);

// The key in use (16 bytes, four little-endian words).
const uint8_t* GetIdentityStorageKey();

}  // namespace ostrum
