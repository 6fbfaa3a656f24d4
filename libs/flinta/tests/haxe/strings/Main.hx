// String methods and a number's radix text, each line labelled: the player's own rules differ
// from ECMAScript on substr with a negative start and on the digits of toString with a radix.
class Main {
  static function main() {
    var s = "héllo";
    Out.p("length " + s.length);
    Out.p("charAt " + s.charAt(1));
    Out.p("indexOf " + s.indexOf("l"));
    Out.p("charCodeAt " + s.charCodeAt(1));
    Out.p("substr " + "abcdef".substr(1, 3));
    Out.p("substr negative " + "abc".substr(-2));
    Out.p("substring " + "abc".substring(2, 0));
    var d:Dynamic = "abcdef";
    var sliced:String = d.slice(1, 4);
    Out.p("slice " + sliced);
    var parts = "a,b,".split(",");
    Out.p("split " + parts.length + " [" + parts.join("|") + "]");
    Out.p("upper " + "Mixed Case".toUpperCase());
    Out.p("lower " + "Mixed Case".toLowerCase());
    var n:Dynamic = 255;
    var hex:String = n.toString(16);
    Out.p("hex " + hex);
    var z:Dynamic = 35;
    var base36:String = z.toString(36);
    Out.p("base36 " + base36);
    var b:Dynamic = 10;
    var binary:String = b.toString(2);
    Out.p("binary " + binary);
  }
}
