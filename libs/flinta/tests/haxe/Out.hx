// The one print of the test programs: the player's trace under Flash, a console line under
// JavaScript that marks numbers ("N:" and the number, "-0" kept) so that the test can print
// them as the player does.
class Out {
  public static function p(v:Dynamic) {
#if flash
    untyped __global__["trace"](v);
#else
    js.Syntax.code("console.log(typeof {0} === 'number' ? (Object.is({0}, -0) ? 'N:-0' : 'N:' + {0}) : String({0}))", v);
#end
  }
}
