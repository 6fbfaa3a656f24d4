#pragma once

// Movies compiled by Haxe that call the menus' native classes: the classes are declared as
// externs of their packages ("QF.Utils"."StringUtils"), so the movie names them and their members
// and the player binds them to the natives a menu registers; results go out through the host's
// trace of "zkuic.extensions"."Debug".

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace kovo::ui::test {

// The externs and the trace class every such movie is compiled with.
constexpr const char* kNativeExterns[][2] = {
    {"StringUtils.hx",
     "@:native(\"QF.Utils.StringUtils\") extern class StringUtils {\n"
     "  public static function isEmpty(text:String):Bool;\n"
     "  public static function containsString(needle:String, haystack:String):Bool;\n"
     "  public static function compareStrings(a:String, b:String):Float;\n"
     "  public static function replaceCompoundString(text:String, find:String, replacement:String):String;\n"
     "  public static function GetStringWithHTMLTagsEscaped(text:String):String;\n"
     "  public static function DateStringToTimeStamp(text:String):Float;\n"
     "  public static function UnquoteServerString(text:String):String;\n"
     "}\n"},
    {"Settings.hx",
     "@:native(\"QF.Utils.Settings\") extern class Settings {\n"
     "  public static function setLanguage(code:String):Void;\n"
     "  public static function getLanguage():String;\n"
     "}\n"},
    {"zkuic/extensions/Debug.hx",
     "package zkuic.extensions;\nclass Debug {\n"
     "  public static function trace(a:Dynamic, b:Dynamic, c:Dynamic):Void {}\n}\n"},
    {"zkuic/extensions/Text.hx",
     "package zkuic.extensions;\nclass Text {\n"
     "  public static function getString(key:Dynamic):String { return null; }\n}\n"},
};

inline bool HaveHaxe() { return std::system("command -v haxe >/dev/null 2>&1") == 0; }

// Writes the externs and Main.hx (the program) into the folder and compiles them to the movie
// file name given; false when the compiler failed (its output is in haxe.log there).
inline bool CompileNativesMovie(const std::string& folder, const std::string& program, const std::string& movie) {
  namespace fs = std::filesystem;
  for (const auto& [file, text] : kNativeExterns) {
    fs::create_directories(fs::path(folder + "/" + file).parent_path());
    std::ofstream(folder + "/" + file) << text;
  }
  std::ofstream(folder + "/Main.hx") << program;
  const std::string command = "cd '" + folder + "' && haxe -main Main -swf natives.swf -swf-version 11 " +
                              "-swf-header 480:320:30:000000 > haxe.log 2>&1";
  if (std::system(command.c_str()) != 0) return false;
  std::error_code error;
  fs::rename(folder + "/natives.swf", folder + "/" + movie, error);
  return !error;
}

}  // namespace kovo::ui::test
