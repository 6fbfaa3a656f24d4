// An instruction outside the interpreter's table stops the method: ">>>" emits urshift.
class Main {
  static function main() {
    var x:Int = -8;
    Out.p("before");
    Out.p(x >>> 1);
    Out.p("after");
  }
}
