// The menus' bold, word-wrapped labels: a panel's message or a button's text, three lines of its
// size high.
class MenuText {
  public static function label(text:String, size:Int, colour:Int, x:Float, y:Float, width:Float):flash.text.TextField {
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
}
