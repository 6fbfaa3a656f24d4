// Float arithmetic, loops, string concatenation, bit operations and object literals.
class Main {
  static function main() {
    Out.p("hello");
    var s = 0.0;
    for (i in 0...10) s += i * 1.5;
    Out.p(s);
    var t = "";
    var k = 0;
    while (k < 5) {
      t += k;
      k++;
    }
    Out.p(t);
    Out.p(7 / 2);
    Out.p(-7.5 % 2);
    Out.p(0.1 + 0.2);
    Out.p(1e21 * 10);
    Out.p(-1 / 0);
    Out.p((5 & 3) | (8 ^ 2));
    Out.p(1 << 4);
    Out.p(-64 >> 3);
    var o = {a: 1, b: "x"};
    Out.p(o.b + o.a);
    var d:Dynamic = {};
    d.n = 4;
    d.n = d.n * 2;
    Out.p(d.n);
    Out.p(3 > 2 && !(1 > 2));
    Out.p(null);
  }
}
