// The tutorials' overlay "MainTutorial.swf" of the run path: the dialog the tutorial steps open (a
// cream panel with its text and a green "OK" button, "btn_tutorial_ok", whose release the steps
// wait for), the arrow "mc_arrow" (yellow) they point with, the full-screen tap catcher
// "btnFullScreen", and the root functions the game calls, which trace what they are given.
class MainTutorial {
  static inline var PANEL_X = 60;
  static inline var PANEL_Y = 90;
  static inline var PANEL_W = 360;
  static inline var PANEL_H = 150;

  static function label(text:String, size:Int, colour:Int, x:Float, y:Float, width:Float):flash.text.TextField {
    var field = new flash.text.TextField();
    var format = new flash.text.TextFormat();
    format.size = size;
    format.color = colour;
    format.bold = true;
    field.defaultTextFormat = format;
    field.width = width;
    field.height = size * 3;
    field.wordWrap = true;
    field.multiline = true;
    field.x = x;
    field.y = y;
    field.text = text;
    return field;
  }

  static function main() {
    var root:Dynamic = flash.Lib.current;
    var stage = flash.Lib.current;

    // Lowest of the overlay: it catches the taps a dialog keeps from the game below, while the
    // dialog's own button above it still takes its tap.
    var fullScreen = new flash.display.Sprite();
    fullScreen.name = "btnFullScreen";
    fullScreen.graphics.beginFill(0x000000, 0.0);
    fullScreen.graphics.drawRect(0, 0, 100, 100);
    fullScreen.graphics.endFill();
    fullScreen.visible = false;
    stage.addChild(fullScreen);

    var dialog = new flash.display.Sprite();
    dialog.name = "dialog";
    dialog.graphics.lineStyle(4, 0x553311);
    dialog.graphics.beginFill(0xf0e6c8);
    dialog.graphics.drawRect(PANEL_X, PANEL_Y, PANEL_W, PANEL_H);
    dialog.graphics.endFill();
    var text = label("", 22, 0x332211, PANEL_X + 16, PANEL_Y + 14, PANEL_W - 32);
    dialog.addChild(text);
    dialog.visible = false;
    stage.addChild(dialog);

    var ok = new flash.display.Sprite();
    ok.name = "btn_tutorial_ok";
    ok.graphics.beginFill(0x33aa55);
    ok.graphics.drawRect(0, 0, 120, 44);
    ok.graphics.endFill();
    ok.x = PANEL_X + (PANEL_W - 120) / 2;
    ok.y = PANEL_Y + PANEL_H - 58;
    var okText = label("OK", 24, 0xffffff, 38, 6, 80);
    ok.addChild(okText);
    // A tap on the label is the button's.
    ok.mouseChildren = false;
    ok.visible = false;
    ok.addEventListener("mouseUp", function(event:Dynamic) { flash.Lib.trace("tutorial movie: OK released"); });
    stage.addChild(ok);

    var arrow = new flash.display.MovieClip();
    arrow.name = "mc_arrow";
    arrow.graphics.beginFill(0xffcc00);
    arrow.graphics.moveTo(0, 0);
    arrow.graphics.lineTo(22, 34);
    arrow.graphics.lineTo(-22, 34);
    arrow.graphics.lineTo(0, 0);
    arrow.graphics.endFill();
    arrow.visible = false;
    stage.addChild(arrow);


    root.ShowDialog = function(character:Dynamic, message:Dynamic, button:Dynamic, distribution:Dynamic, showCharacter:Dynamic) {
      flash.Lib.trace("tutorial movie: ShowDialog(\"" + message + "\", \"" + button + "\")");
      text.text = Std.string(message);
      okText.text = Std.string(button);
      dialog.visible = true;
      ok.visible = true;
    };
    root.HideDialog = function() {
      flash.Lib.trace("tutorial movie: HideDialog()");
      dialog.visible = false;
      ok.visible = false;
    };
    root.RestrictTap = function(x:Dynamic, y:Dynamic, w:Dynamic, h:Dynamic, flag:Dynamic) {
      flash.Lib.trace("tutorial movie: RestrictTap(" + x + ", " + y + ", " + w + ", " + h + ")");
    };
    root.UnRestrictTap = function() { flash.Lib.trace("tutorial movie: UnRestrictTap()"); };
    root.OnEnterLoading = function() {};
    root.init = function() {
      dialog.visible = false;
      ok.visible = false;
      arrow.visible = false;
    };
    root.ShowMiniPausePopUp = function() { flash.Lib.trace("tutorial movie: ShowMiniPausePopUp()"); };
    root.ShowRateThisGame = function(show:Dynamic) {};
  }
}
