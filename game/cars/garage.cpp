/*
 * Runs the garage as a state machine that Update steps once a frame: a requested name makes the
 * old car leave, the new one is looked up, with its pack downloaded if needed, put on the marker
 * and brought in. Three car slots (shown, previous, next) let browsing rotate cars that are
 * already built, while worker jobs read the neighbours' model files ahead and Update builds the
 * cars from them. The free camera and the purchase movie are states of the same machine. Dialog
 * answers, jobs and car definitions reach the living garage through g_garage.
 */
#include "game/cars/garage.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/ext/camera_manager.h"
#include "engine/ext/orbit_cameras.h"
#include "engine/ext/text_mgr.h"
#include "engine/scene/model.h"
#include "engine/scene/model_base.h"
#include "engine/stream/stream.h"
#include "engine/stream/stream_mgr.h"
#include "engine/stream/type_id.h"
#include "engine/video/material.h"
#include "engine/video/render_technique.h"
#include "game/app/alert_functor.h"
#include "game/app/language.h"
#include "source/platform/ios/alert_texts.h"
#include "game/cars/car_def_entity.h"
#include "game/cars/car_visual_def.h"
#include "game/dlc/game_dlc_manager.h"
#include "game/level/camera_director.h"
#include "game/level/camera_entity.h"
#include "game/level/game_level.h"
#include "game/level/racer_entity.h"
#include "libs/orlet/database.h"
#include "libs/orlet/movie.h"

namespace kovo::cars {

namespace {
constexpr float kTwoPi = 2.0f * math::kPi;
constexpr const char* kCarMarkerName = "GarageCarMarker";
constexpr const char* kLogosMarkerName = "Garage_Logos_Marker";
constexpr const char* kPurchaseMovieName = "Garage_Purchase_Movie";
constexpr const char* kPurchaseCameraName = "Garage_Purchase_Camera";
constexpr const char* kCameraMovieName = "CameraGarageMovie";
constexpr const char* kDirectCameraName = "CameraGarageDirect";
constexpr const char* kDealerCameraName = "CameraGarageDealer";
constexpr const char* kCustomizationCameraName = "CameraGarageCustomization";
constexpr const char* kVisualClassName = "CarVisual";
constexpr const char* kDisplayCarName = "%GarageCar_Garage_1";
constexpr const char* kDriveOutAnimation = "garage_car_out.anim";
constexpr const char* kDriveInAnimation = "garage_car_in.anim";
constexpr const char* kGaragePrefix = "garage_";
constexpr uint32_t kGaragePrefixLength = 7;
constexpr int32_t kArriveFramesLeft = 40;
constexpr int16_t kArriveBlendMs = 100;
// Free camera.
constexpr float kOrbitDistance = 5.25f;
constexpr float kCarCameraFov = 0.8901180f;
constexpr float kMarkerCameraFov = 0.9599311f;
constexpr float kMarkerCameraDistance = 8.0f;
constexpr float kMarkerCameraHeight = 4.0f;
constexpr float kMarkerTargetHeight = 0.4f;
constexpr float kPitchMin = 0.12f, kPitchMax = 0.7f;
constexpr float kFovMin = 0.55f, kFovMax = 1.0f;
constexpr int32_t kIdleSpinAfterMs = 300;
constexpr float kIdleSpinMsPerRadian = 24000.0f;
constexpr float kDragScale = 0.00005f * math::kHalfPi;
constexpr float kPitchDragFactor = 0.6f;
constexpr float kPinchScale = 0.001f;
constexpr float kTapRadiusInchesPerDot = 0.0984252f;  // 2.5 mm in inches
constexpr int32_t kTapMaxMs = 500;
constexpr float kInertiaMinRate = 0.05f;
constexpr float kInertiaMinSpeed = 5.0f;
constexpr float kInertiaCap = 50.0f;
constexpr float kInertiaAfterCap = 45.0f;
constexpr float kInertiaDecay = 0.9f;
constexpr float kSpinChange = 0.01f;
constexpr int32_t kStaleTouchFrames = 3;
// The steered front wheels of a shown car: 30 degrees about the up axis.
constexpr math::Quaternion kSteerRotation{0.0f, 0.0f, 0.25881904f, 0.9659258f};

Garage* g_garage = nullptr;

// Brings an angle into the range from 0 up to, but not including, two pi: -0.5 gives about 5.783.
// A value that is not finite gives 0, so one bad step cannot stay in the camera's angles. The last
// test catches a tiny negative angle, for which adding two pi rounds to two pi itself.
float WrapAngle(float angle) {
  if (!std::isfinite(angle)) return 0.0f;
  float wrapped = std::fmod(angle, kTwoPi);
  if (wrapped < 0.0f) wrapped += kTwoPi;
  return wrapped >= kTwoPi ? 0.0f : wrapped;
}

// An empty prefix matches every text. The casts to unsigned char are needed because std::tolower
// is undefined for negative values, which a plain char above 127 can be.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i]))) {
      return false;
    }
  }
  return true;
}

bool EqualsNoCase(std::string_view a, std::string_view b) { return a.size() == b.size() && StartsWithNoCase(a, b); }

// The file's name without folders and without its extension.
std::string_view BaseName(std::string_view fileName) {
  // Both kinds of slash end a folder, and just the last extension is cut: "a/b/car_x.v2.bin" gives
  // "car_x.v2". The result is a view into the caller's text and must not outlive it.
  const size_t slash = fileName.find_last_of("/\\");
  if (slash != std::string_view::npos) fileName.remove_prefix(slash + 1);
  const size_t dot = fileName.find_last_of('.');
  return dot == std::string_view::npos ? fileName : fileName.substr(0, dot);
}

// The dialog answers: each calls one garage operation when the garage that showed it still lives.
class GarageAnswer : public AlertFunctor {
 public:
  using Operation = void (Garage::*)();
  GarageAnswer(Garage* garage, Operation operation) : garage_(garage), operation_(operation) {}
  void Invoke() override {
    // An answer can arrive after its garage was replaced. The stored pointer is compared before it
    // is used, so a stale answer does nothing.
    if (Garage::Get() == garage_) (garage_->*operation_)();
  }

 private:
  Garage* garage_;
  Operation operation_;
};

// Runs the library pass of the garage on the main thread (task group 0 runs at once).
class PreloadLibrariesJob : public Task {
 public:
  explicit PreloadLibrariesJob(Garage* garage) : garage_(garage) {}
  int Run() override {
    if (Garage::Get() == garage_) garage_->PreloadLibraries();
    return kFinished;
  }

 private:
  Garage* garage_;
};
}  // namespace

void StandardGarageHost::ShowNativeDialog(const String& message, const String& retry, const String& cancel,
                                          AlertFunctor* onRetry, AlertFunctor* onCancel) {
  (void)message, (void)retry, (void)cancel;
  // The two answers belong to this call, which deletes them without invoking either. A host that
  // does show the dialog has to take over that ownership.
  delete onRetry;
  delete onCancel;
}

StandardGarageHost::StandardGarageHost() : keptAnswers_(std::make_unique<AlertFunctorList>()) {}

StandardGarageHost::~StandardGarageHost() = default;

void StandardGarageHost::ShowNativeAlert(const String& message, const String& ok, AlertFunctor* onClose) {
  (void)ok;
  ShowPlatformAlert("", message.c_str());
  // The list holds the answer until the alert closes; one that it does not take is deleted here,
  // or it would leak.
  if (!keptAnswers_->Add(onClose)) delete onClose;
}

String StandardGarageHost::GetOkLabel() { return String(GetDefaultOkText(GetGameLanguageIndex())); }

// Falls back to the id itself when there is no text manager or the text is empty, so a missing
// text shows up as its id and not as a blank.
String StandardGarageHost::GetText(const char* id) {
  TextMgr* texts = TextMgr::GetInstance();
  if (texts == nullptr) return String(id);
  const std::string& text = texts->GetText(String(id));
  return text.empty() ? String(id) : String(std::string_view(text));
}

int64_t StandardGarageHost::NowSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

uint32_t StandardGarageHost::GetFrameMicros() {
  const int32_t stepMs = GameEntity::GetFrameStepMs();
  // A step of 16 gives 16000. The test keeps a negative step from turning into a huge unsigned
  // number in the cast.
  return stepMs > 0 ? static_cast<uint32_t>(stepMs) * 1000u : 0u;
}

math::Vec3 StandardGarageHost::GetLevelCameraPosition() {
  CameraManager* cameras = CameraManager::GetInstance();
  CameraController* active = cameras != nullptr ? cameras->GetActiveController() : nullptr;
  return active != nullptr ? active->GetPosition() : math::Vec3{};
}

void StandardGarageHost::SetFocusedCar(RacerEntity* car) {
  if (GameLevel* level = GameLevel::GetCurrent()) level->SetFocusedCar(car);
}

RacerEntity* StandardGarageHost::GetFocusedCar() {
  GameLevel* level = GameLevel::GetCurrent();
  return level != nullptr ? level->GetFocusedCar() : nullptr;
}

void StandardGarageHost::PrepareLevel() {
  if (GameLevel* level = GameLevel::GetCurrent()) level->CreateGarageReflectionTarget();
}

// The free camera's target: an entity's position (the shown car or the marker), read each frame.
class GarageCameraTarget : public CameraTarget {
 public:
  void Follow(GameEntity* entity, const math::Vec3& fallback) {
    entity_ = entity;
    fallback_ = fallback;
  }
  GameEntity* GetEntity() const { return entity_; }
  math::Vec3 GetTargetPosition() const override { return entity_ != nullptr ? entity_->GetPosition() : fallback_; }
  math::Quaternion GetTargetRotation() const override {
    return entity_ != nullptr ? entity_->GetRotation() : math::Quaternion::Identity();
  }
  math::Quaternion GetTargetHeading() const override { return GetTargetRotation(); }
  float GetTargetSize() const override { return 1.0f; }

 private:
  GameEntity* entity_ = nullptr;
  math::Vec3 fallback_;
};

// One preload handed to a worker: the job owns its copy of the file name and its result, nothing
// of the garage, so a job that outlives its garage writes nothing freed.
class Garage::PreloadCarJob : public Task {
 public:
  explicit PreloadCarJob(String modelFile) : modelFile_(std::move(modelFile)) {}
  int Run() override {
    // The release store pairs with the acquire load in IsWarmed, as the two can run on different
    // threads.
    warmed_.store(WarmModelFile(modelFile_), std::memory_order_release);
    return kFinished;
  }
  bool IsWarmed() const { return warmed_.load(std::memory_order_acquire); }

 private:
  String modelFile_;
  std::atomic<bool> warmed_{false};
};

// A preload on its way: the worker's job, and what the main thread does with its result.
struct Garage::Preload {
  boost::shared_ptr<PreloadCarJob> job;
  int32_t taskId = 0;
  String carName;
  RacerEntity** slot = nullptr;
  // A later switch made the slot's wish stale: the result is dropped.
  bool cancelled = false;
};

// Reads the file to its end and drops the bytes; the gain is that a later load finds the file
// already read. With full reads, 40000 bytes take pieces of 16384, 16384 and 7232, and a fourth
// read that returns nothing ends the loop. Opens by plain name first and in the packages second,
// and answers false for an empty name or a file that does not open. It touches no garage state,
// which lets a worker run it.
bool WarmModelFile(const String& modelFile) {
  if (modelFile.IsEmpty()) return false;
  stream::StreamMgr& streams = stream::StreamMgr::GetInstance();
  std::unique_ptr<stream::IStream> file(streams.Open(modelFile));
  if (file == nullptr) file.reset(streams.OpenInPackages(modelFile));
  if (file == nullptr || !file->Open()) return false;
  char buffer[16384];
  while (file->Read(buffer, sizeof(buffer)) > 0) {
  }
  file->Close();
  return true;
}

// --- Construction and lists ---

Garage::Garage(GarageHost* host, GarageCarBuilder* builder, orlet::Database* database)
    : host_(host), builder_(builder), database_(database) {
  if (host_ == nullptr) {
    // One host shared by every garage that was given none. Being static it outlives them, so host_
    // is never null and is used without a test.
    static StandardGarageHost defaultHost;
    host_ = &defaultHost;
  }
  g_garage = this;
}

Garage::~Garage() {
  // The order matters: the preloads point at this garage's slots and the free camera's target
  // points at one of its cars, so both go before the cars are deleted.
  WaitForPreloads();
  ReleaseFreeCamera();
  for (RacerEntity** slot : {&displayedCar_, &previousCar_, &nextCar_}) DeleteCar(*slot);
  // The loading state makes the next garage before it deletes this one.
  if (g_garage == this) g_garage = nullptr;
}

Garage* Garage::Get() { return g_garage; }

// Both lists are searched before adding, because availableInGame may have changed since an earlier
// call; a definition is thus listed once, in one of them. The pointers are not owned, so a
// definition has to be unregistered before it is destroyed.
void Garage::RegisterCarDef(CarDefEntity* carDef) {
  if (g_garage == nullptr || carDef == nullptr) return;
  for (const std::vector<CarDefEntity*>* list : {&g_garage->cars_, &g_garage->hiddenCars_}) {
    if (std::find(list->begin(), list->end(), carDef) != list->end()) return;
  }
  (carDef->availableInGame ? g_garage->cars_ : g_garage->hiddenCars_).push_back(carDef);
}

void Garage::UnregisterCarDef(const CarDefEntity* carDef) {
  if (g_garage == nullptr) return;
  for (std::vector<CarDefEntity*>* list : {&g_garage->cars_, &g_garage->hiddenCars_}) {
    list->erase(std::remove(list->begin(), list->end(), carDef), list->end());
  }
  // The current and the resolved definition are plain pointers to listed entries. Left alone they
  // would dangle, and the next state step would read a name through them.
  for (CarDefEntity** held : {&g_garage->currentCarDef_, &g_garage->resolvedCarDef_}) {
    if (*held == carDef) *held = nullptr;
  }
}

// Visible cars are searched first, so a name found in both lists gives the visible one. Hidden
// cars are searched on request alone.
CarDefEntity* Garage::FindCarDefByCarName(const String& carName, bool includeHidden) const {
  for (const std::vector<CarDefEntity*>* list : {&cars_, &hiddenCars_}) {
    if (list == &hiddenCars_ && !includeHidden) break;
    for (CarDefEntity* carDef : *list) {
      if (carDef->carName == carName) return carDef;
    }
  }
  return nullptr;
}

CarDefEntity* Garage::FindCarDefByEntityName(const String& entityName, bool includeHidden) const {
  for (const std::vector<CarDefEntity*>* list : {&cars_, &hiddenCars_}) {
    if (list == &hiddenCars_ && !includeHidden) break;
    for (CarDefEntity* carDef : *list) {
      if (carDef->GetName() == entityName) return carDef;
    }
  }
  return nullptr;
}

void Garage::SetCurrentCarDef(CarDefEntity* def) {
  // All three values move together: with the request equal to the current entity name, kIdle sees
  // no other car and starts no switch, and kShow cannot bring back a definition resolved earlier.
  currentCarDef_ = resolvedCarDef_ = def;
  requestedCarName_ = def != nullptr ? def->GetName() : String();
}

void Garage::SelectCarToShow(const String& name) {
  // The caller may use the entity name or the car name, so both are compared. The animation is
  // asked for when a car is on display and a different one is named; this method never switches it
  // off, kIdle does that once nothing is left to change.
  const bool shownCar = currentCarDef_ != nullptr && (name == currentCarDef_->GetName() || name == currentCarDef_->carName);
  if (displayedCar_ != nullptr && !name.IsEmpty() && !shownCar) animateCars_ = true;
  SetSelectedCarName(name);
}

// The request comes before the current car, so during a switch this already answers the new name.
// SwitchLogo empties the request once the car is resolved, and from then on the current definition
// answers.
String Garage::GetCurrentCarName() const {
  for (CarDefEntity* def : cars_) {
    if (def->GetName() == requestedCarName_) return def->carName;
  }
  return currentCarDef_ != nullptr ? currentCarDef_->carName : String("");
}

orlet::Database* Garage::Database() const {
  return database_ != nullptr ? database_ : orlet::Database::GetInstance();
}

GameEntity* Garage::FindEntity(const char* name) const {
  orlet::Database* database = Database();
  if (database == nullptr || name == nullptr || *name == '\0') return nullptr;
  return TypeCast<GameEntity>(database->FindEntityByName(String(name)));
}

orlet::Movie* Garage::FindMovie(const char* name) const {
  orlet::Database* database = Database();
  return database != nullptr ? database->FindMovieByName(String(name)) : nullptr;
}

bool Garage::IsBigCar() const { return currentCarDef_ != nullptr && currentCarDef_->bigCar; }

// --- Frame ---

void Garage::OnEnter() {
  // The marker is looked up on the first entry and kept; PlaceOnMarker does nothing while it is
  // null. Update returns at once until this has run.
  if (!entered_) {
    entered_ = true;
    carMarker_ = FindEntity(kCarMarkerName);
  }
  ReleaseFreeCamera();
  state_ = kIdle;
  host_->PrepareLevel();
}

void Garage::Update(int32_t dtMs) {
  if (!entered_) return;
  ++framesSinceTouch_;
  idleMs_ += dtMs;
  // Collected before the state step, so a neighbour whose job has just finished is in its slot
  // when kShow looks there.
  CollectPreloads();
  UpdateState(dtMs);
}

// A purchase is not cut short by a request for kIdle. A screen that closes while the movie plays
// leaves the state alone and just sets the flag, and kPurchaseDone then goes to the direct camera
// instead of the dealer one. Other states are taken at once.
void Garage::SetState(int32_t state) {
  const bool purchasing = state_ == kPurchase || state_ == kPurchasePlaying || state_ == kPurchaseDone;
  if (state != kIdle || !purchasing) {
    directCameraAfterPurchase_ = false;
    state_ = state;
  } else {
    directCameraAfterPurchase_ = true;
  }
}

// Does one state per call. A car switch goes kIdle, kLeave, kLookUp, kShow, kArrive and back to
// kIdle, so it takes at least five calls, and more while an animation or a download is waited for.
void Garage::UpdateState(int32_t dtMs) {
  if (downloadCheckPending_) CheckPendingDownloads();
  // Set by SwitchDisplay, so the menu gets its buttons back one call after the car is on display.
  // FindOrDownloadCarDef clears it while a pack is still being fetched.
  if (buttonsPending_) {
    buttonsPending_ = false;
    host_->HideLoading();
    host_->InvokeMenu(kMenuRoot, "ActivateGarageButtons");
  }
  switch (state_) {
    case kIdle: {
      idleTime_ += dtMs;
      const bool otherCar = !requestedCarName_.IsEmpty() &&
                            (currentCarDef_ == nullptr || requestedCarName_ != currentCarDef_->GetName());
      // A refresh, an empty display or another name starts the switch. The name is compared with
      // the entity name alone, so a request made by car name also starts one.
      if (refreshRequested_ || displayedCar_ == nullptr || otherCar) {
        state_ = kLeave;
      } else {
        animateCars_ = false;
      }
      break;
    }
    case kLeave:
      // A refresh hides the car at once and skips the drive-out, even when animateCars_ is set.
      if (refreshRequested_) {
        if (displayedCar_ != nullptr) displayedCar_->SetVisible(false);
      } else if (animateCars_ && displayedCar_ != nullptr && builder_ != nullptr) {
        builder_->PlayAnimation(displayedCar_, kDriveOutAnimation, true);
      }
      state_ = kLookUp;
      break;
    case kLookUp: {
      // Holds the look-up back until the old car has driven out; otherwise kShow would swap the
      // cars in the middle of the animation.
      if (animateCars_ && displayedCar_ != nullptr && builder_ != nullptr &&
          builder_->GetAnimationFramesLeft(displayedCar_) > 0) {
        break;
      }
      const bool sameCar = requestedCarName_.IsEmpty() ||
                           (currentCarDef_ != nullptr && requestedCarName_ == currentCarDef_->GetName());
      // Reached with the same car when a screen forces kLeave, as OnEnterMyCars does. There is
      // nothing to look up, and kShow sets the car up again from the definitions it already has.
      if (displayedCar_ != nullptr && !refreshRequested_ && sameCar) {
        state_ = kShow;
        break;
      }
      refreshRequested_ = false;
      resolvedCarDef_ = FindOrDownloadCarDef(requestedCarName_, kFindAndDownload);
      // Null means not available yet: a library was just loaded or a download is under way. The
      // state stays kLookUp, so the look-up is repeated in the next frame.
      if (resolvedCarDef_ == nullptr) break;
      state_ = kShow;
      SwitchLogo();
      break;
    }
    case kShow:
      // UnregisterCarDef may have cleared the resolved definition since the look-up; the current
      // one is kept then.
      if (resolvedCarDef_ != nullptr) currentCarDef_ = resolvedCarDef_;
      SwitchDisplay();
      state_ = kArrive;
      break;
    case kArrive:
      if (displayedCar_ != nullptr && builder_ != nullptr) {
        // The drive-in is not played to its end: with 41 frames left it still waits, with 40 it
        // goes on and blends out of the animation. A car without a drive-in is put on the marker
        // here instead.
        if (animateCars_ && builder_->GetAnimationFramesLeft(displayedCar_) > kArriveFramesLeft) break;
        if (!animateCars_) PlaceOnMarker(displayedCar_);
        builder_->EndAnimation(displayedCar_, kArriveBlendMs);
      }
      state_ = kIdle;
      SwapGarageMaterials(displayedCar_, true);
      break;
    case kOpenFreeCamera:
      freeCameraActive_ = true;
      state_ = kFreeCamera;
      // The level camera's position is read before the free camera takes over the slot, so the
      // orbit begins on the side the car was last seen from.
      SetCamera(1000, displayedCar_, host_->GetLevelCameraPosition());
      host_->SetGarageMoviePlaying(false);
      break;
    case kFreeCamera:
      if (freeCamera_ != nullptr) UpdateFreeCamera(dtMs);
      break;
    case kCloseFreeCamera:
      freeCameraActive_ = false;
      state_ = kIdle;
      break;
    case kPurchase: {
      host_->SetMenuVisible(false);
      host_->DispatchMenuEvent("enterBuyCarAnimation");
      purchaseMovie_ = FindMovie(kPurchaseMovieName);
      if (purchaseMovie_ == nullptr) {
        // Nothing to play: the menu comes back at once.
        state_ = kPurchaseDone;
        break;
      }
      orlet::MovieClock& clock = purchaseMovie_->GetClock();
      // The movie is rewound and its finished mark cleared, because an earlier purchase leaves the
      // mark set and kPurchasePlaying would then end in its first call.
      clock.SetFrame(clock.start);
      clock.finished = 0;
      purchaseMovie_->SetControlling(true);
      UseSlotCamera(kPurchaseCameraName, 0, false);
      purchaseSound_ = host_->PlaySound("sfx_ui_buy_camera");
      state_ = kPurchasePlaying;
      break;
    }
    case kPurchasePlaying:
      // The mark is set by the movie's end or by OnInput, when a touch is released to skip the
      // movie. A null movie also counts as finished.
      if (purchaseMovie_ != nullptr && purchaseMovie_->GetClock().finished == 0) break;
      state_ = kPurchaseDone;
      purchaseSound_ = -1;
      break;
    case kPurchaseDone:
      purchaseMovie_ = nullptr;
      if (directCameraAfterPurchase_) {
        UseSlotCamera(kDirectCameraName, 0, false);
        if (CameraDirector* director = CameraDirector::GetCurrent()) {
          director->SetSlotActive(CameraDirector::kMenuSlot, true, 0);
        }
        host_->SetGarageMovieKey(kGarageMovieKey);
        host_->SetGarageMoviePlaying(true);
      } else {
        UseSlotCamera(kDealerCameraName, 0, false);
      }
      state_ = kIdle;
      host_->SetMenuVisible(true);
      host_->DispatchMenuEvent("exitBuyCarAnimation");
      break;
    default:
      break;
  }
}

void Garage::SwitchLogo() {
  // The old logo goes back to its own place first: logoHome_ holds one position, and storing the
  // new logo's home would overwrite the old one.
  if (logoEntity_ != nullptr) {
    logoEntity_->SetVisible(false);
    logoEntity_->SetEnabled(false);
    logoEntity_->SetPosition(logoHome_);
    logoEntity_ = nullptr;
  }
  if (resolvedCarDef_ != nullptr && !resolvedCarDef_->manufacturerLogo.IsEmpty()) {
    logoEntity_ = FindEntity(resolvedCarDef_->manufacturerLogo.c_str());
  }
  if (logoEntity_ != nullptr) {
    logoHome_ = logoEntity_->GetPosition();
    logoEntity_->SetVisible(true);
    logoEntity_->SetEnabled(true);
    GameEntity* marker = FindEntity(kLogosMarkerName);
    logoEntity_->SetPosition(marker != nullptr ? marker->GetPosition() : math::Vec3{});
  }
  // The request is met. An empty name reads as "no other car" in kIdle, so the switch does not
  // start again.
  requestedCarName_ = String();
}

void Garage::SwitchDisplay() {
  // The car list names cars by car name, the my-cars list by entity name: either finds the car.
  int32_t index = -1;
  if (currentCarDef_ != nullptr) {
    for (size_t i = 0; i < browseList_.size(); ++i) {
      if (browseList_[i] == currentCarDef_->carName || browseList_[i] == currentCarDef_->GetName()) {
        // Stays -1 for a car that is not in the browse list, and no neighbour is preloaded then.
        // If several entries match, the last one counts.
        index = static_cast<int32_t>(i);
      }
    }
  }
  const int32_t count = static_cast<int32_t>(browseList_.size());
  if (!browseList_.empty()) {
    TaskPtr job(new PreloadLibrariesJob(this));
    TaskMgr* tasks = TaskMgr::GetInstance();
    submittedGroups_.push_back(TaskMgr::kGroupMainPreload);
    // Submit answers 0 when it takes no job; the libraries are then loaded here, within this
    // frame.
    if (tasks == nullptr || tasks->Submit(job, TaskMgr::kGroupMainPreload) == 0) job->Run();
  }
  log::Debug("Current Index = %d", index);

  // The waiting jobs point at slots whose cars are about to change places. They must be cancelled
  // before the new ones are submitted below, since this marks every entry in the list.
  CancelPreloads();
  RacerEntity* before = displayedCar_;
  auto shows = [this](RacerEntity* car) {
    return car != nullptr && builder_ != nullptr && builder_->GetCarDef(car) == currentCarDef_;
  };
  // Example with A previous, B shown and C next: going back to A makes A the shown car and B the
  // next one, and C moves into the previous slot, where the preload sets it up for the car before
  // A. Nothing is created or destroyed by the rotation itself.
  if (shows(previousCar_)) {
    displayedCar_ = previousCar_;
    previousCar_ = nextCar_;
    nextCar_ = before;
    if (index >= 1) SubmitPreload(browseList_[index - 1], &previousCar_, TaskMgr::kGroupFontCache);
  } else if (shows(nextCar_)) {
    displayedCar_ = nextCar_;
    nextCar_ = previousCar_;
    previousCar_ = before;
    if (index + 1 < count && index >= 0) SubmitPreload(browseList_[index + 1], &nextCar_, TaskMgr::kGroupTextureLoad);
  } else {
    // No slot holds the wanted car. The car on display is set up anew for the other definition, so
    // "before" and the shown car are then the same object and the switch-off below is skipped.
    displayedCar_ = CreateDisplayCar(before, currentCarDef_);
    if (index >= 1) SubmitPreload(browseList_[index - 1], &previousCar_, TaskMgr::kGroupTextureLoad);
    if (index >= 0 && index + 2 < count) {
      SubmitPreload(browseList_[index + 1], &nextCar_, TaskMgr::kGroupTextureLoad);
    }
  }

  if (displayedCar_ != nullptr) {
    PlaceOnMarker(displayedCar_);
    displayedCar_->SetVisible(true);
    displayedCar_->SetEnabled(true);
    displayedCar_->SetUpdateEnabled(true);
    displayedCar_->SetRenderEnabled(true);
    if (builder_ != nullptr) {
      builder_->SetLightsEnabled(displayedCar_, true);
      builder_->SetDrivingActive(displayedCar_, false);
    }
    host_->SetFocusedCar(displayedCar_);
    // The level's frame draws the shown car's mirror image.
    if (GameLevel* level = GameLevel::GetCurrent()) level->SetGarageCar(displayedCar_);
  }
  buttonsPending_ = true;
  // Clears the download bookkeeping of the finished request, so the next car's download is asked
  // for at once and not held back by the last poll.
  lastDownloadPoll_ = 0;
  currentDownload_ = String();

  // Done after the new car is on. The free camera may still follow the old car, so it is turned to
  // the marker instead of a hidden car.
  if (before != nullptr && before != displayedCar_) {
    SwitchCarOff(before);
    RetargetFreeCamera(before);
  }
  if (animateCars_ && displayedCar_ != nullptr && builder_ != nullptr) {
    builder_->PlayAnimation(displayedCar_, kDriveInAnimation, false);
  }
}

void Garage::PlaceOnMarker(RacerEntity* car) {
  if (car == nullptr || carMarker_ == nullptr) return;
  car->SetPositionRotation(carMarker_->GetPosition(), carMarker_->GetRotation());
}

void Garage::PlaceDisplayCarAtMarker() { PlaceOnMarker(displayedCar_); }

void Garage::SwitchCarOff(RacerEntity* car) {
  car->SetVisible(false);
  car->SetEnabled(false);
  car->SetUpdateEnabled(false);
  car->SetRenderEnabled(false);
}

// Takes the slot by reference and leaves it null. The host's focus, the level's garage car and the
// free camera's target hold the same pointer, and each lets go before the builder destroys the
// car; a new holder of the pointer has to be released here as well.
void Garage::DeleteCar(RacerEntity*& car) {
  if (car == nullptr) return;
  if (host_->GetFocusedCar() == car) host_->SetFocusedCar(nullptr);
  if (GameLevel* level = GameLevel::GetCurrent(); level != nullptr && level->GetGarageCar() == car) level->SetGarageCar(nullptr);
  RetargetFreeCamera(car);
  car->SetRenderEnabled(false);
  car->SetVisible(false);
  if (builder_ != nullptr) builder_->Destroy(car);
  car = nullptr;
}

void Garage::ClearDisplay() {
  // Waiting also drops the results, so no preload can fill a slot again after it was emptied.
  WaitForPreloads();
  for (RacerEntity** slot : {&displayedCar_, &nextCar_, &previousCar_}) DeleteCar(*slot);
}

// Sets up the given car for the definition, or creates one when the slot is empty. If the builder,
// the database, the definition or the class is missing, the given car comes back unchanged, so
// assigning the result never loses a car. A car that was set up comes back hidden; SwitchDisplay
// is what shows it.
RacerEntity* Garage::CreateDisplayCar(RacerEntity* car, CarDefEntity* def) {
  orlet::Database* database = Database();
  if (builder_ == nullptr || database == nullptr || def == nullptr) return car;
  const orlet::RecordClass* visualClass = database->FindRecordClass(String(kVisualClassName));
  if (visualClass == nullptr) return car;
  if (car == nullptr) car = builder_->Create(visualClass, String(kDisplayCarName));
  if (car == nullptr) return nullptr;
  const math::Vec3 planePoint = carMarker_ != nullptr ? carMarker_->GetPosition() : math::Vec3{};
  builder_->Setup(car, def, host_->GetCarVisualName(def->carName), planePoint);
  car->SetVisible(false);
  car->SetRenderEnabled(false);
  if (scene::Model* model = builder_->GetModel(car)) SteerFrontWheels(*model);
  return car;
}

void Garage::SteerFrontWheels(scene::Model& model) {
  int32_t left = -1, right = -1;
  const std::vector<scene::NodeRecord>& nodes = model.GetBase()->GetNodes();
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (StartsWithNoCase(nodes[i].name.View(), "bone_wheel_FL_steer")) left = static_cast<int32_t>(i);
    if (StartsWithNoCase(nodes[i].name.View(), "bone_wheel_FR_steer")) right = static_cast<int32_t>(i);
  }
  // Both wheels have to be found, so a model with one named bone is left straight.
  if (left < 0 || right < 0) return;
  for (int32_t index : {left, right}) {
    scene::Node* node = model.GetNode(index);
    // The turn is multiplied onto the rotation the node already has, so two calls on the same pose
    // would give 60 degrees instead of 30.
    if (node != nullptr) node->SetRotation(math::Quaternion::Multiply(node->GetRotation(), kSteerRotation));
  }
}

// --- Preloading ---

void Garage::SubmitPreload(const String& carName, RacerEntity** slot, int32_t group) {
  submittedGroups_.push_back(group);
  // The look-up runs here, on the thread that owns the lists and the slots.
  CarDefEntity* def = FindOrDownloadCarDef(carName, kFindOnly);
  // The slot still holds a car for another list position. An unknown name empties the slot rather
  // than leaving the wrong neighbour in it.
  if (def == nullptr) {
    DeleteCar(*slot);
    return;
  }
  // A definition without a visual definition has no model to warm.
  if (def->GetVisualDefs().empty() || def->GetVisualDefs()[0] == nullptr) return;
  auto preload = std::make_shared<Preload>();
  preload->job.reset(new PreloadCarJob(def->GetVisualDefs()[0]->model));
  preload->carName = carName;
  preload->slot = slot;
  TaskMgr* tasks = TaskMgr::GetInstance();
  preload->taskId = tasks != nullptr ? tasks->Submit(preload->job, group) : 0;
  // Task id 0 stands for "not submitted", either without a task manager or when it took no job.
  // The job then runs here, and the collecting below applies its result at once, which needs the
  // entry to be in preloads_ first.
  if (preload->taskId == 0) preload->job->Run();
  const bool ranHere = preload->taskId == 0;
  preloads_.push_back(std::move(preload));
  if (ranHere) CollectPreloads();
}

void Garage::CollectPreloads() {
  // Applying a result may build a car, which must not disturb the walk: take the finished first.
  std::vector<std::shared_ptr<Preload>> finished;
  std::erase_if(preloads_, [&finished](const std::shared_ptr<Preload>& preload) {
    // A job run here (no task manager) is done; a submitted one once the manager says so.
    if (preload->taskId != 0 && !preload->job->IsFinished()) return false;
    finished.push_back(preload);
    return true;
  });
  for (const std::shared_ptr<Preload>& preload : finished) {
    // The slot may by now be meant for another neighbour, so a late result would put the wrong car
    // there.
    if (preload->cancelled) continue;
    RacerEntity*& car = *preload->slot;
    // Looked up again by name, because the definition may have been unregistered while the job
    // ran. This is why a preload stores the car name and not the pointer.
    CarDefEntity* def = FindOrDownloadCarDef(preload->carName, kFindOnly);
    if (def == nullptr) {
      DeleteCar(car);
    } else if (car == nullptr || builder_ == nullptr || builder_->GetCarDef(car) != def) {
      // The neighbour is built now, hidden, from the warm file: the switch to it builds nothing.
      car = CreateDisplayCar(car, def);
    }
  }
}

void Garage::CancelPreloads() {
  // The jobs themselves run on; just their results are ignored, when CollectPreloads takes them
  // out of the list.
  for (const std::shared_ptr<Preload>& preload : preloads_) preload->cancelled = true;
}

void Garage::WaitForPreloads() {
  TaskMgr* tasks = TaskMgr::GetInstance();
  for (const std::shared_ptr<Preload>& preload : preloads_) {
    // Jobs that ran here or have finished need no wait. Clearing the list afterwards drops results
    // that were not applied, so the callers can delete the cars in the slots.
    if (tasks != nullptr && preload->taskId != 0 && !preload->job->IsFinished()) tasks->Wait(preload->taskId);
  }
  preloads_.clear();
}

// --- Cameras ---

void Garage::ReleaseFreeCamera() {
  if (freeCamera_ == nullptr) return;
  // The director and the manager are given the raw controller pointer, so both must let go of it
  // before the camera is destroyed.
  if (CameraDirector* director = CameraDirector::GetCurrent()) director->ReleaseController(freeCamera_.get());
  if (CameraManager* manager = CameraManager::GetInstance()) manager->RemoveController(freeCamera_.get());
  freeCamera_.reset();
}

void Garage::RetargetFreeCamera(RacerEntity* from) {
  // Does nothing unless the target follows exactly this car, so deleting a neighbour does not move
  // the camera.
  if (cameraTarget_ == nullptr || from == nullptr || cameraTarget_->GetEntity() != from) return;
  cameraTarget_->Follow(carMarker_, math::Vec3{});
}

void Garage::UseSlotCamera(const char* name, int32_t blendMs, bool bigVariant) {
  // A big car uses the entity with "_Big" at the end of its name, such as
  // CameraGarageCustomization_Big, if the level has one, and the normal camera otherwise.
  const std::string big = std::string(name) + "_Big";
  ShowCameraEntity(bigVariant && FindEntity(big.c_str()) != nullptr ? big.c_str() : name, blendMs);
}

// Answers false and leaves the slot as it is when there is no director, no such camera entity, or
// no controller on it.
bool Garage::ShowCameraEntity(const char* name, int32_t blendMs) {
  auto* camera = TypeCast<CameraEntity>(FindEntity(name));
  CameraDirector* director = CameraDirector::GetCurrent();
  if (camera == nullptr || director == nullptr || camera->GetController() == nullptr) return false;
  return director->SetSlotCamera(CameraDirector::kMenuSlot, camera->GetController(), blendMs);
}

// Builds a new free camera for the menu slot. With a car, the orbit's angles come from the
// direction of the eye as seen from the car; without one, the camera looks at the marker from a
// fixed distance and height.
void Garage::SetCamera(int32_t blendMs, RacerEntity* car, const math::Vec3& eye) {
  ReleaseFreeCamera();
  if (cameraTarget_ == nullptr) cameraTarget_ = std::make_unique<GarageCameraTarget>();
  if (car != nullptr) {
    const math::Vec3 d = eye - car->GetPosition();
    const float r = d.Length();
    // An eye at the car gives no direction: the stored orbit stays.
    if (r > math::kFloatEpsilon && std::isfinite(r)) {
      // The arcsine covers just half a circle, so the sign of y picks the other half. An offset of
      // (3, 4, 0) has length 5 and gives a yaw of asin(0.6), about 0.644; (3, -4, 0) gives pi
      // minus that, about 2.498. The clamps keep rounding from pushing the ratio past 1, where
      // asin has no result.
      pitch_ = std::asin(std::clamp(std::fabs(d.z) / r, 0.0f, 1.0f));
      const float yaw = std::asin(std::clamp(d.x / r, -1.0f, 1.0f));
      yaw_ = WrapAngle(d.y > 0.0f ? yaw : math::kPi - yaw);
    }
    float carHeight = 0.0f;
    if (currentCarDef_ != nullptr && currentCarDef_->GetChassisDef() != nullptr) {
      carHeight = currentCarDef_->GetChassisDef()->dimensions.carHeight;
    }
    cameraTarget_->Follow(car, math::Vec3{});
    // The eye gives the direction but not the distance: the orbit distance is fixed. The camera
    // looks a quarter of the car's height above the car's position, 0.3 for a height of 1.2, or at
    // the position itself without a chassis definition.
    freeCamera_ = std::make_unique<FixedCamera>(kOrbitDistance, std::fabs(d.z), kCarCameraFov, yaw_, false,
                                                cameraTarget_.get(), math::Vec3{0.0f, 0.0f, carHeight * 0.25f}, false);
    // Pinching then starts from the view this camera opens with.
    fov_ = freeCamera_->GetFov();
  } else {
    cameraTarget_->Follow(carMarker_ != nullptr ? static_cast<GameEntity*>(carMarker_) : displayedCar_, math::Vec3{});
    freeCamera_ = std::make_unique<FixedCamera>(kMarkerCameraDistance, kMarkerCameraHeight, kMarkerCameraFov,
                                                math::kHalfPi, false, cameraTarget_.get(),
                                                math::Vec3{0.0f, 0.0f, kMarkerTargetHeight}, false);
  }
  if (CameraDirector* director = CameraDirector::GetCurrent()) {
    director->SetSlotCamera(CameraDirector::kMenuSlot, freeCamera_.get(), blendMs);
  }
}

void Garage::UpdateFreeCamera(int32_t dtMs) {
  pitch_ = std::clamp(pitch_, kPitchMin, kPitchMax);
  fov_ = std::clamp(fov_, kFovMin, kFovMax);
  // After 300 ms without a touch the camera turns by itself, in the direction of the last fast
  // swipe. One radian takes 24 seconds, so a full turn takes about 151 seconds.
  if (freeCameraActive_ && idleMs_ > kIdleSpinAfterMs) yaw_ += spin_ * static_cast<float>(dtMs) / kIdleSpinMsPerRadian;
  yaw_ = WrapAngle(yaw_);
  pitch_ = WrapAngle(pitch_);
  if (freeCamera_ == nullptr) return;
  // Splits the fixed distance into a flat part and a height, which keeps the eye on a sphere round
  // the target: a pitch of 0.5 gives about 4.61 and 2.52.
  freeCamera_->SetOrbit(std::cos(pitch_) * kOrbitDistance, std::sin(pitch_) * kOrbitDistance);
  freeCamera_->SetYaw(yaw_);
  freeCamera_->SetFov(fov_, 0);
  freeCamera_->SetRelativeToTarget(false);
}

// Turns touches into changes of yaw, pitch and view angle, which UpdateFreeCamera applies in the
// next step. The phases are told apart as 1 for a new touch, 2 for a moving one, and 4 or 8 for
// its end. It has to be called without touches too, as the inertia runs in those calls. Answers
// whether a free camera exists.
bool Garage::OnInput(const std::vector<GarageTouch>& touches) {
  const bool purchasing = state_ == kPurchase || state_ == kPurchasePlaying || state_ == kPurchaseDone;
  if (purchaseMovie_ != nullptr && state_ != kIdle && state_ != kFreeCamera) {
    if (purchasing) {
      for (const GarageTouch& touch : touches) {
        if (touch.phase == 4 || touch.phase == 8) {
          // Marks the movie as finished, so kPurchasePlaying goes on in the next step just as if
          // it had ended by itself.
          purchaseMovie_->GetClock().finished = 1;
          host_->StopSound(purchaseSound_);
        }
      }
    }
    return freeCamera_ != nullptr;
  }
  // The division is done in whole numbers: 16667 microseconds count as 16 ms here and as 0.016667
  // seconds below.
  const float frameMs = static_cast<float>(host_->GetFrameMicros() / 1000);
  const float frameSeconds = static_cast<float>(host_->GetFrameMicros()) / 1e6f;
  for (const GarageTouch& touch : touches) {
    // The first new touch is followed until it ends; fingers put down later do not take over the
    // drag.
    if (touch.phase == 1 && trackedTouch_ < 0) trackedTouch_ = touch.id;
  }
  if (touches.empty()) trackedTouch_ = -1;

  // Taken before a release further down clears the tracked id. The call with the release therefore
  // still counts as tracking, and the inertia starts with the next one.
  const bool wasTracking = trackedTouch_ >= 0 && !touches.empty();
  const GarageTouch* tracked = nullptr;
  for (const GarageTouch& touch : touches) {
    if (touch.id == trackedTouch_) tracked = &touch;
  }
  if (touches.size() >= 2 && trackedTouch_ >= 0) {
    int32_t active = 0;
    for (const GarageTouch& touch : touches) active += (touch.phase == 1 || touch.phase == 2) ? 1 : 0;
    if (active == 2) {
      const float dist = std::hypot(touches[0].x - touches[1].x, touches[0].y - touches[1].y);
      // Fingers that close from 200 to 150 widen the view by 0.05 radians, and moving them apart
      // narrows it. A stored distance of 0 means the pinch has just begun, so its first call
      // stores the distance and changes nothing.
      if (dist != pinchDistance_ && pinchDistance_ > 0.0001f) fov_ += (pinchDistance_ - dist) * kPinchScale;
      pinchDistance_ = dist;
    } else {
      pinchDistance_ = 0.0f;
    }
    framesSinceTouch_ = 0;
    idleMs_ = 0;
  } else if (tracked != nullptr) {
    const GarageTouch& touch = *tracked;
    // After three updates without a touch the old position is stale. The drag starts afresh from
    // the present one, because otherwise the camera would jump by the whole distance in between.
    if (touch.phase == 1 || framesSinceTouch_ >= kStaleTouchFrames) {
      touchTime_ += frameSeconds;
      velX_ = velY_ = 0.0f;
      lastX_ = touch.x;
      lastY_ = touch.y;
      lastDragX_ = touch.x - touch.startX;
      lastDragY_ = touch.y - touch.startY;
    } else if (touch.phase == 2) {
      const float dx = touch.x - touch.startX;
      if (dx != lastDragX_) {
        velX_ = touch.x - lastX_;
        // In a frame of 16 ms a move of 10 turns the camera by 16 * 10 * 0.00005 * pi/2, about
        // 0.0126 radians; the pitch gets 0.6 of that for the same move.
        yaw_ += frameMs * velX_ * kDragScale;
      }
      const float dy = touch.y - touch.startY;
      if (dy != lastDragY_) {
        velY_ = touch.y - lastY_;
        pitch_ += frameMs * velY_ * kDragScale * kPitchDragFactor;
      }
      lastDragX_ = dx;
      lastDragY_ = dy;
      lastX_ = touch.x;
      lastY_ = touch.y;
    } else if (touch.phase == 4 || touch.phase == 8) {
      // The 2.5 mm become pixels through the screen's density, about 15.7 at 160 dots per inch, so
      // a tap allows the same finger movement on each screen. An end with phase 8 never counts as
      // a tap.
      const float radius = host_->GetScreenDpi() * kTapRadiusInchesPerDot;
      const float moved = std::hypot(touch.x - touch.startX, touch.y - touch.startY);
      if (touch.phase == 4 && moved <= radius && touch.durationMs <= kTapMaxMs) {
        host_->InvokeMenu(kMenuRoot, "ExitFreeCamera");
        host_->PlaySound("sfx_ui_back");
      } else {
        // A release in the first frame of a touch has no rate: no inertia.
        bool dropped = false;
        for (float* velocity : {&velX_, &velY_}) {
          // Each axis is judged alone: a sideways speed of 8 can go on while an upward speed of 3,
          // below the minimum of 5, is set to 0.
          const float speed = std::fabs(*velocity);
          if (touchTime_ <= 0.0f || speed / touchTime_ < kInertiaMinRate || speed < kInertiaMinSpeed) {
            *velocity = 0.0f;
            dropped = true;
          }
        }
        if (dropped) touchTime_ = 0.0f;
      }
      trackedTouch_ = -1;
    }
    framesSinceTouch_ = 0;
    idleMs_ = 0;
  }
  if (!wasTracking) {
    // Inertia: a fast swipe goes on at a capped speed and slows down each event.
    velX_ = velX_ > kInertiaCap ? kInertiaAfterCap : kInertiaDecay * std::max(velX_, -kInertiaCap);
    const float yawStep = frameMs * velX_ * kDragScale;
    yaw_ += yawStep;
    // A slow turn does not change the direction of the idle spin. With 16 ms frames a speed of 10
    // gives a step of 0.0126 and sets it, while a speed of 7 gives 0.0088 and does not.
    if (std::fabs(yawStep) > kSpinChange) spin_ = yawStep > 0.0f ? 1.0f : -1.0f;
    velY_ = velY_ > kInertiaCap ? kInertiaAfterCap : kInertiaDecay * std::max(velY_, -kInertiaCap);
    pitch_ += frameMs * velY_ * kDragScale;
  }
  // The pitch is left as the drag made it: the camera's update clamps it before it wraps, so a
  // drag below the lowest pitch stops there instead of coming round to the highest.
  yaw_ = WrapAngle(yaw_);
  return freeCamera_ != nullptr;
}

// --- Screens ---

void Garage::OnEnterMyCars() {
  directCameraAfterPurchase_ = false;
  // Goes in at kLeave whatever the state was, so the car is set up again even if it is already the
  // right one.
  state_ = kLeave;
  UseSlotCamera(kDealerCameraName, 200, false);
  // ExitFreeCameraGarage reads this to find the way back: 2 leads to the customization camera, any
  // other value to the dealer camera.
  cameraMode_ = 1;
}

void Garage::OnExitMyCars() {
  SetState(kIdle);
  cameraMode_ = 0;
}

void Garage::OnEnterCustomizeScreen() {
  UseSlotCamera(kCustomizationCameraName, 300, IsBigCar());
  host_->SetGarageMovieKey(kGarageMovieKey);
  host_->SetGarageMoviePlaying(true);
  // The camera movie gives up control while the customization camera is in the slot, and
  // OnExitCustomizeScreen hands it back, so the two calls have to stay paired.
  if (orlet::Movie* movie = FindMovie(kCameraMovieName)) movie->SetControlling(false);
  cameraMode_ = 2;
}

void Garage::OnExitCustomizeScreen() {
  SetState(kIdle);
  if (orlet::Movie* movie = FindMovie(kCameraMovieName)) movie->SetControlling(true);
  cameraMode_ = 0;
}

void Garage::EnterFreeCameraGarage() {
  host_->PlaySound("ev_camera_enter");
  directCameraAfterPurchase_ = false;
  state_ = kOpenFreeCamera;
  freeCameraFromGarage_ = true;
  freeCameraFromMainMenu_ = false;
}

void Garage::ExitFreeCameraGarage() {
  SetState(kIdle);
  // Returns to the camera of the screen underneath. A big car asks for the "_Big" variant here for
  // either camera.
  UseSlotCamera(cameraMode_ == 2 ? kCustomizationCameraName : kDealerCameraName, 300, IsBigCar());
  host_->SetGarageMovieKey(kGarageMovieKey);
  host_->SetGarageMoviePlaying(true);
  freeCameraFromGarage_ = freeCameraFromMainMenu_ = false;
}

bool Garage::EnterFreeCameraMainMenu() {
  // The free camera opens from kIdle alone, so a car switch or a purchase is not interrupted. The
  // two origin flags are set even when the answer is false.
  const bool entered = state_ == kIdle;
  if (entered) {
    host_->PlaySound("ev_camera_enter");
    directCameraAfterPurchase_ = false;
    state_ = kOpenFreeCamera;
  }
  freeCameraFromMainMenu_ = true;
  freeCameraFromGarage_ = false;
  return entered;
}

void Garage::ExitFreeCameraMainMenu() {
  directCameraAfterPurchase_ = false;
  // Closes through a state of its own: the next step clears freeCameraActive_, which stops the
  // idle spin, and goes on to kIdle.
  state_ = kCloseFreeCamera;
  freeCameraFromGarage_ = freeCameraFromMainMenu_ = false;
}

// --- Garage materials ---

String Garage::GarageMaterialName(const String& name, bool toGarage) {
  const bool prefixed = StartsWithNoCase(name.View(), kGaragePrefix);
  // An empty result means "leave this material alone". To the garage "paint" becomes
  // "garage_paint", while "garage_paint" gives nothing, so swapping twice adds no second prefix.
  // The prefix is searched anywhere in the name here, but the way back needs it at the start.
  if (toGarage && name.FindNoCase(kGaragePrefix) < 0) return String(std::string(kGaragePrefix) + name.ToStdString());
  if (!toGarage && prefixed) return String(name.View().substr(kGaragePrefixLength));
  return String();
}

namespace {
// Whether a technique file of the material name can be opened; the probe stream is closed again.
bool MaterialFileExists(const String& fileName) {
  stream::StreamMgr& streams = stream::StreamMgr::GetInstance();
  std::unique_ptr<stream::IStream> probe(streams.Open(fileName));
  if (probe == nullptr) probe.reset(streams.OpenInPackages(fileName));
  if (probe == nullptr) return false;
  const bool opened = probe->Open();
  if (opened) probe->Close();
  return opened;
}

// Carries the textures of samplers and the values of parameters that both materials name.
void CopySharedInputs(const video::Material& from, video::Material& to) {
  const video::RenderTechnique* fromTechnique = from.GetTechnique();
  const video::RenderTechnique* toTechnique = to.GetTechnique();
  if (fromTechnique == nullptr || toTechnique == nullptr) return;
  const size_t passes = std::min(from.GetPassCount(), to.GetPassCount());
  for (size_t p = 0; p < passes && p < fromTechnique->GetPassCount() && p < toTechnique->GetPassCount(); ++p) {
    const video::ShaderInputs& fromInputs = fromTechnique->GetPass(p)->materialInputs;
    const video::ShaderInputs& toInputs = toTechnique->GetPass(p)->materialInputs;
    const auto pass = static_cast<uint32_t>(p);
    for (size_t s = 0; s < toInputs.samplers.Size(); ++s) {
      // Samplers are matched by name, because the two techniques may list them in a different
      // order.
      const int32_t source = fromInputs.FindSampler(toInputs.samplers.names[s]);
      if (source < 0) continue;
      // A sampler's binding is its pass's first one plus its index there: first 4 and index 2 give
      // binding 6. Both ends are checked before the texture is carried over.
      const size_t fromIndex = from.GetPass(pass).firstSampler + static_cast<size_t>(source);
      const size_t toIndex = to.GetPass(pass).firstSampler + s;
      if (fromIndex < from.GetBindingCount() && toIndex < to.GetBindingCount()) {
        to.GetBinding(toIndex).texture = from.GetBinding(fromIndex).texture;
      }
    }
    for (size_t u = 0; u < toInputs.uniforms.Size(); ++u) {
      const int32_t source = fromInputs.FindUniform(toInputs.uniforms.names[u]);
      // A parameter whose size differs keeps the new material's value, since copying it would read
      // or write past one of the two.
      if (source < 0 || fromInputs.sizes[static_cast<size_t>(source)] != toInputs.sizes[u]) continue;
      const uint8_t* value = from.GetParameterData(pass, source);
      uint8_t* target = to.GetParameterData(pass, static_cast<int32_t>(u));
      if (value != nullptr && target != nullptr) std::copy(value, value + toInputs.sizes[u], target);
    }
  }
  to.ResetKeys();
}
}  // namespace

// Replaces a material when its name has a counterpart, the counterpart's file opens and its
// technique loads; otherwise the old material stays. The answer tells the caller whether anything
// was replaced.
bool Garage::SwapModelGarageMaterials(scene::Model& model, bool toGarage) {
  bool changed = false;
  for (size_t i = 0; i < model.GetMaterialCount(); ++i) {
    const String swapped = GarageMaterialName(model.GetMaterialRecord(i).name, toGarage);
    if (swapped.IsEmpty()) continue;
    const String fileName(swapped.ToStdString() + ".xml");
    if (!MaterialFileExists(fileName)) continue;
    video::Material fresh;
    fresh.SetTechnique(video::RenderTechniqueMgr::GetInstance().Get(fileName));
    if (fresh.GetTechnique() == nullptr) continue;
    // Has to come before SetMaterial, which replaces the material the textures and values are read
    // from.
    CopySharedInputs(model.GetMaterial(i), fresh);
    model.SetMaterial(i, fresh);
    changed = true;
  }
  return changed;
}

void Garage::SwapGarageMaterials(RacerEntity* car, bool toGarage) {
  if (car == nullptr || builder_ == nullptr) return;
  scene::Model* model = builder_->GetModel(car);
  if (model != nullptr && SwapModelGarageMaterials(*model, toGarage)) builder_->RefreshMaterials(car);
}

// --- Car libraries and downloads ---

bool Garage::LoadCarLibrary(const String& fileName, const String& libraryName) {
  std::unique_ptr<stream::IStream> file(stream::StreamMgr::GetInstance().Open(fileName));
  if (file == nullptr) {
    log::Print("Garage: cannot open the car library %s", fileName.c_str());
    return false;
  }
  // The stream stays owned here and is destroyed on return.
  return dlc::GameDLCManager::GetInstance().LoadLibraryFromStream(file.get(), libraryName);
}

// Answers a definition just when it is already in the visible list, and null in every other case,
// even when it has started a load or a download. kLookUp therefore calls it again each frame until
// the car appears, and each step below has to bear being repeated. The mode sets how far it goes:
// kFindOnly stops after the list, and just kFindAndDownload goes on to the download.
CarDefEntity* Garage::FindOrDownloadCarDef(const String& name, int32_t mode) {
  for (CarDefEntity* def : cars_) {
    if (def->GetName() == name || def->carName == name) return def;
  }
  // The preloads use this mode, so looking up a neighbour never loads a library or starts a
  // download.
  if (mode == kFindOnly) return nullptr;
  dlc::GameDLCManager& dlc = dlc::GameDLCManager::GetInstance();
  const String pack = dlc::GameDLCManager::GetCarPackName(name);
  if (name.IsEmpty() || pack.IsEmpty()) return nullptr;

  // The library is the file whose base name is the pack name; a library already in the database
  // is never loaded again (its definitions are listed, or the car is not in it).
  String libraryFile;
  for (const String& file : stream::StreamMgr::GetInstance().List(String("bliborlet"))) {
    if (EqualsNoCase(BaseName(file.View()), pack.View())) libraryFile = file;
  }
  orlet::Database* database = Database();
  if (!libraryFile.IsEmpty()) {
    const String libraryName(BaseName(libraryFile.View()));
    // The name in the database is the file's base name, the same that PreloadLibraries uses, so a
    // library loaded by one is recognised by the other. The definition is picked up from the list
    // in a later call.
    if (database != nullptr && database->FindLibrary(libraryName) == nullptr) LoadCarLibrary(libraryFile, libraryName);
    return nullptr;
  }
  if (mode != kFindAndDownload) return nullptr;

  // The pack is installed, but its library was not among the listed files. The old car is hidden
  // and the download check stays on, while kLookUp keeps asking.
  if (dlc.IsPackInstalled(pack)) {
    if (displayedCar_ != nullptr) displayedCar_->SetVisible(false);
    for (CarDefEntity* def : cars_) {
      if (def->carName == name) requestedCarName_ = def->GetName();
    }
    downloadCheckPending_ = true;
    currentDownload_ = String();
    lastDownloadPoll_ = 0;
    return nullptr;
  }
  const int64_t now = host_->NowSeconds();
  // The clock counts whole seconds, so once a poll time is stored, further calls in the same
  // second end here although the look-up runs each frame. A stored 0 lets the next call through.
  if (lastDownloadPoll_ >= now) return nullptr;
  dlc.GetDlcData(pack);
  const dlc::PackProgress progress = dlc.GetPackProgress(pack);

  // Asked once until it is answered. After a retry the dialog is held back for the quiet time,
  // which gives the connection a chance to return first.
  if (!downloadErrorShown_ && now - lastRetryTime_ > kRetryQuietSeconds && !dlc.IsOnline()) {
    host_->ShowNativeDialog(host_->GetText("STR_ERROR_DOWNLOADING"), host_->GetText("STR_BTN_RETRY"),
                            host_->GetText("STR_BTN_CANCEL"), new GarageAnswer(this, &Garage::OnDownloadRetry),
                            new GarageAnswer(this, &Garage::OnDownloadCancel));
    host_->HideLoading();
    downloadErrorShown_ = true;
    downloadCheckPending_ = false;
    return nullptr;
  }
  if (noSpaceAlertShown_) {
    host_->HideLoading();
  } else if (progress.total > 0) {
    host_->ShowLoading(host_->GetText("STR_DOWNLOADING_DATA"));
  }
  // SwitchDisplay may have asked for the buttons; while a pack is being fetched they must not come
  // on.
  buttonsPending_ = false;
  if (progress.total > 0) host_->ShowProgress(progress.downloaded, progress.total, "STR_DOWNLOADING_CAR");

  // The pack was asked for in an earlier call. A busy manager is just polled again in the next
  // second; an idle one gets the request again if there is room.
  if (currentDownload_ == pack) {
    if (dlc.IsBusy()) {
      lastDownloadPoll_ = now;
    } else if (dlc.HasSpaceFor(pack)) {
      if (!downloadErrorShown_) {
        downloadCheckPending_ = false;
        // The answer 1 is the accepted request, which keeps the download check going; any other
        // answer waits for the next second.
        if (dlc.RequestDownload(pack) != 1) lastDownloadPoll_ = now;
        else downloadCheckPending_ = true;
      }
    } else {
      ShowNoSpaceAlert(pack);
      lastDownloadPoll_ = now;
    }
  } else {
    currentDownload_ = pack;
    // Drops the requests for cars the player has moved on from, so the pack wanted now is not
    // queued behind them.
    dlc.ClearPendingRequests();
    if (dlc.RequestDownload(pack) == 1) downloadCheckPending_ = true;
    if (!dlc.HasSpaceFor(pack)) {
      ShowNoSpaceAlert(pack);
      dlc.ClearPendingRequests();
    }
  }
  return nullptr;
}

void Garage::ShowNoSpaceAlert(const String& pack) {
  if (noSpaceAlertShown_) return;
  std::string text = host_->GetText("STR_DLC_no_space").ToStdString();
  const size_t at = text.find("<Amount>");
  if (at != std::string::npos) {
    // Whole units, rounded down. The 8 in the next line is the length of the "<Amount>" mark; a
    // text without the mark is shown unchanged.
    const int64_t mib = dlc::GameDLCManager::GetInstance().GetRequiredSpace(pack) / dlc::GameDLCManager::kMiB;
    text.replace(at, 8, std::to_string(mib));
  }
  host_->ShowNativeAlert(String(text), host_->GetOkLabel(), new GarageAnswer(this, &Garage::OnNoSpaceAlertClosed));
  noSpaceAlertShown_ = true;
}

void Garage::CheckPendingDownloads() {
  dlc::GameDLCManager& dlc = dlc::GameDLCManager::GetInstance();
  // Runs when the manager is ready and idle; otherwise the flag stays set and UpdateState tries
  // again in the next frame.
  if (dlc.GetStatus() != dlc::GameDLCManager::kStatusReady || !downloadCheckPending_ || dlc.IsBusy()) return;
  downloadCheckPending_ = false;
  for (const String& pack : dlc.GetPendingPacks()) {
    if (!dlc.IsAssetComplete(pack) || dlc.IsPackInstalled(pack)) continue;
    // Set again for a complete pack that is not installed yet. One successful install ends the
    // loop, and the packs after it wait for a later check; if an install fails, the next pack is
    // tried.
    downloadCheckPending_ = true;
    if (dlc.InstallPack(pack)) break;
  }
}

void Garage::OnDownloadRetry() {
  lastRetryTime_ = host_->NowSeconds();
  dlc::GameDLCManager::GetInstance().ResetStatusFlag(dlc::GameDLCManager::kStatusFailed);
  downloadErrorShown_ = false;
  downloadCheckPending_ = true;
  // With no current pack, the next look-up takes the branch for a new one and sends the request
  // again. The retry time stored above starts the quiet period for the dialog.
  currentDownload_ = String();
}

void Garage::OnDownloadCancel() {
  dlc::GameDLCManager::GetInstance().ResetStatusFlag(dlc::GameDLCManager::kStatusFailed);
  downloadErrorShown_ = false;
  downloadCheckPending_ = false;
  // Goes back to the car that is still current. If the missing car stayed requested, kIdle would
  // begin the same switch and download again.
  requestedCarName_ = currentCarDef_ != nullptr ? currentCarDef_->GetName() : String();
  host_->InvokeMenu(kMenuRoot, "RefreshGarage");
  host_->InvokeMenu(kMenuRoot, "ActivateGarageButtons");
  host_->HideLoading();
  state_ = kIdle;
}

void Garage::PreloadLibraries() {
  orlet::Database* database = Database();
  if (database != nullptr) {
    for (const String& file : stream::StreamMgr::GetInstance().List(String("bliborlet"))) {
      const std::string_view base = BaseName(file.View());
      // Takes files with "car_" anywhere in the base name, in either case. Libraries already in
      // the database are skipped, so running this at each car switch loads just the new ones.
      if (String(base).FindNoCase("car_") < 0) continue;
      const String libraryName(base);
      if (database->FindLibrary(libraryName) == nullptr) LoadCarLibrary(file, libraryName);
    }
  }
  if (currentCarDef_ != nullptr && !currentCarDef_->manufacturerLogo.IsEmpty()) {
    if (GameEntity* logo = FindEntity(currentCarDef_->manufacturerLogo.c_str())) {
      logo->SetEnabled(true);
      logo->SetVisible(true);
    }
  }
}

}  // namespace kovo::cars
