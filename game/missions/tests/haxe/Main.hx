// A stand-in for the movies whose root the game calls: the tutorial overlay "MainTutorial.swf"
// (the tutorial manager's methods) and the race HUD "MainHUD.swf" (the level scripts' HUD calls).
// Each method traces its typed arguments in one line, so the game's log shows every call as it came;
// the overlay's arrow clip "mc_arrow" traces where it shows whenever that changes.
class Main {
  static function describe(value:Dynamic):String {
    if (Std.isOfType(value, Bool)) return "Boolean " + value;
    if (Std.isOfType(value, String)) return "String \"" + value + "\"";
    if (Std.isOfType(value, Float)) return "Number " + value;
    return "" + value;
  }

  static function method(name:String):Dynamic {
    return Reflect.makeVarArgs(function(arguments:Array<Dynamic>) {
      flash.Lib.trace("root call: " + name + "(" + arguments.map(describe).join(", ") + ")");
      return null;
    });
  }

  static function main() {
    var root:Dynamic = flash.Lib.current;
    for (name in ["ShowDialog", "HideDialog", "RestrictTap", "UnRestrictTap", "OnEnterLoading", "ShowMiniPausePopUp",
                  "init", "StartAnnouncement", "StartQTE"]) {
      Reflect.setField(root, name, method(name));
    }
    var arrow = new flash.display.MovieClip();
    arrow.name = "mc_arrow";
    arrow.visible = false;
    flash.Lib.current.addChild(arrow);
    var last = "";
    flash.Lib.current.addEventListener(flash.events.Event.ENTER_FRAME, function(_) {
      var state = arrow.visible ? "shown at " + arrow.x + ", " + arrow.y : "hidden";
      if (state != last) {
        last = state;
        flash.Lib.trace("arrow: " + state);
      }
    });
  }
}
