// Local functions: what they capture from the method that made them (an activation read by name,
// nested two deep, kept after the maker returned), and the object they are called on.
class Menu {
  public var items:Array<String>;
  public var name:String;
  public function new(n:String) { name = n; items = ["a", "b"]; }
  public function who():String { return this.name; }
  public function pick(i:Int):String { return items[i]; }
  // A listener-style closure over a member array and a local one.
  public function handler():Void->String {
    var labels = ["play", "options"];
    return function() { return labels[1] + "/" + items[0] + "/" + name; };
  }
}
class Main {
  static function counter(start:Float):Void->Float {
    var n = start;
    return function() { n += 1; return n; };
  }
  static function main() {
    var own = [1, 2];
    Out.p(own[1]);
    Out.p(own.length);
    var i = 1;
    Out.p(own[i]);
    own[0] = 5;
    Out.p(own[0]);
    var d:Dynamic = own;
    Out.p(d[1]);
    var m = new Menu("menu");
    Out.p(m.pick(1));
    Out.p(m.items[0]);
    var k:Float = 10;
    var f = function() { k++; return k + own[1]; };
    Out.p(f());
    Out.p(k);
    var outer = function(x:Float) {
      var inner = function() { return x + k + own[0]; };
      return inner();
    };
    Out.p(outer(100));
    var c1 = counter(0);
    var c2 = counter(50);
    c1();
    Out.p(c1());
    Out.p(c2());
    Out.p(m.handler()());
    // A local function calling itself: its activation holds it, and it holds the activation.
    var fact:Float->Float = null;
    fact = function(n:Float) { return n <= 1 ? 1 : n * fact(n - 1); };
    Out.p(fact(5));
    var g = m.who;
    Out.p(g());
    var o:Dynamic = { name: "obj" };
    o.fn = function() { return untyped __this__.name; };
    Out.p(o.fn());
  }
}
