// ">>>" emits urshift: the left operand is taken unsigned and the count modulo 32.
class Main {
  static function main() {
    var x:Int = -8;
    var big:Int = 33;
    Out.p("before");
    Out.p(x >>> 1);
    Out.p(x >>> 28);
    Out.p(x >>> big);
    Out.p(1 << 4 >>> 2);
    Out.p("after");
  }
}
