// The expected output of Main.hx: C++ float arithmetic reproduced with Math.fround after every
// operation (x86-64 has no fused multiply-add in its baseline). Lines of the rotated matrix are
// marked "R:", the others "N:".
const f = Math.fround;
const out = (tag, v) => console.log(tag + (Object.is(v, -0) ? '-0' : String(v)));
// [a, b, tx, c, d, ty] in the player's rows: x' = a x + b y + tx, y' = c x + d y + ty.
function make(a, b, c, d, tx, ty) { return [f(a), f(b), f(tx), f(c), f(d), f(ty)]; }
function print(tag, m) { for (const i of [0, 1, 3, 4, 2, 5]) out(tag, m[i]); }
// M := L M.
function premultiply(m, l) {
  return [
    f(f(l[0] * m[0]) + f(l[1] * m[3])), f(f(l[0] * m[1]) + f(l[1] * m[4])),
    f(f(f(l[0] * m[2]) + f(l[1] * m[5])) + l[2]),
    f(f(l[3] * m[0]) + f(l[4] * m[3])), f(f(l[3] * m[1]) + f(l[4] * m[4])),
    f(f(f(l[3] * m[2]) + f(l[4] * m[5])) + l[5]),
  ];
}
function scaleRotation(sx, sy, angle) {
  const c = f(Math.cos(f(angle))), s = f(Math.sin(f(angle)));
  return [f(f(sx) * c), f(f(-f(sy)) * s), 0, f(f(sx) * s), f(f(sy) * c), 0];
}
function invert(m) {
  const det = f(f(m[0] * m[4]) - f(m[1] * m[3]));
  const inv = f(1 / det);
  const a = f(m[4] * inv), d = f(m[0] * inv), b = f(-m[1] * inv), c = f(-m[3] * inv);
  return [a, b, f(-f(f(a * m[2]) + f(b * m[5]))), c, d, f(-f(f(c * m[2]) + f(d * m[5])))];
}
let r = premultiply(make(2, 0.5, 0.25, 3, 10, 20), scaleRotation(1, 1, 0.3));
print('R:', r);
let m = premultiply(make(2, 0.5, 0.25, 3, 10, 20), scaleRotation(1.5, 0.75, 0));
print('N:', m);
m = premultiply(m, make(1.1, 0.2, 0.3, 0.9, 5, 6));
print('N:', m);
m[2] = f(m[2] + f(0.1));
m[5] = f(m[5] + f(0.2));
print('N:', m);
m = invert(m);
print('N:', m);
const px = f(3.3), py = f(4.4);
out('N:', f(f(f(m[0] * px) + f(m[1] * py)) + m[2]));
out('N:', f(f(f(m[3] * px) + f(m[4] * py)) + m[5]));
let qx = f(1.1), qy = f(2.2);
out('N:', f(Math.sqrt(f(f(qx * qx) + f(qy * qy)))));
const factor = f(f(3) / f(Math.sqrt(f(f(qx * qx) + f(qy * qy)))));
out('N:', f(qx * factor));
out('N:', f(qy * factor));
const bx = f(1.1), by = f(2.2), right = f(bx + f(3.3)), bottom = f(by + f(4.4));
out('N:', right);
out('N:', bottom);
out('N:', f(right - bx));
out('N:', f(bottom - by));
