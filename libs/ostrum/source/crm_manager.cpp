/*
 * Chooses and runs marketing campaigns: Initialize builds them from the remote JSON and restores
 * their history, TriggerPointCut checks them against a pointcut, and ExecutePendingActions runs
 * the selected ones. A campaign's event reaches OnActionEvent, which dispatches it again from the
 * manager, where TrackEvent turns log events into tracking records. ShowPopup and ShowThirdPartyAd
 * remember the current pop-up and pointcut ids, and OnPopupClick reports clicks against them. One
 * recursive mutex guards the shared state, because locked methods call each other and a listener
 * may call back in on the same thread.
 */
#include "libs/ostrum/source/crm_manager.h"

#include <sys/time.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <sstream>

#include "libs/zkwebtools/json.h"
#include "host/atomic_write.h"

namespace ostrum {

namespace {

// One nesting limit serves the remote configuration, the saved history and the built-in
// definitions, since all three go through ParseBounded.
constexpr int kMaxNesting = zkwebtools::JsonReader::kDefaultMaxNesting;

bool ParseBounded(const std::string& text, Json::Value* value) {
  return zkwebtools::ParseJsonText(text.data(), text.data() + text.size(), value, kMaxNesting);
}

// Numbers and booleans are converted too, so 7 gives "7". An array or object gives an empty text;
// the test comes first because asString raises an error on those.
std::string TextOf(const Json::Value& value) {
  return value.isConvertibleTo(Json::stringValue) ? value.asString() : std::string();
}

// Never raises an error: true gives 1, 2.7 gives 2, and a text, an array, an object or a number
// outside the int range gives 0.
int32_t IntegerOf(const Json::Value& value) {
  if (value.isBool()) return value.asBool() ? 1 : 0;
  return value.isConvertibleTo(Json::intValue) ? value.asInt() : 0;
}

CrmTrackingValue Text(const Json::Value& value) { return {true, 0, TextOf(value)}; }
CrmTrackingValue Text(const char* text) { return {true, 0, text}; }
CrmTrackingValue Number(const Json::Value& value) { return {false, IntegerOf(value), std::string()}; }

uint32_t SystemNow() {
  const int64_t seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return seconds > 0 ? static_cast<uint32_t>(seconds) : 0;
}

}  // namespace

// Names the arguments of each pointcut: purchase has item, quantity and store, pause has none.
// ValidatePointcutArguments does not consult this table, so an argument added here is not thereby
// required.
const char* const CrmManager::kPointcutDefinitions =
    R"({"pointcut_definitions":{ "launch":[{"p":"first_time"}, {"p":"resumed"}],"pause":[],"enter_section":[{"p":"section"}],"purchase":[{"p":"item"}, {"p":"quantity"}, {"p":"store"}],"level_up":[{"p":"level"}],"start_mission":[{"p":"mission"}],"abort_mission":[{"p":"mission"}],"finish_mission":[{"p":"mission"},{"p":"success"}],"unlock_achievement":[{"p":"trophy"},{"p":"first_time"}],"resource_empty":[{"p":"item"}]}})";

// popups_ and tracking_ are never null: noServices_ stands in for either one, so the calls below
// need no test. Both are borrowed pointers that the manager does not delete, and they must stay
// alive while it uses them.
CrmManager::CrmManager(CrmPopupLibrary* popups, CrmTracking* tracking)
    : popups_(popups != nullptr ? popups : &noServices_),
      tracking_(tracking != nullptr ? tracking : &noServices_),
      generator_(static_cast<uint32_t>(SystemNow())) {
  // The manager listens to its own log events. Whatever dispatches event 12 from it, a campaign or
  // one of the methods below, therefore ends in TrackEvent.
  RegisterEventListener(CRM_ACTION_LOG_EVENT, &CrmManager::TrackEvent, this);
}

CrmManager::~CrmManager() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // Only a manager that read its history writes it: one that never started would save an empty
  // history over the player's.
  if (initialized_) SaveActionData();
  initialized_ = false;
  ClearActions();
  fatigueGroups_.clear();
  popupIds_.clear();
  savedPopupIds_.clear();
}

// Created on first use and never deleted, so the destructor's save does not run for this instance.
// Its history reaches the file through Save or Shutdown.
CrmManager* CrmManager::GetInstance() {
  static CrmManager* instance = new CrmManager();
  return instance;
}

void CrmManager::SetLinks(CrmPopupLibrary* popups, CrmTracking* tracking) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  popups_ = popups != nullptr ? popups : &noServices_;
  tracking_ = tracking != nullptr ? tracking : &noServices_;
}

void CrmManager::SetClock(Clock clock) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  clock_ = clock;
}

void CrmManager::SetGeneratorSeed(uint32_t seed) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  generator_.seed(seed);
}

void CrmManager::SetFileAccess(DocumentsFileHelper* fileAccess) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  fileAccess_ = fileAccess != nullptr ? fileAccess : &ownFileAccess_;
}

// A clock value outside 1 to 4294967295 gives 0 instead of being cut to 32 bits; 4294967296 would
// otherwise pass for a small, valid time by mere truncation.
uint32_t CrmManager::DeviceNow() {
  if (clock_ == nullptr) return SystemNow();
  const int64_t now = clock_();
  return now > 0 && now <= 0xffffffffLL ? static_cast<uint32_t>(now) : 0;
}

bool CrmManager::IsInitialized() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return initialized_;
}

// Takes no lock itself, though it uses tracking_, which SetLinks can replace; the locked methods
// here call it with the mutex held.
void CrmManager::LogDiagnostic(const Json::Value& value, const std::string& name) {
  Json::Value object(Json::objectValue);
  object[name] = value;
  tracking_->QueueLog("CRM", zkwebtools::CompactJson(object));
}

// Does nothing once it has succeeded; a new configuration needs Shutdown first. initialized_ is
// set at the very end, so after any error return the trigger, save and resume calls stay inactive
// and the saved history is not overwritten.
int32_t CrmManager::Initialize(const std::string& text) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (initialized_) return 0;
  Json::Value document;
  if (!ParseBounded(text, &document)) return kCrmBadValue;
  popupIds_.clear();
  savedPopupIds_.clear();
  LogDiagnostic(document, "config_object");
  if (!document.isObject()) return kCrmNotObject;
  const Json::Value& tags = document["tags"];
  // A missing or empty list keeps the earlier tagsText_. Otherwise ["a", "b"] becomes "a, b", with
  // elements that are not strings left out.
  if (tags.isArray() && !tags.empty()) {
    tagsText_.clear();
    for (Json::ArrayIndex index = 0; index < tags.size(); ++index) {
      if (!tags[index].isString()) continue;
      if (index != 0) tagsText_ += ", ";
      tagsText_ += tags[index].asString();
    }
    // Reports the campaign list only when it differs from the last one reported. Shutdown leaves
    // lastTagsReported_ alone, so starting again with the same tags sends no second record.
    if (tagsText_ != lastTagsReported_) {
      lastTagsReported_ = tagsText_;
      Json::Value request(Json::objectValue);
      request["type"] = kCrmTrackConfig;
      request["data"]["campaign_list"] = tagsText_;
      DispatchEvent(CRM_ACTION_LOG_EVENT, 1, request);
    }
  }
  // Groups come before campaigns because ParseCampaigns looks each group up by name while it reads
  // a campaign. The result is not checked: a malformed group ends the reading of groups but not
  // the start.
  const Json::Value& groups = document["fatigue_groups"];
  if (groups.isArray()) LoadFatigueGroups(groups);
  const Json::Value& campaigns = document["pointcut_actions"];
  if (campaigns.isNull()) return kCrmNoPointcutActions;
  LoadPointcutDefinitions();
  // Drops campaigns that an earlier, failed call may have left in the list.
  ClearActions();
  const int32_t parsed = ParseCampaigns(campaigns);
  if (parsed != 0) return parsed;
  // Equal priorities keep their configuration order, so which pop-up wins is fixed.
  std::stable_sort(actions_.begin(), actions_.end(),
                   [](const std::shared_ptr<CrmAction>& a, const std::shared_ptr<CrmAction>& b) {
                     return a->GetPriority() < b->GetPriority();
                   });
  // Needs the finished lists, since saved impressions are handed to campaigns and groups that
  // already exist. An absent or unreadable file does not stop the start.
  LoadActionData();
  initialized_ = true;
  return 0;
}

// The flag falls first, so a second call returns early and does not write the emptied lists over
// the file. Saving must precede the clearing, as the file is built from actions_ and
// fatigueGroups_.
void CrmManager::Shutdown() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!initialized_) return;
  initialized_ = false;
  SaveActionData();
  ClearActions();
  fatigueGroups_.clear();
  popupIds_.clear();
  savedPopupIds_.clear();
}

// A listener receives its user data but no event id. Each instantiation fixes one id at compile
// time and passes it on to the common handler.
template <int32_t Id>
int CrmManager::OnActionEventOf(void* userData, int success, const Json::Value& data) {
  return OnActionEvent(Id, userData, success, data);
}

// An action type without a line here never reaches OnActionEvent, so a new type has to be added to
// this list as well.
void CrmManager::RegisterActionListeners(CrmAction& action) {
  action.RegisterEventListener(CRM_ACTION_POPUP, &OnActionEventOf<CRM_ACTION_POPUP>, this);
  action.RegisterEventListener(CRM_ACTION_GIFT, &OnActionEventOf<CRM_ACTION_GIFT>, this);
  action.RegisterEventListener(CRM_ACTION_AD_NON_GAME_POPUPS, &OnActionEventOf<CRM_ACTION_AD_NON_GAME_POPUPS>, this);
  action.RegisterEventListener(CRM_ACTION_AD_3RD_PARTY, &OnActionEventOf<CRM_ACTION_AD_3RD_PARTY>, this);
  action.RegisterEventListener(CRM_ACTION_LAUNCH_URL, &OnActionEventOf<CRM_ACTION_LAUNCH_URL>, this);
  action.RegisterEventListener(CRM_ACTION_LAUNCH_STORE_ITEM, &OnActionEventOf<CRM_ACTION_LAUNCH_STORE_ITEM>, this);
  action.RegisterEventListener(CRM_ACTION_LOG_EVENT, &OnActionEventOf<CRM_ACTION_LOG_EVENT>, this);
}

void CrmManager::ClearActions() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  actions_.clear();
}

int32_t CrmManager::LoadPointcutDefinitions() {
  Json::Value definitions;
  const std::string text = kPointcutDefinitions;
  if (!ParseBounded(text, &definitions)) return kCrmBadValue;
  pointcutDefinitions_ = definitions;
  return 0;
}

// An element that is not an object is skipped, but an object that fails to parse ends the whole
// reading with -34. In that case the pop-up list is neither written nor downloaded.
int32_t CrmManager::ParseCampaigns(const Json::Value& list) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!list.isArray()) return kCrmBadValue;
  for (const Json::Value& element : list) {
    if (!element.isObject()) continue;
    auto action = std::make_shared<CrmAction>(this);
    const int32_t parsed = action->Parse(element);
    const std::string& group = action->GetFatigueGroupName();
    if (!group.empty()) {
      const auto found = fatigueGroups_.find(group);
      if (found != fatigueGroups_.end()) action->AttachFatigueGroup(found->second);
    }
    if (parsed != 0) return kCrmBadValue;
    actions_.push_back(action);
    RegisterActionListeners(*action);
    // Only these two types refer to pop-up content. An ad campaign's tags text is kept in the same
    // list as the pop-up ids and is downloaded the same way.
    const char* key = action->GetType() == CRM_ACTION_POPUP                 ? "popup_id"
                      : action->GetType() == CRM_ACTION_AD_NON_GAME_POPUPS ? "tags"
                                                                            : nullptr;
    if (key != nullptr) {
      const std::string popup = action->GetData()[key].asString();
      // Keeps the first occurrence of each id in configuration order: a, b, a gives a, b, so a
      // pop-up shared by two campaigns is requested once.
      if (std::find(popupIds_.begin(), popupIds_.end(), popup) == popupIds_.end()) popupIds_.push_back(popup);
    }
  }
  savedPopupIds_ = popupIds_;
  SavePopupList();
  DownloadPopups(popupIds_);
  return 0;
}

int32_t CrmManager::LoadFatigueGroups(const Json::Value& list) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  for (const Json::Value& element : list) {
    if (!element.isObject()) return kCrmBadValue;
    auto group = std::make_shared<CrmFatigueGroup>(element);
    if (!group->IsValid()) return kCrmBadValue;
    // emplace does not replace an existing entry: of two groups with the same name the first
    // stays, together with its impressions.
    fatigueGroups_.emplace(group->GetName(), group);
  }
  return 0;
}

int32_t CrmManager::WriteFile(const std::string& name, const std::string& text) {
  const std::string path = fileAccess_->GetFullPath(name);
  return kovo::host::WriteFileAtomically(path.c_str(), text.data(), text.size(), nullptr) ? 0 : -1;
}

// Builds the file from the campaigns and groups in memory alone, so entries of campaigns that have
// left the configuration vanish at the next save. Campaigns without impressions are left out,
// while every group is written.
int32_t CrmManager::SaveActionData() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  Json::Value document(Json::objectValue);
  Json::Value& list = document["data"];
  list = Json::Value(Json::arrayValue);
  for (const std::shared_ptr<CrmAction>& action : actions_) {
    Json::Value entry = action->Serialize();
    if (!entry.isNull()) list.append(entry);
  }
  document["tags"] = tagsText_;
  Json::Value& groups = document["fatigue_groups"];
  groups = Json::Value(Json::arrayValue);
  for (const auto& [name, group] : fatigueGroups_) groups.append(group->Serialize());
  std::ostringstream out;
  Json::StyledStreamWriter writer("\t");
  writer.write(out, document);
  // Written whole under a temporary name and renamed: a kill while saving keeps the old history.
  return WriteFile(kActionDataName, out.str()) == 0 ? 0 : kCrmCannotCreateFile;
}

int32_t CrmManager::LoadActionData() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  FILE* file = fileAccess_->OpenFile(kActionDataName, "rb");
  if (file == nullptr) return kCrmBadSavedFile;
  std::string text;
  char buffer[4096];
  size_t read = 0;
  while ((read = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, read);
  fileAccess_->CloseFile(file);
  Json::Value document;
  if (!ParseBounded(text, &document)) return kCrmBadSavedFile;
  if (!document.isObject()) return 0;
  const Json::Value& list = document["data"];
  if (list.isArray()) {
    for (const std::shared_ptr<CrmAction>& action : actions_) {
      // Each saved entry is offered to each campaign, whatever the order in the file, so 3
      // campaigns and 4 entries make 12 calls.
      for (const Json::Value& entry : list) action->LoadImpressions(entry);
    }
  }
  const Json::Value& groups = document["fatigue_groups"];
  if (groups.isArray()) {
    for (const Json::Value& entry : groups) {
      if (!entry.isObject()) continue;
      // Groups are found by name, and entries of groups no longer configured are ignored.
      const auto found = fatigueGroups_.find(TextOf(entry["GroupName"]));
      if (found != fatigueGroups_.end()) found->second->Load(entry);
    }
  }
  return 0;
}

// Writes one id per line. A failed write is not reported to the caller.
void CrmManager::SavePopupList() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  std::string text;
  for (const std::string& id : savedPopupIds_) text += id + "\n";
  WriteFile(kPopupListName, text);
}

int32_t CrmManager::Save() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return initialized_ ? SaveActionData() : 0;
}

// Requests the pop-ups again and reads the history file again; the result is that of the reading,
// so -33 here means the file could not be opened or parsed.
int32_t CrmManager::OnResume() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!initialized_) return 0;
  DownloadPopups(popupIds_);
  return LoadActionData();
}

int32_t CrmManager::ValidatePointcutArguments(const std::string& name, const Json::Value& arguments) {
  if (name != "enter_section") return 0;
  if (!arguments.isObject() || !arguments["section"].isString()) return kCrmMissingArgument;
  return 0;
}

// Only checks campaigns; ExecutePendingActions runs the selected ones later. A result of 0 means
// that the pointcut was processed, not that a campaign was chosen.
int32_t CrmManager::TriggerPointCut(const std::string& name, int64_t time, const Json::Value& arguments) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  Json::Value event(Json::objectValue);
  event["location"] = name;
  event["data"] = arguments;
  LogDiagnostic(event, "event");
  if (!initialized_) return kCrmNotInitialized;
  if (ValidatePointcutArguments(name, arguments) != 0) return kCrmMissingArgument;
  const Json::Value noArguments(Json::objectValue);
  // Campaigns get an object in any case, so their conditions can look up arguments by name even
  // when the caller passed null.
  const Json::Value& given = arguments.isObject() ? arguments : noArguments;
  // A copy: a listener may change the list.
  const std::vector<std::shared_ptr<CrmAction>> actions = actions_;
  bool popupSelected = false;
  for (const std::shared_ptr<CrmAction>& action : actions) {
    const int32_t type = action->GetType();
    // At most one pop-up is selected per call, and none while one is showing. The list is sorted
    // by ascending priority number, so of two matching pop-ups with 1 and 5 the one with 1 is
    // checked first; once it is selected, the other is not checked at all.
    if (type == CRM_ACTION_POPUP && (popupSelected || popups_->IsShowingPopUp())) continue;
    if (type == CRM_ACTION_AD_NON_GAME_POPUPS || type == CRM_ACTION_AD_3RD_PARTY) continue;
    if (action->Check(name, given, time) == 0 && type == CRM_ACTION_POPUP) popupSelected = true;
  }
  // Ads come second and only when no pop-up was selected. Unlike pop-ups they do not exclude each
  // other: every ad campaign is checked.
  if (popupSelected) return 0;
  for (const std::shared_ptr<CrmAction>& action : actions) {
    const int32_t type = action->GetType();
    if (type == CRM_ACTION_AD_NON_GAME_POPUPS || type == CRM_ACTION_AD_3RD_PARTY) action->Check(name, given, time);
  }
  return 0;
}

void CrmManager::ExecutePendingActions() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!initialized_) return;
  // The copied pointers also keep each campaign alive while it runs, even if a listener clears
  // actions_ in the meantime.
  const std::vector<std::shared_ptr<CrmAction>> actions = actions_;
  for (const std::shared_ptr<CrmAction>& action : actions) {
    // A listener may have shut the manager down.
    if (!initialized_) return;
    action->Execute();
  }
}

// Static because it serves as a callback; userData is the manager that registered it. Listeners of
// the manager get the same id and success value as the campaign's event carried.
int CrmManager::OnActionEvent(int32_t id, void* userData, int success, const Json::Value& data) {
  if (userData == nullptr) return 0;
  CrmManager* manager = static_cast<CrmManager*>(userData);
  std::lock_guard<std::recursive_mutex> lock(manager->mutex_);
  if (id != CRM_ACTION_LAUNCH_STORE_ITEM) {
    Json::Value diagnostic(Json::objectValue);
    diagnostic["action_type"] = id;
    diagnostic["data"] = data;
    manager->LogDiagnostic(diagnostic, "action");
  }
  // Edits a copy, since data is constant and belongs to the dispatcher. The type tests matter
  // because indexing by name is an error on a value that is neither an object nor null.
  Json::Value passed = data;
  if (id == CRM_ACTION_LOG_EVENT && (passed.isObject() || passed.isNull())) {
    Json::Value& inner = passed["data"];
    if (inner.isObject() || inner.isNull()) {
      Json::Value& pointcut = inner["pointcut_id"];
      if (pointcut == Json::Value(0u) || pointcut == Json::Value("")) pointcut = passed["pointcut_id"];
    }
  }
  manager->DispatchEvent(id, success, passed);
  return 1;
}

// Takes no lock and relies on the dispatching methods here to hold it. An unknown number returns 0
// and records nothing.
int CrmManager::TrackEvent(void* userData, int, const Json::Value& request) {
  if (userData == nullptr || !request.isObject()) return 0;
  CrmManager* manager = static_cast<CrmManager*>(userData);
  const int32_t number = IntegerOf(request["type"]);
  const Json::Value noParameters(Json::objectValue);
  const Json::Value& parameters = request["data"].isObject() ? request["data"] : noParameters;
  std::vector<CrmTrackingValue> values;
  // The values go out without their names, so their position alone identifies them. Changing the
  // order or leaving one out would shift the meaning of the rest.
  switch (number) {
    case kCrmTrackConfig:
      values = {Text(parameters["campaign_list"])};
      break;
    case kCrmTrackDisplayed:
      values = {Number(parameters["offline"]), Text(parameters["pointcut_arguments"]), Text(parameters["pointcut_id"]),
                Text(parameters["popup_id"]), Number(parameters["priority"])};
      break;
    case kCrmTrackClicked:
      values = {Number(parameters["click_type"]), Text("old_ws_library"), Text("old_ws_library"),
                Text(parameters["pointcut_id"]), Text(parameters["popup_id"])};
      break;
    case kCrmTrackReward:
      values = {Text(parameters["pointcut_arguments"]), Text(parameters["pointcut_id"]),
                Number(parameters["reward_amount"]), Text(parameters["reward_name"])};
      break;
    default:
      return 0;
  }
  manager->tracking_->AddEvent(number, values);
  return 1;
}

// Joins the ids with commas and lets DownloadTaggedPopups split them again, so an entry such as
// "a,b" from an ad campaign ends up as two separate requests.
int32_t CrmManager::DownloadPopups(const std::vector<std::string>& ids) {
  std::string text;
  for (const std::string& id : ids) {
    if (!text.empty()) text += ",";
    text += id;
  }
  if (text.empty()) return 0;
  Json::Value diagnostic(Json::objectValue);
  diagnostic["start_to_download"] = text;
  LogDiagnostic(diagnostic, "start_to_download");
  return DownloadTaggedPopups(text);
}

int32_t CrmManager::DownloadTaggedPopups(const std::string& ids) {
  std::vector<std::string> pieces;
  size_t start = 0;
  // For "a,b," the start moves 0, 2, 4 and the loop ends at the length, so a trailing comma adds
  // no empty piece.
  while (start < ids.size()) {
    const size_t comma = ids.find(',', start);
    if (comma == std::string::npos) {
      pieces.push_back(ids.substr(start));
      break;
    }
    pieces.push_back(ids.substr(start, comma - start));
    start = comma + 1;
  }
  for (const std::string& piece : pieces) {
    Json::Value diagnostic(Json::objectValue);
    diagnostic["download_request_for_id"] = piece;
    LogDiagnostic(diagnostic, "download_request");
    popups_->DownloadPopUp(piece);
  }
  return 0;
}

bool CrmManager::IsPopupAvailable(const std::string& id) {
  Json::Value diagnostic(Json::objectValue);
  diagnostic["IsAvailable_request_for_id"] = id;
  LogDiagnostic(diagnostic, "is_available_request");
  return popups_->IsPopUpReady(id);
}

bool CrmManager::IsPopupOnScreen() {
  Json::Value diagnostic(Json::objectValue);
  diagnostic["is_ws_on_screen_request_for_id"] = "";
  LogDiagnostic(diagnostic, "is_ws_on_screen_request_for_id");
  return popups_->IsShowingPopUp();
}

bool CrmManager::IsPopupReady(const Json::Value& data) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!data.isObject() || !data["popup_id"].isString()) return false;
  return IsPopupAvailable(data["popup_id"].asString());
}

// The two diagnostics enclose the library call, so the log shows whether it returned and with what
// result.
int32_t CrmManager::RequestPopupShow(const Json::Value& given) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  const Json::Value data = given.isObject() ? given : Json::Value(Json::objectValue);
  Json::Value before(Json::objectValue);
  before["request_show_popup"] = data["popup_id"];
  LogDiagnostic(before, "request_show_popup");
  const int32_t result = popups_->ShowPopUp(TextOf(data["popup_id"]), data);
  Json::Value after(Json::objectValue);
  after["request_show_popup_completed"] = data["popup_id"];
  after["request_returned_completed"] = result;
  LogDiagnostic(after, "request_show_popup");
  return result;
}

// Shows a pop-up only when it is ready and no other is on screen, and returns -36 otherwise.
// Nothing is recorded in that case, and the current ids stay as they were.
int32_t CrmManager::ShowPopup(const Json::Value& data) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!data.isObject() || !data["popup_id"].isString()) return kCrmBadValue;
  const std::string id = data["popup_id"].asString();
  if (!IsPopupAvailable(id) || IsPopupOnScreen()) return kCrmPopupNotAvailable;
  Json::Value request(Json::objectValue);
  request["type"] = kCrmTrackDisplayed;
  Json::Value& parameters = request["data"];
  parameters["popup_id"] = data["popup_id"];
  parameters["pointcut_id"] = data["pointcut_id"];
  parameters["pointcut_arguments"] = data["pointcut_arguments"];
  parameters["priority"] = data["priority"];
  parameters["offline"] = data["offline"].isBool() && data["offline"].asBool() ? 1 : 0;
  // Set before the library is called, so a click reported from within that call already finds its
  // pop-up and pointcut.
  currentPopupId_ = id;
  currentPointcutId_ = TextOf(data["pointcut_id"]);
  DispatchEvent(CRM_ACTION_LOG_EVENT, 1, request);
  return RequestPopupShow(data);
}

// Does not call the pop-up library: it records the display and remembers the ids, with the tags
// text as pop-up id. Priority and offline are not given, so TrackEvent sends 0 for both.
int32_t CrmManager::ShowThirdPartyAd(const Json::Value& data) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!data.isObject() || !data["tags"].isString()) return kCrmBadValue;
  Json::Value request(Json::objectValue);
  request["type"] = kCrmTrackDisplayed;
  request["data"]["popup_id"] = data["tags"];
  request["data"]["pointcut_id"] = data["pointcut_id"];
  currentPopupId_ = data["tags"].asString();
  currentPointcutId_ = TextOf(data["pointcut_id"]);
  DispatchEvent(CRM_ACTION_LOG_EVENT, 1, request);
  return 0;
}

void CrmManager::OnPopupClick(const char* text) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // Without a current pop-up there is nothing to attribute the click to. This also ignores a
  // second "quit", because the first one clears both ids.
  if (currentPopupId_.empty() && currentPointcutId_.empty()) return;
  const std::string click = text != nullptr ? text : "";
  const bool quit = click == "quit";
  Json::Value request(Json::objectValue);
  request["type"] = kCrmTrackClicked;
  Json::Value& parameters = request["data"];
  parameters["popup_id"] = currentPopupId_;
  parameters["pointcut_id"] = currentPointcutId_;
  // Only the first four characters count for a goto click: "goto_shop" gives 52453, while "go"
  // gives 52454.
  parameters["click_type"] = quit ? kCrmClickQuit : click.compare(0, 4, "goto") == 0 ? kCrmClickGoto : kCrmClickOther;
  DispatchEvent(CRM_ACTION_LOG_EVENT, 1, request);
  // Other clicks keep the ids, so several clicks on one pop-up are all reported against it.
  if (!quit) return;
  // Content whose id contains "tags" is requested again once it is closed. This has to happen
  // before the id is cleared.
  if (currentPopupId_.find("tags") != std::string::npos) DownloadTaggedPopups(currentPopupId_);
  currentPopupId_.clear();
  currentPointcutId_.clear();
}

// The list is a copy but the campaigns are shared, so reading or changing their fields afterwards
// is not covered by the manager's lock.
std::vector<std::shared_ptr<CrmAction>> CrmManager::GetActions() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return actions_;
}

std::vector<std::string> CrmManager::GetPopupIds() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return popupIds_;
}

std::string CrmManager::GetTagsText() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return tagsText_;
}

std::string CrmManager::GetCurrentPopupId() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return currentPopupId_;
}

std::string CrmManager::GetCurrentPointcutId() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return currentPointcutId_;
}

// Gives null for an unknown name. A returned group stays alive for its holder even after Shutdown
// has emptied the map.
std::shared_ptr<CrmFatigueGroup> CrmManager::GetFatigueGroup(const std::string& name) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  const auto found = fatigueGroups_.find(name);
  return found == fatigueGroups_.end() ? nullptr : found->second;
}

}  // namespace ostrum
