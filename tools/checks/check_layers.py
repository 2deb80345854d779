#!/usr/bin/env python3
"""Holds every #include and every link line of the project against the layering table.

The table (layers.txt beside this file) says, folder by folder, which project folders, Qt modules
and other libraries a folder may use. This program reads the includes of every C and C++ file
under the checked folders and resolves each one: to the project folder that holds the header
(headers of a library may live in its subfolders), to the Qt module whose include folder has it
(<QWidget> as well as <QtWidgets/QWidget>), to a library of the table, or to the C, C++ and system
headers that every folder may use. With --targets (written by CMake when it configures) it also
reads what each target links. Anything a folder may not use, and any folder without a row, fails
the check with a message that says what to change.

    check_layers.py [--source-dir TOP] [--targets FILE] [--qt-include DIR] [--cxx COMPILER]
    check_layers.py --print-table      (what each row may use in the end, through its folders)

By hand, without --targets (only the includes):  python3 tools/checks/check_layers.py
With the link lines too, after a build:  ctest --test-dir build -R layering --output-on-failure
"""

import argparse
import fnmatch
import functools
import os
import re
import subprocess
import sys
from dataclasses import dataclass, field

CHECKED_FOLDERS = ("src", "tests", "bench", "fuzz", "tools")
SOURCE_SUFFIXES = (".c", ".cc", ".cpp", ".cxx", ".h", ".hh", ".hpp", ".hxx", ".inl", ".h.in")
INCLUDE_RE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
# Packages whose headers every folder may include: the C library and the kernel's interfaces.
SYSTEM_PACKAGES = ("libc6-dev", "linux-libc-dev")


@dataclass
class Row:
    folder: str
    line: int
    folders: list = field(default_factory=list)
    qt: list = field(default_factory=list)
    libs: list = field(default_factory=list)


@dataclass
class Library:
    name: str
    headers: list
    links: list


@dataclass
class Rule:
    kind: str  # "never" or "only"
    folders: list
    things: list
    line: int


class Table:
    def __init__(self, path):
        self.path = path
        self.rows = {}
        self.libraries = {}
        self.rules = []
        self.problems = []
        self._parse()
        self._effective = {}

    def _parse(self):
        section = None
        with open(self.path, encoding="utf-8") as f:
            for number, raw in enumerate(f, 1):
                text = raw.split("#", 1)[0].strip()
                if not text:
                    continue
                if text.startswith("[") and text.endswith("]"):
                    section = text[1:-1]
                    continue
                where = f"{self.path}:{number}"
                if section == "folders":
                    cols = [c.strip() for c in text.split("|")]
                    if len(cols) != 4:
                        self.problems.append(f"{where}: a row has four columns separated by '|'")
                        continue
                    folder = cols[0].rstrip("/")
                    if folder in self.rows:
                        self.problems.append(f"{where}: {folder} has a row already")
                    self.rows[folder] = Row(folder, number, *(_words(c) for c in cols[1:]))
                elif section == "libraries":
                    cols = [c.strip() for c in text.split("|")]
                    if len(cols) != 3:
                        self.problems.append(f"{where}: a library has three columns "
                                             "separated by '|'")
                        continue
                    self.libraries[cols[0]] = Library(cols[0], _words(cols[1]), _words(cols[2]))
                elif section == "rules":
                    m = re.fullmatch(r"(never|only)\s+(.+?)\s*->\s*(.+)", text)
                    if not m:
                        self.problems.append(f"{where}: a rule reads 'never FOLDERS -> THINGS' "
                                             "or 'only FOLDERS -> THINGS'")
                        continue
                    self.rules.append(Rule(m[1], _words(m[2]), _words(m[3]), number))
                else:
                    self.problems.append(f"{where}: text outside [folders], [libraries], [rules]")

    def row_of(self, path):
        """The row that covers a file or folder (relative to the top), or None."""
        folder = path
        while folder:
            if folder in self.rows:
                return self.rows[folder]
            folder = os.path.dirname(folder)
        return None

    def effective(self, row, trail=()):
        """(folders, Qt modules, libraries) a row may use, through the folders it names."""
        if row.folder in self._effective:
            return self._effective[row.folder]
        if row.folder in trail:
            raise CycleError(list(trail[trail.index(row.folder):]) + [row.folder])
        folders, qt, libs = set(), set(row.qt), set(row.libs)
        for name in row.folders:
            used = self.rows.get(name)
            if used is None:
                continue  # reported by validate()
            folders.add(name)
            f, q, l = self.effective(used, trail + (row.folder,))
            folders |= f
            qt |= q
            libs |= l
        result = (folders, qt, libs)
        self._effective[row.folder] = result
        return result

    def validate(self, qt_modules):
        problems = list(self.problems)
        for row in self.rows.values():
            where = f"{self.path}:{row.line}"
            for name in row.folders:
                if name not in self.rows:
                    problems.append(f"{where}: {row.folder} uses {name}, which has no row")
            for name in row.libs:
                if name not in self.libraries:
                    problems.append(f"{where}: {row.folder} uses the library {name}, which is "
                                    "not under [libraries]")
            for name in row.qt:
                if qt_modules is not None and name not in qt_modules:
                    problems.append(f"{where}: {row.folder} uses the Qt module {name}, which has "
                                    "no include folder Qt" + name)
        try:
            for row in self.rows.values():
                self.effective(row)
        except CycleError as e:
            problems.append(f"{self.path}: these folders use each other in a circle, so one of "
                            f"them uses a folder above it: {' -> '.join(e.cycle)}")
            return problems
        for rule in self.rules:
            where = f"{self.path}:{rule.line}"
            for row in self.rows.values():
                covered = any(_under(row.folder, f) for f in rule.folders)
                if rule.kind == "never" and covered:
                    folders, qt, libs = self.effective(row)
                    for thing in rule.things:
                        hits = [f for f in folders if _under(f, thing)] if "/" in thing else \
                               [m for m in qt | libs if fnmatch.fnmatchcase(m, thing)]
                        for hit in sorted(hits):
                            problems.append(f"{where}: {row.folder} may use {hit} (row at line "
                                            f"{row.line}), which the rule 'never ... -> {thing}' "
                                            "forbids")
                elif rule.kind == "only" and not covered:
                    for thing in rule.things:
                        if "/" in thing:
                            hits = [n for n in row.folders if _under(n, thing)]
                        else:
                            hits = [n for n in row.qt + row.libs if fnmatch.fnmatchcase(n, thing)]
                        for hit in hits:
                            problems.append(f"{where}: {row.folder} names {hit} (row at line "
                                            f"{row.line}), but only {' '.join(rule.folders)} may")
        return problems

    def describe(self, row):
        folders, qt, libs = self.effective(row)
        return (f"{row.folder} may use: project folders {_list(folders)}; Qt {_list(qt)}; "
                f"libraries {_list(libs)} (row at {self.path}:{row.line})")

    def library_of_header(self, include):
        for lib in self.libraries.values():
            if any(fnmatch.fnmatchcase(include, p) for p in lib.headers):
                return lib.name
        return None

    def library_of_link(self, item):
        for lib in self.libraries.values():
            if item in lib.links:
                return lib.name
        return None


class CycleError(Exception):
    def __init__(self, cycle):
        super().__init__(cycle)
        self.cycle = cycle


def _words(text):
    return [] if text == "-" else text.split()


def _under(path, folder):
    return path == folder or path.startswith(folder + "/")


def _list(items):
    return ", ".join(sorted(items)) if items else "none"


def _rel_posix(path, top):
    return os.path.relpath(path, top).replace(os.sep, "/")


class Resolver:
    """Finds what an #include names: a project file, a Qt module, a library or the system."""

    def __init__(self, top, files, table, qt_include, cxx):
        self.top = top
        self.table = table
        # Project files by the name an #include gives them, each with the path it is found under
        # (generated headers take the name that CMake or AUTOUIC gives them in the build tree).
        self.by_name = {}
        for rel in files:
            key = rel
            if rel.endswith(".in"):
                key = rel[:-3]  # configure_file writes Name.h for Name.h.in
            elif rel.endswith(".ui"):
                key = os.path.join(os.path.dirname(rel), "ui_" + os.path.basename(rel)[:-3] + ".h")
            self.by_name.setdefault(os.path.basename(key), []).append((key, rel))
        self.qt_include = qt_include
        self.qt_modules = None
        if qt_include:
            self.qt_modules = {d[2:]: os.path.join(qt_include, d) for d in os.listdir(qt_include)
                               if d.startswith("Qt") and os.path.isdir(os.path.join(qt_include, d))}
        self.system_dirs = _compiler_include_dirs(cxx)
        self.system_files = _package_files(SYSTEM_PACKAGES)

    def project(self, including, kind, include):
        """Project files an include may name (for "...", the one beside the including file)."""
        candidates = self.by_name.get(os.path.basename(include), [])
        if kind == '"':
            beside = os.path.normpath(os.path.join(os.path.dirname(including), include))
            beside = beside.replace(os.sep, "/")
            for key, rel in candidates:
                if key == beside:
                    return [rel]
        suffix = "/" + include
        return [rel for key, rel in candidates if ("/" + key).endswith(suffix)]

    def qt(self, include):
        """Qt modules whose include folders hold the header."""
        if self.qt_modules is None:
            return []
        first, _, rest = include.partition("/")
        if rest and first.startswith("Qt") and first[2:] in self.qt_modules:
            return [first[2:]]
        if not rest:
            return sorted(m for m, d in self.qt_modules.items()
                          if os.path.isfile(os.path.join(d, include)))
        return []

    def system(self, include):
        """(path, True when every folder may use it) of a header the compiler finds by itself."""
        for d in self.system_dirs:
            path = os.path.join(d, include)
            if os.path.isfile(path):
                real = os.path.realpath(path)
                compilers = ("/c++/", "/gcc/", "/clang/", "/llvm-")
                if any(c in d + "/" for c in compilers) or self.system_files is None:
                    return path, True
                return path, path in self.system_files or real in self.system_files
        return None, False


def _qt_headers_folder():
    try:
        out = subprocess.run(["qtpaths6", "--query", "QT_INSTALL_HEADERS"], capture_output=True,
                             text=True, timeout=60)
    except (OSError, subprocess.SubprocessError):
        return None
    folder = out.stdout.strip()
    return folder if out.returncode == 0 and os.path.isdir(folder) else None


@functools.lru_cache(maxsize=None)
def _compiler_include_dirs(cxx):
    try:
        out = subprocess.run([cxx, "-x", "c++", "-E", "-v", os.devnull], capture_output=True,
                             text=True, timeout=60).stderr
    except (OSError, subprocess.SubprocessError):
        return ["/usr/include"]
    dirs, inside = [], False
    for line in out.splitlines():
        if line.startswith("#include <...> search starts here"):
            inside = True
        elif line.startswith("End of search list"):
            break
        elif inside:
            dirs.append(os.path.normpath(line.strip()))
    return dirs or ["/usr/include"]


@functools.lru_cache(maxsize=None)
def _package_files(packages):
    """Files of the system's C library packages; None where dpkg cannot tell (then all pass)."""
    try:
        out = subprocess.run(["dpkg-query", "-L", *packages], capture_output=True, text=True,
                             timeout=60)
    except (OSError, subprocess.SubprocessError):
        return None
    if out.returncode != 0:
        return None
    return set(line.strip() for line in out.stdout.splitlines() if line.startswith("/"))


def source_files(top):
    files = []
    for base in CHECKED_FOLDERS:
        for root, dirs, names in os.walk(os.path.join(top, base)):
            dirs[:] = sorted(d for d in dirs if not d.startswith("."))
            for name in sorted(names):
                if name.endswith(SOURCE_SUFFIXES) or name.endswith(".ui"):
                    files.append(_rel_posix(os.path.join(root, name), top))
    return files


def includes_of(path):
    """(line number, '<' or '"', name) of each include, comments left out."""
    with open(path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    # Blank out comments but keep the line breaks, so that line numbers stay right.
    text = re.sub(r"/\*.*?\*/", lambda m: "\n" * m[0].count("\n"), text, flags=re.S)
    result = []
    for number, line in enumerate(text.splitlines(), 1):
        line = line.split("//", 1)[0]
        m = INCLUDE_RE.match(line)
        if m:
            result.append((number, m[1], m[2].strip()))
    return result


def check_includes(top, table, resolver, files):
    problems = []
    missing_rows = {}
    for rel in files:
        if rel.endswith(".ui"):
            continue
        row = table.row_of(os.path.dirname(rel))
        if row is None:
            missing_rows.setdefault(_first_unruled(rel, table), []).append(rel)
            continue
        folders, qt, libs = table.effective(row)
        for number, kind, include in includes_of(os.path.join(top, rel)):
            where = f"{rel}:{number}: #include {kind}{include}{'>' if kind == '<' else kind}"
            if include.endswith(".moc") or include.startswith("moc_"):
                continue  # written by moc from the same folder
            project = resolver.project(rel, kind, include)
            if project:
                owners = {}
                for p in project:
                    owner = table.row_of(os.path.dirname(p))
                    owners[owner.folder if owner else os.path.dirname(p)] = p
                if any(o == row.folder or o in folders for o in owners):
                    continue
                found = " or ".join(f"{p} (of {o})" for o, p in sorted(owners.items()))
                problems.append(f"{where} is {found}, which {row.folder} may not use.\n"
                                f"    {table.describe(row)}")
                continue
            modules = resolver.qt(include)
            if modules:
                if any(m in qt for m in modules):
                    continue
                problems.append(f"{where} belongs to Qt {' or '.join(modules)}, which "
                                f"{row.folder} may not use.\n    {table.describe(row)}")
                continue
            lib = table.library_of_header(include)
            if lib:
                if lib not in libs:
                    problems.append(f"{where} belongs to the library {lib}, which {row.folder} "
                                    f"may not use.\n    {table.describe(row)}")
                continue
            path, everyone = resolver.system(include)
            if path and everyone:
                continue
            if path:
                problems.append(f"{where} is {path}, a header of a library that is not under "
                                f"[libraries] of {table.path}: add the library there (its headers "
                                "and link items) and name it in the rows that may use it")
            else:
                problems.append(f"{where} names no header of the project, of Qt, of a library "
                                f"under [libraries] of {table.path}, or of the system")
    for folder, rels in sorted(missing_rows.items()):
        more = f" and {len(rels) - 1} more files" if len(rels) > 1 else ""
        problems.append(_missing_row_message(table, folder, f"holds {rels[0]}{more}"))
    return problems


def _first_unruled(rel, table):
    """The top-most folder of a path that no row covers (src/talkhub for src/talkhub/x/y.cpp)."""
    parts = os.path.dirname(rel).split("/")
    for n in range(2, len(parts) + 1):
        candidate = "/".join(parts[:n])
        if not any(_under(r, candidate) or _under(candidate, r) for r in table.rows):
            return candidate
    return os.path.dirname(rel)


def _missing_row_message(table, folder, what):
    return (f"{folder} {what}, but no row of {table.path} covers it. Add a row under [folders]:\n"
            f"    {folder} | <project folders it uses> | <Qt modules> | <libraries>\n"
            "  naming only folders below it (for example src/common), Qt modules such as Core or "
            "Gui, and libraries listed under [libraries].")


def read_targets(path):
    """(name, type, source folder, link items) of each target, as CMake wrote them."""
    targets = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line:
                continue
            name, kind, folder, links = (line.split("\t") + ["", "", ""])[:4]
            targets.append((name, kind, folder, [l for l in links.split(";") if l]))
    return targets


def check_links(top, table, targets):
    problems = []
    folder_of_target = {}
    for name, _, folder, _ in targets:
        folder_of_target[name] = _rel_posix(folder, top)
    for name, kind, folder, links in targets:
        rel = _rel_posix(folder, top)
        if rel.startswith(".."):
            continue  # a target from outside the source tree
        row = table.row_of(rel)
        if row is None:
            problems.append(_missing_row_message(table, _first_unruled(rel + "/x", table),
                                                 f"defines the target {name}"))
            continue
        folders, qt, libs = table.effective(row)
        for item in links:
            if item.startswith("::@"):
                # CMake's marks around items linked from another folder's CMakeLists.txt
                continue
            where = f"{rel}/CMakeLists.txt: {name} links {item}"
            if item in folder_of_target:
                owner = table.row_of(folder_of_target[item])
                owner_name = owner.folder if owner else folder_of_target[item]
                if owner_name == row.folder or owner_name in folders:
                    continue
                problems.append(f"{where}, a library of {owner_name}, which {row.folder} may not "
                                f"use.\n    {table.describe(row)}")
                continue
            m = re.fullmatch(r"Qt6?::(\w+)", item)
            if m:
                if m[1] not in qt:
                    problems.append(f"{where}, Qt {m[1]}, which {row.folder} may not use.\n"
                                    f"    {table.describe(row)}")
                continue
            lib = table.library_of_link(item)
            if lib:
                if lib not in libs:
                    problems.append(f"{where}, of the library {lib}, which {row.folder} may not "
                                    f"use.\n    {table.describe(row)}")
                continue
            problems.append(f"{where}, which is no project target, no Qt module and no link item "
                            f"of a library under [libraries] of {table.path}: add it there")
    return problems


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--source-dir", default=os.path.dirname(os.path.dirname(here)))
    parser.add_argument("--table", help="default: tools/checks/layers.txt of the source tree")
    parser.add_argument("--targets", help="target list written by CMake (link check)")
    parser.add_argument("--qt-include", help="Qt's include folder (the one holding QtCore); "
                        "default: what qtpaths6 says")
    parser.add_argument("--cxx", default=os.environ.get("CXX", "c++"))
    parser.add_argument("--print-table", action="store_true")
    args = parser.parse_args(argv)

    top = os.path.abspath(args.source_dir)
    if not args.qt_include:
        args.qt_include = _qt_headers_folder()
    table_path = os.path.abspath(args.table or os.path.join(top, "tools", "checks", "layers.txt"))
    table = Table(table_path)
    if table_path.startswith(top + os.sep):
        table.path = _rel_posix(table_path, top)  # messages name it as a developer sees it
    files = source_files(top)
    resolver = Resolver(top, files, table, args.qt_include, args.cxx)

    problems = table.validate(set(resolver.qt_modules) if resolver.qt_modules else None)
    if problems:
        return report(problems, table.path, "Mend the table (its head says how it reads).")
    if args.print_table:
        for row in table.rows.values():
            print(table.describe(row))
        return 0
    problems = check_includes(top, table, resolver, files)
    checked = f"{len(files)} files"
    if args.targets:
        targets = read_targets(args.targets)
        if not targets:
            return report([f"{args.targets} lists no target: CMake wrote it wrong"], "the build",
                          "See nw_add_layering_check in cmake/NodewiseChecks.cmake.")
        problems += check_links(top, table, targets)
        checked += f" and {len(targets)} targets"
    if problems:
        return report(problems, checked,
                      f"Each folder may use only what its row of {table.path} allows: move the "
                      "code to a folder that may use it, or, where the architecture allows it, "
                      "change the row.")
    print(f"layering: {checked} keep to {table.path}")
    return 0


def report(problems, checked, advice):
    for p in problems:
        print(f"layering: {p}", file=sys.stderr)
    print(f"layering: {len(problems)} problem(s) in {checked}. {advice}", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
