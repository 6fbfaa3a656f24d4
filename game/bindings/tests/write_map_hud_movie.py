#!/usr/bin/env python3
"""Compiles the map-bindings HUD movie with Haxe into a level fixture's data folder.

usage: write_map_hud_movie.py HAXE_SOURCE_DIR FIXTURE_DIR [MOVIE_FILE]

The movie becomes FIXTURE_DIR/data/ui/menus/MOVIE_FILE (mainhud.fws, the race HUD's movie, when
none is named). Exits 77 when haxe is not installed, 1 when it fails.
"""
import os
import shutil
import subprocess
import sys
import tempfile


def main():
    if len(sys.argv) not in (3, 4):
        print(__doc__, file=sys.stderr)
        return 2
    source, fixture = sys.argv[1], sys.argv[2]
    movie = sys.argv[3] if len(sys.argv) == 4 else "mainhud.fws"
    if shutil.which("haxe") is None:
        print("haxe is not installed; the map-bindings HUD movie cannot be made")
        return 77
    menus = os.path.join(fixture, "data", "ui", "menus")
    os.makedirs(menus, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        shutil.copy(os.path.join(source, "Main.hx"), work)
        result = subprocess.run(["haxe", "-main", "Main", "-swf", "hud.swf", "-swf-header", "480:320:30:336699"],
                                cwd=work, capture_output=True, text=True)
        if result.returncode != 0:
            print("haxe failed:\n" + result.stdout + result.stderr)
            return 1
        shutil.copy(os.path.join(work, "hud.swf"), os.path.join(menus, movie))
    print("wrote " + os.path.join(menus, movie))
    return 0


if __name__ == "__main__":
    sys.exit(main())
