#include "libs/zksociallib_development/client_sns_interface.h"

#include "libs/zksociallib_development/email_phonebook_wrapper.h"
#include "libs/zksociallib_development/facebook_wrapper.h"
#include "libs/zksociallib_development/game_api_wrapper.h"
#include "libs/zksociallib_development/game_center_platform.h"
#include "libs/zksociallib_development/game_center_wrapper.h"
#include "libs/zksociallib_development/kakao_wrapper.h"
#include "libs/zksociallib_development/number_phonebook_wrapper.h"
#include "libs/zksociallib_development/renren_wrapper.h"
#include "libs/zksociallib_development/sina_weibo_wrapper.h"
#include "libs/zksociallib_development/test_networks_wrapper.h"
#include "libs/zksociallib_development/twitter_wrapper.h"
#include "libs/zksociallib_development/vk_wrapper.h"
#include "libs/zksociallib_development/zkwt_manager.h"
#include "libs/zkwebtools/json.h"

namespace sociallib {

std::map<int32_t, std::set<int32_t>> ClientSNSInterface::s_configuredNetworks;
std::set<int32_t> ClientSNSInterface::s_supportedNetworks;
std::map<int32_t, bool> ClientSNSInterface::s_initializedNetworks;

std::unique_ptr<SNSWrapperBase> CreateSNSWrapper(int32_t network) {
  switch (network) {
    case CLIENT_SNS_TEST:
      return std::make_unique<TestSNSWrapper>();
    case CLIENT_SNS_LDAP:
      return std::make_unique<LdapSNSWrapper>();
    case CLIENT_SNS_GAME_API:
      return std::make_unique<GameAPISNSWrapper>();
    case CLIENT_SNS_NUMBER_PHONEBOOK:
      return std::make_unique<NumberPhonebookSNSWrapper>();
    case CLIENT_SNS_KAKAO:
      return std::make_unique<KakaoSNSWrapper>();
    case CLIENT_SNS_RENREN:
      return std::make_unique<RenrenSNSWrapper>();
    case CLIENT_SNS_SINA_WEIBO:
      return std::make_unique<SinaWeiboSNSWrapper>();
    case CLIENT_SNS_FACEBOOK:
      return std::make_unique<FacebookSNSWrapper>();
    case CLIENT_SNS_VK:
      return std::make_unique<VkSNSWrapper>();
    case CLIENT_SNS_TWITTER:
      return std::make_unique<TwitterSNSWrapper>();
    case CLIENT_SNS_GAME_CENTER:
      return std::make_unique<GameCenterSNSWrapper>();
    case CLIENT_SNS_EMAIL_PHONEBOOK:
      return std::make_unique<EmailPhonebookSNSWrapper>();
    default:
      return nullptr;
  }
}

ClientSNSInterface::ClientSNSInterface() {
  SNSDebugLog(3, "calling loadSnsConfigJson");
  loadSnsConfigJson();
  s_supportedNetworks = s_configuredNetworks[SNS_DEVICE_IPHONE];
  for (const int32_t network : s_supportedNetworks) {
    s_initializedNetworks[network] = false;
    SNSDebugLog(3, "%s is a supported SNS.");
    if (std::unique_ptr<SNSWrapperBase> wrapper = CreateSNSWrapper(network)) m_wrappers[network] = wrapper.release();
  }
}

ClientSNSInterface::~ClientSNSInterface() {
  for (auto& [network, wrapper] : m_wrappers) delete wrapper;
  m_wrappers.clear();
  for (SNSRequestState* request : m_requests) delete request;
  m_requests.clear();
  delete CSingleton<ZKWTManager>::m_instance;
  CSingleton<ZKWTManager>::m_instance = nullptr;
  if (CSingleton<ClientSNSInterface>::m_instance == this) CSingleton<ClientSNSInterface>::m_instance = nullptr;
}

bool ClientSNSInterface::loadSnsConfigJson() {
  std::string text;
  zkwebtools::JsonReader root;
  const bool parsed = GetResourceFileText(kConfigFileName, &text) && root.parse(text) == zkwebtools::kResultOk;
  for (int32_t platform = 0; platform < SNS_DEVICE_COUNT; ++platform) s_configuredNetworks[platform].clear();
  if (parsed) {
    for (int32_t platform = 0; platform < SNS_DEVICE_COUNT; ++platform) readSnsConfigForDevice(root, platform);
  }
  return parsed;
}

namespace {

// A key that is missing or not a text reads as empty.
std::string ReadKey(const zkwebtools::JsonReader& network, const char* key) {
  std::string value;
  if (network[key].read(value) != zkwebtools::kResultOk) value.clear();
  return value;
}

bool IsObject(const zkwebtools::JsonReader& value) { return value.GetValue().isObject(); }

int32_t NetworkOfConfigName(const std::string& name) {
  for (int32_t network = 0; network < CLIENT_SNS_TOTAL_SIZE; ++network) {
    const char* configName = GetSnsConfigName(network);
    if (*configName != '\0' && name == configName) return network;
  }
  return -1;
}

}  // namespace

void ClientSNSInterface::readSnsConfigForDevice(const zkwebtools::JsonReader& root, int32_t platform) {
  const zkwebtools::JsonReader config = root["snsConfig"];
  if (!IsObject(config)) return;
  const zkwebtools::JsonReader section = config[GetDeviceConfigName(platform)];
  if (!IsObject(section)) return;
  for (auto it = section.begin(); it != section.end(); ++it) {
    const zkwebtools::JsonReader network = *it;
    if (!IsObject(network)) continue;
    readNetworkKeys(network, it.GetName(), platform);
  }
}

void ClientSNSInterface::readNetworkKeys(const zkwebtools::JsonReader& section, const std::string& name,
                                         int32_t platform) {
  const int32_t network = NetworkOfConfigName(name);
  const bool iPhone = platform == SNS_DEVICE_IPHONE;
  std::set<int32_t>& networks = s_configuredNetworks[platform];
  switch (network) {
    case CLIENT_SNS_TEST:
    case CLIENT_SNS_LDAP:
    case CLIENT_SNS_FACEBOOK:
      networks.insert(network);
      break;
    case CLIENT_SNS_GAME_API:
      if (platform == SNS_DEVICE_ANDROID) networks.insert(network);
      break;
    case CLIENT_SNS_GAME_CENTER:
      if (IsGameCenterAvailable()) networks.insert(network);
      break;
    case CLIENT_SNS_EMAIL_PHONEBOOK:
      if (IsMailComposerAvailable()) networks.insert(network);
      break;
    case CLIENT_SNS_NUMBER_PHONEBOOK:
      if (IsSMSAvailable()) networks.insert(network);
      break;
    case CLIENT_SNS_VK: {
      networks.insert(network);
      const std::string appId = ReadKey(section, "appID");
      if (!appId.empty()) {
        CSingleton<VKZKSocialLib>::getInstance()->m_appId = appId;
        if (iPhone) SetVKAppId(appId);
      }
      break;
    }
    case CLIENT_SNS_TWITTER: {
      networks.insert(network);
      const std::string apiKey = ReadKey(section, "apiKey");
      const std::string consumerKey = ReadKey(section, "consumerKey");
      const std::string consumerSecret = ReadKey(section, "consumerSecret");
      if (iPhone) {
        SetTwitterApiKey(apiKey);
        SetTwitterConsumerKey(consumerKey);
        SetTwitterConsumerSecret(consumerSecret);
      }
      break;
    }
    case CLIENT_SNS_SINA_WEIBO: {
      networks.insert(network);
      const std::string appId = ReadKey(section, "appID");
      const std::string appSecret = ReadKey(section, "appSecret");
      if (iPhone && !appId.empty()) SetSinaWeiboAppId(appId);
      if (iPhone && !appSecret.empty()) SetSinaWeiboAppSecret(appSecret);
      break;
    }
    case CLIENT_SNS_KAKAO: {
      networks.insert(network);
      if (!iPhone) break;
      const std::string appId = ReadKey(section, "appID");
      const std::string appSecret = ReadKey(section, "appSecret");
      if (!appId.empty()) KakaoClientId = appId;
      if (!appSecret.empty()) KakaoClientSecret = appSecret;
      break;
    }
    case CLIENT_SNS_RENREN: {
      networks.insert(network);
      const std::string apiKey = ReadKey(section, "apiKey");
      const std::string secretKey = ReadKey(section, "secretKey");
      const std::string appId = ReadKey(section, "appID");
      if (iPhone && !apiKey.empty()) SetRenrenApiKey(apiKey);
      if (iPhone && !secretKey.empty()) SetRenrenSecretKey(secretKey);
      if (iPhone && !appId.empty()) SetRenrenAppId(appId);
      break;
    }
    default:  // "ZKLive" and names the table does not know
      break;
  }
}

bool ClientSNSInterface::isSnsSupported(int32_t network) const { return s_supportedNetworks.count(network) != 0; }

bool ClientSNSInterface::isSnsInitialized(int32_t network) {
  if (!IsNetworkInTable(network)) return false;
  return s_initializedNetworks[network];
}

void ClientSNSInterface::setSnsInitialized(int32_t network) {
  if (IsNetworkInTable(network)) s_initializedNetworks[network] = true;
}

SNSWrapperBase* ClientSNSInterface::getWrapper(int32_t network) const {
  const auto found = m_wrappers.find(network);
  return found != m_wrappers.end() ? found->second : nullptr;
}

void ClientSNSInterface::update() {
  CSingleton<ZKWTManager>::getInstance()->update();
  for (int32_t network = 0; network < CLIENT_SNS_TOTAL_SIZE; ++network) {
    if (!isSnsSupported(network)) continue;
    if (SNSWrapperBase* wrapper = getWrapper(network)) wrapper->update();
  }
}

bool ClientSNSInterface::isLoggedIn(int32_t network) {
  if (!CSingleton<ZKSocialLib_ConnectionChecker>::getInstance()->isConnected()) return false;
  if (!isSnsSupported(network) || !isSnsInitialized(network)) return false;
  SNSWrapperBase* wrapper = getWrapper(network);
  return wrapper != nullptr && wrapper->isLoggedIn();
}

int ClientSNSInterface::handleOpenURL(int32_t network, const std::string& url) {
  SNSWrapperBase* wrapper = getWrapper(network);
  if (url.empty() || wrapper == nullptr) return 0;
  return wrapper->handleOpenURL(url) ? 1 : 0;
}

std::string ClientSNSInterface::getAccessToken(int32_t network) {
  if (!isSnsInitialized(network) || !isLoggedIn(network)) return std::string();
  return getWrapper(network)->getAccessToken();
}

void ClientSNSInterface::resetForTests() {
  delete CSingleton<ClientSNSInterface>::m_instance;
  CSingleton<ClientSNSInterface>::m_instance = nullptr;
  delete CSingleton<ZKWTManager>::m_instance;
  CSingleton<ZKWTManager>::m_instance = nullptr;
  s_configuredNetworks.clear();
  s_supportedNetworks.clear();
  s_initializedNetworks.clear();
  ResetEmailPhonebookForTests();
  GameCenterZKSocialLib::resetForTests();
}

void ClientSNSInterface::replaceWrapperForTests(int32_t network, std::unique_ptr<SNSWrapperBase> wrapper) {
  auto found = m_wrappers.find(network);
  if (found != m_wrappers.end()) {
    delete found->second;
    m_wrappers.erase(found);
  }
  if (wrapper != nullptr) m_wrappers[network] = wrapper.release();
}

}  // namespace sociallib
