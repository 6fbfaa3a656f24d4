// The overlay's "Notifications.swf" of the menu run path: each root function the game calls traces
// its name and arguments with their types; a dialog is read through its class (message and button
// texts), and a two-button dialog is answered on the next frame as a player would: the first with
// its first button, every later one with its second.
class Notifications {
  static var pending:Dynamic = null;
  static var answered = 0;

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
    root.ShowRateThisGame = function(show:Dynamic) { call("ShowRateThisGame", [show]); };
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
