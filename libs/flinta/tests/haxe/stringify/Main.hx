// Haxe's string conversion of Dynamic values: a string, numbers and booleans concatenated to text
// print as themselves, not as objects.
class Main {
  static function main() {
    var s:Dynamic = "abc";
    var empty:Dynamic = "";
    var n:Dynamic = 3;
    var f:Dynamic = -1.5;
    var b:Dynamic = true;
    Out.p("text " + s);
    Out.p("text " + empty + "|");
    Out.p("text " + n);
    Out.p("text " + f);
    Out.p("text " + b);
    Out.p(Std.string(s) + Std.string(false));
  }
}
