// A stand-in tutorial overlay "MainTutorial.swf": the root's methods the tutorial manager calls,
// each tracing its typed arguments in one line, so the game's log shows every call as it came.
class Main {
  static function describe(value:Dynamic):String {
    if (Std.isOfType(value, Bool)) return "Boolean " + value;
    if (Std.isOfType(value, String)) return "String \"" + value + "\"";
    if (Std.isOfType(value, Float)) return "Number " + value;
    return "" + value;
  }

  static function method(name:String):Dynamic {
    return Reflect.makeVarArgs(function(arguments:Array<Dynamic>) {
      flash.Lib.trace("tutorial movie: " + name + "(" + arguments.map(describe).join(", ") + ")");
      return null;
    });
  }

  static function main() {
    var root:Dynamic = flash.Lib.current;
    for (name in ["ShowDialog", "HideDialog", "RestrictTap", "UnRestrictTap", "OnEnterLoading", "ShowMiniPausePopUp",
                  "init"]) {
      Reflect.setField(root, name, method(name));
    }
  }
}
