/*
 * Builds the tracking library's event schema as one compact JSON text, and counts parameters per
 * event type from the same data. Two constant tables drive it: one gives the parameter keys their
 * numbers, the other lists the events with their parameter strings. Both results walk the event
 * table and split the strings through the same helper, so the text and the counts agree on what a
 * parameter is. Each result is made on its first request and then kept in a function-local static,
 * so the tables are the one place to change an event. No call order is needed between the public
 * functions.
 */
#include "game/tracking/tracking_schema.h"

#include <map>
#include <mutex>

#include "engine/core/log.h"

namespace kovo::tracking {
namespace {

// Ties a key to its number and nothing more. The value type is not kept here because it may differ
// between events: "price_paid" is an int metric in event 51908 and a float metric in event 51806,
// both under number 1441.
struct ParameterNumber {
  const char* key;
  // Must not be 0, which the look-up returns for a key it does not find.
  uint32_t number;
};

// Decides which extra member an event gets in the JSON: kPriority adds "prio":1, kBatched adds
// "batch_size", and kStream adds nothing, so a stream event carries just its name and parameters.
enum DeliveryClass { kStream, kPriority, kBatched };

// One row per event type. Ids must stay unique: a repeated id would write the same JSON key twice,
// while the count look-up would keep the later row.
struct EventEntry {
  int32_t id;
  // Goes into the JSON text as it stands, without escaping, so it must not contain a double quote
  // or a backslash. Apostrophes, slashes and square brackets are fine.
  const char* name;
  DeliveryClass delivery;
  // Pairs are separated by exactly a comma and one space, with one space between key and type.
  // Adjacent string literals are joined, so a pair may be split over two lines, as "username" and
  // " s" are in event 51820. The order is part of the contract: moving a pair means moving the
  // value in the code that builds the event. An empty string means no parameters.
  const char* params;
};

// Every parameter's number on the tracking server, by its readable key.
constexpr ParameterNumber kParameterNumbers[] = {
    {"acceleration", 2203}, {"achievements", 32}, {"action_name", 50}, {"ad", 3671}, {"additional_params", 3664},
    {"ads_interaction", 3658}, {"area", 3620}, {"ban_action", 2271}, {"ban_type", 2269}, {"bundle_name", 3807},
    {"campaign_id", 216}, {"campaign_list", 217}, {"car_equiped", 252}, {"carrier", 248}, {"cc_message_type", 273},
    {"cc_message_type_reason", 3640}, {"cc_p", 2833}, {"change_type", 3395}, {"channel_id", 2465}, {"chunk", 2997},
    {"click_type", 320}, {"click_type_redirection", 3780}, {"client_id", 321}, {"config_version", 352},
    {"connection_state", 356}, {"consumable01", 2354}, {"consumable02", 2353}, {"consumable03", 2352},
    {"content_currency_code", 366}, {"content_id", 367}, {"content_unlocked_amount", 368}, {"country_code", 2878},
    {"cp_name", 2834}, {"cpu_p", 2835}, {"crash_detection", 393}, {"creative_id", 3672}, {"credential", 3678},
    {"credential_name", 395}, {"credential_name_new", 396}, {"credential_type", 397}, {"credential_type_new", 398},
    {"currency", 405}, {"d_country", 614}, {"d_lang", 615}, {"d_name", 616}, {"device_id", 530}, {"distance", 542},
    {"dlc_err", 544}, {"dlc_id", 546}, {"dlc_pro", 548}, {"dlc_state", 550}, {"dlc_type", 552},
    {"download_code", 591}, {"encr", 2209}, {"error_tracker_id", 646}, {"fps_average", 700}, {"fps_max", 701},
    {"fps_min", 702}, {"friend_action", 738}, {"friend_amount", 741}, {"friend_type", 750}, {"fw", 765},
    {"game_language", 775}, {"gang_action", 3595}, {"gang_id", 3596}, {"gang_member_amount", 3597},
    {"gang_name", 789}, {"gpu", 830}, {"gpu_p", 2836}, {"group_actions", 3740}, {"group_id", 3675},
    {"hard_currency_balance", 843}, {"hard_currency_earned", 850}, {"height_px", 871}, {"iap_action", 2460},
    {"idfa_new", 3688}, {"idfa_old", 3687}, {"idfv_new", 3690}, {"idfv_old", 3689}, {"ingame_nickname_active", 3768},
    {"ingame_nickname_new", 3767}, {"ingame_nickname_old", 3766}, {"injected_xpn", 3203},
    {"install_receipt_id", 3811}, {"install_receipt_result", 3812}, {"interaction_result", 921},
    {"interrupt_reason", 925}, {"invited_friend_id", 933}, {"item_amount01", 2453}, {"item_categ", 981},
    {"item_category01", 3349}, {"item_level", 988}, {"item_name", 990}, {"item_name01", 2451}, {"item_number", 1007},
    {"item_number_discount_percentage", 1008}, {"item_sub_category", 2627}, {"items_owned_amount", 956},
    {"launch_type", 1054}, {"leaderboard_id", 3512}, {"leaderboard_score", 3511}, {"league_name_new", 3638},
    {"league_name_old", 3639}, {"location_id", 3673}, {"manufacturer", 1141}, {"max_cpu_freq", 1159}, {"mem_p", 2837},
    {"mission_level", 3594}, {"mission_type", 1213}, {"model", 1215}, {"nitro", 2202}, {"no_cores", 1266},
    {"offline", 3779}, {"original_content_id", 1323}, {"periph_conn_st", 1363}, {"periph_name", 1364},
    {"periph_no", 1365}, {"periph_type", 1366}, {"pn_token", 3757}, {"pn_type", 1402}, {"pointcut_arguments", 3777},
    {"pointcut_id", 1403}, {"popup_id", 1412}, {"price", 1434}, {"price_discount_percentage", 1440},
    {"price_paid", 1441}, {"price_promo_percentage", 1442}, {"priority", 3778}, {"profile_used", 1448},
    {"progress_index", 1451}, {"provider", 1457}, {"purchase_count", 1459}, {"purchase_location", 1460},
    {"quantity_promo_percentage", 1470}, {"race_id", 1491}, {"rate_options", 1518}, {"reason", 1521},
    {"redirection", 1525}, {"reinstall", 3686}, {"result", 1560}, {"result_param", 1561}, {"reward_amount", 1577},
    {"reward_name", 1583}, {"score", 1614}, {"screen_from", 1618}, {"screen_to", 1620}, {"share_location", 1653},
    {"share_type", 1656}, {"social_network", 1728}, {"soft_currency1_balance", 1731}, {"soft_currency1_earned", 1732},
    {"soft_currency1_earned_reward", 2211}, {"soft_currency2_balance", 1733}, {"soft_currency2_earned", 1734},
    {"spend_action", 1753}, {"stars_balance", 1789}, {"stars_earned", 1790}, {"store_certificate", 3625},
    {"time_between_sessions", 1883}, {"time_direction", 2881}, {"time_spent", 1891}, {"tle_actions", 3347},
    {"tle_event_id", 2901}, {"tle_rank", 3348}, {"tle_threshold", 3380}, {"tle_type", 3124}, {"top_speed", 2204},
    {"total_mem", 1942}, {"transaction_id", 2877}, {"transport_type", 3756}, {"tutorial_action", 1986},
    {"tutorial_progress", 1989}, {"userid", 2032}, {"username", 2035}, {"utm_campaign", 3765}, {"utm_content", 3764},
    {"utm_medium", 3762}, {"utm_source", 3761}, {"utm_term", 3763}, {"vexmoor_connect_sections", 4095},
    {"width_px", 2080}, {"xp_balance", 2097}, {"xp_earned", 2099}, {"xpn_code", 901}, {"zkot_rev", 815},
    {"zkot_revision", 816},
};

// The events in document order: id, name, delivery class, and the parameters as "key type" pairs
// (d dimension, s string dimension, m int metric, mf float metric, b batchable int metric).
constexpr EventEntry kEvents[] = {
    {51848, "Achievements Unlocked Through Game-Play", kStream,
     "achievements d, progress_index m"},
    {51918, "Additional Content Downloaded", kStream,
     "dlc_err m, dlc_id s, dlc_pro m, dlc_state d, progress_index m, time_spent m"},
    {51916, "Ban Event", kBatched,
     "ban_action d, ban_type d, ingame_nickname_active s, progress_index m"},
    {51817, "CC Message Received", kStream,
     "cc_message_type d, cc_message_type_reason d, credential_name s, credential_type d, "
     "hard_currency_balance m, hard_currency_earned m, item_amount01 m, item_category01 d, item_name01 d, "
     "progress_index m, soft_currency1_balance m, soft_currency1_earned m, xp_balance m, xp_earned m"},
    {51915, "CC Save Restore Progress", kStream,
     "credential_name s, credential_type d, interaction_result d, progress_index m"},
    {51810, "Click on IAP Packs", kStream,
     "content_id s, interaction_result d, progress_index m, purchase_location d, reason m, redirection d"},
    {106282, "Connect to Fed services", kBatched,
     "credential_name s, credential_type d, interaction_result d, progress_index m"},
    {51820, "Connect to Social Network", kStream,
     "connection_state d, ingame_nickname_active s, progress_index m, social_network d, userid s, username"
     " s"},
    {51828, "Content Downloaded", kStream,
     "dlc_err m, dlc_pro m, dlc_state d, dlc_type d, progress_index m, time_spent m"},
    {51908, "Currency spent", kStream,
     "bundle_name s, currency d, hard_currency_balance m, ingame_nickname_active s, item_categ d, "
     "item_level m, item_name d, item_number m, item_number_discount_percentage m, item_sub_category d, "
     "price m, price_discount_percentage m, price_paid m, progress_index m, purchase_location d, "
     "redirection d, spend_action d"},
    {51827, "Default Resources after a Fresh Install", kStream,
     "hard_currency_earned m, progress_index m, soft_currency1_earned m, soft_currency2_earned m"},
    {51811, "Friend Interaction", kBatched,
     "friend_action d, friend_type d, progress_index m, social_network d"},
    {51812, "Friend List Change", kStream,
     "credential_name s, credential_type d, friend_amount m, progress_index m"},
    {51887, "Vexmoor Connect Event", kBatched,
     "vexmoor_connect_sections d, progress_index m"},
    {159921, "Gang Interaction", kStream,
     "gang_action d, gang_id s, gang_member_amount m, gang_name s, hard_currency_earned m, progress_index "
     "m, soft_currency1_earned m"},
    {51902, "Get Free Cash", kStream,
     "hard_currency_earned m, progress_index m, provider d"},
    {51806, "IAP Pack Purchased", kPriority,
     "content_currency_code s, content_id s, country_code s, hard_currency_balance m, hard_currency_earned"
     " m, iap_action d, ingame_nickname_active s, original_content_id s, price_paid mf, "
     "price_promo_percentage m, progress_index m, purchase_count m, purchase_location d, "
     "quantity_promo_percentage m, redirection d, store_certificate s, transaction_id s"},
    {51937, "In-Game Nickname Event", kStream,
     "ingame_nickname_new s, ingame_nickname_old s"},
    {51904, "Inventory Status", kStream,
     "content_unlocked_amount m, credential_name s, credential_type d, game_language d, gang_id s, "
     "gang_name s, hard_currency_balance m, ingame_nickname_active s, items_owned_amount m, progress_index"
     " m, soft_currency1_balance m, soft_currency2_balance m, stars_balance m, xp_balance m"},
    {51814, "Invite to Download the application", kStream,
     "invited_friend_id s, progress_index m, social_network d"},
    {51917, "Launch/Resume from Push Notifications", kPriority,
     "launch_type d, pn_type d, progress_index m"},
    {165321, "League/Division Change", kStream,
     "change_type d, league_name_new d, league_name_old d, progress_index m"},
    {51903, "Loading Times", kBatched,
     "action_name d, time_spent b"},
    {123180, "Out of resources", kBatched,
     "progress_index m"},
    {51913, "Peripheral Usage (Airplay/HDMI/Controllers)", kBatched,
     "periph_conn_st d, periph_name s, periph_no m, periph_type d, progress_index m"},
    {51835, "Progression", kStream,
     "hard_currency_balance m, hard_currency_earned m, ingame_nickname_active s, progress_index m, "
     "soft_currency1_earned m"},
    {35076, "Progression Changed", kStream,
     "credential_name s, credential_name_new s, credential_type d, credential_type_new d, "
     "ingame_nickname_active s, progress_index m"},
    {51911, "Rate the Game", kBatched,
     "progress_index m, rate_options d"},
    {51816, "Share Message", kStream,
     "progress_index m, share_location d, share_type d, social_network d"},
    {51906, "Single Mission Played", kStream,
     "acceleration m, area d, car_equiped d, chunk m, consumable01 d, consumable02 d, consumable03 d, "
     "distance m, hard_currency_earned m, item_amount01 m, item_category01 d, item_name01 d, mission_level"
     " m, mission_type d, nitro m, progress_index m, race_id m, result d, result_param d, score m, "
     "soft_currency1_earned m, soft_currency1_earned_reward m, stars_balance m, stars_earned m, time_spent"
     " m, tle_event_id s, top_speed m, xp_earned m"},
    {51928, "Time Limited Events - Actions (Client)", kStream,
     "area d, gang_id s, hard_currency_earned m, item_amount01 m, item_category01 d, item_name01 d, "
     "leaderboard_id s, leaderboard_score m, progress_index m, soft_currency1_earned m, tle_actions d, "
     "tle_event_id s, tle_rank m, tle_threshold m, tle_type d, xp_earned m"},
    {51833, "Tutorial Interaction", kStream,
     "progress_index m, tutorial_action d, tutorial_progress d"},
    {51909, "Visit Screen", kBatched,
     "progress_index m, screen_from d, screen_to d"},
    {51854, "[Ostrum] Clicks on CRM Popup", kStream,
     "click_type d, click_type_redirection s, pointcut_arguments s, pointcut_id s, popup_id s"},
    {51852, "[Ostrum] CRM Config Downloaded", kStream,
     "campaign_list s"},
    {51853, "[Ostrum] Display CRM Popup", kStream,
     "offline m, pointcut_arguments s, pointcut_id s, popup_id s, priority m"},
    {51855, "[Ostrum] Get CRM Reward", kStream,
     "pointcut_arguments s, pointcut_id s, reward_amount m, reward_name s"},
    {51935, "[Ostrum] PN Tracking", kStream,
     "pn_token s, transport_type d"},
    {119453, "[Game Options] Device Specs", kStream,
     "device_id s, gpu s, height_px m, manufacturer s, max_cpu_freq m, model s, no_cores m, total_mem m, "
     "width_px m"},
    {119456, "[Game Options] FPS Report", kStream,
     "cc_p s, client_id s, config_version m, cp_name s, cpu_p s, device_id s, fps_average mf, fps_max mf, "
     "fps_min mf, gpu_p s, manufacturer s, mem_p s, model s"},
    {119455, "[Game Options] Profile Slider Update", kStream,
     "client_id s, config_version m, device_id s, manufacturer s, model s, profile_used s"},
    {51922, "[ZKOT] App Details", kStream,
     "download_code s, xpn_code s, injected_xpn s"},
    {51885, "[ZKOT] Errors", kStream,
     "error_tracker_id d, zkot_revision s, reason s"},
    {51936, "[ZKOT] Install Referral", kStream,
     "utm_campaign s, utm_content s, utm_medium s, utm_source s, utm_term s"},
    {51856, "[ZKOT] Launch/Resume", kPriority,
     "channel_id m, crash_detection d, launch_type d, time_between_sessions m, time_direction d, "
     "time_spent m"},
    {51933, "[ZKOT] Reinstall Event", kStream,
     ""},
    {51905, "[ZKOT] User's Device", kStream,
     "carrier s, d_country s, d_lang s, d_name s, encr m, fw s, zkot_rev s"},
    {165409, "[ZKOT] User's Identifiers Changed", kStream,
     "idfa_new s, idfa_old s, idfv_new s, idfv_old s, reinstall m"},
    {165062, "[Zkads] View Ads", kStream,
     "ad s, additional_params s, ads_interaction d, campaign_id m, creative_id m, interrupt_reason d, "
     "location_id m, time_spent m"},
    {51930, "[GS] Group Activity", kStream,
     "credential s, group_actions d, group_id s"},
    {51934, "[IAPv2] Install Receipt", kStream,
     "install_receipt_id s, install_receipt_result m"},
};

// Shared by all kBatched events; the table has no size per event.
constexpr int kBatchSize = 1000;

// Scans the table from the start and returns the first match. The scan is linear, but it runs only
// while the schema text is built, which happens once.
uint32_t NumberOf(std::string_view key) {
  for (const ParameterNumber& parameter : kParameterNumbers) {
    // Compares whole texts, not prefixes, so "price" does not match "price_paid". The key is a
    // view into a longer parameter string and has no terminator of its own, which this comparison
    // does not need.
    if (key == parameter.key) return parameter.number;
  }
  // Zero stands for "not found"; the caller logs it.
  return 0;
}

// One parameter object: "n", "p", "k", "type", then "metric_type" and "batching" where they apply.
void AppendParameter(std::string& out, std::string_view key, std::string_view type) {
  // Kept in a variable because it is used for the check and then written twice, in decimal as "n"
  // and in base 36 as "k".
  const uint32_t number = NumberOf(key);
  // A key missing from the number table is logged but still written, with "n":0 and "k":"0", so
  // the positions of the parameters after it do not shift. The length is passed to the print
  // because the view is not terminated: without it the output would run on into the rest of the
  // parameter list.
  if (number == 0) kovo::log::Print("tracking schema: parameter %.*s has no number", int(key.size()), key.data());
  // For "achievements d" the whole object is
  // {"n":32,"p":"achievements","k":"w","type":"dimension"}. The text started here is left open
  // after "type": and each branch below closes it.
  out += "{\"n\":" + std::to_string(number) + ",\"p\":\"";
  out.append(key);
  out += "\",\"k\":\"" + ToBase36(number) + "\",\"type\":";
  if (type == "d") {
    out += "\"dimension\"}";
  } else if (type == "s") {
    out += "\"stringDimension\"}";
  } else if (type == "mf") {
    out += "\"metric\",\"metric_type\":\"float\"}";
  } else if (type == "b") {
    // Marks the value itself as batchable, which is separate from the event's delivery class.
    // Event 51903 uses both: it is a kBatched event and its time_spent has type b.
    out += "\"metricBatchable\",\"metric_type\":\"int\",\"batching\":\"yes\"}";
  } else {
    // Meant for type m, but reached by any code not matched above, so a new type code needs its
    // own branch before this one.
    out += "\"metric\",\"metric_type\":\"int\"}";
  }
}

// Calls visit(key, type) for every "key type" pair of a parameter list.
template <class Visit>
void ForEachParameter(std::string_view params, Visit visit) {
  // An empty list never enters the loop, so event 51933 gets "params":[] and a count of 0.
  while (!params.empty()) {
    const size_t comma = params.find(", ");
    // On the last pair the comma is not found and npos as the length takes all that remains.
    const std::string_view pair = params.substr(0, comma);
    const size_t space = pair.find(' ');
    // Passes views into the literal rather than copies. They stay valid because the literals live
    // as long as the program, but they are not null-terminated.
    visit(pair.substr(0, space), pair.substr(space + 1));
    // The check ends the loop after the last pair. Without it npos + 2 would wrap round to 1 and
    // the loop would go on with the last pair less its first character.
    params = comma == std::string_view::npos ? std::string_view() : params.substr(comma + 2);
  }
}

// Event 123180 comes out as "123180":{"name":"Out of
// resources","batch_size":1000,"params":[{"n":1451,"p":"progress_index","k":"14b","type":"metric","metric_type":"int"}]}.
// Events keep the order of the table.
std::string BuildSchema() {
  std::string out = "{\"events\":{";
  bool firstEvent = true;
  for (const EventEntry& event : kEvents) {
    // Commas go before each element except the first, as JSON allows none after the last. The
    // parameter list below does the same with its own flag, which starts afresh for each event.
    if (!firstEvent) out += ',';
    firstEvent = false;
    out += "\"" + std::to_string(event.id) + "\":{\"name\":\"" + event.name + "\",";
    // The name, "prio" and "batch_size" can each end in a comma because "params" follows in every
    // case, even when its list is empty.
    if (event.delivery == kPriority) out += "\"prio\":1,";
    if (event.delivery == kBatched) out += "\"batch_size\":" + std::to_string(kBatchSize) + ",";
    out += "\"params\":[";
    bool firstParameter = true;
    ForEachParameter(event.params, [&](std::string_view key, std::string_view type) {
      if (!firstParameter) out += ',';
      firstParameter = false;
      AppendParameter(out, key, type);
    });
    out += "]}";
  }
  out += "}}";
  return out;
}

}  // namespace

// Takes the lowest digit first and puts each new one in front. For 2203: the remainder 7 leaves
// 61, then 25 gives "p" and leaves 1, so the result is "1p7". The largest 32-bit value needs seven
// digits.
std::string ToBase36(uint32_t value) {
  constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string out;
  // The body runs before the test so that 0 gives "0" and not an empty text.
  do {
    out.insert(out.begin(), kDigits[value % 36]);
    value /= 36;
  } while (value != 0);
  return out;
}

const std::string& GetEventSchema() {
  // The language makes this initialisation run once even if several threads call at the same time;
  // the others wait for it. Callers share this one string by reference.
  static const std::string schema = BuildSchema();
  return schema;
}

int32_t GetSchemaParameterCount(int32_t eventType) {
  // Filled by a lambda that is called on the spot, so the map can be const and is built once, on
  // the first call. It reads the event table directly and does not need the JSON text.
  static const std::map<int32_t, int32_t> counts = [] {
    std::map<int32_t, int32_t> byType;
    for (const EventEntry& event : kEvents) {
      int32_t count = 0;
      // Only the number of pairs matters here, so key and type are ignored. Event 51848, with
      // "achievements d, progress_index m", gives 2.
      ForEachParameter(event.params, [&](std::string_view, std::string_view) { ++count; });
      byType[event.id] = count;
    }
    return byType;
  }();
  const auto found = counts.find(eventType);
  // Keeps an unknown type (-1) apart from a known event without parameters (0, as for 51933), so
  // callers should not treat the two alike.
  return found == counts.end() ? -1 : found->second;
}

}  // namespace kovo::tracking
