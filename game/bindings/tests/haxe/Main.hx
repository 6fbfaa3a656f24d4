// The race HUD movie of the fixture's map-bindings run: once the missions are loaded it asks the
// game's QF.Game classes about the fixture's quest and traces their answers in one line.
@:native("QF.Game.GameLogic") extern class GameLogic {
  static function ConvertMetersToYards(metres:Float):Float;
  static function GetQuestByID(id:String):Dynamic;
  static function CanStartRace(mission:Dynamic):Float;
  static function GetMapAreas():Array<Dynamic>;
}

class Main {
  static var reported = false;

  static function main() {
    flash.Lib.current.addEventListener("enterFrame", onFrame);
  }

  static function onFrame(event:Dynamic) {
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
}
