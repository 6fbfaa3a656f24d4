// The overlay's "Notifications.swf" of the menu run path: each root function the game calls traces
// its name and arguments with their types; a dialog is read through its class (message and button
// texts), and a two-button dialog is answered on the next frame as a player would: the first with
// its first button, every later one with its second. The rate-the-game dialog the game asks for
// ("ShowRateThisGame", back on the main menu after some won races) is the player's to answer: a
// blue panel asking for a rating, with a green "RATE" and a grey "LATER", over the menu, whose taps
// it keeps until one of its buttons is tapped; the answer goes to the online layer.
@:native("Online.GameSpecific.GameOnlineManager") extern class GameOnlineManager {
  function new();
  function OnRateDialogResponse(response:Int):Void;
}

class Notifications {
  static var pending:Dynamic = null;
  static var answered = 0;
  // The online layer's answers to the rate dialog (its tracking codes).
  static inline var RATE_NOW = 117640;
  static inline var RATE_LATER = 117642;
  static inline var PANEL_X = 70;
  static inline var PANEL_Y = 70;
  static inline var PANEL_W = 340;
  static inline var PANEL_H = 180;
  static inline var BUTTON_W = 130;
  static inline var BUTTON_H = 44;

  // The rate dialog, hidden until asked for: its clear backdrop over the whole screen keeps the
  // menu's taps while it is up.
  static function rateDialog():flash.display.Sprite {
    var dialog = new flash.display.Sprite();
    dialog.name = "rate_dialog";
    dialog.graphics.beginFill(0x000000, 0.0);
    dialog.graphics.drawRect(-2000, -2000, 4480, 4320);
    dialog.graphics.endFill();
    dialog.graphics.beginFill(0x1e5aa0);
    dialog.graphics.drawRect(PANEL_X, PANEL_Y, PANEL_W, PANEL_H);
    dialog.graphics.endFill();
    dialog.addChild(MenuText.label("Enjoying Corvane? Rate it in the store.", 22, 0xffffff, PANEL_X + 16, PANEL_Y + 14, PANEL_W - 32));
    var answers = [{name: "btn_rate", text: "RATE", colour: 0x33aa55, response: RATE_NOW, x: PANEL_X + 25},
                   {name: "btn_later", text: "LATER", colour: 0x8c8c8c, response: RATE_LATER,
                    x: PANEL_X + PANEL_W - 25 - BUTTON_W}];
    for (answer in answers) {
      var button = new flash.display.Sprite();
      button.name = answer.name;
      button.graphics.beginFill(answer.colour);
      button.graphics.drawRect(0, 0, BUTTON_W, BUTTON_H);
      button.graphics.endFill();
      button.x = answer.x;
      button.y = PANEL_Y + PANEL_H - BUTTON_H - 16;
      button.addChild(MenuText.label(answer.text, 22, 0xffffff, 30, 8, BUTTON_W - 34));
      button.mouseChildren = false;
      var response = answer.response;
      var text = answer.text;
      button.addEventListener("mouseUp", function(event:Dynamic) {
        if (!dialog.visible) return;
        dialog.visible = false;
        flash.Lib.trace("notifications: rate dialog " + text + " released");
        new GameOnlineManager().OnRateDialogResponse(response);
      });
      dialog.addChild(button);
    }
    dialog.visible = false;
    return dialog;
  }

  static function main() {
    var root:Dynamic = flash.Lib.current;
    flash.Lib.current.addEventListener(flash.events.Event.ENTER_FRAME, function(_) {
      if (pending == null) return;
      var dialog = pending;
      pending = null;
      answered++;
      var button = answered == 1 ? 1 : 2;
      flash.Lib.trace("notifications: button " + button + " pressed, ran " + dialog.press(button));
    });
    root.GameShowAlert = function(dialog:Dynamic) { traceDialog("GameShowAlert", dialog, ""); };
    root.GameShowDialog = function(dialog:Dynamic) {
      traceDialog("GameShowDialog", dialog, "");
      pending = dialog;
    };
    root.GameShow3OptionDialog = function(dialog:Dynamic) { traceDialog("GameShow3OptionDialog", dialog, ""); };
    root.GameShowIAPLimitation = function(dialog:Dynamic, value:Dynamic) {
      traceDialog("GameShowIAPLimitation", dialog, ", " + typed(value));
    };
    root.pushNotification = function(title:Dynamic, text:Dynamic, kind:Dynamic) {
      call("pushNotification", [title, text, kind]);
    };
    root.ShowLoading = function(message:Dynamic) { call("ShowLoading", [message]); };
    root.UpdateLoading = function(done:Dynamic, total:Dynamic, textId:Dynamic) { call("UpdateLoading", [done, total, textId]); };
    root.HideLoading = function() { call("HideLoading", []); };
    root.OnEnterLoading = function() { call("OnEnterLoading", []); };
    var rate = rateDialog();
    flash.Lib.current.addChild(rate);
    root.ShowRateThisGame = function() {
      call("ShowRateThisGame", []);
      rate.visible = true;
    };
  }

  static function typed(value:Dynamic):String {
    if (Std.is(value, String)) return "\"" + value + "\"";
    if (Std.is(value, Bool)) return (value ? "true" : "false") + ":bool";
    if (Std.is(value, Float)) return value + ":number";
    return "" + value;
  }

  static function call(name:String, arguments:Array<Dynamic>) {
    flash.Lib.trace("notifications: " + name + "(" + arguments.map(typed).join(", ") + ")");
  }

  static function traceDialog(name:String, dialog:Dynamic, rest:String) {
    flash.Lib.trace("notifications: " + name + "(dialog \"" + dialog.message + "\" [" + dialog.button1 + "|"
                    + dialog.button2 + "|" + dialog.button3 + "]" + rest + ")");
  }
}
