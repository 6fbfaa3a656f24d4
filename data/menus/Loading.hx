// The overlay's "loading.swf" of the menu run path: the loading screen's two root functions trace
// their argument with its type.
class Loading {
  static function main() {
    var root:Dynamic = flash.Lib.current;
    root.setLoadingText = function(text:Dynamic) { flash.Lib.trace("loading screen: setLoadingText(\"" + text + "\")"); };
    root.setPercentage = function(value:Dynamic) {
      flash.Lib.trace("loading screen: setPercentage(" + value + (Std.is(value, Float) ? ":number" : "") + ")");
    };
  }
}
