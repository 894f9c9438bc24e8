#!/usr/bin/env python3
"""scripts/folder-graph over a small tree of its own: two layers (text/ under mask/), objects compiled
here, one file at a time or in batches as CMake's unity build makes them. Whichever way the objects
are made, a use of the later layer and a cycle between folders fail the check, an object the build no
longer makes counts for nothing, and a batch holding two folders' sources stops the check.

Usage: test_folder_graph.py CXX (the C++ compiler that makes the objects)
"""
import importlib.machinery
import importlib.util
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "folder-graph")
CXX = sys.argv[1] if len(sys.argv) > 1 else "c++"

LAYERS = "quorl_engine_layer(quorl_text_basics text)\nquorl_engine_layer(quorl_mask mask)\n"
WATCHED = ("text", "mask")


def script_owners():
    """The script's OWNERS table: the tree holds each header it lists and each owning folder."""
    loader = importlib.machinery.SourceFileLoader("folder_graph", SCRIPT)
    spec = importlib.util.spec_from_loader("folder_graph", loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module.OWNERS


class Tree:
    """A copy of the script in a tree with engine/src/{text,mask}, the public headers and a build/."""

    def __init__(self, root):
        self.root = root
        self.build = os.path.join(root, "build")
        os.makedirs(os.path.join(root, "scripts"))
        shutil.copy(SCRIPT, os.path.join(root, "scripts", "folder-graph"))
        owners = script_owners()
        folders = sorted(set(owners.values()) | {"text", "mask"})
        for folder in folders:
            os.makedirs(os.path.join(root, "engine", "src", folder))
        for header in owners:
            self.write("engine/include/quorl/" + header, "")
        self.write("docs/house.md", "".join(f"| `{folder}/` |\n" for folder in folders))
        self.write("engine/CMakeLists.txt", LAYERS)
        self.ninja = []

    def write(self, path, text):
        full = os.path.join(self.root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)
        return full

    def compile(self, source, obj, listed=True):
        """Compiles a source into build/<obj>; a listed object is one build.ninja names."""
        out = os.path.join(self.build, obj)
        os.makedirs(os.path.dirname(out), exist_ok=True)
        subprocess.run([CXX, "-c", "-O0", "-I", os.path.join(self.root, "engine", "src"), "-o", out, source],
                       check=True)
        if listed:
            self.ninja.append(f"build {obj}: CXX_COMPILER {source}\n")

    def file_by_file(self, layer, folder, name):
        source = os.path.join(self.root, "engine", "src", folder, name)
        self.compile(source, f"engine/CMakeFiles/{layer}.dir/src/{folder}/{name}.o")

    def batch(self, layer, group, *sources, listed=True):
        unit = f"engine/CMakeFiles/{layer}.dir/Unity/unity_{group}_cxx.cxx"
        text = "".join(f'#include "{os.path.join(self.root, "engine", "src", s)}"\n' for s in sources)
        self.compile(self.write(f"build/{unit}", text), unit + ".o", listed)

    def run(self):
        with open(os.path.join(self.build, "build.ninja"), "w", encoding="utf-8") as f:
            f.writelines(self.ninja)
        done = subprocess.run([sys.executable, os.path.join(self.root, "scripts", "folder-graph"),
                               "--build", self.build, *WATCHED], capture_output=True, text=True)
        return done.returncode, done.stdout + done.stderr


# text/ (the lower layer) calls what mask/ defines: a use of the later layer.
BACK_EDGE = {
    "text/low.cpp": "int mask_count();\nint low() { return mask_count() + 1; }\n",
    "text/more.cpp": "int more() { return 2; }\n",
    "mask/high.cpp": "int low();\nint mask_count() { return 3; }\nint high() { return low(); }\n",
}
CLEAN = {
    "text/low.cpp": "int low() { return 1; }\n",
    "text/more.cpp": "int more() { return 2; }\n",
    "mask/high.cpp": "int low();\nint mask_count() { return 3; }\nint high() { return low(); }\n",
}


class FolderGraphTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="folder-graph-")
        self.tree = Tree(self.dir)
        self.addCleanup(shutil.rmtree, self.dir)

    def sources(self, files):
        for path, text in files.items():
            self.tree.write("engine/src/" + path, text)

    def objects(self, unity):
        if unity:
            self.tree.batch("quorl_text_basics", "quorl_text_basics_text_0", "text/low.cpp", "text/more.cpp")
            self.tree.batch("quorl_mask", "quorl_mask_mask_0", "mask/high.cpp")
        else:
            self.tree.file_by_file("quorl_text_basics", "text", "low.cpp")
            self.tree.file_by_file("quorl_text_basics", "text", "more.cpp")
            self.tree.file_by_file("quorl_mask", "mask", "high.cpp")

    def test_a_use_of_the_later_layer_fails_from_either_kind_of_object(self):
        for unity in (False, True):
            with self.subTest(unity=unity):
                self.setUp()
                self.sources(BACK_EDGE)
                self.objects(unity)
                code, out = self.tree.run()
                self.assertEqual(code, 1, out)
                self.assertIn("FAIL cycle: mask <-> text", out)
                self.assertIn("FAIL text (quorl_text_basics) uses mask, of the later layer quorl_mask "
                              "(symbol _Z10mask_countv)", out)

    def test_clean_objects_pass_from_either_kind(self):
        for unity in (False, True):
            with self.subTest(unity=unity):
                self.setUp()
                self.sources(CLEAN)
                self.objects(unity)
                code, out = self.tree.run()
                self.assertEqual(code, 0, out)
                self.assertIn("mask -> text", out)
                self.assertIn("text -> (nothing)", out)

    def test_an_include_of_the_later_layer_fails_without_any_symbol(self):
        self.sources(CLEAN)
        self.tree.write("engine/src/mask/mask.h", "inline int masked() { return 4; }\n")
        self.tree.write("engine/src/text/low.cpp", '#include "mask/mask.h"\nint low() { return masked(); }\n')
        self.objects(True)
        code, out = self.tree.run()
        self.assertEqual(code, 1, out)
        self.assertIn("FAIL text (quorl_text_basics) uses mask, of the later layer quorl_mask "
                      "(src/text/low.cpp includes mask/mask.h)", out)

    def test_objects_the_build_no_longer_makes_count_for_nothing(self):
        # The objects of a file-by-file build with the back edge stay in the tree after the sources
        # are mended and the build went over to batches.
        self.sources(BACK_EDGE)
        self.objects(False)
        self.tree.ninja.clear()
        self.sources(CLEAN)
        self.objects(True)
        code, out = self.tree.run()
        self.assertEqual(code, 0, out)

    def test_a_batch_of_two_folders_stops_the_check(self):
        self.sources(CLEAN)
        self.tree.batch("quorl_text_basics", "mixed", "text/low.cpp", "mask/high.cpp")
        code, out = self.tree.run()
        self.assertNotIn(code, (0, 1), out)
        self.assertIn("holds the sources of several folders (mask, text)", out)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
