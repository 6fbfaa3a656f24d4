// The race HUD's "MainHud.swf" of the menu run path: once the fixture's mission is finished it
// leaves the results for the main menu, as the result screen's button does.
@:native("QF.HUD.HUDManager") extern class HUDManager {
  static function GetPlayingMission():Dynamic;
  static function IsMissionFinished():Bool;
}

@:native("QF.Utils.GameStates") extern class GameStates {
  static function PushMainMenuFromResults():Void;
}

class MainHud {
  static var left = false;

  static function main() {
    flash.Lib.current.addEventListener("enterFrame", function(event:Dynamic) {
      if (left) return;
      var mission = HUDManager.GetPlayingMission();
      if (!mission.IsValid() || mission.GetQuestID() != "quest_fixture" || !HUDManager.IsMissionFinished()) return;
      left = true;
      flash.Lib.trace("race hud movie: the mission is finished; back to the main menu");
      GameStates.PushMainMenuFromResults();
    });
  }
}
