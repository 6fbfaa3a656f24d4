// Matrix, Point and Rectangle arithmetic in single precision; expected.js computes the same with
// Math.fround after every operation. The rotated matrix comes first (sines and cosines may differ
// by one unit in the last place).
import flash.geom.Matrix;
import flash.geom.Point;
import flash.geom.Rectangle;

class Main {
  static function matrix(m:Matrix) {
    Out.p(m.a);
    Out.p(m.b);
    Out.p(m.c);
    Out.p(m.d);
    Out.p(m.tx);
    Out.p(m.ty);
  }
  static function main() {
    var r = new Matrix(2, 0.5, 0.25, 3, 10, 20);
    r.rotate(0.3);
    matrix(r);
    var m = new Matrix(2, 0.5, 0.25, 3, 10, 20);
    m.scale(1.5, 0.75);
    matrix(m);
    m.concat(new Matrix(1.1, 0.2, 0.3, 0.9, 5, 6));
    matrix(m);
    m.translate(0.1, 0.2);
    matrix(m);
    m.invert();
    matrix(m);
    var p = m.transformPoint(new Point(3.3, 4.4));
    Out.p(p.x);
    Out.p(p.y);
    var q = new Point(1.1, 2.2);
    Out.p(q.length);
    q.normalize(3);
    Out.p(q.x);
    Out.p(q.y);
    var box = new Rectangle(1.1, 2.2, 3.3, 4.4);
    Out.p(box.right);
    Out.p(box.bottom);
    Out.p(box.width);
    Out.p(box.height);
  }
}
