#pragma once

// The showroom of the game: every car definition in two lists (shown and hidden), the selected
// car on the garage level's marker with drive-out and drive-in animations and its maker's logo,
// the neighbours of the menu's car list kept warm, the garage cameras (dealer, customisation,
// purchase and a touch-driven free camera), the purchase animation, and the finding, loading and
// downloading of car libraries through the content-pack manager. One garage at a time; it
// registers itself when made. Main thread only, except the preload jobs' worker part.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/core/interned_string.h"
#include "engine/core/math.h"
#include "engine/core/task_manager.h"

class AlertFunctor;
class AlertFunctorList;
class GameEntity;
class RacerEntity;

namespace orlet {
class Database;
class Movie;
class RecordClass;
}  // namespace orlet

namespace kovo {
class FixedCamera;
}  // namespace kovo

namespace kovo::scene {
class Model;
}  // namespace kovo::scene

namespace kovo::cars {

class CarDefEntity;
class GarageCameraTarget;

// One touch as the garage reads it: phase 1 began, 2 moved, 4 ended (8 cancelled counts as ended),
// positions in pixels, how long the touch lasts in milliseconds.
struct GarageTouch {
  int32_t id = 0;
  int32_t phase = 1;
  float startX = 0.0f, startY = 0.0f;
  float x = 0.0f, y = 0.0f;
  int32_t durationMs = 0;
};

// What the garage asks of the menus, dialogs, texts, sounds, clocks and the level around it. The
// game's menu layer implements it.
class GarageHost {
 public:
  virtual ~GarageHost() = default;

  // The main menu movie: a method of a movie path ("MainMenu:Main/root"), an event dispatched to
  // the root, the root's visibility.
  virtual void InvokeMenu(const char* path, const char* method) = 0;
  virtual void DispatchMenuEvent(const char* event) = 0;
  virtual void SetMenuVisible(bool visible) = 0;
  // The loading indicator and the download progress.
  virtual void ShowLoading(const String& text) = 0;
  virtual void HideLoading() = 0;
  virtual void ShowProgress(int64_t done, int64_t total, const char* textId) = 0;
  // The main menu state's garage camera movie.
  virtual void SetGarageMovieKey(int32_t key) = 0;
  virtual void SetGarageMoviePlaying(bool playing) = 0;
  // The main menu state's full-screen UI mode.
  virtual void SetUIFullScreenMode(bool on) = 0;
  // Dialogs; the host owns the answers (an AlertFunctorList) and runs one when a button is pressed.
  virtual void ShowNativeDialog(const String& message, const String& retry, const String& cancel, AlertFunctor* onRetry,
                                AlertFunctor* onCancel) = 0;
  virtual void ShowNativeAlert(const String& message, const String& ok, AlertFunctor* onClose) = 0;
  // A localised text by id (the id itself when there is none) and the OK label of the device's language.
  virtual String GetText(const char* id) = 0;
  virtual String GetOkLabel() = 0;
  // Sound events; a handle, -1 when nothing plays.
  virtual int32_t PlaySound(const char* event) = 0;
  virtual void StopSound(int32_t handle) = 0;
  // The paint the player's inventory names for a car (empty: the first).
  virtual String GetCarVisualName(const String& carName) = 0;
  // Seconds since 1970, the frame step in microseconds, the screen's dots per inch.
  virtual int64_t NowSeconds() = 0;
  virtual uint32_t GetFrameMicros() = 0;
  virtual float GetScreenDpi() = 0;
  // The level: its camera's position, the focused car (null: none), the garage's reflection set-up.
  virtual math::Vec3 GetLevelCameraPosition() = 0;
  virtual void SetFocusedCar(RacerEntity* car) = 0;
  virtual RacerEntity* GetFocusedCar() = 0;
  virtual void PrepareLevel() = 0;
};

// The garage's host without a menu layer (the garage's own when none is set, and the tests'):
// menus, loading indicator, full-screen mode and sounds do nothing; the dialog is not shown (its
// answers are dropped); the alert is the platform's one-button alert; texts come from the text
// manager; the clocks are the wall clock and the entities' frame step; the screen has 160 dots per
// inch; the level is the current GameLevel.
class StandardGarageHost : public GarageHost {
 public:
  StandardGarageHost();
  ~StandardGarageHost() override;

  void InvokeMenu(const char* path, const char* method) override { (void)path, (void)method; }
  void DispatchMenuEvent(const char* event) override { (void)event; }
  void SetMenuVisible(bool visible) override { (void)visible; }
  void ShowLoading(const String& text) override { (void)text; }
  void HideLoading() override {}
  void ShowProgress(int64_t done, int64_t total, const char* textId) override { (void)done, (void)total, (void)textId; }
  void SetGarageMovieKey(int32_t key) override { (void)key; }
  void SetGarageMoviePlaying(bool playing) override { (void)playing; }
  void SetUIFullScreenMode(bool on) override { (void)on; }
  void ShowNativeDialog(const String& message, const String& retry, const String& cancel, AlertFunctor* onRetry,
                        AlertFunctor* onCancel) override;
  void ShowNativeAlert(const String& message, const String& ok, AlertFunctor* onClose) override;
  String GetText(const char* id) override;
  String GetOkLabel() override;
  int32_t PlaySound(const char* event) override {
    (void)event;
    return -1;
  }
  void StopSound(int32_t handle) override { (void)handle; }
  String GetCarVisualName(const String& carName) override {
    (void)carName;
    return String();
  }
  int64_t NowSeconds() override;
  uint32_t GetFrameMicros() override;
  float GetScreenDpi() override { return 160.0f; }
  math::Vec3 GetLevelCameraPosition() override;
  void SetFocusedCar(RacerEntity* car) override;
  RacerEntity* GetFocusedCar() override;
  void PrepareLevel() override;

 private:
  // The answers of alerts the platform shows without a callback.
  std::unique_ptr<AlertFunctorList> keptAnswers_;
};

// The operations the garage needs of the cars it shows. The drawn car implements them
// (CarVisualGarageBuilder); tests use a stand-in.
class GarageCarBuilder {
 public:
  virtual ~GarageCarBuilder() = default;
  // A new display car of the record class; null when none can be made.
  virtual RacerEntity* Create(const orlet::RecordClass* visualClass, const String& name) = 0;
  // Garage set-up for the definition with the paint (empty: the first), the reflection plane
  // through planePoint with an up normal. False when the car has no model afterwards.
  virtual bool Setup(RacerEntity* car, CarDefEntity* def, const String& paint, const math::Vec3& planePoint) = 0;
  virtual CarDefEntity* GetCarDef(RacerEntity* car) = 0;
  virtual scene::Model* GetModel(RacerEntity* car) = 0;
  virtual void SetLightsEnabled(RacerEntity* car, bool enabled) = 0;
  virtual void SetDrivingActive(RacerEntity* car, bool active) = 0;
  // After the model's materials were replaced.
  virtual void RefreshMaterials(RacerEntity* car) = 0;
  // The drive animations: PlayAnimation sets the named animation from its first frame (drive-out
  // also turns the entity round while its model keeps its heading); FramesLeft answers 0 when it
  // ended or none plays; EndAnimation settles the model and clears it with a blend.
  virtual bool PlayAnimation(RacerEntity* car, const char* file, bool driveOut) = 0;
  virtual int32_t GetAnimationFramesLeft(RacerEntity* car) = 0;
  virtual void EndAnimation(RacerEntity* car, int16_t blendMs) = 0;
  virtual void Destroy(RacerEntity* car) = 0;
};

class Garage {
 public:
  // Display states.
  enum State : int32_t {
    kIdle = 0, kLeave = 1, kShow = 2, kLookUp = 3, kOpenFreeCamera = 4, kFreeCamera = 5, kCloseFreeCamera = 6,
    kArrive = 7, kPurchase = 8, kPurchasePlaying = 9, kPurchaseDone = 10,
  };
  // FindOrDownloadCarDef modes.
  enum FindMode : int32_t { kFindAndDownload = 0, kFindAndLoad = 1, kFindOnly = 2 };
  static constexpr int32_t kGarageMovieKey = 35000;
  static constexpr float kInitialYaw = 4.9f;
  static constexpr float kInitialPitch = 0.4f;
  static constexpr int32_t kRetryQuietSeconds = 30;
  static constexpr const char* kMenuRoot = "MainMenu:Main/root";

  // database null: the game's; host and builder are not owned (null host: the default one).
  Garage(GarageHost* host = nullptr, GarageCarBuilder* builder = nullptr, orlet::Database* database = nullptr);
  // Waits for its preload jobs, deletes its cars and camera; clears the global pointer when it is this garage.
  ~Garage();
  Garage(const Garage&) = delete;
  Garage& operator=(const Garage&) = delete;

  // The live garage, or null.
  static Garage* Get();

  // --- Car lists ---
  // Appends to the car list when the car is available in the game, else to the hidden list; a
  // definition already listed is not listed again. Nothing without a garage.
  static void RegisterCarDef(CarDefEntity* carDef);
  // Takes the definition out of both lists of the live garage (a destroyed definition must not
  // stay listed).
  static void UnregisterCarDef(const CarDefEntity* carDef);
  // By car name (the normalised "CarName") or entity name; the hidden list only when asked.
  CarDefEntity* FindCarDefByCarName(const String& carName, bool includeHidden) const;
  CarDefEntity* FindCarDefByEntityName(const String& entityName, bool includeHidden) const;
  const std::vector<CarDefEntity*>& GetCars() const { return cars_; }
  const std::vector<CarDefEntity*>& GetHiddenCars() const { return hiddenCars_; }

  // --- Selection ---
  void SetSelectedCarName(const String& name) { requestedCarName_ = name; }
  // The menu's choice of the car to show (entity or car name): leaving a shown car for another one
  // plays the drive-out and drive-in animations; the first car, or the car already shown, comes
  // without them. The loading state's choice (SetSelectedCarName) never animates.
  void SelectCarToShow(const String& name);
  const String& GetRequestedCarName() const { return requestedCarName_; }
  void SetCurrentCarDef(CarDefEntity* def);
  CarDefEntity* GetSelectedCarDef() const { return currentCarDef_; }
  RacerEntity* GetDisplayedCar() const { return displayedCar_; }
  RacerEntity* GetPreviousCar() const { return previousCar_; }
  RacerEntity* GetNextCar() const { return nextCar_; }
  // Whether the car is one of the garage's display cars (shown or cached).
  bool Holds(const RacerEntity* car) const {
    return car != nullptr && (car == displayedCar_ || car == previousCar_ || car == nextCar_);
  }
  String GetCurrentCarName() const;
  // The menu's car list, in its order ("GetCarInfoList").
  void SetBrowseList(std::vector<String> names) { browseList_ = std::move(names); }
  const std::vector<String>& GetBrowseList() const { return browseList_; }
  void SetAnimateCars(bool animate) { animateCars_ = animate; }
  bool IsAnimatingCars() const { return animateCars_; }
  // The camera of the level's camera entity of that name into the director's menu slot; false
  // (nothing changed) when the name names no camera entity with a camera.
  bool ShowCameraEntity(const char* name, int32_t blendMs);
  // The menus, dialogs and level around the garage.
  GarageHost& GetHost() const { return *host_; }
  void RequestRefresh() { refreshRequested_ = true; }

  // --- Frame and screens ---
  void OnEnter();
  // Hides and deletes the shown and cached cars (the main menu ends); waits for running preloads.
  void ClearDisplay();
  void Update(int32_t dtMs);
  // The free camera's touch handling; whether a free camera exists.
  bool OnInput(const std::vector<GarageTouch>& touches);
  void SetState(int32_t state);
  int32_t GetState() const { return state_; }
  void SetCamera(int32_t blendMs, RacerEntity* car, const math::Vec3& eye);
  void PlaceDisplayCarAtMarker();
  void OnEnterMyCars();
  void OnExitMyCars();
  void OnEnterCustomizeScreen();
  void OnExitCustomizeScreen();
  void EnterFreeCameraGarage();
  void ExitFreeCameraGarage();
  bool EnterFreeCameraMainMenu();
  void ExitFreeCameraMainMenu();
  // Exchanges the model's materials for their "garage_" variants (toGarage) or back, where a
  // material file of the new name exists; the car refreshes its bindings after a change.
  void SwapGarageMaterials(RacerEntity* car, bool toGarage);
  static bool SwapModelGarageMaterials(scene::Model& model, bool toGarage);
  // The other name of a material: "garage_" + name, or name without its leading "garage_"; empty
  // when there is nothing to swap.
  static String GarageMaterialName(const String& name, bool toGarage);

  // --- Car libraries and downloads ---
  CarDefEntity* FindOrDownloadCarDef(const String& name, int32_t mode);
  void CheckPendingDownloads();
  void OnDownloadRetry();
  void OnDownloadCancel();
  void OnNoSpaceAlertClosed() { noSpaceAlertShown_ = false; }
  // Loads every car library (a "bliborlet" file whose name holds "car_") the database lacks;
  // switches the logo on.
  void PreloadLibraries();
  // The main-thread half of the preload jobs, run by Update: for each finished job the neighbour's
  // display car is built into its slot (hidden), or deleted when its definition is gone.
  void CollectPreloads();
  // Results of the jobs still running are dropped (the slots were rotated).
  void CancelPreloads();
  // Waits until no preload job of this garage runs; their results are dropped.
  void WaitForPreloads();
  bool HasRunningPreloads() const { return !preloads_.empty(); }

  // --- Queries for the screens and tests ---
  kovo::FixedCamera* GetFreeCamera() const { return freeCamera_.get(); }
  float GetYaw() const { return yaw_; }
  float GetPitch() const { return pitch_; }
  float GetFov() const { return fov_; }
  float GetVelocityX() const { return velX_; }
  float GetVelocityY() const { return velY_; }
  bool IsDownloadCheckPending() const { return downloadCheckPending_; }
  bool IsDownloadErrorShown() const { return downloadErrorShown_; }
  bool IsNoSpaceAlertShown() const { return noSpaceAlertShown_; }
  const String& GetCurrentDownload() const { return currentDownload_; }
  GameEntity* GetLogoEntity() const { return logoEntity_; }
  int32_t GetCameraMode() const { return cameraMode_; }
  int32_t GetIdleTime() const { return idleTime_; }
  // The task groups the preload jobs went to, in order (for the garage's own checks and tests).
  const std::vector<int32_t>& GetSubmittedGroups() const { return submittedGroups_; }

 private:
  class PreloadCarJob;
  struct Preload;

  void UpdateState(int32_t dtMs);
  void UpdateFreeCamera(int32_t dtMs);
  void SwitchLogo();
  void SwitchDisplay();
  void SubmitPreload(const String& carName, RacerEntity** slot, int32_t group);
  RacerEntity* CreateDisplayCar(RacerEntity* car, CarDefEntity* def);
  void SteerFrontWheels(scene::Model& model);
  void DeleteCar(RacerEntity*& car);
  void SwitchCarOff(RacerEntity* car);
  void PlaceOnMarker(RacerEntity* car);
  void UseSlotCamera(const char* name, int32_t blendMs, bool bigVariant);
  void ReleaseFreeCamera();
  void RetargetFreeCamera(RacerEntity* from);
  bool IsBigCar() const;
  void ShowNoSpaceAlert(const String& pack);
  orlet::Database* Database() const;
  GameEntity* FindEntity(const char* name) const;
  orlet::Movie* FindMovie(const char* name) const;
  bool LoadCarLibrary(const String& fileName, const String& libraryName);

  GarageHost* host_;
  GarageCarBuilder* builder_;
  orlet::Database* database_;

  std::vector<CarDefEntity*> cars_;
  std::vector<CarDefEntity*> hiddenCars_;
  GameEntity* carMarker_ = nullptr;
  bool downloadCheckPending_ = false;
  RacerEntity* displayedCar_ = nullptr;
  CarDefEntity* currentCarDef_ = nullptr;
  String requestedCarName_;
  CarDefEntity* resolvedCarDef_ = nullptr;
  RacerEntity* previousCar_ = nullptr;
  RacerEntity* nextCar_ = nullptr;
  std::unique_ptr<kovo::FixedCamera> freeCamera_;
  std::unique_ptr<GarageCameraTarget> cameraTarget_;
  float yaw_ = kInitialYaw, pitch_ = kInitialPitch, fov_ = 0.0f;
  // Touch state of the free camera.
  float lastDragX_ = 0.0f, lastDragY_ = 0.0f;
  float lastX_ = 0.0f, lastY_ = 0.0f;
  float velX_ = 0.0f, velY_ = 0.0f;
  float pinchDistance_ = 0.0f;
  float touchTime_ = 0.0f;
  int32_t trackedTouch_ = -1;
  float spin_ = 1.0f;
  int32_t framesSinceTouch_ = 0, idleMs_ = 0;
  bool entered_ = false;
  int32_t state_ = kIdle;
  std::vector<String> browseList_;
  bool freeCameraActive_ = true;
  bool refreshRequested_ = false;
  int32_t idleTime_ = 0;
  bool animateCars_ = false;
  GameEntity* logoEntity_ = nullptr;
  math::Vec3 logoHome_;
  bool noSpaceAlertShown_ = false, downloadErrorShown_ = false;
  orlet::Movie* purchaseMovie_ = nullptr;
  bool directCameraAfterPurchase_ = false;
  int32_t purchaseSound_ = -1;
  bool buttonsPending_ = false;
  bool freeCameraFromMainMenu_ = false, freeCameraFromGarage_ = false;
  int64_t lastRetryTime_ = 0, lastDownloadPoll_ = 0;
  int32_t cameraMode_ = 0;
  String currentDownload_;

  // Preload jobs handed out and not yet collected.
  std::vector<std::shared_ptr<Preload>> preloads_;
  std::vector<int32_t> submittedGroups_;
};

// The preload job's work on a worker: reads the car's model file through the stream manager, so
// that the file is warm when the car is built (the model manager itself is main-thread only).
// Exposed for the garage's tests and benchmarks.
bool WarmModelFile(const String& modelFile);

}  // namespace kovo::cars
