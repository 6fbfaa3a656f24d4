#pragma once

#include <json/json.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "libs/ostrum/source/async_request_impl.h"
#include "libs/ostrum/source/event_dispatcher.h"
#include "libs/ostrum/source/ostrum_request.h"
#include "libs/zkwebtools/thread.h"

// The player's own profile ("me" of the storage service) cached in the client: read at any time,
// written only through a template that fixes which members the game may write and their JSON
// types, and read back after every write. Listeners of event kProfileRefreshedEvent get each fresh
// copy on the thread that refreshed.
namespace ostrum {

inline constexpr int32_t kProfileRefreshedEvent = 5;
inline constexpr int32_t kErrorProfileUnreadable = -24;
inline constexpr int32_t kErrorNoSuchMember = -27;
inline constexpr int32_t kErrorProfileNotInitialized = -28;
inline constexpr int32_t kErrorEmptyField = -29;
inline constexpr int32_t kErrorNoProfileItem = -30;
inline constexpr int32_t kErrorFieldNotAllowed = -31;
// How long Destroy waits for running profile calls (a setting).
inline constexpr uint32_t kDefaultProfileDestroyDeadlineMs = 10000;

class UserProfile : public OstrumSimpleEventDispatcher<Json::Value> {
 public:
  // Under the singleton mutex: the profile, made on first use.
  static UserProfile* GetInstance();
  // Cancels the queued profile calls and waits (without the singleton mutex, up to the deadline)
  // until none runs; calls that start meanwhile answer -28. Then destroys the profile with its
  // listeners. A profile whose call outlives the deadline is left alive (and unreachable) rather
  // than freed under it.
  static void Destroy();
  static void SetDestroyDeadlineMs(uint32_t milliseconds);
  // The job body of a queued profile call (codes 1018 to 1024) on the current profile; -28 when
  // there is none or it is closing.
  static int32_t RunQueued(AsyncRequestImpl& call);

  int32_t Initialize(int32_t accountType, int async, Callback callback, void* userData);
  int32_t RefreshProfile(int async, Callback callback, void* userData);
  int32_t GetProfile(Json::Value& out);
  int32_t GetProfileField(const std::string& name, Json::Value& out);
  int32_t GetPublicProfile(Json::Value& out);
  int32_t SetProfile(const Json::Value& profile, int32_t visibility, const std::string& selector, int async,
                     Callback callback, void* userData);
  int32_t MergeProfile(const Json::Value& profile, int32_t visibility, const std::string& selector, int async,
                       Callback callback, void* userData);
  int32_t SetProfileField(const Json::Value& field, int32_t visibility, int async, Callback callback, void* userData);
  int32_t RewriteProfile(int async, Callback callback, void* userData);
  int32_t DeleteProfile(int async, Callback callback, void* userData);

  bool IsInitialized() const { return initialized_.load(); }
  // True once Destroy has begun on this profile.
  bool IsClosing() const { return closing_.load(); }
  int32_t GetAccountType() const { return accountType_.load(); }

  // The filters of writes, on the cached template and profile texts: 0, or -24 when a text does not
  // decode (the value is then left as given).
  int32_t FilterByTemplate(Json::Value& value);
  // The same filter against a given template text.
  static int32_t FilterByTemplateText(const std::string& templateText, Json::Value& value);
  int32_t MergeIntoProfile(Json::Value& value, const std::string& selector);

  // The text form of the cached texts: decoding is bounded like every answer; -24 when it fails.
  static std::string EncodeProfile(const Json::Value& value);
  static int32_t DecodeProfile(const std::string& text, Json::Value& out);
  static Json::Value BuildTemplate();
  // Whether the template admits a member of this name and value.
  static bool Admits(const Json::Value& templateValue, const std::string& name, const Json::Value& value);

 private:
  UserProfile() = default;
  ~UserProfile() override = default;

  // Counts a call that uses this profile; false (the call answers -28) once the profile closes.
  bool Enter();
  void Leave();
  class Use;

  std::string ReadProfileText();
  std::string ReadTemplateText();
  void WriteProfileText(const std::string& text);
  int32_t Queue(int32_t operationCode, Json::Value params, Callback callback, void* userData);
  int32_t Refresh();
  int32_t WriteAndRefresh(const Json::Value& profile, int32_t visibility, const std::string& selector,
                          const std::string& operation);

  std::atomic<int32_t> accountType_{0};
  std::atomic<bool> initialized_{false};
  std::atomic<bool> closing_{false};
  std::atomic<int32_t> activeCalls_{0};
  zkwebtools::Mutex textMutex_;
  std::string profileText_;
  std::string templateText_;
};

}  // namespace ostrum
