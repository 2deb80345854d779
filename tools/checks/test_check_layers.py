#!/usr/bin/env python3
"""Proves that the layering check finds what it is there to find, on a small tree of its own
(with a stand-in Qt include folder), so that a check that quietly passes everything is noticed."""

import contextlib
import io
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_layers  # noqa: E402

TABLE = """\
[folders]
src/base      | -                    | Core        | -
src/paint     | src/base             | Gui         | cairo
src/window    | src/paint            | Widgets     | -
src/voice     | src/base             | -           | -
tests/support | -                    | Core        | gtest
tests/paint   | src/paint tests/support | -        | -

[libraries]
cairo | cairo.h | PkgConfig::CAIRO
gtest | gtest/*  | GTest::gtest

[rules]
never src/base src/paint -> Widgets
only  src/window -> Widgets
never src/voice -> src/paint src/window
"""

# A tree that keeps to the table: headers in subfolders, both spellings of Qt headers, system
# headers, a library header, a generated header, and tests that use their layer.
CLEAN = {
    "src/base/Base.h": "#pragma once\n#include <QString>\n#include <vector>\n",
    "src/base/Version.h.in": "#define VERSION 1\n",
    "src/base/Base.cpp": '#include "Base.h"\n#include "Version.h"\n#include <unistd.h>\n',
    "src/paint/model/Shape.h": '#pragma once\n#include "Base.h"\n#include <QtGui/QImage>\n',
    "src/paint/Paint.cpp": '#include "Shape.h"\n#include "model/Shape.h"\n#include <cairo.h>\n'
                           "// #include <QWidget> in a comment is no include\n"
                           "/* and neither is\n#include <QWidget>\n*/\n",
    "src/window/Window.cpp": '#include "Shape.h"\n#include <QWidget>\n'
                             "#include <QtWidgets/QWidget>\n",
    "src/voice/Voice.cpp": '#include "Base.h"\n',
    "tests/support/Main.cpp": "#include <gtest/gtest.h>\n#include <QCoreApplication>\n",
    "tests/paint/PaintTest.cpp": '#include "Shape.h"\n#include <gtest/gtest.h>\n',
}

CLEAN_TARGETS = [
    ("base", "src/base", "Qt6::Core"),
    ("paint", "src/paint", "base;Qt6::Gui;PkgConfig::CAIRO"),
    ("window", "src/window", "paint;Qt6::Widgets"),
    ("support", "tests/support", "GTest::gtest;Qt6::Core"),
    ("test_paint", "tests/paint", "support;paint"),
]

QT_HEADERS = ["QtCore/QString", "QtCore/QCoreApplication", "QtGui/QImage", "QtWidgets/QWidget",
              "QtWidgets/QApplication"]


class LayeringCheck(unittest.TestCase):
    def run_check(self, files=None, targets=None, table=TABLE):
        files = dict(CLEAN if files is None else files)
        targets = CLEAN_TARGETS if targets is None else targets
        with tempfile.TemporaryDirectory() as top:
            for rel, text in list(files.items()) + [("tools/checks/layers.txt", table)]:
                _write(os.path.join(top, rel), text)
            for rel in QT_HEADERS:
                _write(os.path.join(top, "qt", rel), "")
            listing = os.path.join(top, "targets.tsv")
            _write(listing, "".join(f"{n}\tSTATIC_LIBRARY\t{os.path.join(top, d)}\t{l}\n"
                                    for n, d, l in targets))
            err, out = io.StringIO(), io.StringIO()
            with contextlib.redirect_stderr(err), contextlib.redirect_stdout(out):
                code = check_layers.main(["--source-dir", top, "--qt-include",
                                          os.path.join(top, "qt"), "--targets", listing])
        return code, err.getvalue()

    def assertFails(self, expected, **kwargs):
        code, err = self.run_check(**kwargs)
        self.assertEqual(code, 1, err)
        for text in expected:
            self.assertIn(text, err)

    def test_a_tree_that_keeps_to_the_table_passes(self):
        code, err = self.run_check()
        self.assertEqual(code, 0, err)

    def test_includes_that_break_the_layering_fail(self):
        # name: (file, its text, what the check must say)
        cases = {
            "widget header by class name": (
                "src/base/Bad.cpp", "#include <QWidget>\n",
                "src/base/Bad.cpp:1: #include <QWidget> belongs to Qt Widgets"),
            "widget header by module path": (
                "src/paint/Bad.cpp", "#include <QtWidgets/QApplication>\n",
                "belongs to Qt Widgets, which src/paint may not use"),
            "a folder above": (
                "src/base/Bad.cpp", '#include "model/Shape.h"\n',
                "is src/paint/model/Shape.h (of src/paint), which src/base may not use"),
            "a folder above, by file name only": (
                "src/base/Bad.cpp", '#include "Shape.h"\n',
                "(of src/paint), which src/base may not use"),
            "a folder beside": (
                "src/voice/Bad.cpp", '#include "Shape.h"\n',
                "which src/voice may not use"),
            "a library of another layer": (
                "src/base/Bad.cpp", "#include <cairo.h>\n",
                "belongs to the library cairo, which src/base may not use"),
            "a test beyond its layer": (
                "tests/paint/Bad.cpp", "#include <QWidget>\n",
                "which tests/paint may not use"),
            "a header nobody has": (
                "src/base/Bad.cpp", "#include <no_such_header_anywhere.h>\n",
                "names no header of the project, of Qt"),
        }
        for name, (rel, text, message) in cases.items():
            with self.subTest(name):
                self.assertFails([message], files={**CLEAN, rel: text})

    def test_links_that_break_the_layering_fail(self):
        # name: (target, its folder, what it links, what the check must say)
        cases = {
            "widgets below the windows": (
                "paint", "src/paint", "base;Qt6::Widgets",
                "paint links Qt6::Widgets, Qt Widgets, which src/paint may not use"),
            "a library above": (
                "base", "src/base", "paint", "base links paint, a library of src/paint"),
            "a test linking beyond its layer": (
                "test_paint", "tests/paint", "window",
                "test_paint links window, a library of src/window"),
            "an unknown link item": (
                "base", "src/base", "-lfoo", "base links -lfoo, which is no project target"),
        }
        for name, (target, folder, links, message) in cases.items():
            with self.subTest(name):
                targets = [t for t in CLEAN_TARGETS if t[0] != target]
                self.assertFails([message], targets=targets + [(target, folder, links)])

    def test_a_folder_without_a_row_fails_and_says_how_to_add_one(self):
        self.assertFails(["src/newpart holds src/newpart/sub/New.cpp, but no row of "
                          "tools/checks/layers.txt covers it",
                          "src/newpart | <project folders it uses> | <Qt modules> | <libraries>"],
                         files={**CLEAN, "src/newpart/sub/New.cpp": "#include <vector>\n"})

    def test_a_table_that_breaks_the_architecture_fails(self):
        voice = "src/voice     | src/base             | -  "
        voice_widgets = "src/voice     | src/base             | Widgets"
        # name: (table, what the check must say)
        cases = {
            "folders using each other": (
                TABLE.replace("src/base      | -", "src/base      | src/window"),
                "use each other in a circle"),
            "widgets through a folder it uses": (
                TABLE.replace("src/paint     | src/base ", "src/paint     | src/voice")
                .replace(voice, voice_widgets),
                "src/paint may use Widgets"),
            "widgets named outside the windows": (
                TABLE.replace(voice, voice_widgets), "src/voice names Widgets"),
            "the voice reaching the editor": (
                TABLE.replace("src/voice     | src/base ", "src/voice     | src/paint"),
                "src/voice may use src/paint"),
            "an unknown folder": (
                TABLE.replace("src/voice     | src/base ", "src/voice     | src/nope "),
                "src/voice uses src/nope, which has no row"),
        }
        for name, (table, message) in cases.items():
            with self.subTest(name):
                self.assertFails([message], table=table)


def _write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    unittest.main()
