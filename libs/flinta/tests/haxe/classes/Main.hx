// Bases before subclasses, overrides and super calls, statics, recursion.
class Shape {
  public var x:Float;
  public function new(x:Float) {
    this.x = x;
  }
  public function area():Float {
    return x * 2;
  }
  public function name():String {
    return "shape";
  }
}

class Square extends Shape {
  public function new(x:Float) {
    super(x);
  }
  override public function area():Float {
    return x * x + super.area();
  }
  override public function name():String {
    return "square of " + super.name();
  }
}

class Counter {
  public static var total:Float = 10;
  public static function add(n:Float):Float {
    total += n;
    return total;
  }
}

class Main {
  static function fib(n:Float):Float {
    return n < 2 ? n : fib(n - 1) + fib(n - 2);
  }
  static function main() {
    Out.p(fib(15));
    var s:Shape = new Square(3);
    Out.p(s.area());
    Out.p(s.name());
    Out.p(new Shape(4).area());
    Out.p(Counter.add(5));
    Out.p(Counter.add(0.5));
    Out.p(Std.isOfType(s, Square));
    Out.p(Std.isOfType(new Shape(1), Square));
  }
}
