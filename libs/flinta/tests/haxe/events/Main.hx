// Events and timers without display objects: listener order by priority, a timer of 100 ms
// three times, a time-out, a class name and a weak-keyed dictionary. The test advances the
// timers in steps of 50 ms after main and prints each step's lines after a "step" line.
import flash.events.Event;
import flash.events.EventDispatcher;
import flash.events.TimerEvent;
import flash.utils.Dictionary;
import flash.utils.Timer;

class Main {
  static function onTick(e:TimerEvent) {
    Out.p("tick");
    Out.p(e.target.currentCount);
  }
  static function onComplete(e:TimerEvent) {
    Out.p("complete");
    Out.p(e.target.currentCount);
  }
  static function later() {
    Out.p("timeout");
  }
  static function main() {
    var d = new EventDispatcher();
    d.addEventListener("go", function(e:Event) Out.p("first"));
    d.addEventListener("go", function(e:Event) Out.p("second"));
    d.addEventListener("go", function(e:Event) Out.p("third"), false, 5);
    Out.p(d.hasEventListener("go"));
    Out.p(d.dispatchEvent(new Event("go")));
    var t = new Timer(100, 3);
    t.addEventListener("timer", onTick);
    t.addEventListener("timerComplete", onComplete);
    t.start();
    untyped __global__["flash.utils.setTimeout"](later, 50);
    Out.p(untyped __global__["flash.utils.getQualifiedClassName"](t));
    var dict = new Dictionary(true);
    var key = {};
    untyped dict[key] = 7;
    Out.p(untyped dict[key]);
  }
}
