// The main menu's "Main.swf": the title, the player's coins, the red "Race" button, a green "Store"
// button beside it, a row of the career's quests (one per entry point of the map area, each with
// its best stars and its coins), the garage's row of cars (the one raced with, owned, or their
// price; a tap chooses an owned car to race with, or buys one with the races' coins and chooses
// it), a line of messages, and the two root functions the main menu state
// calls, which trace their arguments; once loaded it asks for the network. Releasing "Race"
// launches the ladder's current quest, as the map screen's race button does; releasing a quest
// launches that quest; releasing "Store" offers the store's first pack, or says why nothing can
// be bought offline.
// When the game configuration names a picture ("main_menu_avatar"), the menu loads it as a
// player's avatar, as the leaderboard rows do with their profiles' pictures.
@:native("QF.Game.GameLogic") extern class GameLogic {
  static function GetQuestByID(id:String):Dynamic;
  static function LaunchRace(mission:Dynamic):Float;
  static function GetMapArea(name:String):Dynamic;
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

// The garage's catalogue: the configuration's cars, their prices and their purchase.
@:native("QF.Cars.Garage") extern class Garage {
  static function GetCarInfoByCarName(name:String):Dynamic;
}

@:native("Online.GameSpecific.GameSpecificConst") extern class GameSpecificConst {
  static function GetGameConfig():Dynamic;
}

// The store glue of the online layer, as the store screens reach its offers.
@:native("Online.MA2.OnlineManager") extern class OnlineManager {
  function new();
  function GetIapManager():Dynamic;
  function GetCurrentHasInternetConnection():Bool;
}

@:native("Online.MA2.MA2Const") extern class MA2Const {
  static function ShowRequireOnlineConnectionIfDisconnected(callback:Dynamic):Void;
}

class MainMenu {
  // The career's map area and the garage's cars, in the row's order.
  static inline var AREA = "Corvane";
  // The first quest of the career's ladder.
  static inline var LADDER = "quest_fixture";
  static var CARS = ["car", "racer", "phantom"];
  static var coinsField:flash.text.TextField = null;
  static var messageField:flash.text.TextField = null;
  static var messagePanel:flash.display.Sprite = null;
  static var carLabels:Array<flash.text.TextField> = [];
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

  static function textField(size:Int, colour:Int, x:Float, y:Float, width:Float, height:Float, text:String) {
    var format = new flash.text.TextFormat();
    format.size = size;
    format.bold = true;
    format.color = colour;
    var field = new flash.text.TextField();
    field.defaultTextFormat = format;
    field.width = width;
    field.height = height;
    field.x = x;
    field.y = y;
    field.text = text;
    return field;
  }

  // A button of a colour with a label; a tap on the label is the button's.
  static function makeButton(name:String, colour:Int, x:Float, y:Float, width:Float, height:Float, label:String, size:Int,
                         released:Void->Void) {
    var sprite = new flash.display.Sprite();
    sprite.name = name;
    sprite.graphics.beginFill(colour);
    sprite.graphics.drawRect(0, 0, width, height);
    sprite.graphics.endFill();
    sprite.x = x;
    sprite.y = y;
    var field = textField(size, 0xffffff, 4, 2, width - 8, height - 4, label);
    sprite.addChild(field);
    sprite.mouseChildren = false;
    sprite.addEventListener("mouseUp", function(event:Dynamic) { released(); });
    flash.Lib.current.addChild(sprite);
    return field;
  }

  // A message stands on a panel of its own, shown with the first message.
  static function say(text:String) {
    messagePanel.visible = true;
    messageField.text = text;
    flash.Lib.trace("main menu movie: message \"" + text + "\"");
  }

  static function showCoins() {
    coinsField.text = "Coins " + Std.int(new PlayerInventory().GetCoins());
    flash.Lib.trace("main menu movie: shows \"" + coinsField.text + "\"");
  }

  static function carName(index:Int, car:Dynamic):String {
    var name:String = car.GetName();
    return name == null || name == "" ? CARS[index] : name;
  }

  // The garage's row: the car the player races with says so, another owned car too, another
  // shows its price in coins.
  static function showCars() {
    for (i in 0...CARS.length) {
      var car:Dynamic = Garage.GetCarInfoByCarName(CARS[i]);
      if (car == null) continue;
      var name:String = carName(i, car);
      var price = Std.int(car.GetSoftPrice());
      // The starting car is lent, not sold: it has no price.
      carLabels[i].text = car.IsSelectedForPlaying() ? name + " driven" : car.IsOwned() || price <= 0 ? name + " owned" : name + " " + price + "c";
    }
  }

  // The car the player races from now on, kept in the profile.
  static function selectCar(index:Int, car:Dynamic) {
    car.SelectForPlaying();
    flash.Lib.trace("main menu movie: SelectForPlaying(" + CARS[index] + "), selected " + car.IsSelectedForPlaying());
  }

  // A tap on a car: an owned car (or the lent starting car) is the one to race with; another is
  // bought with the races' coins and then raced with.
  static function tapCar(index:Int) {
    var car:Dynamic = Garage.GetCarInfoByCarName(CARS[index]);
    if (car == null) return;
    var name = carName(index, car);
    var price = Std.int(car.GetSoftPrice());
    if (car.IsOwned() || price <= 0) {
      selectCar(index, car);
      say("You race the " + name);
      showCars();
      return;
    }
    var result:Int = car.Buy(0);
    flash.Lib.trace("main menu movie: Buy(" + CARS[index] + ") gives " + result);
    if (result == 0) {
      selectCar(index, car);
      say("You bought the " + name + " for " + price + " coins");
    } else {
      say("The " + name + " costs " + price + " coins: win a race");
    }
    showCoins();
    showCars();
  }

  // The career's row: each entry point's current quest with its best stars and its coins.
  static function showQuests() {
    var area:Dynamic = GameLogic.GetMapArea(AREA);
    if (area == null || !area.IsValid()) {
      flash.Lib.trace("main menu movie: no career area " + AREA);
      return;
    }
    var points:Array<Dynamic> = area.GetEntryPoints();
    var x = 10.0;
    var shown = "";
    for (point in points) {
      var mission:Dynamic = point.GetNextMission();
      if (mission == null || !mission.IsValid()) mission = point.GetInitMission();
      if (mission == null || !mission.IsValid()) continue;
      var title:String = mission.GetQuestTitle();
      // The entry point's stars: its quests' best, the won ones' included once the ladder moves on.
      var best = Std.int(point.GetStarCount());
      var id:String = mission.GetQuestID();
      var chosen = mission;
      makeButton("btn_quest_" + id, 0x2a5db0, x, 200, 110, 48, title + "\n" + best + "/" + Std.int(point.GetMaxStarCount()) + "* " + Std.int(mission.GetCoinsReward()) + "c", 14,
             function() {
               flash.Lib.trace("main menu movie: quest " + id + " released; LaunchRace gives " + GameLogic.LaunchRace(chosen));
             });
      shown += (shown == "" ? "" : ", ") + id + " " + best + " stars";
      x += 116;
    }
    flash.Lib.trace("main menu movie: quests " + shown);
  }

  // The ladder's current quest: the next one of the entry point whose chain starts with the ladder
  // run (the rung a won race moved it on to), or the ladder run itself when the career has no
  // such entry point.
  static function ladderQuest():Dynamic {
    var area:Dynamic = GameLogic.GetMapArea(AREA);
    if (area != null && area.IsValid()) {
      var points:Array<Dynamic> = area.GetEntryPoints();
      for (point in points) {
        var first:Dynamic = point.GetInitMission();
        if (first == null || !first.IsValid() || first.GetQuestID() != LADDER) continue;
        var next:Dynamic = point.GetNextMission();
        return next != null && next.IsValid() ? next : first;
      }
    }
    return GameLogic.GetQuestByID(LADDER);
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
      var mission = ladderQuest();
      flash.Lib.trace("main menu movie: Race released; LaunchRace gives " + GameLogic.LaunchRace(mission));
    });
    flash.Lib.current.addChild(button);
    makeButton("btn_store", 0x33aa55, 320, 130, 100, 60, "Store", 28, function() {
      var online = new OnlineManager();
      if (!online.GetCurrentHasInternetConnection()) {
        say("Store: offline, no pack can be bought");
        return;
      }
      var offers:Dynamic = online.GetIapManager();
      if (offers.NumPacks() < 1) {
        say("Store: no pack is offered now");
        return;
      }
      var pack:Dynamic = offers.GetPack(0);
      var entry:String = pack.GetEntryId();
      flash.Lib.trace("main menu movie: Store released; BuyPack(" + entry + ") gives " + offers.BuyPack(entry));
    });
    coinsField = textField(20, 0xffee44, 10, 6, 200, 30, "");
    flash.Lib.current.addChild(coinsField);
    showCoins();
    showQuests();
    for (i in 0...CARS.length) {
      var index = i;
      carLabels.push(makeButton("btn_car_" + CARS[i], 0x884499, 10 + 156 * i, 256, 150, 30, CARS[i], 16, function() { tapCar(index); }));
    }
    showCars();
    messagePanel = new flash.display.Sprite();
    messagePanel.graphics.beginFill(0x993322);
    messagePanel.graphics.drawRect(0, 0, 468, 28);
    messagePanel.graphics.endFill();
    messagePanel.x = 6;
    messagePanel.y = 289;
    messagePanel.visible = false;
    flash.Lib.current.addChild(messagePanel);
    messageField = textField(16, 0xffffff, 10, 290, 460, 28, "");
    flash.Lib.current.addChild(messageField);
  }
}
