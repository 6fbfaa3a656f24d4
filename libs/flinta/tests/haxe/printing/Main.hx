// Haxe's printing of objects and arrays under Flash: members listed with their values, nested to
// a depth (the printer counts down with integer subtraction); null and undefined print as null.
// Haxe's JavaScript printer lays objects out on several lines, so the expected output is written.
class Main {
  static function main() {
    var o:Dynamic = {a: 1, b: "x"};
    var list:Array<Dynamic> = [1, 2.5, "three"];
    var inner:Array<Dynamic> = [1, [2]];
    var nested:Array<Dynamic> = [{inner: inner}, null];
    var nothing:Dynamic = null;
    var noKeys:Dynamic = {};
    var noItems:Dynamic = [];
    var deep:Array<Dynamic> = [[[[[[1]]]]]];
    Out.p("object " + o);
    Out.p("array " + list);
    Out.p("nested " + nested);
    Out.p("null " + nothing);
    Out.p("empty " + noKeys + " " + noItems);
    Out.p("deep " + deep);
  }
}
