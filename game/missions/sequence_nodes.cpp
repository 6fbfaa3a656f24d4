/*
 * Carries out the leaf steps of a tutorial sequence on the menu movie, the tutorial manager, the
 * profile, the sound manager and the game. Load copies XML attributes into members; for most nodes
 * the first Update then calls Act and Finish, so a missing manager or element skips the action
 * without holding up the sequence. Two nodes override Update to wait: one counts elapsed time
 * down, the other retries until its element resolves and then waits for an event. Managers and
 * elements are looked up at the moment of use, so Load needs neither to exist.
 */
#include "game/missions/sequence_nodes.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <strings.h>

#include "engine/core/log.h"
#include "engine/ext/sound_mgr.h"
#include "engine/ext/text_mgr.h"
#include "game/app/game.h"
#include "game/app/game_state.h"
#include "game/app/input_map.h"
#include "game/cars/car_def_entity.h"
#include "game/cars/garage.h"
#include "game/missions/quest_manager.h"
#include "game/missions/tutorial_manager.h"
#include "game/profile/player_profile.h"
#include "game/ui/car_numbers.h"
#include "game/ui/ui_links.h"
#include "libs/flinta/geometry.h"

namespace {

// The fallback stands in for a missing attribute only. One that is present but holds no number
// gives 0, and trailing text is ignored, so "12px" gives 12.
int32_t IntAttribute(const pugi::xml_node& element, const char* name, int32_t fallback) {
  const pugi::xml_attribute attribute = element.attribute(name);
  if (!attribute) return fallback;
  return static_cast<int32_t>(std::strtol(attribute.value(), nullptr, 10));
}

// A missing attribute reads as an empty text, which strtod turns into 0, so callers cannot tell a
// missing value from 0.
float FloatAttribute(const pugi::xml_node& element, const char* name) {
  return static_cast<float>(std::strtod(element.attribute(name).value(), nullptr));
}

// Exactly the constant, ignoring ASCII case.
bool EqualsIgnoringCase(const std::string& text, const char* constant) {
  // The length test also refuses a text with a zero byte inside, where strcasecmp alone would stop
  // early and could report a match.
  return text.size() == std::strlen(constant) && strcasecmp(text.c_str(), constant) == 0;
}

// Without a text manager the id itself is returned, so the caller still has a text to show.
std::string GetText(const std::string& id) {
  kovo::TextMgr* texts = kovo::TextMgr::GetInstance();
  return texts != nullptr ? texts->GetText(kovo::String(id.c_str())) : id;
}

// Without a profile the name is empty, which CurrentCarId treats as no car.
std::string CurrentCarName() {
  kovo::profile::PlayerProfile* profile = kovo::profile::PlayerProfile::Get();
  return profile != nullptr ? profile->GetInventory().GetCurrentCarName() : std::string();
}

// The car id of the car chosen for racing: the inventory keeps its entity name, the garage's
// definition of that name its id; empty when the garage does not know it.
std::string CurrentCarId() {
  const kovo::cars::Garage* garage = kovo::cars::Garage::Get();
  const std::string entityName = CurrentCarName();
  if (garage == nullptr || entityName.empty()) return std::string();
  const kovo::cars::CarDefEntity* definition = garage->FindCarDefByEntityName(kovo::String(entityName.c_str()), true);
  return definition != nullptr ? definition->carName.ToStdString() : std::string();
}

// The car id of the garage's selected car (the one it shows); empty when none is selected.
std::string SelectedCarId() {
  const kovo::cars::Garage* garage = kovo::cars::Garage::Get();
  const kovo::cars::CarDefEntity* selected = garage != nullptr ? garage->GetSelectedCarDef() : nullptr;
  return selected != nullptr ? selected->carName.ToStdString() : std::string();
}

// Without a quest manager the tier is 0, and the search for the best car to buy runs with that.
int32_t LastOpenAreaTier() {
  QuestManager* quests = QuestManager::GetInstance();
  return quests != nullptr ? quests->GetLastOpenAreaTier() : 0;
}

// Callers test the result for null and skip their action; InstantNode finishes them all the same.
TutorialManager* Tutorials() { return TutorialManager::Get(); }

}  // namespace

// The negated test catches NaN as well as zero and negative times. As a float the uint32 maximum
// rounds up to 4294967296, so whatever passes the second test fits the cast, while larger values
// and positive infinity give the maximum. Fractions are cut off: 250.9 gives 250.
uint32_t ToWholeMs(float ms) {
  if (!(ms > 0.0f)) return 0;
  if (ms >= static_cast<float>(std::numeric_limits<uint32_t>::max())) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(ms);
}

// --- changeUIElementProperty ---

std::vector<flinta::ASValue> ChangeUIElementPropertyNode::ParseParams(const std::string& params, bool* surplus) {
  std::vector<flinta::ASValue> arguments;
  if (surplus != nullptr) *surplus = false;
  size_t position = 0;
  while (true) {
    // The first colon ends the type and later ones belong to the value, so "string:a:b" gives the
    // text "a:b". With no colon left there is no further pair, and trailing text is dropped.
    const size_t colon = params.find(':', position);
    if (colon == std::string::npos) break;
    const size_t comma = params.find(',', position);
    const std::string type = params.substr(position, colon - position);
    // A comma in front of the colon means that a piece without a colon comes first. In "x,int:5"
    // the type reads "x,int", which matches no branch below; the next round starts behind the
    // comma and reads "int:5".
    const std::string value =
        params.substr(colon + 1, comma == std::string::npos || comma < colon ? std::string::npos : comma - colon - 1);
    flinta::ASValue argument;
    // A pair of unknown type is dropped and leaves no gap: "float:1,int:2" gives a single
    // argument, 2, in first place.
    bool typed = true;
    if (type == "bool") {
      argument = flinta::ASValue(value == "true");
    } else if (type == "int") {
      argument = flinta::ASValue(static_cast<double>(std::atoi(value.c_str())));
    } else if (type == "string") {
      argument = flinta::ASValue(value.c_str());
    } else {
      typed = false;
    }
    if (typed) {
      // Only pairs of a known type count towards the limit. The eleventh is not stored and sets
      // surplus instead.
      if (arguments.size() < static_cast<size_t>(kMaxArguments)) {
        arguments.push_back(argument);
      } else if (surplus != nullptr) {
        *surplus = true;
      }
    }
    if (comma == std::string::npos) break;
    // Runs of commas and spaces between pairs are skipped, so "int:1, ,bool:true" gives two
    // arguments. A space in front of the very first pair is not skipped; it becomes part of the
    // type, which then matches nothing.
    position = comma + 1;
    while (position < params.size() && (params[position] == ',' || params[position] == ' ')) ++position;
  }
  return arguments;
}

// Children with other names are passed over. A missing attribute leaves an empty text, and an
// entry with an empty property changes nothing in Apply. The file name is kept for the log message
// about surplus arguments.
void ChangeUIElementPropertyNode::Load(const pugi::xml_node& element, SequenceLoadContext& context) {
  fileName_ = context.fileName;
  for (pugi::xml_node child = element.child("UIElement"); child; child = child.next_sibling("UIElement")) {
    Entry entry;
    entry.address = child.attribute("UIAddress").value();
    entry.property = child.attribute("Property").value();
    entry.value = child.attribute("Value").value();
    if (pugi::xml_attribute params = child.attribute("Params")) entry.params = params.value();
    entries_.push_back(std::move(entry));
  }
}

// Entries run in document order, and each address is resolved just before its use. An element that
// does not resolve is skipped without a message and is not tried again, since the node finishes
// after this one pass.
void ChangeUIElementPropertyNode::Act() {
  for (const Entry& entry : entries_) {
    const FlashElementHandle element(entry.address.c_str());
    if (element.Get().isValid()) Apply(element.Get(), entry);
  }
}

// The three placeholders draw on different cars: the car to buy depends on the last open area
// tier, the car to upgrade is the one chosen for racing, and the upgrade part belongs to the car
// selected in the garage. The part arrives as a text id, so it goes through GetText once more
// before it is inserted.
std::string ChangeUIElementPropertyNode::LocalisedText(const std::string& id) {
  std::string text = GetText(id);
  kovo::TextMgr::ReplaceFirst(text, "<best_car_to_buy>", kovo::ui::FindBestCarUserCanBuy(LastOpenAreaTier()).c_str());
  kovo::TextMgr::ReplaceFirst(text, "<car_to_upgrade>", CurrentCarId().c_str());
  const kovo::String part = kovo::ui::GetBestUpgradePartTextId(kovo::String(SelectedCarId().c_str()));
  kovo::TextMgr::ReplaceFirst(text, "<best_upgrade_to_buy>", GetText(part.c_str()).c_str());
  return text;
}

void ChangeUIElementPropertyNode::Apply(const flinta::CharacterHandle& element, const Entry& entry) {
  const std::string& property = entry.property;
  const std::string& value = entry.value;
  // Just the exact lower-case "true" counts; "True", "1" and an empty value all mean false.
  const bool isTrue = value == "true";
  // "enable" sets both the element's enabled state and the movie's own "disabled" member, which
  // takes the opposite value. "disabled" below sets the member alone.
  if (property == "enable") {
    element.setEnabled(isTrue);
    element.setMember(flinta::String("disabled"), flinta::ASValue(!isTrue));
  } else if (property == "disabled") {
    element.setMember(flinta::String("disabled"), flinta::ASValue(isTrue));
  } else if (property == "visible") {
    element.setVisible(isTrue);
  } else if (property == "position") {
    // The value is "x:y" in whole numbers, so "120:45" moves the element to x 120, y 45. Without a
    // colon the element stays where it is.
    const size_t colon = value.find(':');
    if (colon == std::string::npos) return;
    flinta::Point point;
    point.x = static_cast<float>(std::atoi(value.substr(0, colon).c_str()));
    point.y = static_cast<float>(std::atoi(value.substr(colon + 1).c_str()));
    element.setPosition(point);
  } else if (property == "setNextTab" || property == "gotoAndPlay" || property == "gotoAndStop") {
    // The property doubles as the name of the movie method, and its argument goes over as a
    // number. The Tag variants below pass the value as a text instead, so "12" arrives there as a
    // string.
    const flinta::ASValue argument(static_cast<double>(std::atoi(value.c_str())));
    element.invokeMethod(property.c_str(), &argument, 1);
  } else if (property == "gotoAndPlayTag" || property == "gotoAndStopTag") {
    const flinta::ASValue argument(value.c_str());
    element.invokeMethod(property == "gotoAndPlayTag" ? "gotoAndPlay" : "gotoAndStop", &argument, 1);
  } else if (property == "invokeMethod") {
    // Here the value names the method and its arguments come from Params.
    bool surplus = false;
    const std::vector<flinta::ASValue> arguments = ParseParams(entry.params, &surplus);
    // The flag belongs to the node, so one message appears even when several entries have too many
    // arguments. The call still goes out with the first ten.
    if (surplus && !surplusLogged_) {
      surplusLogged_ = true;
      kovo::log::Print("sequences: %s calls %s with more than %d arguments; the rest are left out", fileName_.c_str(),
                       value.c_str(), kMaxArguments);
    }
    element.invokeMethod(value.c_str(), arguments.data(), static_cast<int>(arguments.size()));
  } else if (property == "alpha") {
    // The detour through float rounds the number to float precision before it is widened again.
    element.setMember(flinta::String("alpha"), flinta::ASValue(static_cast<double>(static_cast<float>(std::atof(value.c_str())))));
  } else if (property == "text") {
    element.setMember(flinta::String("text"), flinta::ASValue(LocalisedText(value).c_str()));
  }
}

// --- waitUIElementEvent ---

namespace {

// The movie's callback: reaches the node through the link while the node lives.
class WaitEventCallback : public FlashCallback {
 public:
  explicit WaitEventCallback(std::shared_ptr<WaitUIElementEventNode::Link> link) : link_(std::move(link)) {}
  void Invoke(const flinta::FunctionCall& call) override {
    (void)call;
    // The node may stop listening (and so delete this callback) inside OnEvent: keep the link.
    const std::shared_ptr<WaitUIElementEventNode::Link> link = link_;
    // A null node means that the node was destroyed while the movie still held this callback, so
    // the event is dropped. After OnEvent no member of this object may be touched.
    if (link->node != nullptr) link->node->OnEvent();
  }
  // This is the link's address, not the node's, so it stays valid for as long as the callback
  // lives, even when the node is gone.
  const void* BoundObject() const override { return link_.get(); }

 private:
  std::shared_ptr<WaitUIElementEventNode::Link> link_;
};

}  // namespace

// The link must point back to the node before Update hands it to a callback.
WaitUIElementEventNode::WaitUIElementEventNode() : link_(std::make_shared<Link>()) { link_->node = this; }

WaitUIElementEventNode::~WaitUIElementEventNode() {
  // The link is cut before the listener is removed, so an event that arrives during or after the
  // removal finds no node instead of a half-destroyed one.
  link_->node = nullptr;
  StopListening();
}

void WaitUIElementEventNode::Load(const pugi::xml_node& element, SequenceLoadContext& context) {
  (void)context;
  const pugi::xml_node child = element.child("UIElement");
  eventName_ = child.attribute("eventName").value();
  address_ = child.attribute("UIAddress").value();
  listening_ = false;
}

// Each update tries again until the element resolves and the listener is registered; after that
// updates do nothing and the event alone finishes the node. An address that never resolves keeps
// the sequence waiting here.
void WaitUIElementEventNode::Update(int32_t elapsedMs) {
  (void)elapsedMs;
  if (listening_) return;
  element_ = FlashElementHandle(address_.c_str());
  if (!element_.IsValid()) return;
  FlashCallbackFunction* function =
      element_.AddEventListener(flinta::String(eventName_.c_str()), new WaitEventCallback(link_), false, 0);
  if (function == nullptr) return;
  function_ = function;
  // Set only after a successful registration, so StopListening has nothing to undo for a failed
  // attempt.
  listening_ = true;
}

// The flag falls first, so a nested or second call returns at once. When the movie's function is
// already gone the weak pointer gives null and there is nothing to remove.
void WaitUIElementEventNode::StopListening() {
  if (!listening_) return;
  listening_ = false;
  if (FlashCallbackFunction* function = function_.get()) {
    element_.RemoveEventListener(flinta::String(eventName_.c_str()), function, false);
  }
  function_ = nullptr;
}

// The listener goes before Finish, so a repeated event cannot finish the node twice.
void WaitUIElementEventNode::OnEvent() {
  StopListening();
  Finish();
}

// --- waitTime ---

void WaitTimeNode::Load(const pugi::xml_node& element, SequenceLoadContext& context) {
  (void)context;
  remainingMs_ = IntAttribute(element, "time", 0);
}

void WaitTimeNode::Update(int32_t elapsedMs) {
  remainingMs_ -= elapsedMs;
  // The wait ends when the count falls below zero, not when it reaches it. With a time of 100 and
  // updates of 50 ms the count runs 50, 0, -50, and the third update finishes. A missing time is 0
  // and ends with the first update that has elapsed time.
  if (remainingMs_ < 0) {
    remainingMs_ = 0;
    Finish();
  }
}

// --- Dialog, arrow, fence ---

void OpenTutorialDialogNode::Load(const pugi::xml_node& element, SequenceLoadContext& context) {
  (void)context;
  // Read as unsigned and then narrowed, so "-1" wraps round and comes back as -1.
  characterId_ = static_cast<int32_t>(std::strtoul(element.attribute("characterID").value(), nullptr, 10));
  text_ = element.attribute("text").value();
  buttonText_ = element.attribute("buttonText").value();
  distribution_ = static_cast<int32_t>(std::strtoul(element.attribute("distribution").value(), nullptr, 10));
  // The default of true applies when the attribute is missing: the character is shown and input is
  // blocked unless the XML says otherwise.
  showCharacter_ = element.attribute("showCharacter").as_bool(true);
  blockInput_ = element.attribute("blockInput").as_bool(true);
}

void OpenTutorialDialogNode::Act() {
  if (TutorialManager* tutorials = Tutorials()) {
    tutorials->ShowDialog(characterId_, text_, buttonText_, distribution_, showCharacter_, blockInput_);
  }
}

void CloseTutorialDialogNode::Act() {
  if (TutorialManager* tutorials = Tutorials()) tutorials->HideDialog();
}

void UnrestrictInputNode::Act() {
  if (TutorialManager* tutorials = Tutorials()) tutorials->UnRestrictTap();
}

void CloseArrowNode::Act() {
  if (TutorialManager* tutorials = Tutorials()) tutorials->HideArrow();
}

void CheckTutorialDLCNode::Act() {
  if (TutorialManager* tutorials = Tutorials()) tutorials->SetDlcGate(true);
}

// On failure the four outputs stay untouched. On success they are handed out with their fractions,
// and the callers cut them to whole numbers.
bool GetWholeWorldBounds(const FlashElementHandle& element, double* left, double* top, double* right, double* bottom) {
  if (!element.Get().isValid()) return false;
  const flinta::Rect bounds = element.Get().getWorldBounds();
  const double values[4] = {bounds.x_min, bounds.y_min, bounds.x_max, bounds.y_max};
  // Whole numbers of the rectangle and of its size must fit 32 bits.
  constexpr double kLimit = 1.0e9;
  // With each edge within 1.0e9 of zero, a width or height is at most 2.0e9, below the int32
  // maximum of 2147483647, so the callers' casts cannot overflow. NaN and infinity are refused
  // first.
  for (double value : values) {
    if (!std::isfinite(value) || std::fabs(value) > kLimit) return false;
  }
  *left = values[0];
  *top = values[1];
  *right = values[2];
  *bottom = values[3];
  return true;
}

void RestrictInputNode::Load(const pugi::xml_node& element, SequenceLoadContext& context) {
  (void)context;
  // The members' own values serve as fallbacks, so a missing attribute leaves its member as it
  // was.
  x_ = IntAttribute(element, "x", x_);
  y_ = IntAttribute(element, "y", y_);
  w_ = IntAttribute(element, "w", w_);
  h_ = IntAttribute(element, "h", h_);
  padding_ = IntAttribute(element, "padding", padding_);
  if (pugi::xml_attribute address = element.attribute("UIAddress")) address_ = address.value();
}

void RestrictInputNode::Act() {
  if (!address_.empty()) {
    double left = 0, top = 0, right = 0, bottom = 0;
    // The element's bounds win over the numbers from the XML, which remain in use when the element
    // does not resolve. The size is cut from the difference, not from the cut edges: 10.9 to 50.2
    // gives x 10 and width 39.
    if (GetWholeWorldBounds(FlashElementHandle(address_.c_str()), &left, &top, &right, &bottom)) {
      x_ = static_cast<int32_t>(left);
      y_ = static_cast<int32_t>(top);
      w_ = static_cast<int32_t>(right - left);
      h_ = static_cast<int32_t>(bottom - top);
    }
  }
  if (TutorialManager* tutorials = Tutorials()) {
    // Padding widens the area on all four sides: x 100, y 50, size 40 by 20 with padding 5 becomes
    // x 95, y 45, size 50 by 30.
    tutorials->RestrictTap(x_ - padding_, y_ - padding_, w_ + 2 * padding_, h_ + 2 * padding_);
  }
}

void OpenArrowNode::Load(const pugi::xml_node& element, SequenceLoadContext& context) {
  (void)context;
  x_ = IntAttribute(element, "x", x_);
  y_ = IntAttribute(element, "y", y_);
  despX_ = IntAttribute(element, "despX", despX_);
  despY_ = IntAttribute(element, "despY", despY_);
  if (pugi::xml_attribute address = element.attribute("UIAddress")) address_ = address.value();
  if (pugi::xml_attribute orientation = element.attribute("orientation")) orientation_ = orientation.value();
}

void OpenArrowNode::Act() {
  // The work is done on copies, so the loaded offsets and orientation stay as they were and a
  // further run would not add the half size twice.
  int32_t x = x_, y = y_, despX = despX_, despY = despY_;
  std::string orientation = orientation_;
  if (!address_.empty()) {
    const FlashElementHandle element(address_.c_str());
    double left = 0, top = 0, right = 0, bottom = 0;
    if (GetWholeWorldBounds(element, &left, &top, &right, &bottom)) {
      x = static_cast<int32_t>((left + right) * 0.5);
      y = static_cast<int32_t>((top + bottom) * 0.5);
      // Left and right change places when the left bound is smaller than the element's own x
      // position. This must come before the offsets below, which depend on the final orientation.
      if (left < element.Get().getPosition().x) {
        if (EqualsIgnoringCase(orientation, "right")) {
          orientation = "left";
        } else if (EqualsIgnoringCase(orientation, "left")) {
          orientation = "right";
        }
      }
      // The target starts at the centre and moves half the size towards one edge. For bounds 100
      // to 200 by 40 to 80 the centre is 150, 60; "down" subtracts 20 and gives y 40, "up" gives y
      // 80, "right" gives x 100 and "left" x 200. Any other orientation stays at the centre.
      if (EqualsIgnoringCase(orientation, "down")) {
        despY = static_cast<int32_t>(despY + (bottom - top) * -0.5);
      } else if (EqualsIgnoringCase(orientation, "up")) {
        despY = static_cast<int32_t>(despY + (bottom - top) * 0.5);
      } else if (EqualsIgnoringCase(orientation, "right")) {
        despX = static_cast<int32_t>(despX + (right - left) * -0.5);
      } else if (EqualsIgnoringCase(orientation, "left")) {
        despX = static_cast<int32_t>(despX + (right - left) * 0.5);
      }
    }
  }
  if (TutorialManager* tutorials = Tutorials()) {
    tutorials->ShowArrow(static_cast<float>(x + despX), static_cast<float>(y + despY), orientation);
  }
}

// --- Text-valued nodes ---

void TextAttributeNode::Load(const pugi::xml_node& element, SequenceLoadContext& context) {
  fileName_ = context.fileName;
  // The attribute name is kept as a pointer, so it must outlive the node; the subclasses pass
  // literals. A missing attribute gives an empty text.
  text_ = element.attribute(attribute_).value();
}

void SaveEndedTutorialNode::Act() {
  TutorialManager* tutorials = Tutorials();
  if (tutorials != nullptr) {
    const TutorialEntry* entry = tutorials->FindTutorial(text_);
    // Only tutorials marked as chained are tracked, while the profile below is updated for any id,
    // even without a tutorial manager.
    if (entry != nullptr && entry->chained) tutorials->GetLinks().TrackTutorialStep(text_, TutorialManager::kTrackEnd);
  }
  // The step is recorded as done and saved at once: a first start that ends here must not run the
  // tutorial race again.
  if (kovo::profile::PlayerProfile* profile = kovo::profile::PlayerProfile::Get()) {
    profile->GetQuestProgress().IncrementCounter(kovo::String(text_.c_str()));
    profile->RequestSave();
  }
}

void GamestateAfterLoadingNode::Act() {
  TutorialManager* tutorials = Tutorials();
  // The choice counts only while the loading state is on top; at any other time the node finishes
  // without effect.
  if (tutorials == nullptr || text_.empty() || !GameStateStack::Get().IsTop(kStateLoading)) return;
  struct Next {
    const char* name;
    int32_t state;
  };
  static constexpr Next kNext[] = {{"MainMenu", 1}, {"Splash", 0}, {"GamePlay", 2}};
  for (const Next& next : kNext) {
    // Case does not matter, so "gameplay" selects 2. A name outside the table leaves the earlier
    // choice in place.
    if (EqualsIgnoringCase(text_, next.name)) {
      tutorials->GetLinks().SetStateAfterLoading(next.state);
      return;
    }
  }
}

void LaunchQuestNode::Act() {
  QuestManager* quests = QuestManager::GetInstance();
  if (quests == nullptr) return;
  // An unknown quest is reported with the sequence's file name, so the faulty XML can be found,
  // and the sequence goes on.
  Quest* quest = quests->FindQuest(kovo::String(text_.c_str()));
  if (quest == nullptr) {
    kovo::log::Print("sequences: %s launches the quest \"%s\", which does not exist; nothing is launched",
                     fileName_.c_str(), text_.c_str());
    return;
  }
  quests->LaunchQuest(quest, 0);
}

void IntroEventNode::Act() {
  TutorialManager* tutorials = Tutorials();
  if (tutorials == nullptr) return;
  // The text can match at most one of the two; any other text leaves the intro as it is.
  if (EqualsIgnoringCase(text_, "stop")) tutorials->GetLinks().SetIntroPaused(true);
  if (EqualsIgnoringCase(text_, "play")) tutorials->GetLinks().SetIntroPaused(false);
}

void SetGamestateNode::Act() {
  // The mission report of a tutorial race left for the garage.
  constexpr int32_t kLeftTutorialRace = 111516;
  GameState* top = GameStateStack::Get().Top();
  // The node acts only with the game play state on top and "MainMenu" as the text. The state name
  // must match exactly, the text in any case.
  if (top == nullptr || std::strcmp(top->GetName(), kStateGamePlay) != 0 || !EqualsIgnoringCase(text_, "MainMenu")) {
    return;
  }
  if (TutorialManager* tutorials = Tutorials()) tutorials->GetLinks().TrackMissionPlayed(kLeftTutorialRace);
  if (QuestManager* quests = QuestManager::GetInstance()) quests->BeginCurrentQuest();
  // A top state that does not implement the flags gives null here and is passed over.
  if (auto* flags = dynamic_cast<MenuReturnFlags*>(top)) flags->SetTutorialRaceLeft();
}

void GotoSectionNode::Act() {
  GameState* top = GameStateStack::Get().Top();
  // The section name goes to the main menu as a command, unchanged in case. With another state on
  // top it is dropped.
  if (top != nullptr && std::strcmp(top->GetName(), kStateMainMenu) == 0) top->OnCommand(text_.c_str());
}

void ChangeInventoryNode::Act() {
  TutorialManager* tutorials = Tutorials();
  kovo::profile::PlayerProfile* profile = kovo::profile::PlayerProfile::Get();
  // "FillEnergy" is the one command known here. The energy is granted only while a tutorial
  // manager exists, although the manager itself is not used.
  if (tutorials != nullptr && profile != nullptr && EqualsIgnoringCase(text_, "FillEnergy")) profile->GrantFreeEnergy();
}

// --- Game switches ---

void SlowMotionRatioNode::Load(const pugi::xml_node& element, SequenceLoadContext& context) {
  (void)context;
  ratio_ = FloatAttribute(element, "ratio");
  transitionTime_ = FloatAttribute(element, "transitionTime");
}

void SlowMotionRatioNode::Act() {
  // A missing ratio or transition time reaches the game as 0.
  if (Game* game = Game::Get()) game->StartSlowMotion(ratio_, ToWholeMs(transitionTime_), -1);
}

void UserActionLockNode::Load(const pugi::xml_node& element, SequenceLoadContext& context) {
  (void)context;
  // A missing action gives 0, which is passed to the input map like any other number.
  action_ = IntAttribute(element, "action", 0);
}

void UserActionLockNode::Act() {
  // Numbers outside the presets (negative ones among them) let every action through.
  if (InputMap* input = InputMap::Get()) input->SetInputLock(static_cast<uint32_t>(action_));
}

void ShowIntroNode::Load(const pugi::xml_node& element, SequenceLoadContext& context) {
  (void)context;
  // Both switches are false when missing, unlike those of the tutorial dialog.
  value_ = element.attribute("value").as_bool();
  withBoost_ = element.attribute("withBoost").as_bool();
}

void ShowIntroNode::Act() {
  if (TutorialManager* tutorials = Tutorials()) tutorials->GetLinks().SetRaceIntro(value_, withBoost_);
}

// --- playSound ---

void PlaySoundNode::Load(const pugi::xml_node& element, SequenceLoadContext& context) {
  (void)context;
  sound_ = element.attribute("sound").value();
  fadeIn_ = FloatAttribute(element, "fadeIn");
  fadeOut_ = FloatAttribute(element, "fadeOut");
  // Unlike as_bool elsewhere, this accepts the word "true" alone; "1" or "yes" leave the sound
  // playing.
  stopOnFinish_ = EqualsIgnoringCase(element.attribute("stopSoundOnFinish").value(), "true");
}

void PlaySoundNode::Act() {
  kovo::SoundMgr* sounds = kovo::SoundMgr::GetInstance();
  if (sounds == nullptr) return;
  // The id is kept for Clear, which needs it to stop this very sound.
  soundId_ = sounds->PlaySound(kovo::String(sound_.c_str()), kovo::math::Vec3(0.0f, 0.0f, 0.0f), ToWholeMs(fadeIn_));
}

void PlaySoundNode::Clear() {
  // A negative id means that nothing was started or that the sound was already stopped, so
  // repeated calls do no harm.
  if (!stopOnFinish_ || soundId_ < 0) return;
  kovo::SoundMgr* sounds = kovo::SoundMgr::GetInstance();
  if (sounds != nullptr) sounds->StopSound(soundId_, ToWholeMs(fadeOut_));
  soundId_ = -1;
}
