#pragma once

// The framework's part of messaging: the wall registry and the inbox push stream, made by
// Initialize, updated every frame and torn down by Destroy; the main player's login starts the
// stream and its logout stops it.

namespace socialframework {

class InboxStream;
class WallRegistry;

struct FrameworkMessages {
  static void CreateWallRegistry();
  static void CreateInboxStream();
  static void UpdateInboxStream();
  static void StartInboxStream();
  static void StopInboxStream();
  static void DestroyAll();
  static InboxStream* GetInboxStream();
  static WallRegistry* GetWallRegistry();
};

}  // namespace socialframework
