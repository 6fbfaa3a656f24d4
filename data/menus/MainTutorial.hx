// The tutorials' overlay "MainTutorial.swf" of the run path: the dialog the tutorial steps open (a
// cream panel with its text and a green "OK" button, "btn_tutorial_ok", whose release the steps
// wait for), the arrow "mc_arrow" (yellow) they point with, the full-screen tap catcher
// "btnFullScreen", the mini pause pop-up the game asks for when the player comes back to a race a
// tutorial or the intro holds (a small violet "PAUSED" panel whose teal "RESUME" drives on), and
// the root functions the game calls, which trace what they are given.
// The pop-up holds the pause state while it is up ("QF.Utils"."GameStates".PushPauseState, which
// freezes the race under it) and gives it back at "RESUME" (PopState): the game takes the pop-up
// for gone as soon as the pause state is not on top.
@:native("QF.Utils.GameStates") extern class GameStates {
  static function PushPauseState():Void;
  static function PopState():Void;
}

class MainTutorial {
  static inline var PANEL_X = 60;
  static inline var PANEL_Y = 90;
  static inline var PANEL_W = 360;
  static inline var PANEL_H = 150;
  static inline var POPUP_X = 140;
  static inline var POPUP_Y = 95;
  static inline var POPUP_W = 200;
  static inline var POPUP_H = 140;
  static inline var RESUME_W = 140;
  static inline var RESUME_H = 44;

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
    var text = MenuText.label("", 22, 0x332211, PANEL_X + 16, PANEL_Y + 14, PANEL_W - 32);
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
    var okText = MenuText.label("OK", 24, 0xffffff, 38, 6, 80);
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

    // Above everything: the pop-up, whose clear backdrop over the whole screen keeps every tap
    // from the dialog and the frozen race below while it is up; only its button leaves it.
    var popUp = new flash.display.Sprite();
    popUp.name = "mini_pause";
    popUp.graphics.beginFill(0x000000, 0.0);
    popUp.graphics.drawRect(-2000, -2000, 4480, 4320);
    popUp.graphics.endFill();
    popUp.graphics.beginFill(0x46286e);
    popUp.graphics.drawRect(POPUP_X, POPUP_Y, POPUP_W, POPUP_H);
    popUp.graphics.endFill();
    popUp.addChild(MenuText.label("PAUSED", 24, 0xffffff, POPUP_X + 48, POPUP_Y + 12, POPUP_W - 60));
    var resume = new flash.display.Sprite();
    resume.name = "btn_mini_resume";
    resume.graphics.beginFill(0x28aabe);
    resume.graphics.drawRect(0, 0, RESUME_W, RESUME_H);
    resume.graphics.endFill();
    resume.x = POPUP_X + (POPUP_W - RESUME_W) / 2;
    resume.y = POPUP_Y + POPUP_H - RESUME_H - 14;
    resume.addChild(MenuText.label("RESUME", 22, 0xffffff, 24, 8, RESUME_W - 28));
    resume.mouseChildren = false;
    popUp.addChild(resume);
    popUp.visible = false;
    stage.addChild(popUp);
    resume.addEventListener("mouseUp", function(event:Dynamic) {
      if (!popUp.visible) return;
      popUp.visible = false;
      flash.Lib.trace("tutorial movie: RESUME released");
      GameStates.PopState();
    });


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
    // Once, however often the game asks: a second pause state would outlive the pop-up.
    root.ShowMiniPausePopUp = function() {
      flash.Lib.trace("tutorial movie: ShowMiniPausePopUp()");
      if (popUp.visible) return;
      popUp.visible = true;
      flash.Lib.trace("tutorial movie: the mini pause pop-up shows");
      GameStates.PushPauseState();
    };
    root.ShowRateThisGame = function(show:Dynamic) {};
  }
}
