// The math object against ECMAScript. Max and min of NaN depart from it (the registry test
// checks them); Math.NaN and Math.isNaN are set up by Haxe's boot class, which these programs
// do not construct.
class Main {
  static function main() {
    Out.p(Math.round(-2.5));
    Out.p(Math.round(2.5));
    Out.p(Math.round(0.49999999999999994));
    Out.p(Math.floor(-1.5));
    Out.p(Math.ceil(-1.5));
    Out.p(Math.abs(-3.25));
    Out.p(Math.sqrt(2));
    Out.p(Math.sin(1) + Math.cos(1) + Math.tan(0.5));
    Out.p(Math.atan2(1, -1));
    Out.p(Math.pow(2, 0.5));
    Out.p(Math.exp(1) + Math.log(10));
    Out.p(Math.max(3, 7) + Math.min(-2, 5));
    Out.p(Math.PI);
  }
}
