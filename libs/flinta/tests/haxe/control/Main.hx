// Switches, for..in over an array's keys, try/catch of a thrown error, arrays.
class Main {
  static function pick(k:Float):String {
    switch (Std.int(k)) {
      case 0:
        return "zero";
      case 1:
        return "one";
      case 2:
        return "two";
      default:
        return "many";
    }
  }
  static function fail() {
#if flash
    throw new flash.errors.Error("broken");
#else
    throw "broken";
#end
  }
  static function main() {
    Out.p(pick(0) + pick(2) + pick(-1) + pick(7));
    var a:Array<Float> = [5, 6, 7];
    a.push(8);
    Out.p(a.length);
    Out.p(a[1] + a[3]);
    var keys = 0.0;
    var last:Dynamic = null;
    var arr:Array<Float> = [4, 5, 6];
#if flash
    for (key in (untyped __keys__(arr) : Array<Dynamic>)) {
      keys += 1;
      last = key;
    }
#else
    for (key in 0...arr.length) {
      keys += 1;
      last = "" + key;
    }
#end
    Out.p(keys);
    Out.p(last);
    try {
      fail();
      Out.p("not reached");
    } catch (e:Dynamic) {
      Out.p("caught");
    }
    Out.p("after");
  }
}
