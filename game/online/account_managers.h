#pragma once

// The online manager's account, purchase and reward managers, made and run through its managers
// link: the store glue with the inventory crediting its purchases, the inbox watcher with the gift
// listener, the friends manager, the gift granter and the tournament award claims. The DLC asset
// manager's online side goes to the link of its own subsystem.

#include <memory>
#include <string>
#include <vector>

#include "game/app/alert_functor.h"
#include "game/online/crm_iap_manager.h"
#include "game/online/friends_manager.h"
#include "game/online/gifts.h"
#include "game/online/identity_manager.h"
#include "game/online/inbox_gift_listener.h"
#include "game/online/inbox_watcher.h"
#include "game/online/inventory_purchase_credit.h"
#include "game/online/online_links.h"
#include "game/online/tournament_reward.h"

namespace kovo::profile {
class PlayerProfile;
}

namespace kovo::online {

class OnlineManager;
class StoreIdentityLink;

class AccountManagers : public OnlineManagersLink {
 public:
  // None is owned.
  struct Links {
    OnlineManager* online = nullptr;
    OnlineClientLink* client = nullptr;
    StoreLink* store = nullptr;
    InboxLink* inbox = nullptr;
    FriendsListLink* friends = nullptr;
    FriendsListLink* gameCenterFriends = nullptr;
    GiftOutlet* outlet = nullptr;
    LeagueLink* league = nullptr;
    EventLoaderLink* events = nullptr;
    IdentityLink* identity = nullptr;
    // The DLC asset manager; null: none.
    ContentAssetsLink* assets = nullptr;
    // Null: the profile made last.
    profile::PlayerProfile* profile = nullptr;
    // Null: the process's pool.
    TaskThread* pool = nullptr;
    // The award request of the tournament claims; null: a claim requests nothing.
    TournamentRewardTask::AwardRequest awardRequest = nullptr;
    // The store account's credential, the device identifier and the application's bundle
    // identifier; null: all empty.
    StoreIdentityLink* storeIdentity = nullptr;
    // The friends manager's searches and connections and the players they are for; null: each
    // call answers -1.
    SocialGraphLink* socialGraph = nullptr;
    // The device language of the store's and the gifts' texts; null: English.
    PromotionLink* promotion = nullptr;
  };

  explicit AccountManagers(Links links) : links_(links) {}
  ~AccountManagers() override;

  // The process's managers (the game's online manager installs its own); null before.
  static AccountManagers* Process();
  static void SetProcess(AccountManagers* accounts);
  // The online manager is made after its links.
  void SetOnlineManager(OnlineManager* online) { links_.online = online; }

  void CreateStoreGlue() override;
  void UpdateStoreGlue() override;
  void CreateManagers(const std::vector<std::string>& identityFields,
                      const std::vector<std::string>& friendsFields) override;
  void UpdateManagers(uint32_t dtMs) override;
  void CreateAssetManager(const AssetManagerSettings& settings) override;
  void UpdateAssetManager() override;
  void EnableAssetManager(const std::string& locatorUrl) override;
  void OnLoginStep(const char* step) override;
  void DestroyAll() override;

  CrmIapManager* GetStoreGlue() const { return storeGlue_.get(); }
  InboxWatcher* GetInboxWatcher() const { return inboxWatcher_.get(); }
  FriendsManager* GetFriendsManager() const { return friends_.get(); }
  IdentityManager* GetIdentityManager() const { return identity_.get(); }
  GiftGranter* GetGiftGranter() const { return granter_.get(); }
  InboxGiftListener* GetInboxGiftListener() const { return giftListener_.get(); }
  TournamentRewardClaims* GetTournamentClaims() const { return claims_.get(); }

 private:
  profile::PlayerProfile* Profile() const;
  // The inventory's crediting listener joins the store glue once both exist.
  void ListenWithInventory();
  TaskThread& Pool() const;
  // The device language's index, within the known languages.
  int32_t LanguageIndex() const;

  Links links_;
  std::unique_ptr<CrmIapManager> storeGlue_;
  std::unique_ptr<InventoryPurchaseCredit> credit_;
  std::unique_ptr<GiftGranter> granter_;
  std::unique_ptr<InboxGiftListener> giftListener_;
  std::unique_ptr<InboxWatcher> inboxWatcher_;
  std::unique_ptr<FriendsManager> friends_;
  std::unique_ptr<TournamentRewardClaims> claims_;
  std::unique_ptr<IdentityManager> identity_;
  // The identity dialog's buttons, kept until the managers go.
  AlertFunctorList buttons_;
};

// The live-operation code's claim of an ended event's award (also for open claims at profile
// load): false when the process has no managers, a claim of the event runs or it was granted.
bool ClaimTournamentReward(const std::string& eventId);

}  // namespace kovo::online
