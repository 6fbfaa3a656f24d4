#pragma once

// The controller of one movie played by the Flash player: it loads the movie file into a player
// of its own (recording itself as the player's owner, which character handles read), advances and
// draws the movie's root, and takes over the root of a movie loaded into "_root".

#include "libs/flinta/player_string.h"
#include "libs/flinta/ref_counted.h"
#include "libs/flinta/vistelle.h"

namespace flinta {

class Player;
class Root;

class MovieController : public Vistelle {
 public:
  MovieController();
  ~MovieController() override;

  // Loads a movie file; the player's working folder becomes the file's folder (up to the last '/'
  // or '\'). False (logged) when the file holds no movie (a file that is none reads as a
  // definition without frames) or its root cannot be made: the controller then has a player but
  // no root.
  bool load(const char* fileName);
  // Releases the root and the player.
  void unload();
  // Advances the root by the elapsed milliseconds, whole frames with catch-up set.
  void update(int elapsedMs, bool catchUp);

  CharacterHandle getRoot() override;
  // Runs steps frames at the movie's frame rate.
  void advance(int steps) override;
  void render() override;
  // Hands the pointer position and button to the root; the movie's event machinery is not
  // driven here, so no event counts as taken.
  bool handleInput(const MovieInputEvent& event) override;
  Player* getPlayer() override { return player_.get(); }
  Root* getRootInstance() const { return root_.get(); }
  const String& movieName() const { return movieName_; }

 private:

 protected:
  // Runs on the new player before the movie's first frame: where natives the movie calls from
  // that frame on are registered.
  virtual void preparePlayer(Player* player) { (void)player; }

 private:
  // A movie loaded into "_root" waits as the current root's successor: it becomes the root.
  void followSuccessor();

  smart_ptr<Player> player_;
  smart_ptr<Root> root_;
  String movieName_;
  int pointerButtons_ = 0;
};

// Opens movies through the Flash player (the started player of initialize).
class PlayerMovieOpener : public MovieOpener {
 public:
  Vistelle* open(const char* path) override;
};

}  // namespace flinta
