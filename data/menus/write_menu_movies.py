#!/usr/bin/env python3
"""Compiles the menu states' stand-in movies with Haxe into a level fixture's data folder.

usage: write_menu_movies.py HAXE_SOURCE_DIR FIXTURE_DIR

Each source becomes FIXTURE_DIR/data/ui/menus/NAME.fws, the file the player reads for the movie's
".swf" name: Notifications.hx -> notifications.fws, Loading.hx -> loading.fws, MainMenu.hx ->
main.fws, MainLanguages.hx -> mainlanguages.fws, MainTutorial.hx -> maintutorial.fws. The race HUD's
movie stays the level fixture's own, which draws the HUD and the results and leaves the results for
the main menu. Exits 77 when haxe is not installed, 1 when it fails.
"""
import os
import shutil
import subprocess
import sys
import tempfile

MOVIES = [("Notifications", "notifications.fws"), ("Loading", "loading.fws"), ("MainMenu", "main.fws"),
          ("MainLanguages", "mainlanguages.fws"), ("MainTutorial", "maintutorial.fws")]
# Helpers the movies share, compiled into each movie that uses them.
SHARED = ["MenuText"]


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    source, fixture = sys.argv[1], sys.argv[2]
    if shutil.which("haxe") is None:
        print("haxe is not installed; the menu movies cannot be made")
        return 77
    menus = os.path.join(fixture, "data", "ui", "menus")
    os.makedirs(menus, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        for main_class, target in MOVIES:
            shutil.copy(os.path.join(source, main_class + ".hx"), work)
            for shared in SHARED:
                shutil.copy(os.path.join(source, shared + ".hx"), work)
            movie = main_class + ".swf"
            result = subprocess.run(["haxe", "-main", main_class, "-swf", movie, "-swf-header", "480:320:30:336699"],
                                    cwd=work, capture_output=True, text=True)
            if result.returncode != 0:
                print("haxe failed on " + main_class + ":\n" + result.stdout + result.stderr)
                return 1
            shutil.copy(os.path.join(work, movie), os.path.join(menus, target))
            print("wrote " + os.path.join(menus, target))
    return 0


if __name__ == "__main__":
    sys.exit(main())
