// The race HUD movie of the fixture's map-bindings run: once the missions are loaded it asks the
// game's QF.Game classes about the fixture's quest and traces their answers in one line; once the
// run is over it saves the result through QF.HUD's HUDManager, twice, as a retried button would.
// Once the player's car drives it traces what HUDManager reads of it.
@:native("QF.Game.GameLogic") extern class GameLogic {
  static function ConvertMetersToYards(metres:Float):Float;
  static function GetQuestByID(id:String):Dynamic;
  static function CanStartRace(mission:Dynamic):Float;
  static function GetMapAreas():Array<Dynamic>;
}

@:native("QF.HUD.HUDManager") extern class HUDManager {
  static function GetPlayingMission():Dynamic;
  static function IsMissionFinished():Bool;
  static function SaveFinishedRaceResult():Void;
  static function GetResultScreenRewardsInfo():Dynamic;
  static function GetMaxFuel():Float;
  static function GetCurrentFuelPercentage():Float;
  static function GetEquippedNitroBoost():Bool;
  static function IsHUDHighUpdateRate():Bool;
  static function GetNextFriendToBeat():Dynamic;
}

class Main {
  static var reported = false;
  static var saved = false;
  static var racerReported = false;

  static function main() {
    flash.Lib.current.addEventListener("enterFrame", onFrame);
  }

  static function onFrame(event:Dynamic) {
    saveResult();
    reportRacer();
    if (reported) return;
    var mission = GameLogic.GetQuestByID("quest_fixture");
    if (!mission.IsValid()) return;
    reported = true;
    var objectives:Array<Dynamic> = mission.GetObjectives();
    flash.Lib.trace("map hud: GameLogic.GetQuestByID(quest_fixture) gives " + mission.GetQuestID() + " of tier "
                    + mission.GetTierLvl() + " with " + objectives.length + " objectives; its entry point is valid: "
                    + mission.GetEntryPoint().IsValid() + "; CanStartRace gives " + GameLogic.CanStartRace(mission)
                    + "; " + GameLogic.GetMapAreas().length + " map areas; 100 m are "
                    + GameLogic.ConvertMetersToYards(100) + " yards");
  }

  static function reportRacer() {
    if (racerReported || HUDManager.GetMaxFuel() <= 0) return;
    racerReported = true;
    flash.Lib.trace("hud racer: max fuel " + HUDManager.GetMaxFuel() + ", fuel share "
                    + HUDManager.GetCurrentFuelPercentage() + ", nitro boost equipped "
                    + HUDManager.GetEquippedNitroBoost() + ", high update rate " + HUDManager.IsHUDHighUpdateRate()
                    + ", a friend to beat " + HUDManager.GetNextFriendToBeat().IsValid);
  }

  static function saveResult() {
    if (saved || !HUDManager.GetPlayingMission().IsValid() || !HUDManager.IsMissionFinished()) return;
    saved = true;
    HUDManager.SaveFinishedRaceResult();
    HUDManager.SaveFinishedRaceResult();
    var info = HUDManager.GetResultScreenRewardsInfo();
    flash.Lib.trace("hud manager: result screen stars " + info.Stars + ", daily bonus " + info.DailyBonusMutiplier);
  }
}
