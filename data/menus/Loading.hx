// The overlay's "loading.swf": the loading screen. Its root function setLoadingText shows the hint
// the game gives under the word "Loading", setPercentage fills the bar above it; both trace their
// argument with its type. It keeps to the bottom of the stage, clear of the middle, where the first
// start's tutorial dialog comes up under it while it leaves (the dialog's button takes the taps).
class Loading {
  static function field(size:Int, y:Float, height:Float, text:String) {
    var format = new flash.text.TextFormat();
    format.size = size;
    format.color = 0xffffff;
    var field = new flash.text.TextField();
    field.defaultTextFormat = format;
    field.x = 40;
    field.y = y;
    field.width = 400;
    field.height = height;
    field.wordWrap = true;
    field.text = text;
    field.mouseEnabled = false;
    flash.Lib.current.addChild(field);
    return field;
  }

  static function main() {
    var root:Dynamic = flash.Lib.current;
    flash.Lib.current.mouseEnabled = false;
    flash.Lib.current.mouseChildren = false;
    field(20, 238, 30, "Loading");
    var hint = field(14, 282, 36, "");
    var bar = new flash.display.Sprite();
    bar.x = 40;
    bar.y = 270;
    bar.mouseEnabled = false;
    flash.Lib.current.addChild(bar);
    root.setLoadingText = function(text:Dynamic) {
      flash.Lib.trace("loading screen: setLoadingText(\"" + text + "\")");
      hint.text = "" + text;
    };
    root.setPercentage = function(value:Dynamic) {
      flash.Lib.trace("loading screen: setPercentage(" + value + (Std.is(value, Float) ? ":number" : "") + ")");
      var share:Float = Std.is(value, Float) ? Math.min(1.0, Math.max(0.0, value)) : 0.0;
      bar.graphics.clear();
      bar.graphics.beginFill(0xffcc00);
      bar.graphics.drawRect(0, 0, 400 * share, 8);
      bar.graphics.endFill();
    };
  }
}
