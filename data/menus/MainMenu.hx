// The main menu's "Main.swf" of the menu run path: the title, the red "Race" button, a green "Store"
// button beside it, and the two root functions the main menu state calls, which trace their
// arguments; once loaded it asks for the network. Releasing "Race" launches the fixture's mission,
// as the map screen's race button does; releasing "Store" buys the first pack the store offers, as
// the store screen's buy button does.
// When the game configuration names a picture ("main_menu_avatar"), the menu loads it as a
// player's avatar, as the leaderboard rows do with their profiles' pictures.
@:native("QF.Game.GameLogic") extern class GameLogic {
  static function GetQuestByID(id:String):Dynamic;
  static function LaunchRace(mission:Dynamic):Float;
}

// The online leaderboard the menus make by name, as the friends' and tournaments' screens do.
@:native("Online.SocialFramework.Leaderboard") extern class Leaderboard {
  function new(name:String, sortType:Int);
  function GetName():String;
  function IsAscendent():Bool;
  function IsGlobal():Bool;
  function LoadRangeFromTop(offset:Int, limit:Int):Dynamic;
}

// The player's profile and inventory, as the garage and profile screens read them.
@:native("QF.Profile.PlayerProfile") extern class PlayerProfile {
  function new();
  function GetLicensePlateName():String;
  function GetLevel():Float;
}
@:native("QF.Profile.PlayerInventory") extern class PlayerInventory {
  function new();
  function GetCoins():Float;
  function GetLicensePlates():Array<String>;
}
@:native("QF.Profile.LeagueMgr") extern class LeagueMgr {
  function new();
  function GetLeagueRank():Float;
}

@:native("Online.SocialFramework.ProfileMaravel") extern class ProfileMaravel {
  function new(user:Dynamic);
  function LoadFromData(name:String, avatarUrl:String):Void;
}

@:native("Online.SocialFramework.AvatarMaravel") extern class AvatarMaravel {
  function new(user:Dynamic, profile:Dynamic);
  function Load():Void;
  function GetLoadStatus():Float;
  function GetTexSize():Float;
}

@:native("Online.GameSpecific.GameSpecificConst") extern class GameSpecificConst {
  static function GetGameConfig():Dynamic;
}

// The store glue of the online layer, as the store screens reach its offers.
@:native("Online.MA2.OnlineManager") extern class OnlineManager {
  function new();
  function GetIapManager():Dynamic;
}

@:native("Online.MA2.MA2Const") extern class MA2Const {
  static function ShowRequireOnlineConnectionIfDisconnected(callback:Dynamic):Void;
}

class MainMenu {
  static var avatar:AvatarMaravel = null;
  static var avatarProfile:ProfileMaravel = null;
  static var avatarStatus = 0.0;

  // Each frame: waits for the configuration to name the picture, then follows its load.
  static function followAvatar() {
    if (avatar == null) {
      var url:String = GameSpecificConst.GetGameConfig().getByStringKey("main_menu_avatar").asString();
      if (url == null || url == "") return;
      avatarProfile = new ProfileMaravel(null);
      avatarProfile.LoadFromData("fixture player", url);
      avatar = new AvatarMaravel(null, avatarProfile);
      flash.Lib.trace("main menu movie: avatar " + url + " loads");
      avatar.Load();
    }
    var status = avatar.GetLoadStatus();
    if (status == avatarStatus) return;
    avatarStatus = status;
    // Loadable's LOADED is 1, LOAD_ERROR 3.
    if (status == 1) flash.Lib.trace("main menu movie: avatar loaded, texture side " + avatar.GetTexSize());
    if (status == 3) flash.Lib.trace("main menu movie: avatar failed");
  }

  static function main() {
    flash.Lib.current.addEventListener("enterFrame", function(event:Dynamic) { followAvatar(); });
    var root:Dynamic = flash.Lib.current;
    root.EndLoading = function() {
      flash.Lib.trace("main menu movie: EndLoading()");
      // The menu asks for the network as its online screens do; offline the overlay's dialog offers
      // a retry.
      MA2Const.ShowRequireOnlineConnectionIfDisconnected(function() { flash.Lib.trace("main menu movie: online"); });
    };
    root.GoToSection = function(section:Dynamic) { flash.Lib.trace("main menu movie: GoToSection(\"" + section + "\")"); };
    var board = new Leaderboard("qfUserLB", 2);
    var range:Dynamic = board.LoadRangeFromTop(0, 10);
    flash.Lib.trace("main menu movie: leaderboard " + board.GetName() + ", ascending " + board.IsAscendent() + ", global "
                    + board.IsGlobal() + ", range " + range.GetOffset() + " to " + range.GetLimit());
    var profile = new PlayerProfile();
    var inventory = new PlayerInventory();
    flash.Lib.trace("main menu movie: profile plate " + profile.GetLicensePlateName() + ", level " + profile.GetLevel()
                    + ", league " + new LeagueMgr().GetLeagueRank() + ", coins " + (inventory.GetCoins() >= 0)
                    + ", plates " + inventory.GetLicensePlates().length);
    // The title and the button's label are large and bold: the stage is drawn at half its size in
    // the smallest window the game knows (240 x 320).
    var titleFormat = new flash.text.TextFormat();
    titleFormat.size = 44;
    titleFormat.bold = true;
    titleFormat.color = 0xffffff;
    var title = new flash.text.TextField();
    title.defaultTextFormat = titleFormat;
    title.width = 240;
    title.height = 60;
    title.text = "Corvane";
    title.x = 150;
    title.y = 36;
    flash.Lib.current.addChild(title);
    var button = new flash.display.Sprite();
    button.name = "btn_race";
    button.graphics.beginFill(0xcc3333);
    button.graphics.drawRect(0, 0, 120, 60);
    button.graphics.endFill();
    button.x = 180;
    button.y = 130;
    var labelFormat = new flash.text.TextFormat();
    labelFormat.size = 28;
    labelFormat.bold = true;
    labelFormat.color = 0xffffff;
    var label = new flash.text.TextField();
    label.defaultTextFormat = labelFormat;
    label.width = 100;
    label.height = 40;
    label.text = "Race";
    label.x = 28;
    label.y = 12;
    button.addChild(label);
    // A tap on the label is the button's.
    button.mouseChildren = false;
    button.addEventListener("mouseUp", function(event:Dynamic) {
      var mission = GameLogic.GetQuestByID("quest_fixture");
      flash.Lib.trace("main menu movie: Race released; LaunchRace gives " + GameLogic.LaunchRace(mission));
    });
    flash.Lib.current.addChild(button);
    var store = new flash.display.Sprite();
    store.name = "btn_store";
    store.graphics.beginFill(0x33aa55);
    store.graphics.drawRect(0, 0, 100, 60);
    store.graphics.endFill();
    store.x = 320;
    store.y = 130;
    store.addEventListener("mouseUp", function(event:Dynamic) {
      var offers:Dynamic = new OnlineManager().GetIapManager();
      if (offers.NumPacks() < 1) {
        flash.Lib.trace("main menu movie: Store released; no pack is offered");
        return;
      }
      var pack:Dynamic = offers.GetPack(0);
      var entry:String = pack.GetEntryId();
      flash.Lib.trace("main menu movie: Store released; BuyPack(" + entry + ") gives " + offers.BuyPack(entry));
    });
    flash.Lib.current.addChild(store);
  }
}
