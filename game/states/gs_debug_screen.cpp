/*
 * Shows the debug settings as touchable names over the current level and flips a setting when a
 * touch both starts and ends on its name. The rectangles are computed by Layout, which puts the
 * back entry last, and the constructors and UpdateState rely on that position. OnInput only picks
 * up a touch, UpdateState acts on it once it ends, and Draw uses the same touch to highlight what
 * is pressed. Entering pauses the game and leaving lifts the pause, yet the level is still updated
 * and rendered from here.
 */
#include "game/states/gs_debug_screen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/video/painter.h"
#include "game/app/debug_settings.h"
#include "game/app/game.h"
#include "game/app/input_map.h"
#include "game/level/game_level.h"
#include "game/states/menu_services.h"

namespace kovo::states {
namespace {

// The positions and gaps are in units of a window kReferenceWidth wide. Layout multiplies them by
// its scale, so they are not window pixels.
constexpr float kLeft = 10.0f;
constexpr float kTop = 50.0f;
constexpr float kColumnGap = 15.0f;
constexpr float kBackLeft = 10.0f;
constexpr float kBackTop = 10.0f;
constexpr float kBackExtraWidth = 25.0f;
constexpr float kRevisionTextSize = 8.0f;
constexpr float kEntryTextSize = 2.0f;

// A width of 0 means that the window size could not be read, and Layout then uses scale 1.
uint32_t WindowWidth() {
  uint32_t width = 0;
  uint32_t height = 0;
  if (!Game::GetVideo().GetWindowSize(0, &width, &height)) return 0;
  return width;
}

}  // namespace

// Places all names in one column first, then moves those that reach too far down into columns to
// the right. At scale 1 a name of 100 by 20 at index 2 gets x 10 to 110 and y 90 to 110 (20 * 2 +
// 50, plus 20). A row's position is its own height times its index, so rows line up only if all
// names are equally high.
std::vector<DebugScreenEntry> GS_DebugScreen::Layout(const std::vector<kovo::String>& names,
                                                     const std::vector<Size>& sizes, Size backSize,
                                                     uint32_t windowWidth) {
  // Without a window the layout is at scale 1 (a scale of 0 would make every rectangle NaN).
  const float scale = windowWidth != 0 ? static_cast<float>(windowWidth) / kReferenceWidth : 1.0f;
  std::vector<DebugScreenEntry> entries;
  float widest = 0.0f;
  for (size_t i = 0; i < names.size(); ++i) {
    const Size size = i < sizes.size() ? sizes[i] : Size{};
    const float w = static_cast<float>(size.width);
    const float h = static_cast<float>(size.height);
    const float index = static_cast<float>(i);
    DebugScreenEntry entry;
    entry.name = names[i];
    entry.x0 = scale * kLeft;
    entry.y0 = scale * (h * index + kTop);
    entry.x1 = scale * (w + kLeft);
    entry.y1 = scale * (h * index + kTop + h);
    entries.push_back(entry);
    widest = std::max(widest, w);
  }
  // The widest name sets the distance between columns, so this pass can start only after all names
  // are measured. With a widest name of 100 the distance is 115, and an entry moved by one column
  // goes from x 10 to 125.
  const float column = widest + kColumnGap;
  for (DebugScreenEntry& entry : entries) {
    // The division by the scale brings the rectangle back to layout units, in which kColumnHeight
    // is compared. A bottom edge of one and a half column heights gives k = 1 and a new top of
    // half a column height.
    const float bottom = entry.y1 / scale;
    if (bottom < kColumnHeight) continue;
    const float k = std::floor(bottom / kColumnHeight);
    const float width = (entry.x1 - entry.x0) / scale;
    const float height = (entry.y1 - entry.y0) / scale;
    const float left = entry.x0 / scale + column * k;
    const float top = bottom - kColumnHeight * k;
    entry.x0 = left * scale;
    entry.y0 = top * scale;
    entry.x1 = (left + width) * scale;
    entry.y1 = (top + height) * scale;
  }
  DebugScreenEntry back;
  back.name = kovo::String(kBackName);
  back.x0 = scale * kBackLeft;
  back.y0 = scale * kBackTop;
  back.x1 = scale * (static_cast<float>(backSize.width) + kBackExtraWidth);
  back.y1 = scale * (static_cast<float>(backSize.height) + kBackTop);
  // The back entry must stay last. The constructors skip the last entry when they read settings,
  // and UpdateState takes it with back().
  entries.push_back(back);
  return entries;
}

GS_DebugScreen::GS_DebugScreen() {
  std::vector<kovo::String> names;
  DebugSettings::GetItemNames(names);
  std::vector<Size> sizes;
  for (const kovo::String& name : names) {
    Size size;
    DebugText::Measure(name.c_str(), &size.width, &size.height);
    sizes.push_back(size);
  }
  Size back;
  DebugText::Measure(kBackName, &back.width, &back.height);
  entries_ = Layout(names, sizes, back, WindowWidth());
  // The bound i + 1 < size() leaves out the back entry, which is not a setting.
  for (size_t i = 0; i + 1 < entries_.size(); ++i) entries_[i].value = DebugSettings::GetItem(entries_[i].name);
}

// Takes a finished layout whose last entry must be the back entry. An empty list is replaced by a
// layout with only that entry, because UpdateState calls back(), which needs a non-empty list.
GS_DebugScreen::GS_DebugScreen(std::vector<DebugScreenEntry> entries) : entries_(std::move(entries)) {
  if (entries_.empty()) entries_ = Layout({}, {}, Size{}, 0);
  for (size_t i = 0; i + 1 < entries_.size(); ++i) entries_[i].value = DebugSettings::GetItem(entries_[i].name);
}

void GS_DebugScreen::Enter() {
  Game* game = Game::Get();
  if (game == nullptr) return;
  if (InputMap* input = game->GetInputMap()) input->Reset();
  game->SetKeepStepping(false);
  game->SetGamePaused(1);
}

void GS_DebugScreen::Exit() {
  if (Game* game = Game::Get()) game->SetGamePaused(0);
}

bool GS_DebugScreen::OnInput(const InputActionEvent& event) {
  // Only one finger is followed at a time, and a new one is picked up only when the tracked one is
  // gone. Calling TrackedTouch here also drops a stale touch first. The method returns true for
  // every event, used or not.
  if (event.action == kGameInputUpdate && event.touches != nullptr && TrackedTouch() == nullptr) {
    trackedTouch_ = InputMap::FindTouch(*event.touches, kTouchBegan);
    trackedId_ = trackedTouch_ != nullptr ? trackedTouch_->id : -1;
  }
  return true;
}

const TouchSlot* GS_DebugScreen::TrackedTouch() {
  // A reset of the input map or another finger in the slot: the touch is gone.
  if (trackedTouch_ != nullptr && (trackedTouch_->id != trackedId_ || trackedTouch_->state == kTouchNone)) {
    trackedTouch_ = nullptr;
    trackedId_ = -1;
  }
  return trackedTouch_;
}

void GS_DebugScreen::UpdateState() {
  GameStateStack& stack = GameStateStack::Get();
  DebugScreenEntry& back = entries_.back();
  // Going back needs a state underneath to return to, so without one the entry is neither drawn
  // nor accepted.
  back.enabled = stack.BelowTop() != nullptr;
  if (const TouchSlot* touch = TrackedTouch()) {
    const int state = touch->state;
    const float startX = touch->startX, startY = touch->startY, x = touch->curX, y = touch->curY;
    // The state is tested bit by bit, and cancellation comes first, so a touch with both bits set
    // changes nothing.
    if ((state & kTouchCancelled) != 0) {
      trackedTouch_ = nullptr;
      trackedId_ = -1;
    } else if ((state & kTouchEnded) != 0) {
      trackedTouch_ = nullptr;
      trackedId_ = -1;
      for (DebugScreenEntry& entry : entries_) {
        // Both ends of the touch must lie in the entry, so sliding off a name before lifting the
        // finger leaves its setting alone.
        if (!entry.Contains(x, y) || !entry.Contains(startX, startY)) continue;
        if (&entry == &back) {
          if (!back.enabled) continue;
          // The pop is only requested through a flag, not carried out here, so the rest of this
          // update still runs.
          if (!stack.IsEmpty()) stack.popRequested = true;
          stack.debugScreenRequested = false;
          break;
        }
        // The entry keeps its own copy of the value for Draw, so it has to be flipped together
        // with the stored setting.
        entry.value = !entry.value;
        DebugSettings::ToggleItem(entry.name);
        DebugSettings::Save();
      }
    }
  }
  if (GameLevel* level = GameLevel::GetCurrent()) level->Update(StepTimeMs());
}

void GS_DebugScreen::Draw() {
  if (GameLevel* level = GameLevel::GetCurrent()) level->Render();
  Game* game = Game::Get();
  kovo::video::Painter* painter = game != nullptr ? game->GetPrimitivePainter() : nullptr;
  if (painter == nullptr) return;
  // Whatever is already queued is flushed before the veil, and the rectangles are flushed again
  // before the text, which keeps the names on top of their highlights.
  painter->Flush();
  painter->DrawFullScreenQuad(kVeilColour);
  // The entries are laid out on the window; the highlights are drawn in the graphics configuration's
  // scale.
  const float scale = game->GetGfxSpriteScale();
  auto fill = [painter, scale](const DebugScreenEntry& entry, uint32_t colour) {
    kovo::video::PainterVertex a, b;
    a.x = entry.x0 * scale, a.y = entry.y0 * scale, a.colour = colour;
    b.x = entry.x1 * scale, b.y = entry.y1 * scale, b.colour = colour;
    painter->DrawRect(a, b);
  };
  for (const DebugScreenEntry& entry : entries_) {
    if (entry.value) fill(entry, kValueColour);
  }
  // Draw checks the id itself and does not call TrackedTouch, so drawing never changes which touch
  // is tracked.
  if (const TouchSlot* touch = trackedTouch_; touch != nullptr && touch->id == trackedId_) {
    for (const DebugScreenEntry& entry : entries_) {
      if (entry.pressable && entry.Contains(touch->curX, touch->curY) && entry.Contains(touch->startX, touch->startY)) {
        fill(entry, kPressedColour);
      }
    }
  }
  painter->Flush();
  const float right = game != nullptr ? static_cast<float>(game->GetScreenWidth()) : 0.0f;
  char line[256];
  Application* application = GetApplication();
  const kovo::String gameRevision = application != nullptr ? application->GetSetting(kovo::String("game_revision")) : kovo::String();
  const kovo::String engineRevision =
      application != nullptr ? application->GetSetting(kovo::String("engine_revision")) : kovo::String();
  // %s needs a valid pointer, so a null string is replaced by an empty one. An overlong revision
  // is cut to fit the buffer.
  std::snprintf(line, sizeof(line), "#ffffffGame :#5ae1ff %s", gameRevision.c_str() != nullptr ? gameRevision.c_str() : "");
  DebugText::Draw(line, right, 10.0f, kRevisionTextSize, 0);
  std::snprintf(line, sizeof(line), "#ffffffEngine :#5ae1ff %s",
                engineRevision.c_str() != nullptr ? engineRevision.c_str() : "");
  DebugText::Draw(line, right, 30.0f, kRevisionTextSize, 0);
  for (const DebugScreenEntry& entry : entries_) {
    // The text gets the vertical middle of the rectangle, for example 100 for edges at 90 and 110.
    // Its position is passed without the sprite scale used for the highlights.
    if (entry.enabled) DebugText::Draw(entry.name.c_str(), entry.x0, (entry.y0 + entry.y1) * 0.5f, kEntryTextSize, 0);
  }
}

// The command is only stored as the pending menu section, and null is stored as an empty string.
void GS_DebugScreen::OnCommand(const char* command) { PendingMenuSection() = command != nullptr ? command : ""; }

}  // namespace kovo::states
