#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

struct InputActionEvent;

// The names of the game states; the stack compares names by content.
inline constexpr const char kStateSplashScreen[] = "GS_SplashScreen";
inline constexpr const char kStateLanguageSelection[] = "GS_LanguageSelection";
inline constexpr const char kStateLoading[] = "GS_Loading";
inline constexpr const char kStateMainMenu[] = "GS_MainMenu";
inline constexpr const char kStateGamePlay[] = "GS_GamePlay";
inline constexpr const char kStatePause[] = "GS_Pause";
inline constexpr const char kStateDebugScreen[] = "GS_DebugScreen";
inline constexpr const char kStateLoadRemoteLevel[] = "GS_LoadRemoteLevel";

// The base of the game's screens. Only the top state of the stack is stepped, drawn and given
// input; a state reads its step length from the application's step time record.
class GameState {
 public:
  virtual ~GameState() = default;
  // (Re)activates the state: when it becomes the top and has finished loading, and on resume.
  virtual void Enter() = 0;
  // Deactivates it: before a state is pushed over it, before it is popped, and on pause.
  virtual void Exit() = 0;
  // One fixed step.
  virtual void UpdateState() = 0;
  virtual void Draw() = 0;
  // A command text from the web views and pop-ups that their own handler did not take.
  virtual void OnCommand(const char* command) { (void)command; }
  // One step of incremental loading, called instead of UpdateState while IsLoaded is false.
  virtual void LoadStep() {}
  virtual bool IsLoaded() const { return true; }
  // A second loader, used by the main menu from its own LoadStep.
  virtual void LoadUiStep() {}
  virtual bool IsUiLoaded() const { return true; }
  virtual const char* GetName() const = 0;
  // 1 while the state is active (a tutorial's test may wait for it); states that come up in
  // several steps answer 0 until they are ready.
  virtual int IsActive() const { return 1; }
  // True when the input was handled.
  virtual bool OnInput(const InputActionEvent& event) {
    (void)event;
    return false;
  }
};

using GameStatePtr = std::shared_ptr<GameState>;

// The process-wide stack of game states; the last element is the top. It holds one reference to
// each state. Its own operations call nothing on the states; the functions below switch states.
class GameStateStack {
 public:
  static GameStateStack& Get();

  void Push(GameStatePtr state) { m_states.push_back(std::move(state)); }
  // Removes the top without calling it; null when empty.
  GameStatePtr TakeTop();
  // Removes every state without calling them, the top first: a state above may still use the
  // world a state below it owns.
  void Clear() {
    while (!m_states.empty()) m_states.pop_back();
  }
  GameState* Top() const { return m_states.empty() ? nullptr : m_states.back().get(); }
  // The state just below the top; null when there is none (or it is empty).
  GameState* BelowTop() const { return m_states.size() < 2 ? nullptr : m_states[m_states.size() - 2].get(); }
  size_t Size() const { return m_states.size(); }
  bool IsEmpty() const { return m_states.empty(); }
  // Whether the top state has this name; false on an empty stack.
  bool IsTop(const char* name) const;
  // Whether the top state exists and has finished loading.
  bool IsTopLoaded() const;
  // The state of that name nearest the top; null when none is on the stack.
  GameState* Find(const char* name) const;

  // Requests, honoured at the next state step or draw.
  bool popRequested = false;
  bool collapseRequested = false;
  bool debugScreenRequested = false;

 private:
  std::vector<GameStatePtr> m_states;
};

// The section the main menu opens on its next entry ("" for none): set by the states' commands
// and the menus, taken by the main menu's Enter.
std::string& PendingMenuSection();
// True from program start until the first main menu has started.
bool& FirstMainMenuEntry();

// Exit on the current top, push, and Enter when the new state is already loaded.
void PushStateAndEnter(GameStatePtr state);
// Exit on the top, remove it, and Enter on the one below when it is loaded.
void PopStateAndEnter();
// Keep others: asks for a collapse after the push; otherwise every state is removed first without
// being called. Hides the advertising banner, then pushes by the protocol.
void PushGameState(GameStatePtr state, bool keepOthers);
// Keeps only the top state: when others go, Exit on it, then Enter again when it is loaded.
void ReplaceStatesWithTop();
// Asks for the top to be popped at the next step or draw.
void RequestPopState();
// Honour the requests, then UpdateState (or LoadStep while loading) / Draw (when loaded) the top.
void StepTopState();
void DrawTopState();
