// The array methods both languages share, on arrays of numbers and strings.
class Main {
  static function show(a:Array<Float>):String {
    var t = "[";
    for (i in 0...a.length) t += (i > 0 ? " " : "") + a[i];
    return t + "]";
  }
  static function showText(a:Array<String>):String {
    var t = "[";
    for (i in 0...a.length) t += (i > 0 ? " " : "") + a[i];
    return t + "]";
  }
  static function main() {
    var a:Array<Float> = [3, 1, 2];
    Out.p(a.push(9));
    Out.p(show(a));
    Out.p(a.pop());
    Out.p(a.shift());
    a.unshift(7);
    Out.p(show(a));
    Out.p(show(a.slice(1)));
    Out.p(show(a.slice(-2, 3)));
    var b:Array<Float> = [10, 20, 30, 40, 50];
    Out.p(show(b.splice(1, 2)));
    Out.p(show(b));
    Out.p(show(b.splice(-1, 5)));
    Out.p(b.indexOf(10));
    Out.p(b.indexOf(99));
    Out.p(show(b.concat([1, 2])));
    var s = ["b", "a", "c"];
    s.reverse();
    Out.p(showText(s));
    var n:Array<Float> = [5, 1, 4];
    n.sort(function(x, y) return x < y ? -1 : x > y ? 1 : 0);
    Out.p(show(n));
    Out.p(a.length);
  }
}
