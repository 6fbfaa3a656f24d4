#!/usr/bin/env python3
"""Checks the include lines of the project's production sources against its library order.

The root CMakeLists.txt lists the library folders lowest first (KOVO_LIBRARY_FOLDERS). Every source
and header of a library folder belongs to the deepest listed folder that holds it; tests/, fuzz/ and
bench/ folders (and folders named *_tests) are not production code. A quoted include is resolved as the compiler does: beside the
including file first, then in the include directories the libraries declare (the project root, and
the system folders, where a quoted include of an outside header ends). The check fails on:
  - a quoted include from a library to a library listed after it;
  - a quoted include that resolves to no file;
  - an include cycle among the production files;
  - a library that includes another's header without linking it itself (DEPS or PRIVATE_DEPS of its
    kovo_library, or a target_link_libraries of its target in its own CMakeLists.txt), or that links a
    library listed after it;
  - an include that runs up between the top-level rooms (ROOM_RULES): the host includes nothing of
    the project, the engine nothing of the platform classes, the libraries, the promotion classes,
    the social framework, the game or the data; the libraries nothing of the game, the platform
    classes or the data, nor of the promotion classes and the social framework that stand on them;
    the data writers only the formats they write.

Usage: layering_check.py PROJECT_ROOT [SYSTEM_INCLUDE_DIR...]
"""

import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".hh", ".inl", ".c", ".cc", ".cpp")
NOT_PRODUCTION = {"tests", "fuzz", "bench"}
SKIPPED_TOP = {"build", ".git", ".ci"}
INCLUDE_LINE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


# The top-level rooms, by the first folders of a path; a path of no room (cmake/, scripts/) is
# not checked here.
ROOMS = (
    ("host/", "host"),
    ("engine/", "engine"),
    ("bundle/", "engine"),  # the packed-blob reader belongs to the engine's core
    ("source/platform/ios/", "platform"),
    ("libs/", "libraries"),
    ("promo/", "promotion"),
    ("social_framework/", "social framework"),
    ("game/", "game"),
    ("data/", "data"),
)

# Each room and the rooms its production files must not include.
ROOM_RULES = {
    "host": {"engine", "platform", "libraries", "promotion", "social framework", "game", "data"},
    "engine": {"platform", "libraries", "promotion", "social framework", "game", "data"},
    "libraries": {"platform", "promotion", "social framework", "game", "data"},
    "promotion": {"platform", "game", "data"},
    "social framework": {"platform", "game", "data"},
    "platform": {"game", "data"},
    "data": {"host", "platform", "libraries", "promotion", "social framework", "game"},
}

# Includes across rooms that the layout itself gives, as (prefix of the including file, prefix of
# the included file): the engine's media glue stands over the audio engine, the Flash player's
# strings and the entity records; the promotion subsystem lies in libs/XPN_TRACKING and promo/, and
# the device options library uses it; the data writers write the entity records and the Flash
# player's movies.
ROOM_EXCEPTIONS = (
    ("engine/ext/", "libs/wux1.1/src/"),
    ("engine/ext/", "libs/flinta/"),
    ("engine/ext/", "libs/orlet/"),
    ("libs/XPN_TRACKING/", "promo/"),
    ("libs/gameoptions/", "promo/"),
    ("data/", "libs/orlet/"),
    ("data/", "libs/flinta/"),
)


def room_of(path):
    for prefix, room in ROOMS:
        if path.startswith(prefix):
            return room
    return None


def room_fault(path, target):
    """The room the include must not reach, or None when it may."""
    room, target_room = room_of(path), room_of(target)
    if room is None or target_room is None or target_room not in ROOM_RULES.get(room, ()):
        return None
    if any(path.startswith(source) and target.startswith(reached) for source, reached in ROOM_EXCEPTIONS):
        return None
    return target_room


def is_test_folder(name):
    return name in NOT_PRODUCTION or name.endswith("_tests")


def read_library_folders(root):
    """The KOVO_LIBRARY_FOLDERS list of the root CMakeLists.txt, in its order."""
    with open(os.path.join(root, "CMakeLists.txt"), encoding="utf-8") as file:
        text = file.read()
    match = re.search(r"set\(\s*KOVO_LIBRARY_FOLDERS\s+([^)]*)\)", text)
    if not match:
        return None
    folders = []
    for line in match.group(1).splitlines():
        line = line.split("#", 1)[0].strip()
        folders.extend(word for word in line.split() if word)
    return folders


def cmake_words(text):
    """The words of a CMake file, comments dropped."""
    return re.sub(r"#[^\n]*", "", text)


def library_links(root, folder):
    """(target, set of the libraries it links) of a folder's kovo_library, or (None, None)."""
    path = os.path.join(root, folder, "CMakeLists.txt")
    if not os.path.isfile(path):
        return None, None
    with open(path, encoding="utf-8") as file:
        text = cmake_words(file.read())
    call = re.search(r"\bkovo_library\(\s*([^\s)]+)([^)]*)\)", text)
    if not call:
        return None, None
    target = call.group(1)
    variables = {name: value.split() for name, value in re.findall(r"\bset\(\s*(\w+)\s+([^)]*)\)", text)}
    links = set()
    section = None
    for word in call.group(2).split():
        if word in ("DEPS", "PRIVATE_DEPS", "TEST_DEPS", "TEST_PROPERTIES"):
            section = word
        elif section in ("DEPS", "PRIVATE_DEPS"):
            # A link that stands only when the target exists still names it.
            links.add(re.sub(r"^\$<TARGET_NAME_IF_EXISTS:(.*)>$", r"\1", word))
    for arguments in re.findall(r"\btarget_link_libraries\(\s*" + re.escape(target) + r"\s+([^)]*)\)", text):
        links.update(word for word in arguments.split() if word not in ("PUBLIC", "PRIVATE", "INTERFACE"))
    expanded = set()
    for word in links:
        variable = re.fullmatch(r"\$\{(\w+)\}", word)
        expanded.update(variables.get(variable.group(1), []) if variable else [word])
    return target, expanded


def production_files(root):
    """Every production source and header of the tree, as paths relative to the root."""
    files = []
    for directory, subdirs, names in os.walk(root):
        relative = os.path.relpath(directory, root)
        parts = [] if relative == "." else relative.split(os.sep)
        if parts and parts[0] in SKIPPED_TOP or any(is_test_folder(part) for part in parts):
            subdirs[:] = []
            continue
        subdirs[:] = sorted(d for d in subdirs if not d.startswith("."))
        for name in sorted(names):
            if name.endswith(SOURCE_SUFFIXES):
                files.append(os.path.normpath(os.path.join(relative, name)))
    return files


def owning_library(path, folders):
    """The deepest listed folder holding the path, or None for a file of no library."""
    best = None
    for folder in folders:
        if path.startswith(folder + "/") and (best is None or len(folder) > len(best)):
            best = folder
    return best


def quoted_includes(root, path):
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as file:
        for number, line in enumerate(file, 1):
            match = INCLUDE_LINE.match(line)
            if match:
                yield number, match.group(1)


def resolve(root, path, name, system_dirs):
    """('project', relative path), ('system', None) or (None, None) when the include finds no file."""
    for base in (os.path.dirname(path), ""):
        candidate = os.path.normpath(os.path.join(base, name))
        if not candidate.startswith("..") and os.path.isfile(os.path.join(root, candidate)):
            return "project", candidate
    for directory in system_dirs:
        if os.path.isfile(os.path.join(directory, name)):
            return "system", None
    return None, None


def find_cycles(graph):
    """Each include cycle once, as a list of files, found by a depth-first walk."""
    cycles = []
    state = {}
    stack = []
    for start in sorted(graph):
        if start in state:
            continue
        # An explicit stack of (node, iterator of its includes) keeps deep trees off Python's recursion limit.
        work = [(start, iter(sorted(graph[start])))]
        state[start] = "open"
        stack.append(start)
        while work:
            node, children = work[-1]
            child = next(children, None)
            if child is None:
                work.pop()
                stack.pop()
                state[node] = "done"
                continue
            if child not in graph:
                continue
            if state.get(child) == "open":
                cycles.append(stack[stack.index(child):] + [child])
            elif child not in state:
                state[child] = "open"
                stack.append(child)
                work.append((child, iter(sorted(graph[child]))))
    return cycles


def check(root, system_dirs):
    """The list of faults found, one line each."""
    folders = read_library_folders(root)
    if folders is None:
        return ["CMakeLists.txt: no KOVO_LIBRARY_FOLDERS list"]
    faults = []
    rank = {folder: index for index, folder in enumerate(folders)}
    for folder in folders:
        if not os.path.isdir(os.path.join(root, folder)):
            faults.append(f"CMakeLists.txt: listed library folder {folder} does not exist")
    targets = {}
    links = {}
    for folder in folders:
        target, linked = library_links(root, folder)
        if target:
            targets[folder] = target
            links[folder] = linked
    folder_of_target = {target: folder for folder, target in targets.items()}
    for folder in folders:
        for target in sorted(links.get(folder, ())):
            linked_folder = folder_of_target.get(target)
            if linked_folder and rank[linked_folder] > rank[folder]:
                faults.append(f"{folder}/CMakeLists.txt: {targets[folder]} links {target}, listed after it")
    unlinked = set()
    files = production_files(root)
    graph = {}
    for path in files:
        graph[path] = set()
        library = owning_library(path, folders)
        for number, name in quoted_includes(root, path):
            kind, target = resolve(root, path, name, system_dirs)
            if kind is None:
                faults.append(f'{path}:{number}: "{name}" resolves to no file')
                continue
            if kind == "system":
                continue
            graph[path].add(target)
            reached_room = room_fault(path, target)
            if reached_room:
                faults.append(f'{path}:{number}: "{name}" reaches the {reached_room}, '
                              f"above the {room_of(path)}")
            target_library = owning_library(target, folders)
            if library is None or target_library is None or target_library == library:
                continue
            if rank[target_library] > rank[library]:
                faults.append(f'{path}:{number}: "{name}" reaches {target_library}, '
                              f"listed after {library}")
            elif library in targets and target_library in targets and \
                    targets[target_library] not in links[library] and (library, target_library) not in unlinked:
                unlinked.add((library, target_library))
                faults.append(f'{path}:{number}: "{name}" is of {targets[target_library]}, '
                              f"which {targets[library]} does not link")
    for cycle in find_cycles(graph):
        faults.append("include cycle: " + " -> ".join(cycle))
    return faults


def main(argv):
    if len(argv) < 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    faults = check(argv[1], argv[2:])
    for fault in faults:
        print(fault)
    if faults:
        print(f"layering: {len(faults)} fault(s)")
        return 1
    print("layering: the includes keep the library order")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
