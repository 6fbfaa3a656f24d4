#pragma once

// The campaign pop-ups in the running game: the launch's pop-up steps (the view object on the game
// view, the front on its working folder, its commands to the game's command handler) and their end
// at shutdown. The promotion bridge's launch takes these steps over once it exists.

class Game;

void StartPopUps(Game& game);
void StopPopUps();
