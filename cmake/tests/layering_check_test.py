#!/usr/bin/env python3
"""Cases of the layering check, each over a small planted tree."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import layering_check  # noqa: E402

ROOT_LIST = """project(planted)
# Libraries, lowest first.
set(KOVO_LIBRARY_FOLDERS
  core
  game/online
  game/online/bindings
  game/ui
)
"""

# The clean tree: every include goes down the list or stays inside its library; a test may reach any
# library, and a quoted system header ends in the system folder.
CLEAN_TREE = {
    "core/log.h": '#pragma once\n#include <string>\n',
    "core/log.cpp": '#include "core/log.h"\n#include "sys_header.h"\n',
    "game/online/manager.h": '#include "core/log.h"\n',
    "game/online/manager.cpp": '#include "manager.h"\n#include "game/online/manager.h"\n',
    "game/online/bindings/packages.h": '#include "game/online/manager.h"\n',
    "game/ui/menu.cpp": '#include "game/online/bindings/packages.h"\n#include "../online/manager.h"\n',
    "core/tests/log_test.cpp": '#include "game/ui/menu.h"\n',
    "core/fuzz/log_fuzz.cpp": '#include "game/ui/menu.h"\n',
    "game/main.cpp": '#include "game/ui/menu.cpp"\n',
    # Each library links what it includes: through DEPS, PRIVATE_DEPS, a variable or a later
    # target_link_libraries; a test may link a library listed later.
    "core/CMakeLists.txt": "kovo_library(core)\n",
    "game/online/CMakeLists.txt": "kovo_library(game_online DEPS $<TARGET_NAME_IF_EXISTS:core>)\n",
    "game/online/bindings/CMakeLists.txt": "kovo_library(game_online_bindings\n  PRIVATE_DEPS game_online # the manager\n"
                                           "  TEST_DEPS game_ui)\n",
    "game/ui/CMakeLists.txt": "set(UI_DEPS game_online)\nkovo_library(game_ui DEPS ${UI_DEPS})\n"
                              "target_link_libraries(game_ui PUBLIC game_online_bindings)\n",
}


def plant(root, files):
    with open(os.path.join(root, "CMakeLists.txt"), "w") as file:
        file.write(ROOT_LIST)
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as file:
            file.write(text)


class LayeringCheckTest(unittest.TestCase):
    def faults(self, changes):
        files = dict(CLEAN_TREE)
        files.update(changes)
        with tempfile.TemporaryDirectory() as root, tempfile.TemporaryDirectory() as system:
            with open(os.path.join(system, "sys_header.h"), "w") as file:
                file.write("")
            plant(root, files)
            return layering_check.check(root, [system])

    def test_clean_tree_passes(self):
        self.assertEqual(self.faults({}), [])

    def test_faults(self):
        cases = [
            ("an include of a library listed later",
             {"core/log.cpp": '#include "game/ui/menu.cpp"\n'},
             'core/log.cpp:1: "game/ui/menu.cpp" reaches game/ui, listed after core'),
            ("a parent folder reaching its deeper library, listed after it",
             {"game/online/manager.cpp": '\n#include "game/online/bindings/packages.h"\n'},
             'game/online/manager.cpp:2: "game/online/bindings/packages.h" reaches game/online/bindings, '
             'listed after game/online'),
            ("an upward include found beside the file",
             {"game/online/bindings/up.h": '#include "../../ui/menu.cpp"\n'},
             'game/online/bindings/up.h:1: "../../ui/menu.cpp" reaches game/ui, listed after game/online/bindings'),
            ("an include of a missing file",
             {"game/ui/menu.cpp": '#include "game/ui/gone.h"\n'},
             'game/ui/menu.cpp:1: "game/ui/gone.h" resolves to no file'),
            ("a missing file in a file of no library",
             {"game/main.cpp": '#include "game/main_options.h"\n'},
             'game/main.cpp:1: "game/main_options.h" resolves to no file'),
            ("two headers including each other",
             {"game/ui/a.h": '#include "game/ui/b.h"\n', "game/ui/b.h": '#include "a.h"\n'},
             "include cycle: game/ui/a.h -> game/ui/b.h -> game/ui/a.h"),
            ("a library including one it does not link",
             {"game/online/bindings/packages.h": '#include "game/online/manager.h"\n#include "core/log.h"\n'},
             'game/online/bindings/packages.h:2: "core/log.h" is of core, which game_online_bindings does not link'),
            ("a library linking one listed later",
             {"core/CMakeLists.txt": "kovo_library(core DEPS game_ui)\n"},
             "core/CMakeLists.txt: core links game_ui, listed after it"),
            ("a listed folder that is not there",
             {"CMakeLists.txt": ROOT_LIST.replace("  core\n", "  core\n  game/gone\n")},
             "CMakeLists.txt: listed library folder game/gone does not exist"),
        ]
        for why, changes, expected in cases:
            with self.subTest(why):
                self.assertEqual(self.faults(changes), [expected])

    def test_longer_cycle_is_named_once(self):
        faults = self.faults({"game/ui/a.h": '#include "game/ui/b.h"\n',
                              "game/ui/b.h": '#include "game/ui/c.h"\n',
                              "game/ui/c.h": '#include "game/ui/a.h"\n'})
        self.assertEqual(faults, ["include cycle: game/ui/a.h -> game/ui/b.h -> game/ui/c.h -> game/ui/a.h"])

    def test_missing_list_is_a_fault(self):
        with tempfile.TemporaryDirectory() as root:
            with open(os.path.join(root, "CMakeLists.txt"), "w") as file:
                file.write("project(empty)\n")
            self.assertEqual(layering_check.check(root, []), ["CMakeLists.txt: no KOVO_LIBRARY_FOLDERS list"])


# A tree of the top-level rooms, each including only what stands below it.
ROOMS_LIST = """project(rooms)
set(KOVO_LIBRARY_FOLDERS
  host
  engine/core
  libs/orlet
  libs/a
  promo
  libs/gameoptions
  source/platform/ios
  game/ui
)
"""

ROOMS_TREE = {
    "host/host.h": "#pragma once\n",
    "engine/core/log.h": '#include "host/host.h"\n',
    "libs/orlet/record.h": "#pragma once\n",
    "libs/a/a.h": '#include "engine/core/log.h"\n',
    "libs/gameoptions/options.cpp": '#include "promo/popup.h"\n',
    "promo/popup.h": '#include "libs/a/a.h"\n',
    "source/platform/ios/app.h": '#include "engine/core/log.h"\n',
    "game/ui/menu.h": '#include "source/platform/ios/app.h"\n#include "promo/popup.h"\n',
    "data/writer.cpp": '#include "libs/orlet/record.h"\n#include "engine/core/log.h"\n',
}


class RoomsCheckTest(unittest.TestCase):
    def faults(self, changes):
        files = dict(ROOMS_TREE)
        files.update(changes)
        with tempfile.TemporaryDirectory() as root:
            with open(os.path.join(root, "CMakeLists.txt"), "w") as file:
                file.write(ROOMS_LIST)
            for path, text in files.items():
                full = os.path.join(root, path)
                os.makedirs(os.path.dirname(full), exist_ok=True)
                with open(full, "w") as file:
                    file.write(text)
            return layering_check.check(root, [])

    def room_faults(self, changes):
        return [fault for fault in self.faults(changes) if "reaches the " in fault]

    def test_rooms_in_order_and_the_layouts_own_pairs_pass(self):
        self.assertEqual(self.room_faults({}), [])

    def test_an_include_up_between_rooms_fails(self):
        cases = [
            ("the host including the engine", {"host/host.h": '#include "engine/core/log.h"\n'},
             'host/host.h:1: "engine/core/log.h" reaches the engine, above the host'),
            ("the engine including a library", {"engine/core/log.h": '#include "libs/a/a.h"\n'},
             'engine/core/log.h:1: "libs/a/a.h" reaches the libraries, above the engine'),
            ("the engine including the platform classes",
             {"engine/core/log.h": '#include "source/platform/ios/app.h"\n'},
             'engine/core/log.h:1: "source/platform/ios/app.h" reaches the platform, above the engine'),
            ("a library including the game", {"libs/a/a.h": '#include "game/ui/menu.h"\n'},
             'libs/a/a.h:1: "game/ui/menu.h" reaches the game, above the libraries'),
            ("a library other than the promotion's own including promo",
             {"libs/a/a.cpp": '#include "promo/popup.h"\n'},
             'libs/a/a.cpp:1: "promo/popup.h" reaches the promotion, above the libraries'),
            ("a data writer including the game", {"data/writer.cpp": '#include "game/ui/menu.h"\n'},
             'data/writer.cpp:1: "game/ui/menu.h" reaches the game, above the data'),
        ]
        for why, changes, expected in cases:
            with self.subTest(why):
                self.assertEqual(self.room_faults(changes), [expected])


if __name__ == "__main__":
    unittest.main()
