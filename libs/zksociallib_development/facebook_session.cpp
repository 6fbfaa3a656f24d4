/*
 * Turns the game's Facebook requests into calls of a client and writes the answers back into the
 * requests. A request is known by its id: work is posted to the main thread, and a handler looks
 * the id up again before it writes, so an answer to a request that has ended is dropped. Query
 * answers meet in getResponseWithId, which picks a parser by request type. Posts without a dialog,
 * uploads, scores and achievements first pass Gate, which checks the permission and may ask for
 * it. Session changes go to the request remembered last, and handlers that use the object hold a
 * weak token that expires with it.
 */
#include "libs/zksociallib_development/facebook_session.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "libs/zksociallib_development/client_sns_interface.h"
#include "libs/zksociallib_development/sns_platform.h"
#include "host/main_queue.h"

namespace sociallib {

namespace {

constexpr char kParsingError[] = "Facebook iOS SNS ERROR: Error on parsing.\n";
constexpr char kNoDataField[] = "Facebook iOS SNS ERROR: Data field doesn't exist.\n";
constexpr char kDataFieldError[] = "Facebook iOS SNS ERROR: error on parsing data field\n";
constexpr char kNotFinished[] = "Facebook iOS SNS ERROR: The request couldn't be finished.\n";
constexpr char kFeedCancelled[] = "Facebook iOS SNS ERROR: User canceled the feed dialog.\n";
constexpr char kGameRequestCancelled[] = "Facebook iOS SNS ERROR: User canceled the send game request dialog.\n";
constexpr char kPostCancelled[] = "Facebook iOS SNS ERROR: User canceled the post dialog.\n";
constexpr char kInvalidPath[] = "Facebook iOS SNS ERROR: Invalid Path or File.\n";
// Ends with a colon and a blank because the client's error description is appended to it.
constexpr char kPublishRefused[] =
    "Facebook error: User did not accept publish permission, so the request couldn't be done. The error from "
    "request new publish permissions: ";
// Callers append a further condition on is_app_user, so the text must stay open to an added "AND".
constexpr char kFriendsBase[] = "SELECT uid FROM user WHERE uid IN (SELECT uid2 FROM friend WHERE uid1 = me())";
constexpr char kLikesFields[] = "can_post,created_time,cover,description,id,link,name,talking_about_count,website,category";

// Keeps empty parts and returns at least one: "a,,b" gives "a", "" and "b", and an empty text
// gives one empty part. The id list check relies on this to refuse empty lists and stray commas.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

bool IsDigits(const std::string& text) {
  // Twenty digits is the length of the largest unsigned 64-bit value, 18446744073709551615. The
  // limit is on length alone; the value itself is not compared.
  if (text.empty() || text.size() > 20) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// A user in a Graph path: decimal digits or the signed-in user's "me".
bool IsUserId(const std::string& text) { return text == "me" || IsDigits(text); }

// A Graph object in a path: decimal digits, or digit groups joined with "_" as post ids are.
bool IsObjectId(const std::string& text) {
  if (text.empty() || text.size() > 64) return false;
  size_t start = 0;
  while (true) {
    const size_t end = text.find('_', start);
    // Each group must be a number of its own, so "12_34" passes while "12_", "_34" and "12__34"
    // fail on their empty group.
    if (!IsDigits(text.substr(start, end == std::string::npos ? std::string::npos : end - start))) return false;
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

// A path segment with everything but the unreserved characters and ':' percent-encoded.
std::string EncodeSegment(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Taken as unsigned so that the shift below gives an index from 0 to 15 for bytes above 0x7F
  // too. A blank becomes %20 and a slash %2F, which keeps the text within one segment.
  for (const unsigned char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~' || c == ':') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

// JSON booleans count as numbers, as the client's parsed answers have always given them.
bool IsNumber(const Json::Value& value) { return value.isNumeric() || value.isBool(); }

// Yields 0 for values that are no number. Booleans count as 1 and 0, and a fraction is cut toward
// zero, so 3.7 gives 3.
int64_t IntegerOf(const Json::Value& value) {
  if (value.isBool()) return value.asBool() ? 1 : 0;
  if (value.isInt64()) return value.asInt64();
  if (value.isUInt64()) return static_cast<int64_t>(value.asUInt64());
  if (value.isDouble()) {
    const double d = value.asDouble();
    // The bounds lie just inside the signed 64-bit range, because converting a double outside it
    // is undefined. Infinity and NaN are refused as well and end as 0.
    if (std::isfinite(d) && d > -9.2e18 && d < 9.2e18) return static_cast<int64_t>(d);
  }
  return 0;
}

int32_t Int32Of(const Json::Value& value) { return static_cast<int32_t>(IntegerOf(value)); }

// Leaves out unchanged when it returns false. Parsers use the result to skip an entry without a
// required text, or ignore it for an optional one that then keeps its default.
bool Text(const Json::Value& object, const char* key, std::string& out) {
  if (!object.isObject()) return false;
  const Json::Value& value = object[key];
  if (!value.isString()) return false;
  out = value.asString();
  return true;
}

// A user id read exactly: a JSON integer as an unsigned 64-bit value, a text of digits as it is,
// an integral double below 2^64 converted. Anything else is no id.
bool ReadId(const Json::Value& value, bool textAllowed, std::string& out) {
  if (value.isString()) {
    // Friends data turns texts off here, as its ids must arrive as numbers; the plain friends list
    // accepts both forms.
    if (!textAllowed || !IsDigits(value.asString())) return false;
    out = value.asString();
    return true;
  }
  if (value.isUInt64()) {
    out = std::to_string(value.asUInt64());
    return true;
  }
  if (value.isDouble()) {
    const double d = value.asDouble();
    // The upper bound is 2 to the 64th, the first value that no longer fits. NaN fails the first
    // comparison, and 12.5 fails the floor test.
    if (d >= 0 && d < 18446744073709551616.0 && std::floor(d) == d) {
      out = std::to_string(static_cast<uint64_t>(d));
      return true;
    }
  }
  return false;
}

// The picture URL: a text, or a dictionary whose "data" holds a text "url".
bool PictureUrl(const Json::Value& picture, std::string& url) {
  if (picture.isString()) {
    url = picture.asString();
    return true;
  }
  if (picture.isObject() && picture["data"].isObject()) return Text(picture["data"], "url", url);
  return false;
}

// Returns -1 for a character that is no hex digit, which PercentDecode tests before it combines
// two values.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The lead byte tells how many bytes follow and each of those adds six bits. C3 A9 starts with 3,
// then 3 * 64 + 0x29 gives 0xE9. A stray continuation byte or a lead byte above F7 is refused at
// once.
bool ValidUtf8(const std::string& text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    size_t extra = 0;
    uint32_t code = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1;
      code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      code = c & 0x07;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text is refused here, before its missing bytes would be
    // read.
    if (i + extra >= text.size()) return false;
    for (size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    // The smallest code that needs one, two or three following bytes. A lower code is an overlong
    // form: C0 80 decodes to 0, below 0x80, and is refused. Surrogates and codes above 10FFFF are
    // refused too.
    static const uint32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
    if (code < kMinimum[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

// Percent escapes replaced; false on a broken escape or bytes that are no UTF-8.
bool PercentDecode(const std::string& text, std::string& out) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    // Both hex digits must exist. In "%4" the index 0 + 2 reaches the length 2 and the text is
    // refused; "%41" passes and gives 4 * 16 + 1 = 65, the letter A.
    if (i + 2 >= text.size()) return false;
    const int high = HexValue(text[i + 1]);
    const int low = HexValue(text[i + 2]);
    if (high < 0 || low < 0) return false;
    out.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  // Checked on the whole result, since a character may be spread over several escapes. On false,
  // out may hold a partial or invalid text, so callers must not use it.
  return ValidUtf8(out);
}

// The content type of image bytes, or empty when they are no image the service takes.
std::string ImageType(const std::string& bytes) {
  static const struct {
    const char* magic;
    size_t length;
    const char* type;
  } kImageTypes[] = {
      {"\x89PNG\r\n\x1a\n", 8, "image/png"}, {"\xFF\xD8\xFF", 3, "image/jpeg"}, {"GIF87a", 6, "image/gif"},
      {"GIF89a", 6, "image/gif"},           {"II*\0", 4, "image/tiff"},    {"MM\0*", 4, "image/tiff"},
  };
  for (const auto& image : kImageTypes) {
    // Compared with explicit lengths because some of the signatures contain a zero byte, at which
    // a plain C string comparison would stop.
    if (bytes.size() >= image.length && bytes.compare(0, image.length, image.magic, image.length) == 0) {
      return image.type;
    }
  }
  // A bitmap: "BM", the file header, then a known size of the info header after it.
  if (bytes.size() >= 26 && bytes.compare(0, 2, "BM") == 0) {
    // The file header takes 14 bytes and the size of the info header follows, low byte first: 28
    // 00 00 00 is 40 and is accepted. At least 26 bytes are required, which is 14 plus the
    // smallest known size, 12. The size is tested because two letters alone would match ordinary
    // text.
    const uint32_t infoSize = uint32_t(uint8_t(bytes[14])) | uint32_t(uint8_t(bytes[15])) << 8 |
                              uint32_t(uint8_t(bytes[16])) << 16 | uint32_t(uint8_t(bytes[17])) << 24;
    for (const uint32_t known : {12u, 40u, 52u, 56u, 108u, 124u}) {
      if (infoSize == known) return "image/bmp";
    }
  }
  return std::string();
}

// A game-data name: relative, without "..", NUL or control bytes.
bool IsGameDataName(const std::string& path) {
  if (path.empty() || path[0] == '/') return false;
  for (const char c : path) {
    // Compared as unsigned, so the bytes of non-ASCII names are not mistaken for control
    // characters. The backslash is refused because only "/" is split on below.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '\\') return false;
  }
  for (const std::string& part : Split(path, '/')) {
    // An empty part means a doubled or trailing slash. Only a part that is exactly ".." is
    // refused, so "a..b" remains a valid name.
    if (part.empty() || part == "..") return false;
  }
  return true;
}

}  // namespace

// The client is kept by reference and must outlive this object, whose destructor still calls it.
// The shared flag is never read for its value; handlers only ask whether it still exists.
FacebookiOSZKSocialLib::FacebookiOSZKSocialLib(FacebookClient& client)
    : m_client(client), m_alive(std::make_shared<bool>(true)) {
  m_readFile = [](const std::string& name, std::string& bytes) { return GetResourceFileText(name.c_str(), &bytes); };
  m_fetchPicture = [](const std::string& url, CDynamicMemoryStream& buffer, PictureFetchBudget& budget) {
    downloadURLToBuffer(url, buffer, budget);
  };
}

FacebookiOSZKSocialLib::~FacebookiOSZKSocialLib() {
  // Released before the client is closed, so a state change caused by the closing finds the token
  // expired and does not reach the object being destroyed.
  m_alive.reset();
  m_client.Close();
}

// Null when no running request has this id, which handlers take as the sign to drop their answer.
SNSRequestState* FacebookiOSZKSocialLib::Running(int32_t requestId) {
  return ClientSNSInterface::getInstance()->findRunningRequest(requestId);
}

// Stricter than Running: the request must also be the one the interface names as current. Gated
// writes use it just before they are sent.
SNSRequestState* FacebookiOSZKSocialLib::RunningAndCurrent(int32_t requestId) {
  SNSRequestState* request = Running(requestId);
  return request != nullptr && request == ClientSNSInterface::getInstance()->getCurrentActiveRequestState()
             ? request
             : nullptr;
}

// Runs the step later on the main thread, and not at all if this object has gone by then. Steps
// may therefore capture this, but must copy their other values, as the caller's locals no longer
// exist when they run.
void FacebookiOSZKSocialLib::Post(Step step) {
  std::weak_ptr<bool> alive = m_alive;
  kovo::host::PostToMainThread([alive, step = std::move(step)] {
    if (alive.lock()) step();
  });
}

FacebookParams FacebookiOSZKSocialLib::TokenParam() {
  FacebookParams params;
  // Without a token the list stays empty, so no blank access_token is sent.
  const std::string token = m_client.Token();
  if (!token.empty()) params.push_back({"access_token", token});
  return params;
}

// ---- Failure recording

void FacebookiOSZKSocialLib::setErrorForRequest(SNSRequestState* request, const std::string& text) {
  // Null is accepted, so callers can pass the result of Running without a check of their own.
  if (request == nullptr) return;
  request->m_text = text;
  request->m_resultType = SNSRequestState::kResultText;
  request->m_status = SNSRequestState::kStatusFailed;
}

void FacebookiOSZKSocialLib::setError(const FacebookError& error, SNSRequestState* request) {
  if (request == nullptr) return;
  request->m_text = error.description;
  // Description and service text are joined by a blank when the service sent one.
  if (!error.errorMsg.empty()) request->m_text += " " + error.errorMsg;
  // A text for the user goes before the cancelled mark: when both flags are set, only the message
  // is stored. An error meant for the user but lacking a text gets the general one.
  if (error.tellUser) {
    request->m_userMessage = !error.userMessage.empty() ? error.userMessage : "Something went wrong";
  } else if (error.cancelled) {
    request->m_cancelledByUser = true;
  }
  request->m_resultType = SNSRequestState::kResultText;
  request->m_status = SNSRequestState::kStatusFailed;
}

// ---- Session

FacebookClient::StateHandler FacebookiOSZKSocialLib::SessionHandler(int32_t) {
  std::weak_ptr<bool> alive = m_alive;
  return [this, alive](FacebookSessionState state, const FacebookErrorOpt& error) {
    if (!alive.lock()) return;
    // The request is looked up when the state changes, not when the session was opened. The same
    // handler lives on after sign-in, so the closing caused by a later logout is reported to the
    // logout request and not to the login that opened the session.
    if (m_sessionRequest) {
      sessionStateChanged(state, error, true, *m_sessionRequest);
    } else {
      sessionStateChanged(state, error, true, 0);
    }
  };
}

void FacebookiOSZKSocialLib::facebookiOSZKSocialLib_init(int32_t) {
  Post([this] {
    m_client.ActivateApp();
    // No request waits for this opening, which runs without the sign-in page. With the request
    // unset, sessionStateChanged has none to write to and its outcome stays silent.
    m_sessionRequest.reset();
    m_client.OpenWithReadPermissions(Split(kReadPermissions, ','), false, SessionHandler(0));
  });
}

void FacebookiOSZKSocialLib::facebookiOSZKSocialLib_login(int32_t requestId) {
  Post([this, requestId] {
    // Set before the client is called, because the state handler reads it to find the request to
    // answer.
    m_sessionRequest = requestId;
    // With the share dialog available, read permissions are requested first and
    // sessionStateChanged asks for the publish permission afterwards. Otherwise both kinds are
    // requested in one go.
    if (m_client.CanPresentShareDialog()) {
      m_client.OpenWithReadPermissions(Split(kReadPermissions, ','), true, SessionHandler(requestId));
    } else {
      m_client.OpenWithPermissions({kPublishPermission, "email", "user_birthday"}, SessionHandler(requestId));
    }
  });
}

void FacebookiOSZKSocialLib::facebookiOSZKSocialLib_logout(int32_t requestId) {
  Post([this, requestId] {
    m_sessionRequest = requestId;
    // Read before the token is cleared, since closing changes the answer. If the session was open,
    // the request is finished by the state change to closed that follows.
    const bool open = m_client.HasActiveSession() && m_client.IsOpen();
    if (m_client.HasActiveSession()) m_client.CloseAndClearToken();
    // Without an open session no state change may come: the sign-out is done at once.
    if (!open) {
      if (SNSRequestState* request = Running(requestId); request != nullptr) {
        request->m_status = SNSRequestState::kStatusDone;
      }
    }
  });
}

void FacebookiOSZKSocialLib::sessionStateChanged(FacebookSessionState state, const FacebookErrorOpt& error,
                                                 bool isFirstRequest, int32_t requestId) {
  // Null while no request is remembered, as after init, and also when the remembered one has
  // ended. Errors then go nowhere, but closed sessions are still cleaned up.
  SNSRequestState* request = m_sessionRequest ? Running(requestId) : nullptr;
  // Done before the error check, so a failed sign-in also loses its stored token.
  if (state == FacebookSessionState::kClosed || state == FacebookSessionState::kClosedLoginFailed) {
    m_client.CloseAndClearToken();
  }
  if (error) {
    setError(*error, request);
    return;
  }
  const bool open = state == FacebookSessionState::kOpen || state == FacebookSessionState::kOpenTokenExtended;
  // The second permission step belongs to a login whose session has just opened with read
  // permissions only. The call that comes back from the permission request passes isFirstRequest
  // as false, so it ends in the login check instead of asking again.
  if (!(open && isFirstRequest && request != nullptr && request->m_requestType == SNS_REQUEST_TYPE_LOGIN &&
        m_client.CanPresentShareDialog())) {
    checkLoginDelegateWithState(state, requestId);
    return;
  }
  // The publish permission asked after the read sign-in.
  Post([this, state, requestId] {
    std::weak_ptr<bool> alive = m_alive;
    m_client.Graph("me/permissions", {}, "GET",
                   [this, alive, state, requestId](const Json::Value* answer, const FacebookErrorOpt& error) {
                     if (!alive.lock()) return;
                     const std::vector<std::string> list = {kPublishPermission};
                     for (const std::string& name : list) {
                       // HasPermission returns the reason why a permission is missing, so a value
                       // here means it is not granted. A failed query counts as missing too.
                       if (HasPermission(name, answer, error)) {
                         m_client.RequestNewPublishPermissions(
                             list, [this, alive, state, requestId](const FacebookErrorOpt& error) {
                               // A refusal arrives as an error and makes the login fail through
                               // setError. Without an error the login is finished with the open
                               // state captured earlier.
                               if (alive.lock()) sessionStateChanged(state, error, false, requestId);
                             });
                         return;
                       }
                     }
                     checkLoginDelegateWithState(state, requestId);
                   });
  });
}

// Gives the final status to the login or logout that waits on the session; requests of other types
// and other networks are left alone.
void FacebookiOSZKSocialLib::checkLoginDelegateWithState(FacebookSessionState state, int32_t requestId) {
  if (!m_sessionRequest) return;
  SNSRequestState* request = Running(requestId);
  if (request == nullptr || request->m_sns != CLIENT_SNS_FACEBOOK) return;
  if (request->m_requestType == SNS_REQUEST_TYPE_LOGIN) {
    // Still on the way: the login keeps running until a later state change decides it.
    if (state == FacebookSessionState::kOpening) return;
    if (state == FacebookSessionState::kOpen || state == FacebookSessionState::kOpenTokenExtended) {
      request->m_status = SNSRequestState::kStatusDone;
    } else {
      setErrorForRequest(request, "Login error\n");
    }
  } else if (request->m_requestType == SNS_REQUEST_TYPE_LOGOUT) {
    // Only the closed state completes a logout. A failed login state, or one that is still open,
    // is recorded as a logout error.
    if (state == FacebookSessionState::kClosed) {
      request->m_status = SNSRequestState::kStatusDone;
    } else {
      setErrorForRequest(request, "Logout error\n");
    }
  }
}

bool FacebookiOSZKSocialLib::facebookiOSZKSocialLib_isLoggedIn() {
  m_isLoggedIn = m_client.HasActiveSession() && m_client.IsOpen();
  return m_isLoggedIn;
}

bool FacebookiOSZKSocialLib::facebookiOSZKSocialLib_handleOpenURL(const std::string& url) {
  // Without an active session the address is not passed to the client and the answer is false.
  m_valueHandleOpenUrl = m_client.HasActiveSession() && m_client.HandleOpenUrl(url);
  return m_valueHandleOpenUrl;
}

std::string FacebookiOSZKSocialLib::facebookiOSZKSocialLib_getAccessToken() { return m_client.Token(); }

void FacebookiOSZKSocialLib::facebookiOSZKSocialLib_getAppId(int32_t requestId) {
  // Answered at once from the client's settings, with no step posted and no query sent. The id is
  // stored as the request's text.
  SNSRequestState* request = Running(requestId);
  if (request == nullptr || request->m_sns != CLIENT_SNS_FACEBOOK || request->m_requestType != SNS_REQUEST_TYPE_APP_ID) {
    return;
  }
  request->m_text = m_client.AppId();
  request->m_status = SNSRequestState::kStatusDone;
}

void FacebookiOSZKSocialLib::didBecomeActive() {
  if (m_client.HasActiveSession()) m_client.HandleDidBecomeActive();
  // Asked again after the client has handled the activation, so the check below runs for a session
  // that is open and has a token.
  if (m_client.HasActiveSession() && m_client.IsOpen() && !m_client.Token().empty()) {
    Post([this] {
      std::weak_ptr<bool> alive = m_alive;
      // The content of the answer does not matter. The query makes the client notice a session
      // that is no longer accepted, and the handler then looks whether it is still open.
      m_client.Graph("me", {}, "GET", [this, alive](const Json::Value*, const FacebookErrorOpt&) {
        if (!alive.lock() || facebookiOSZKSocialLib_isLoggedIn()) return;
        // The session was lost, so a logout that nobody asked for is put at the front of the
        // queue. It is marked done at once, since there is nothing left to close.
        auto* logout = new SNSRequestState(CLIENT_SNS_FACEBOOK, &SNSWrapperBase::logout, SNS_REQUEST_TYPE_LOGOUT,
                                           SNSRequestState::kResultNone, SNSRequestState::kStatusQueued);
        ClientSNSInterface::getInstance()->pushRequestToFront(logout);
        logout->m_status = SNSRequestState::kStatusDone;
      });
    });
  }
  m_client.ActivateApp();
}

// ---- Permissions

std::optional<std::string> FacebookiOSZKSocialLib::HasPermission(const std::string& name, const Json::Value* answer,
                                                                 const FacebookErrorOpt& error) {
  // Returns no value when the permission is granted, otherwise the reason as text. In a condition,
  // true therefore means missing.
  if (error) return error->description;
  if (answer == nullptr || !answer->isObject()) return "result of list of permissions is nil or it's not a dictionary";
  const Json::Value& data = (*answer)["data"];
  if (!data.isArray()) return "result of list of permissions doesn't have data field or it's not an array";
  // Expects one dictionary holding all permissions, as in {"data": [{"email": 1}]}. There "email"
  // is granted, while another name gives "user does not have ..." as its reason.
  if (data.size() != 1 || !data[0u].isObject()) {
    return "result of list of permissions doesn't have a dictionary with all permissions";
  }
  const Json::Value& element = data[0u];
  if (!element.isMember(name)) return "user does not have " + name + " permission";
  const Json::Value& entry = element[name];
  if (!IsNumber(entry)) return name + " permission does not have an int value";
  // A double is compared directly, because IntegerOf would cut 0.5 to 0 and report a granted
  // permission as missing.
  const bool zero = entry.isDouble() ? entry.asDouble() == 0.0 : IntegerOf(entry) == 0;
  if (zero) return name + " permission has 0 value";
  return std::nullopt;
}

void FacebookiOSZKSocialLib::facebookiOSZKSocialLib_queryPermission(int32_t requestId, const std::string& permission) {
  Post([this, requestId, permission] {
    m_client.Graph("me/permissions", {}, "GET",
                   [requestId, permission](const Json::Value* answer, const FacebookErrorOpt& error) {
                     SNSRequestState* request = Running(requestId);
                     if (request == nullptr) return;
                     if (error) {
                       setError(*error, request);
                       return;
                     }
                     const std::optional<std::string> missing = HasPermission(permission, answer, std::nullopt);
                     // The yes or no of the query is returned in this flag, and the reason in the
                     // text, which is empty when the permission is granted. A missing permission
                     // is a valid answer, so the request is done in both cases.
                     request->m_withAvatarData = !missing.has_value();
                     request->m_text = missing.value_or(std::string());
                     request->m_status = SNSRequestState::kStatusDone;
                   });
  });
}

void FacebookiOSZKSocialLib::facebookiOSZKSocialLib_requestPermissions(int32_t requestId,
                                                                       const std::string& permissions, bool publish) {
  Post([this, requestId, permissions, publish] {
    std::weak_ptr<bool> alive = m_alive;
    auto handler = [this, alive, requestId](const FacebookErrorOpt& error) {
      // A permission request has no JSON answer, so null is passed and the outcome depends on the
      // error and on the request's type.
      if (alive.lock()) getResponseWithId(requestId, nullptr, error);
    };
    if (!publish) {
      m_client.RequestNewReadPermissions(Split(permissions, ','), handler);
    } else {
      m_client.RequestNewPublishPermissions(Split(permissions, ','), handler);
    }
  });
}

// Runs write once the permission is present. With ask set, a missing permission is requested from
// the user; without it, the request fails. The write is passed along unchanged through all these
// steps.
void FacebookiOSZKSocialLib::CheckPublishPermissions(int32_t requestId, const std::string& permission, bool ask,
                                                     Step write) {
  Post([this, requestId, permission, ask, write] {
    std::weak_ptr<bool> alive = m_alive;
    m_client.Graph("me/permissions", {}, "GET",
                   [this, alive, requestId, permission, ask, write](const Json::Value* answer,
                                                                    const FacebookErrorOpt& error) {
                     if (!alive.lock()) return;
                     if (!HasPermission(permission, answer, error)) {
                       // The write runs only while its own request is the current one.
                       Post([requestId, write] {
                         // Tested when the step runs, as the queue may have moved on while the
                         // permissions were fetched. A write whose request is no longer current is
                         // dropped without a message.
                         if (RunningAndCurrent(requestId) != nullptr) write();
                       });
                     } else if (ask) {
                       RequestPublishPermissions(requestId, write);
                     } else {
                       setErrorForRequest(Running(requestId), "User didn't approve " + permission);
                     }
                   });
  });
}

void FacebookiOSZKSocialLib::RequestPublishPermissions(int32_t requestId, Step write) {
  std::weak_ptr<bool> alive = m_alive;
  m_client.RequestNewPublishPermissions(
      {kPublishPermission}, [this, alive, requestId, write](const FacebookErrorOpt& error) {
        if (!alive.lock()) return;
        // The request may have ended meanwhile; setErrorForRequest then receives null and does
        // nothing.
        if (error) {
          setErrorForRequest(Running(requestId), kPublishRefused + error->description);
          return;
        }
        // Looks up the granted permissions again instead of relying on the missing error. Passing
        // false for ask ends the chain after one round, so the user is not asked in a loop.
        CheckPublishPermissions(requestId, kPublishPermission, false, write);
      });
}

// The entry point for gated writes. The step it is given runs later, so it must hold copies of its
// values and look its request up by id.
void FacebookiOSZKSocialLib::Gate(int32_t requestId, const char* permission, Step write) {
  CheckPublishPermissions(requestId, permission, true, std::move(write));
}

// ---- Queries

FacebookClient::GraphHandler FacebookiOSZKSocialLib::Answer(int32_t requestId) {
  std::weak_ptr<bool> alive = m_alive;
  // The handler that the queries and writes share. It holds the id and the weak token, so it may
  // outlive both the request and this object.
  return [this, alive, requestId](const Json::Value* answer, const FacebookErrorOpt& error) {
    if (alive.lock()) getResponseWithId(requestId, answer, error);
  };
}

void FacebookiOSZKSocialLib::Get(int32_t requestId, const std::string& path, const FacebookParams& params,
                                 const std::string& method) {
  // Posted like the other client calls. The parameters are copied into the step, as callers often
  // build them as temporaries.
  Post([this, requestId, path, params, method] { m_client.Graph(path, params, method, Answer(requestId)); });
}

// Joined ids become part of a query text or parameter. Letting through nothing but digits and
// commas keeps other query syntax out of them.
void FacebookiOSZKSocialLib::FailUnlessIds(int32_t requestId, const std::string& joined,
                                           const std::function<void()>& send) {
  FailUnless(requestId, IsIdList(joined), send);
}

// Calls send before it returns, so the lambdas passed here may capture the caller's arguments by
// reference. What they post to the main thread must copy them again.
void FacebookiOSZKSocialLib::FailUnless(int32_t requestId, bool valid, const std::function<void()>& send) {
  if (!valid) {
    setErrorForRequest(Running(requestId), kParsingError);
    return;
  }
  send();
}

bool FacebookiOSZKSocialLib::IsIdList(const std::string& joined) {
  // "12,34" passes. An empty list, "12," and "12, 34" fail, because the split leaves an empty part
  // or one with a blank.
  for (const std::string& id : Split(joined, ',')) {
    if (!IsDigits(id)) return false;
  }
  return true;
}

void FacebookiOSZKSocialLib::facebookiOSZKSocialLib_getMe(int32_t requestId) { Get(requestId, "me"); }

void FacebookiOSZKSocialLib::facebookiOSZKSocialLib_getUserLocale(int32_t requestId) {
  Get(requestId, "me", {{"fields", "locale"}});
}

void FacebookiOSZKSocialLib::facebookiOSZKSocialLib_getAvatar(int32_t requestId) {
  Get(requestId, "me", {{"fields", "picture"}});
}

void FacebookiOSZKSocialLib::facebookiOSZKSocialLib_getFriends(int32_t requestId, uint32_t filter) {
  // Filter 2 takes the friends list through Graph. Filters 0 and 1 use a query for friends who do
  // or do not use the application.
  if (filter == 2) {
    Get(requestId, "me/friends");
    return;
  }
  // Stays absent for other filters, and the client then sends the request without a query
  // parameter.
  std::optional<std::string> query;
  if (filter == 0) query = std::string(kFriendsBase) + " AND is_app_user = 1";
  if (filter == 1) query = std::string(kFriendsBase) + " AND is_app_user = 0";
  Post([this, requestId, query] { m_client.Fql(query, Answer(requestId)); });
}

void FacebookiOSZKSocialLib::facebookiOSZKSocialLib_getFriendsAmong(int32_t requestId, const std::string& joinedIds,
                                                                    uint32_t filter) {
  FailUnlessIds(requestId, joinedIds, [&] {
    std::string query = "SELECT uid,name FROM user WHERE uid IN (SELECT uid2 FROM friend WHERE uid1 = me() AND uid2 IN (" +
                        joinedIds + "))";
    // The list was checked before this point, so it can be joined into the query as it is. Filters
    // other than 0 and 1 add no condition.
    if (filter == 1) query += "AND is_app_user = 0";
    if (filter == 0) query += "AND is_app_user = 1";
    Post([this, requestId, query] { m_client.Fql(query, Answer(requestId)); });
  });
}

void FacebookiOSZKSocialLib::facebookiOSZKSocialLib_getFriendsData(int32_t requestId, uint32_t filter, int32_t offset,
                                                                   int32_t limit) {
  std::string query =
      "SELECT uid,name,sex,profile_update_time,pic FROM user WHERE uid IN (SELECT uid2 FROM friend WHERE uid1 = me())";
  if (filter == 1) query += " AND is_app_user = 0";
  if (filter == 0) query += " AND is_app_user = 1";
  // Limit 10 and offset 20 append " LIMIT 10 OFFSET 20". With a limit of 0 or less the offset is
  // ignored too, and the query has no bound.
  if (limit > 0) query += " LIMIT " + std::to_string(limit) + " OFFSET " + std::to_string(offset);
  Post([this, requestId, query] { m_client.Fql(query, Answer(requestId)); });
}

void FacebookiOSZKSocialLib::facebookiOSZKSocialLib_getUserData(int32_t requestId, const std::string& joinedIds) {
  FailUnlessIds(requestId, joinedIds,
                [&] { Get(requestId, "", {{"ids", joinedIds}, {"fields", "id,name,picture,updated_time,gender"}}); });
}

void FacebookiOSZKSocialLib::facebookiOSZKSocialLib_getUserNames(int32_t requestId, const std::string& joinedIds) {
  FailUnlessIds(requestId, joinedIds, [&] { Get(requestId, "", {{"ids", joinedIds}, {"fields", "id,name"}}); });
}

void FacebookiOSZKSocialLib::facebookiOSZKSocialLib_getUserLikes(int32_t requestId, const std::string& objectId) {
  // The id becomes part of the path, so it must be digits or "me"; anything else fails the request
  // before a query is sent.
  FailUnless(requestId, IsUserId(objectId), [&] {
    FacebookParams params = TokenParam();
    params.push_back({"fields", kLikesFields});
    Get(requestId, objectId + "/likes", params);
  });
}

void FacebookiOSZKSocialLib::facebookiOSZKSocialLib_getApp(int32_t requestId) {
  // The id is percent-encoded because it comes from the settings and is not checked to be a
  // number.
  Get(requestId, EncodeSegment(m_client.AppId()));
}

void FacebookiOSZKSocialLib::facebookiOSZKSocialLib_getUserScore(int32_t requestId, const std::string& userId) {
  // An empty id stands for the signed-in user.
  if (userId.empty()) {
    Get(requestId, "me/scores", TokenParam());
    return;
  }
  FailUnless(requestId, IsUserId(userId), [&] { Get(requestId, userId + "/scores", TokenParam()); });
}

void FacebookiOSZKSocialLib::facebookiOSZKSocialLib_getAppScores(int32_t requestId, const std::string& appId) {
  // An empty id stands for this application, whose configured id is encoded for the path. An id
  // given by the caller must consist of digits.
  if (appId.empty()) {
    Get(requestId, EncodeSegment(m_client.AppId()) + "/scores", TokenParam());
    return;
  }
  FailUnless(requestId, IsDigits(appId), [&] { Get(requestId, appId + "/scores", TokenParam()); });
}

void FacebookiOSZKSocialLib::facebookiOSZKSocialLib_getUserAchievements(int32_t requestId, const std::string& userId) {
  FailUnless(requestId, IsUserId(userId), [&] { Get(requestId, userId + "/achievements", TokenParam()); });
}

// The meeting point of the shared answer handlers. An error ends the request before any parsing;
// otherwise the request's type selects either one text field or one parser.
void FacebookiOSZKSocialLib::getResponseWithId(int32_t requestId, const Json::Value* answer,
                                               const FacebookErrorOpt& error) {
  SNSRequestState* request = Running(requestId);
  if (request == nullptr) return;
  if (error) {
    setError(*error, request);
    return;
  }
  const char* field = nullptr;
  // Two pointer types are needed: the parsers that fetch pictures are members, as they use this
  // object's fetch function, while the others need no object. At most one of field, parser and
  // plainParser is set.
  bool (FacebookiOSZKSocialLib::*parser)(const Json::Value*, SNSRequestState*) = nullptr;
  bool (*plainParser)(const Json::Value*, SNSRequestState*) = nullptr;
  switch (request->m_requestType) {
    case SNS_REQUEST_TYPE_UID: field = "id"; break;
    case SNS_REQUEST_TYPE_NAME: field = "name"; break;
    case SNS_REQUEST_TYPE_GET_USER_LOCALE: field = "locale"; break;
    case SNS_REQUEST_TYPE_FRIENDS: plainParser = &ParseFriendsResponse; break;
    case SNS_REQUEST_TYPE_FRIENDS_DATA: parser = &FacebookiOSZKSocialLib::ParseFriendsDataResponse; break;
    case SNS_REQUEST_TYPE_USER_DATA: parser = &FacebookiOSZKSocialLib::ParseUserData; break;
    case SNS_REQUEST_TYPE_USER_NAMES: plainParser = &ParseUserNamesResponse; break;
    case SNS_REQUEST_TYPE_AVATAR: parser = &FacebookiOSZKSocialLib::ParseAvatarResponse; break;
    case 16: plainParser = &ParseUserLikesResponse; break;
    case SNS_REQUEST_TYPE_USER_SCORE:
    case SNS_REQUEST_TYPE_APP_SCORES: plainParser = &ParseScoreResponse; break;
    case SNS_REQUEST_TYPE_UPDATE_USER_SCORE:
    case SNS_REQUEST_TYPE_DELETE_USER_SCORE: plainParser = &ParseChangeScoreResponse; break;
    case SNS_REQUEST_TYPE_APP: plainParser = &ParseAppResponse; break;
    case SNS_REQUEST_TYPE_GET_USER_ACHIEVEMENTS: plainParser = &ParseGetUserAchievements; break;
    case SNS_REQUEST_TYPE_UPLOAD_VIDEO: plainParser = &ParseUploadVideoResponse; break;
    default: break;
  }
  if (field != nullptr) {
    // Cleared first, so a missing field gives an empty text and not one left from before. The
    // request is done either way.
    request->m_text.clear();
    if (answer != nullptr) Text(*answer, field, request->m_text);
    request->m_status = SNSRequestState::kStatusDone;
    return;
  }
  // Types without a parser, such as posts, are done as soon as no error came back.
  bool ok = true;
  if (parser != nullptr) ok = (this->*parser)(answer, request);
  if (plainParser != nullptr) ok = plainParser(answer, request);
  // A parser that returns false has already written its error and the failed status, which must
  // not be overwritten here.
  if (ok) request->m_status = SNSRequestState::kStatusDone;
}

// ---- Parsers

bool FacebookiOSZKSocialLib::ParseAvatarResponse(const Json::Value* answer, SNSRequestState* request) {
  // Emptied before anything can fail, so no earlier picture remains in a failed request.
  request->m_resultData = CDynamicMemoryStream();
  std::string url;
  if (answer == nullptr || !answer->isObject() || !PictureUrl((*answer)["picture"], url)) {
    setErrorForRequest(request, kParsingError);
    return false;
  }
  PictureFetchBudget budget;
  // The result of the download is not examined: once a URL was found, the request is done with
  // whatever the buffer holds.
  m_fetchPicture(url, request->m_resultData, budget);
  return true;
}

bool FacebookiOSZKSocialLib::ParseFriendsResponse(const Json::Value* answer, SNSRequestState* request) {
  request->m_resultStrings.clear();
  if (answer == nullptr) return true;
  const Json::Value* entries = nullptr;
  // Two shapes are read: a bare list, or an object whose "data" is the list. Any other shape gives
  // an empty friends list without an error.
  if (answer->isArray()) entries = answer;
  if (answer->isObject() && (*answer)["data"].isArray()) entries = &(*answer)["data"];
  if (entries == nullptr) return true;
  for (const Json::Value& entry : *entries) {
    if (!entry.isObject()) continue;
    // "uid" is preferred when present, else "id" is read. An entry without a readable id is
    // skipped and the rest of the list is kept.
    const Json::Value& value = entry.isMember("uid") ? entry["uid"] : entry["id"];
    std::string id;
    if (ReadId(value, true, id)) request->m_resultStrings.push_back(id);
  }
  return true;
}

// Builds one user in three degrees: without a picture URL just the fields, with one the URL as
// "picture" too, and with withImage also the downloaded bytes. The fields are taken by value, so
// adding the URL does not touch the caller's map.
SNSUserData FacebookiOSZKSocialLib::MakeUser(std::map<std::string, std::string> fields, const Json::Value& picture,
                                             bool withImage, PictureFetchBudget& budget) {
  std::string url;
  if (!PictureUrl(picture, url)) return SNSUserData(fields);
  fields["picture"] = url;
  if (!withImage) return SNSUserData(fields);
  CDynamicMemoryStream image;
  m_fetchPicture(url, image, budget);
  return SNSUserData(fields, image);
}

bool FacebookiOSZKSocialLib::ParseFriendsDataResponse(const Json::Value* answer, SNSRequestState* request) {
  request->m_resultUserData.clear();
  // No answer at all is a success with no users, while an answer that is not a list is an error.
  if (answer == nullptr) return true;
  if (!answer->isArray()) {
    setErrorForRequest(request, kDataFieldError);
    return false;
  }
  // One budget serves the whole answer and is passed to each picture fetch, so the downloads are
  // counted together and not per user.
  PictureFetchBudget budget;
  for (const Json::Value& entry : *answer) {
    if (!entry.isObject()) continue;
    std::string key;
    if (!ReadId(entry["uid"], false, key)) continue;
    // The first entry for an id wins. Testing here, before MakeUser, also saves the picture
    // download for a duplicate.
    if (request->m_resultUserData.count(key) != 0) continue;
    std::map<std::string, std::string> fields;
    // Left out of the map when it is no number, unlike name and gender below, which are always
    // present and may be empty.
    if (IsNumber(entry["profile_update_time"])) {
      fields["imageChangeTimeStr"] = std::to_string(Int32Of(entry["profile_update_time"]));
    }
    fields["name"] = entry["name"].isString() ? entry["name"].asString() : std::string();
    fields["gender"] = entry["sex"].isString() ? entry["sex"].asString() : std::string();
    request->m_resultUserData.emplace(key, MakeUser(fields, entry["pic"], request->m_withAvatarData, budget));
  }
  return true;
}

bool FacebookiOSZKSocialLib::ParseUserData(const Json::Value* answer, SNSRequestState* request) {
  request->m_resultUserData.clear();
  if (answer == nullptr || !answer->isObject()) {
    setErrorForRequest(request, kParsingError);
    return false;
  }
  PictureFetchBudget budget;
  // Iterates over the member values; the keys are not used, since each user carries its own "id".
  // Values that are no object fail in Text and are skipped.
  for (const Json::Value& value : *answer) {
    std::string id, name;
    if (!Text(value, "id", id) || !Text(value, "name", name)) continue;
    if (request->m_resultUserData.count(id) != 0) continue;
    std::map<std::string, std::string> fields{{"id", id}, {"name", name}};
    fields["gender"] = value["gender"].isString() ? value["gender"].asString() : std::string();
    request->m_resultUserData.emplace(id, MakeUser(fields, value["picture"], request->m_withAvatarData, budget));
  }
  return true;
}

bool FacebookiOSZKSocialLib::ParseUserNamesResponse(const Json::Value* answer, SNSRequestState* request) {
  if (answer == nullptr || !answer->isObject()) return true;
  for (const Json::Value& value : *answer) {
    std::string id, name;
    // Both texts must be present for a pair to be stored. An id that is already in the map keeps
    // its name.
    if (Text(value, "id", id) && Text(value, "name", name)) request->m_resultNames.emplace(id, name);
  }
  return true;
}

bool FacebookiOSZKSocialLib::ParseAppResponse(const Json::Value* answer, SNSRequestState* request) {
  request->m_resultNames.clear();
  if (answer == nullptr || !answer->isObject()) return true;
  // Flattens the application's members into name and text pairs. Numbers become decimal text and
  // booleans "1" or "0"; nested objects, lists and nulls are left out.
  for (auto it = answer->begin(); it != answer->end(); ++it) {
    const std::string key = it.name();
    if (it->isString()) {
      request->m_resultNames.emplace(key, it->asString());
    } else if (IsNumber(*it)) {
      request->m_resultNames.emplace(key, std::to_string(Int32Of(*it)));
    }
  }
  return true;
}

bool FacebookiOSZKSocialLib::ParseScoreResponse(const Json::Value* answer, SNSRequestState* request) {
  request->m_leaderboardRows.clear();
  if (answer == nullptr || !answer->isObject()) {
    setErrorForRequest(request, kParsingError);
    return false;
  }
  const Json::Value& data = (*answer)["data"];
  if (!data.isArray()) {
    setErrorForRequest(request, kNoDataField);
    return false;
  }
  for (const Json::Value& entry : data) {
    // The score is tested before the texts, and a row is added only when it is complete. One bad
    // entry costs its own row and not the whole table.
    if (!entry.isObject() || !IsNumber(entry["score"])) continue;
    SNSLeaderboardRowData row;
    // A missing "user" or "application" reads as a null value, which Text refuses, so no separate
    // check is needed.
    if (!Text(entry["user"], "name", row.m_userName) || !Text(entry["user"], "id", row.m_userId) ||
        !Text(entry["application"], "name", row.m_applicationName) ||
        !Text(entry["application"], "id", row.m_applicationId)) {
      continue;
    }
    row.m_score = IntegerOf(entry["score"]);
    request->m_leaderboardRows.push_back(row);
  }
  return true;
}

bool FacebookiOSZKSocialLib::ParseChangeScoreResponse(const Json::Value* answer, SNSRequestState* request) {
  if (answer != nullptr && answer->isObject()) {
    // The success mark is expected under this key, as true or as a number whose whole part is not
    // 0. An object without it means the change was not carried out, while an answer that is no
    // object is a parsing error.
    const Json::Value& result = (*answer)["FACEBOOK_NON_JSON_RESULT"];
    if ((result.isBool() && result.asBool()) || (result.isNumeric() && IntegerOf(result) != 0)) return true;
    setErrorForRequest(request, kNotFinished);
    return false;
  }
  setErrorForRequest(request, kParsingError);
  return false;
}

bool FacebookiOSZKSocialLib::ParseGetUserAchievements(const Json::Value* answer, SNSRequestState* request) {
  if (answer == nullptr || !answer->isObject()) {
    setErrorForRequest(request, kParsingError);
    return false;
  }
  const Json::Value& data = (*answer)["data"];
  if (!data.isArray()) {
    setErrorForRequest(request, kNoDataField);
    return false;
  }
  // Cleared only after the shape was accepted, so a failed parse leaves the earlier list in place.
  request->m_achievements.clear();
  for (const Json::Value& entry : data) {
    if (!entry.isObject()) continue;
    SNSAchievementData record;
    const Json::Value& from = entry["from"];
    const Json::Value& application = entry["application"];
    // The achievement may stand directly in the entry or one level down in its "data". The direct
    // form is preferred, and the pointer stays null when neither is an object.
    const Json::Value* achievement = nullptr;
    if (entry["achievement"].isObject()) {
      achievement = &entry["achievement"];
    } else if (entry["data"].isObject() && entry["data"]["achievement"].isObject()) {
      achievement = &entry["data"]["achievement"];
    }
    // All of these texts are required. The null test stands before the reads through the pointer
    // and protects them by short-circuit evaluation. The partly filled record is local and simply
    // dropped.
    if (!Text(entry, "id", record.m_id) || !Text(from, "id", record.m_fromId) ||
        !Text(from, "name", record.m_fromName) || !Text(entry, "publish_time", record.m_publishTime) ||
        !Text(application, "id", record.m_applicationId) || !Text(application, "name", record.m_applicationName) ||
        achievement == nullptr || !Text(*achievement, "id", record.m_achievementId) ||
        !Text(*achievement, "url", record.m_achievementUrl) || !Text(*achievement, "type", record.m_achievementType) ||
        !Text(*achievement, "title", record.m_title)) {
      continue;
    }
    const Json::Value& likes = entry["likes"];
    const Json::Value& comments = entry["comments"];
    // Both counts are required as well. A count of 0 is fine, but an entry without "likes" or
    // "comments" is skipped.
    if (!likes.isObject() || !IsNumber(likes["count"]) || !comments.isObject() || !IsNumber(comments["count"])) {
      continue;
    }
    record.m_likesCount = Int32Of(likes["count"]);
    record.m_commentsCount = Int32Of(comments["count"]);
    request->m_achievements.push_back(record);
  }
  return true;
}

bool FacebookiOSZKSocialLib::ParseUserLikesResponse(const Json::Value* answer, SNSRequestState* request) {
  if (answer == nullptr || !answer->isObject()) {
    setErrorForRequest(request, kParsingError);
    return false;
  }
  const Json::Value& data = (*answer)["data"];
  if (!data.isArray()) {
    setErrorForRequest(request, kNoDataField);
    return false;
  }
  request->m_likes.clear();
  for (const Json::Value& entry : data) {
    SNSLikeData like;
    // The id is the only required text. The others are optional, and a missing one leaves the
    // field at its default.
    if (!Text(entry, "id", like.m_id)) continue;
    Text(entry, "name", like.m_name);
    Text(entry, "created_time", like.m_createdTime);
    Text(entry, "link", like.m_link);
    Text(entry, "website", like.m_website);
    Text(entry, "category", like.m_category);
    Text(entry, "description", like.m_description);
    // Tested first so that the default stays when the count is absent; Int32Of alone would store
    // 0.
    if (IsNumber(entry["talking_about_count"])) like.m_talkingAboutCount = Int32Of(entry["talking_about_count"]);
    const Json::Value& cover = entry["cover"];
    if (cover.isObject()) {
      Text(cover, "cover_id", like.m_coverId);
      Text(cover, "source", like.m_coverSource);
      if (IsNumber(cover["offset_x"])) like.m_coverOffsetX = Int32Of(cover["offset_x"]);
      if (IsNumber(cover["offset_y"])) like.m_coverOffsetY = Int32Of(cover["offset_y"]);
    }
    if (IsNumber(entry["can_post"])) like.m_canPost = IntegerOf(entry["can_post"]) != 0;
    request->m_likes.push_back(like);
  }
  return true;
}

bool FacebookiOSZKSocialLib::ParseUploadVideoResponse(const Json::Value* answer, SNSRequestState* request) {
  request->m_resultData = CDynamicMemoryStream();
  if (answer == nullptr || !answer->isObject()) {
    setErrorForRequest(request, kParsingError);
    return false;
  }
  request->m_text.clear();
  // The id of the new video becomes the request's text. If the answer has none, the text stays
  // empty and the upload still counts as done.
  Text(*answer, "id", request->m_text);
  return true;
}

// ---- Posts, uploads and dialogs

FacebookParams FacebookiOSZKSocialLib::FeedParams(const FeedPost& post) {
  // Shared by the feed dialog and the post without dialog, so both send the same fields. Empty
  // texts are sent as they are, except for the caption, which falls back to a default.
  FacebookParams params = {{"app_id", m_client.AppId()},
                           {"link", post.link},
                           {"name", post.name},
                           {"picture", post.picture},
                           {"caption", post.caption.empty() ? std::string(kDefaultCaption) : post.caption},
                           {"description", post.description},
                           {"message", post.message}};
  if (!post.actionName.empty()) {
    // The action is sent as JSON text within one parameter. Its link is the post's own link, and
    // the empty indentation keeps the text on one line.
    Json::Value actions(Json::objectValue);
    actions["name"] = post.actionName;
    actions["link"] = post.link;
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    params.push_back({"actions", Json::writeString(writer, actions)});
  }
  return params;
}

void FacebookiOSZKSocialLib::facebookiOSZKSocialLib_postMessageToWall(int32_t requestId, const FeedPost& post,
                                                                      const std::string& locale) {
  // Built before the step is posted, so the step owns its parameters and does not depend on the
  // caller's post.
  FacebookParams params = FeedParams(post);
  if (!locale.empty()) params.push_back({"locale", locale});
  Post([this, requestId, params] {
    std::weak_ptr<bool> alive = m_alive;
    m_client.FeedDialog(params, [this, alive, requestId](bool completed, const std::string& url,
                                                         const FacebookErrorOpt& error) {
      if (!alive.lock()) return;
      SNSRequestState* request = Running(requestId);
      if (request == nullptr) return;
      if (error) {
        setError(*error, request);
      } else if (!completed) {
        // A dialog closed without completing is a failure. A completed one is still judged by its
        // URL, since the user's cancelling can also show up there.
        setErrorForRequest(request, kFeedCancelled);
      } else {
        dialogCompleteWithUrl(requestId, url);
      }
    });
  });
}

void FacebookiOSZKSocialLib::facebookiOSZKSocialLib_postMessageToWallWithoutDialog(int32_t requestId,
                                                                                   const FeedPost& post) {
  const FacebookParams params = FeedParams(post);
  // The parameters are ready before the permission check and wait inside the step, while the
  // client call is made when the gate lets it through.
  Gate(requestId, kPublishPermission,
       [this, requestId, params] { m_client.Graph("me/feed", params, "POST", Answer(requestId)); });
}

void FacebookiOSZKSocialLib::facebookiOSZKSocialLib_postPhotoToWallWithoutDialog(int32_t requestId,
                                                                                 const std::string& photo,
                                                                                 const std::string& message) {
  Gate(requestId, kPublishPermission, [this, requestId, photo, message] {
    FacebookParams params;
    // The type is found from the leading bytes, as the caller passes no type with the photo. It is
    // sent as the content type of the file part.
    const std::string type = ImageType(photo);
    // Bytes that are no image send no parameter at all.
    if (!type.empty()) {
      params.push_back({"picture", photo, true, type});
      params.push_back({"message", message});
    }
    m_client.Graph("me/photos", params, "POST", Answer(requestId));
  });
}

void FacebookiOSZKSocialLib::facebookiOSZKSocialLib_uploadVideo(int32_t requestId, const std::string texts[5]) {
  // Copied out of the array, which belongs to the caller and may be gone when the gated step runs.
  const std::string path = texts[0], title = texts[1], description = texts[2], contentType = texts[3],
                    privacy = texts[4];
  Gate(requestId, kVideoPermission, [this, requestId, path, title, description, contentType, privacy] {
    SNSRequestState* request = Running(requestId);
    // The extension is taken from the last path segment alone, so a dot in a folder name does not
    // count: "a.b/clip.mp4" gives "mp4" and "a.b/clip" gives none.
    const size_t slash = path.rfind('/');
    const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = last.rfind('.');
    const std::string extension = dot == std::string::npos ? std::string() : last.substr(dot + 1);
    std::string bytes;
    // The order matters: the name is checked before the file is read, and the size after it. A bad
    // name, an unreadable or empty file and one over the limit share one error text.
    if (!IsGameDataName(path) || !m_readFile(path, bytes) || bytes.empty() || bytes.size() > m_maxVideoBytes) {
      setErrorForRequest(request, kInvalidPath);
      return;
    }
    // The part is named after the extension, as in "video.mp4". The content type is sent twice,
    // once with the part and once as a parameter.
    FacebookParams params = {{"video." + extension, bytes, true, contentType},
                             {"contentType", contentType},
                             {"title", title}};
    if (!privacy.empty()) params.push_back({"privacy", privacy});
    params.push_back({"description", description});
    m_client.Graph("me/videos", params, "POST", Answer(requestId));
  });
}

void FacebookiOSZKSocialLib::facebookiOSZKSocialLib_postOpenGraphAction(int32_t requestId, const std::string texts[4]) {
  // Texts "ns", "win", "X" and "level" post to "/me/ns:win" with the parameter level=X. The colon
  // survives the encoding, while a slash in either name becomes %2F and cannot lengthen the path.
  const std::string path = "/me/" + EncodeSegment(texts[0] + ":" + texts[1]);
  const FacebookParams params = {{texts[3], texts[2]}};
  Gate(requestId, kPublishPermission,
       [this, requestId, path, params] { m_client.Graph(path, params, "POST", Answer(requestId)); });
}

void FacebookiOSZKSocialLib::facebookiOSZKSocialLib_sendGameRequest(int32_t requestId, const std::string& joinedIds,
                                                                    const std::string& message) {
  // The recipients must be numeric ids. A bad list fails the request before the dialog is shown.
  FailUnlessIds(requestId, joinedIds, [&] {
    Post([this, requestId, joinedIds, message] {
      std::weak_ptr<bool> alive = m_alive;
      m_client.RequestsDialog(message, {{"to", joinedIds}},
                              [this, alive, requestId](bool completed, const std::string& url,
                                                       const FacebookErrorOpt& error) {
                                // The dialog can stay open for long, so both the object and the
                                // request are looked up again when it answers.
                                if (!alive.lock()) return;
                                SNSRequestState* request = Running(requestId);
                                if (request == nullptr) return;
                                if (error) {
                                  setError(*error, request);
                                } else if (!completed) {
                                  setErrorForRequest(request, kGameRequestCancelled);
                                } else {
                                  dialogCompleteWithUrl(requestId, url);
                                }
                              });
    });
  });
}

void FacebookiOSZKSocialLib::facebookiOSZKSocialLib_likeObject(int32_t requestId, const std::string& objectId) {
  // Goes through the common query path with POST as its method. Post ids such as "12_34" are
  // allowed here, unlike in the user paths.
  FailUnless(requestId, IsObjectId(objectId), [&] { Get(requestId, objectId + "/likes", TokenParam(), "POST"); });
}

void FacebookiOSZKSocialLib::facebookiOSZKSocialLib_updateUserScore(int32_t requestId, uint32_t score) {
  const std::string text = std::to_string(static_cast<int32_t>(score));
  Gate(requestId, kPublishPermission, [this, requestId, text] {
    // The token is read when the step runs and not when the request was made, so one that changed
    // during the permission round is picked up.
    FacebookParams params = TokenParam();
    params.push_back({"score", text});
    m_client.Graph("me/scores", params, "POST", Answer(requestId));
  });
}

void FacebookiOSZKSocialLib::facebookiOSZKSocialLib_deleteUserScore(int32_t requestId) {
  Gate(requestId, kPublishPermission,
       [this, requestId] { m_client.Graph("me/scores", TokenParam(), "DELETE", Answer(requestId)); });
}

void FacebookiOSZKSocialLib::facebookiOSZKSocialLib_gotAchievement(int32_t requestId, const std::string& achievement) {
  Gate(requestId, kPublishPermission, [this, requestId, achievement] {
    FacebookParams params = TokenParam();
    // The achievement is sent as a parameter value and not as part of the path, so it needs no
    // check or encoding here.
    params.push_back({"achievement", achievement});
    m_client.Graph("me/achievements", params, "POST", Answer(requestId));
  });
}

void FacebookiOSZKSocialLib::facebookiOSZKSocialLib_resetAchievement(int32_t requestId,
                                                                     const std::string& achievement) {
  Gate(requestId, kPublishPermission, [this, requestId, achievement] {
    FacebookParams params = TokenParam();
    params.push_back({"achievement", achievement});
    // The same call as for earning an achievement, with DELETE in place of POST.
    m_client.Graph("me/achievements", params, "DELETE", Answer(requestId));
  });
}

// Returns a pointer into the list, valid as long as the list is not changed, or null when the key
// is absent. A null result differs from a key with an empty value.
const std::string* FacebookiOSZKSocialLib::UrlParams::Find(const std::string& key) const {
  for (const auto& [name, value] : values) {
    if (name == key) return &value;
  }
  return nullptr;
}

// "request=9&to%5B0%5D=11&to%5B1%5D=12" gives the value request=9 and the recipients 11 and 12. A
// piece without "=" or with a broken escape is skipped, and the others are still read.
FacebookiOSZKSocialLib::UrlParams FacebookiOSZKSocialLib::parseURLParams(const std::string& query) {
  UrlParams params;
  for (const std::string& piece : Split(query, '&')) {
    const std::vector<std::string> parts = Split(piece, '=');
    if (parts.size() < 2) continue;
    std::string key, value;
    if (!PercentDecode(parts[1], value) || !PercentDecode(parts[0], key)) continue;
    // Tested on the decoded key, as the brackets usually arrive as escapes. The index inside them
    // is ignored: recipients keep the order of the query.
    if (key.rfind("to[", 0) == 0) {
      params.to.push_back(value);
      continue;
    }
    if (key == "to") continue;  // the recipients list replaces a plain "to"
    bool replaced = false;
    // A repeated key takes the later value in its old place, so a key appears once in the list and
    // Find has a single match.
    for (auto& [name, old] : params.values) {
      if (name == key) {
        old = value;
        replaced = true;
      }
    }
    if (!replaced) params.values.emplace_back(key, value);
  }
  return params;
}

void FacebookiOSZKSocialLib::dialogCompleteWithUrl(int32_t requestId, const std::string& url) {
  SNSRequestState* request = Running(requestId);
  if (request == nullptr) return;
  // Only the dialog's own redirect counts; its query ends at a fragment.
  const std::string redirect = m_client.DialogRedirect();
  // After the redirect the URL must end or go on with "?" or "#". Without this test an address
  // that merely begins with the same characters, such as a longer path, would pass.
  const bool ours = !redirect.empty() && url.compare(0, redirect.size(), redirect) == 0 &&
                    (url.size() == redirect.size() || url[redirect.size()] == '?' || url[redirect.size()] == '#');
  std::string query;
  if (ours && url.size() > redirect.size() && url[redirect.size()] == '?') {
    // From "?request=9#x" just "request=9" remains. A "?" that comes after a "#" belongs to the
    // fragment and gives no query.
    query = url.substr(redirect.size() + 1);
    query = query.substr(0, query.find('#'));
  }
  // A foreign address and a redirect without parameters both end here and count as cancelled by
  // the user. The mark is set in addition to the failure that setErrorForRequest records.
  if (query.empty()) {
    setErrorForRequest(request, kPostCancelled);
    request->m_cancelledByUser = true;
    return;
  }
  const UrlParams params = parseURLParams(query);
  // Looked for before the success cases, so an error wins over other parameters. The message may
  // be missing, in which case just the fixed part is stored.
  if (params.Find("error_code") != nullptr) {
    const std::string* message = params.Find("error_msg");
    setErrorForRequest(request, "Facebook iOS SNS ERROR " + (message != nullptr ? *message : std::string()));
    request->m_cancelledByUser = true;
    return;
  }
  if (request->m_requestType == SNS_REQUEST_TYPE_GAME_REQUEST) {
    // The presence of "request" shows that the game request was sent; its value is not kept. The
    // recipients become the result, and they may be an empty list.
    if (params.Find("request") != nullptr) {
      request->m_resultStrings = params.to;
      request->m_status = SNSRequestState::kStatusDone;
    } else {
      setErrorForRequest(request, kPostCancelled);
      request->m_cancelledByUser = true;
    }
  } else if (request->m_requestType == SNS_REQUEST_TYPE_POST_TO_WALL ||
             request->m_requestType == SNS_REQUEST_TYPE_LOGIN) {
    request->m_status = SNSRequestState::kStatusDone;
  }
}

}  // namespace sociallib
