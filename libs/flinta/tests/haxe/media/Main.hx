// Net streams and videos: a local connection, a stream whose "netStatus" listener prints each
// event's code and level (the test queues the events after main), and videos of default and
// given sizes bound to the stream. The objects stay in static fields for the test to read.
import flash.events.NetStatusEvent;
import flash.media.Video;
import flash.net.NetConnection;
import flash.net.NetStream;

class Main {
  public static var stream:NetStream;
  public static var video:Video;
  public static var narrow:Video;

  static function onStatus(e:NetStatusEvent) {
    Out.p(e.info.code);
    Out.p(e.info.level);
  }

  static function main() {
    var connection = new NetConnection();
    // The extern declares no result; the player answers whether it connected.
    var untypedConnection:Dynamic = connection;
    Out.p(untypedConnection.connect(null));
    stream = new NetStream(connection);
    stream.addEventListener("netStatus", onStatus);
    stream.play("clip.flv");
    Out.p(stream.time);
    video = new Video();
    narrow = new Video(100);
    video.attachNetStream(stream);
    Out.p("done");
  }
}
