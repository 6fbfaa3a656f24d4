// The language selection's "MainLanguages.swf" of the menu run path: a "btn_ok" button in the
// middle of the stage that, as the game's buttons do, dispatches "release" when a press on it ends.
class MainLanguages {
  static function main() {
    var button = new flash.display.Sprite();
    button.name = "btn_ok";
    button.graphics.beginFill(0x33cc33);
    button.graphics.drawRect(0, 0, 120, 60);
    button.graphics.endFill();
    button.x = 180;
    button.y = 130;
    button.addEventListener("mouseUp", function(event:Dynamic) {
      flash.Lib.trace("languages movie: btn_ok released");
      button.dispatchEvent(new flash.events.Event("release"));
    });
    flash.Lib.current.addChild(button);
  }
}
