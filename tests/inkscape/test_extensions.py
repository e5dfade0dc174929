"""The Plycado Pro effects for Inkscape: the effect scripts run as Inkscape runs them, the
installer, and Inkscape itself under Xvfb running "Nest (no window)".

Run by CTest with PLYCADO (the program), PLYCADO_WINDOW_DRIVER (plycado with its window
driven) and LUMBRAVA_SOURCE_DIR set; a suite name as argument runs that suite only. Exits
with 77 (skipped) when Inkscape or Debian's inkex is not installed."""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

SOURCE = os.environ.get("LUMBRAVA_SOURCE_DIR",
                        os.path.dirname(os.path.dirname(os.path.dirname(__file__))))
PLYCADO = os.environ.get("PLYCADO", os.path.join(SOURCE, "build", "plycado"))
DRIVER = os.environ.get("PLYCADO_WINDOW_DRIVER", "")
INSTALLER = os.path.join(SOURCE, "scripts", "install-inkscape")
INKEX_FOLDER = "/usr/share/inkscape/extensions"
# Debian's Python, which has the modules inkex needs; Inkscape finds it first on this PATH.
SYSTEM_PATH = "/usr/bin:/bin"

SVG = "{http://www.w3.org/2000/svg}"

# An Inkscape document: millimetres with 2 user units per mm, ids as Inkscape makes them, a
# visible layer with three parts, a locked one and a hidden one.
DRAWING = """<?xml version="1.0" encoding="UTF-8" standalone="no"?>
<svg width="300mm" height="200mm" viewBox="0 0 600 400" version="1.1" id="svg8"
     xmlns="http://www.w3.org/2000/svg"
     xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape"
     xmlns:sodipodi="http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd">
  <sodipodi:namedview id="namedview10" inkscape:document-units="mm"/>
  <g inkscape:groupmode="layer" id="layer1" inkscape:label="Parts">
    <rect id="rect846" x="20" y="20" width="80" height="120" style="fill:#0000ff"/>
    <rect id="rect848" x="120" y="20" width="80" height="120" style="fill:#0000ff"/>
    <path id="path850" d="M 240,20 H 320 V 100 H 240 Z" style="fill:#00ff00"/>
  </g>
  <g inkscape:groupmode="layer" id="layer2" sodipodi:insensitive="true">
    <rect id="rect852" x="400" y="20" width="40" height="40"/>
  </g>
  <g inkscape:groupmode="layer" id="layer3" style="display:none">
    <rect id="rect854" x="460" y="20" width="40" height="40"/>
  </g>
  <path id="path856" d="M 20,200 H 60 V 240 H 20 Z M 100,200 H 140 V 240 H 100 Z"
        style="fill:#ff0000"/>
</svg>
"""
PARTS = ["rect846", "rect848", "path850"]
PARTS_SELECTED = [f"--id={shape_id}" for shape_id in PARTS]

# Outlines to read: a rectangle with a smaller one inside it, and a path whose end stops
# 1.5 mm short of its start (refused at the default 0.2 mm).
OUTLINES = """<?xml version="1.0" encoding="UTF-8" standalone="no"?>
<svg width="300mm" height="200mm" viewBox="0 0 600 400" version="1.1" id="svg8"
     xmlns="http://www.w3.org/2000/svg">
  <rect id="outer" x="20" y="20" width="80" height="120" style="fill:#0000ff"/>
  <rect id="inner" x="40" y="40" width="20" height="20" style="fill:#00ff00"/>
  <path id="open" d="M 200,20 H 280 V 100 H 200 V 23" style="fill:#ff0000"/>
</svg>
"""

# A laser-cut box drawn flat in a layer: seven wall outlines, each with its label inside.
LASER_BOX = """<?xml version="1.0" encoding="UTF-8" standalone="no"?>
<svg width="260mm" height="140mm" viewBox="0 0 260 140" version="1.1" id="svg1"
     xmlns="http://www.w3.org/2000/svg"
     xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape">
  <g inkscape:groupmode="layer" id="layer1" inkscape:label="Box">
""" + "".join(f"""    <path id="wall{i}" d="M {10 + i % 4 * 60},{10 + i // 4 * 60} h 50 v 50 h -50 Z"
          style="fill:none;stroke:#000000;stroke-width:0.2"/>
    <text id="label{i}" x="{20 + i % 4 * 60}" y="{38 + i // 4 * 60}"
          style="font-size:8px;font-family:'DejaVu Sans';fill:#ff0000">W{i}</text>
""" for i in range(7)) + """  </g>
</svg>
"""

# A plank longer than the default sheet: plycado nest places nothing and applies nothing.
PLANK = """<?xml version="1.0" encoding="UTF-8" standalone="no"?>
<svg width="4000mm" height="100mm" viewBox="0 0 4000 100" version="1.1" id="svg8"
     xmlns="http://www.w3.org/2000/svg">
  <rect id="plank" x="10" y="10" width="3000" height="50"/>
</svg>
"""

# Run inside an X server and a D-Bus session: opens the drawing in Inkscape's window, runs
# "Nest (no window)" there as its menu does, and prints "box" when Inkscape shows the
# effect's messages in a box over the one it shows while an effect runs, "no box" when the
# effect ends without one, "no window" when Inkscape shows no window in time.
INTERACTIVE_DRIVER = """
import os, subprocess, sys, time

drawing, errors = sys.argv[1:]
run = lambda *command: subprocess.run(command, capture_output=True, text=True).stdout

def windows():
    tree = run("xwininfo", "-root", "-tree").splitlines()
    return {line.split()[0]: line for line in tree if '("org.inkscape.Inkscape"' in line}

def is_dialog(window):
    return "_NET_WM_WINDOW_TYPE_DIALOG" in run("xprop", "-id", window, "_NET_WM_WINDOW_TYPE")

def message_box():
    for window in windows():
        owner = run("xprop", "-id", window, "WM_TRANSIENT_FOR").split("# ")[-1].strip()
        if owner.startswith("0x") and is_dialog(window) and is_dialog(owner):
            return True
    return False

with open(errors, "w") as log:
    inkscape = subprocess.Popen(["inkscape", drawing], stdout=subprocess.DEVNULL, stderr=log)
activate = None
try:
    title = '"' + os.path.basename(drawing) + ' - Inkscape"'
    deadline = time.monotonic() + 15
    while not any(title in line for line in windows().values()):
        if time.monotonic() > deadline:
            sys.exit(print("no window"))
        time.sleep(0.2)
    activate = subprocess.Popen(
        ["gdbus", "call", "--session", "--timeout", "30", "--dest", "org.inkscape.Inkscape",
         "--object-path", "/org/inkscape/Inkscape", "--method", "org.gtk.Actions.Activate",
         "org.plycado.nest.noprefs", "[]", "{}"],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 15
    while time.monotonic() < deadline:
        if message_box():
            sys.exit(print("box"))
        if activate.poll() is not None:
            sys.exit(print("no box"))
        time.sleep(0.2)
    print("neither")
finally:
    for process in (activate, inkscape):
        if process:
            process.kill()
            process.wait()
"""

# A sheet that holds the parts, in millimetres, without its outline.
SMALL_SHEET = ["--sheet_width=300", "--sheet_height=300", "--spacing=5", "--margin=5",
               "--sheet_outline=false"]


def have_inkscape():
    return shutil.which("inkscape") is not None and os.path.isdir(INKEX_FOLDER)


def elements(svg_bytes):
    """id -> element of every element of a document."""
    root = ET.fromstring(svg_bytes)
    return {e.get("id"): e for e in root.iter() if e.get("id")}


class Profile:
    """An Inkscape user folder of its own with the effects installed into it."""

    def __init__(self, program=PLYCADO):
        self.folder = tempfile.mkdtemp(prefix="plycado-inkscape-test-")
        self.environment = dict(os.environ, INKSCAPE_PROFILE_DIR=self.folder)
        self.install(program)
        self.extensions = os.path.join(self.folder, "extensions", "plycado")

    def install(self, program, *more):
        return subprocess.run([INSTALLER, "--plycado", program, *more], env=self.environment,
                              capture_output=True, text=True, check=False)

    def remove(self):
        shutil.rmtree(self.folder, ignore_errors=True)


class EffectScripts(unittest.TestCase):
    """The scripts run as Inkscape runs them: document file last, --id per selected shape,
    the new document on stdout, messages on stderr."""

    @classmethod
    def setUpClass(cls):
        cls.profile = Profile()
        cls.work = tempfile.mkdtemp(prefix="plycado-effect-test-")
        cls.drawing = os.path.join(cls.work, "drawing.svg")
        with open(cls.drawing, "w", encoding="utf-8") as f:
            f.write(DRAWING)
        cls.outlines = os.path.join(cls.work, "outlines.svg")
        with open(cls.outlines, "w", encoding="utf-8") as f:
            f.write(OUTLINES)

    @classmethod
    def tearDownClass(cls):
        cls.profile.remove()
        shutil.rmtree(cls.work, ignore_errors=True)

    def run_effect(self, script, *arguments, program=None, environment=None, drawing=None):
        extensions = self.profile.extensions
        if program is not None:
            # The effects as installed, pointed at another program.
            extensions = os.path.join(self.work, "other")
            shutil.rmtree(extensions, ignore_errors=True)
            shutil.copytree(self.profile.extensions, extensions)
            with open(os.path.join(extensions, "plycado-program.txt"), "w") as f:
                f.write(program + "\n")
        env = dict(os.environ, PYTHONPATH=INKEX_FOLDER, LC_ALL="C.UTF-8",
                   APPDATA=self.work, LOCALAPPDATA=self.work)
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LANG"):
            env.pop(name, None)
        env.update(environment or {})
        return subprocess.run(["/usr/bin/python3", os.path.join(extensions, script),
                               *arguments, drawing or self.drawing],
                              env=env, capture_output=True, timeout=30, check=False)

    def assertMoved(self, result, moved, kept):
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        before, after = elements(DRAWING.encode()), elements(result.stdout)
        # Every id stays, the drawing keeps its unit and scale; its page grows to hold the
        # sheets as well as what it held.
        self.assertEqual(set(after) - {"rect"}, set(before))
        page = lambda root: [float(v) for v in root.get("viewBox").split()]
        (bx, by, bw, bh), (ax, ay, aw, ah) = page(before["svg8"]), page(after["svg8"])
        self.assertTrue(ax <= bx and ay <= by and ax + aw >= bx + bw and ay + ah >= by + bh)
        for attribute, b, a in (("width", bw, aw), ("height", bh, ah)):
            number = lambda text: float(text.rstrip("abcdefghijklmnopqrstuvwxyz"))
            self.assertEqual(after["svg8"].get(attribute)[-2:], before["svg8"].get(attribute)[-2:])
            self.assertAlmostEqual(number(after["svg8"].get(attribute)) / a,
                                   number(before["svg8"].get(attribute)) / b)
        for shape_id in moved:
            self.assertIsNotNone(after[shape_id].get("transform"), shape_id)
        for shape_id in kept:
            self.assertEqual(after[shape_id].attrib, before[shape_id].attrib, shape_id)

    def test_nest_moves_the_selected_shapes_only(self):
        result = self.run_effect("plycado_nest.py", "--id=rect846", "--id=path850",
                                 "--id=rect846", "--language=en", *SMALL_SHEET)
        self.assertMoved(result, ["rect846", "path850"],
                         ["rect848", "rect852", "rect854", "path856"])
        # The statistics, in the chosen language, for the message window.
        self.assertIn("Sheet 1 of 1", result.stderr.decode())
        self.assertIn("On this sheet: 2 parts", result.stderr.decode())

    def test_nest_without_a_selection_takes_the_visible_unlocked_layers(self):
        result = self.run_effect("plycado_nest.py", *SMALL_SHEET)
        self.assertMoved(result, PARTS + ["path856"], ["rect852", "rect854"])

    def test_nest_lengths_reach_plycado_in_the_users_decimal_format(self):
        # Under a decimal comma plycado refuses "100.5".
        result = self.run_effect("plycado_nest.py", "--id=rect846", "--sheet_width=100.5",
                                 "--sheet_height=150.5", "--margin=2.5", "--spacing=2.5",
                                 "--language=en", "--sheet_outline=false",
                                 environment={"LC_ALL": "de_DE.UTF-8"})
        self.assertMoved(result, ["rect846"], ["rect848"])
        self.assertIn("Total: 1 of 1", result.stderr.decode())

    def test_refusals_hand_back_no_document(self):
        cases = [
            ("invalid sheet", "plycado_nest.py", ["--sheet_width=10", "--sheet_height=10"],
             "Dimensoes invalidas"),
            ("nothing fits", "plycado_nest.py", ["--id=rect846", "--sheet_width=40",
                                                 "--sheet_height=40", "--margin=1"],
             "nada a aplicar"),
            ("unknown id", "plycado_nest.py", ["--id=nosuch"], "nenhuma forma com o id 'nosuch'"),
            ("copies of named parts without an id", "plycado_nest.py", ["--copies_named=3"],
             "written ID=N,ID=N, not '3'"),
            ("copies of a part not selected", "plycado_nest.py",
             ["--id=rect846", "--copies_named=path850=2"], "nenhuma peça com o nome 'path850'"),
            ("divider without a selection", "plycado_divide.py", [],
             "Selecione os objetos que deseja dividir."),
            ("an id with a comma", "plycado_divide.py", ["--id=a,b"], "holds a comma"),
        ]
        for name, script, arguments, message in cases:
            with self.subTest(name):
                result = self.run_effect(script, *arguments)
                self.assertNotEqual(result.returncode, 0)
                self.assertEqual(result.stdout, b"")
                self.assertIn(message, result.stderr.decode())

    def test_the_dialog_and_the_script_have_the_same_parameters_and_defaults(self):
        # A dialog parameter without a row stops the effect in Inkscape; a default that
        # differs changes what an untouched dialog gives.
        sys.path[:0] = [INKEX_FOLDER, self.profile.extensions]
        try:
            import plycado_nest
        finally:
            del sys.path[:2]
        namespace = "{http://www.inkscape.org/namespace/inkscape/extension}"
        root = ET.parse(os.path.join(self.profile.extensions, "plycado_nest.inx")).getroot()
        dialog = {}
        for param in root.iter(f"{namespace}param"):
            options = param.findall(f"{namespace}option")
            # An option list without a text starts at its first option.
            text = (param.text or "").strip()
            dialog[param.get("name")] = text if text or not options else options[0].get("value")
        rows = {name: (kind, default) for name, kind, default, _ in plycado_nest.PARAMETERS}
        self.assertEqual(set(dialog), set(rows))
        for name, text in dialog.items():
            kind, default = rows[name]
            self.assertEqual(kind(text), default, name)

    def test_nest_copies_add_shapes_to_the_document(self):
        result = self.run_effect("plycado_nest.py", "--id=rect846", "--id=path850", "--copies=2",
                                 "--copies_named= rect846 = 3 ,", "--language=en", *SMALL_SHEET)
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        self.assertIn("Total: 5 of 5", result.stderr.decode())
        before, after = elements(DRAWING.encode()), elements(result.stdout)
        # Two more of the rectangle, one more of the path.
        added = sorted(after[i].tag for i in set(after) - set(before))
        self.assertEqual(added, [f"{SVG}path", f"{SVG}rect", f"{SVG}rect"])

    def test_nest_search_options_reach_plycado(self):
        # name, arguments, whether the search ran; seconds go with a full stop in any locale,
        # and a seed without a search time is not handed on (plycado would refuse it).
        cases = [
            ("a seed without a search", ["--seed=7"], False),
            ("a search with its seed and threads", ["--optimize=0.2", "--seed=7", "--threads=2"],
             True),
        ]
        for name, arguments, searched in cases:
            with self.subTest(name):
                result = self.run_effect("plycado_nest.py", *PARTS_SELECTED, "--rotation=180",
                                         "--language=en", *arguments, *SMALL_SHEET,
                                         environment={"LC_ALL": "de_DE.UTF-8"})
                messages = result.stderr.decode()
                self.assertEqual(result.returncode, 0, messages)
                self.assertIn("Total: 3 of 3", messages)
                self.assertEqual("Optimization: " in messages, searched, messages)
                # Every 180 degrees: each part stays upright or turns half round.
                turns = [line.split(": ")[1] for line in messages.splitlines()
                         if line.startswith("Part ")]
                self.assertEqual(len(turns), 3, messages)
                self.assertLessEqual(set(turns), {"0,00 degrees", "180,00 degrees"}, messages)

    def test_nest_outline_options_reach_plycado(self):
        shapes = ["outer", "inner", "open"]
        # name, arguments, environment, "Total" line (None: refused), shapes that stay put
        cases = [
            ("the default gap refuses the open path", [], {}, None, shapes),
            ("a wider gap under a decimal comma", ["--close_gaps=2"],
             {"LC_ALL": "de_DE.UTF-8"}, "Total: 3 of 3", []),
            ("a gap of 0 refuses it", ["--close_gaps=0"], {}, None, shapes),
            ("the refused shape left out", ["--skip_refused=true"], {}, "Total: 2 of 2",
             ["open"]),
            ("the inner shape travels with its outer one",
             ["--skip_refused=true", "--keep_inner=always"], {}, "Total: 1 of 1", ["open"]),
            ("each shape a part of its own", ["--skip_refused=true", "--keep_inner=never"], {},
             "Total: 2 of 2", ["open"]),
        ]
        for name, arguments, environment, total, kept in cases:
            with self.subTest(name):
                result = self.run_effect("plycado_nest.py", "--language=en", *arguments,
                                         *SMALL_SHEET, environment=environment,
                                         drawing=self.outlines)
                messages = result.stderr.decode()
                if total is None:
                    self.assertNotEqual(result.returncode, 0)
                    self.assertEqual(result.stdout, b"")
                    self.assertIn("Part 3 (open", messages)
                    continue
                self.assertEqual(result.returncode, 0, messages)
                self.assertIn(total, messages)
                before, after = elements(OUTLINES.encode()), elements(result.stdout)
                for shape_id in shapes:
                    moved = after[shape_id].get("transform") is not None
                    self.assertEqual(moved, shape_id not in kept, shape_id)
                if "open" in kept:
                    self.assertIn("skipped Part 3 (open", messages)
                    self.assertEqual(after["open"].attrib, before["open"].attrib)

    def test_a_missing_program_is_named(self):
        result = self.run_effect("plycado_nest.py", program=os.path.join(self.work, "gone"))
        self.assertNotEqual(result.returncode, 0)
        self.assertEqual(result.stdout, b"")
        self.assertIn("gone is missing", result.stderr.decode())

    def test_divider_splits_the_selected_curve(self):
        result = self.run_effect("plycado_divide.py", "--id=path856")
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        after = elements(result.stdout)
        self.assertNotIn("path856", after)
        before = elements(DRAWING.encode())
        new = [i for i in after if i not in before]
        self.assertEqual(len(new), 2, new)
        self.assertIn("2 objeto(s) criados", result.stderr.decode())
        for shape_id in PARTS:
            self.assertEqual(after[shape_id].attrib, before[shape_id].attrib)

    @unittest.skipUnless(DRIVER, "no window driver")
    def test_window_apply_is_the_result_and_closing_changes_nothing(self):
        runtime = os.path.join(self.work, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        offscreen = {"QT_QPA_PLATFORM": "offscreen", "XDG_RUNTIME_DIR": runtime}
        applied = self.run_effect("plycado_nest_window.py", "--id=rect846", "--id=rect848",
                                  program=DRIVER,
                                  environment=dict(offscreen, PLYCADO_TEST_WINDOW="apply"))
        self.assertMoved(applied, ["rect846", "rect848"], ["path850", "path856"])
        self.assertNotIn("box:", applied.stderr.decode())

        closed = self.run_effect("plycado_nest_window.py", "--id=rect846", program=DRIVER,
                                 environment=dict(offscreen, PLYCADO_TEST_WINDOW="close"))
        self.assertEqual(closed.returncode, 0, closed.stderr.decode())
        self.assertEqual(closed.stdout, b"", "closing without applying handed back a document")
        self.assertEqual(closed.stderr, b"")


class Installer(unittest.TestCase):
    def setUp(self):
        self.profile = Profile()
        self.addCleanup(self.profile.remove)

    def test_installs_every_effect_pointing_at_the_program_and_uninstalls(self):
        ext = self.profile.extensions
        with open(os.path.join(ext, "plycado-program.txt")) as f:
            self.assertEqual(f.read().strip(), os.path.realpath(PLYCADO))
        inx = sorted(n for n in os.listdir(ext) if n.endswith(".inx"))
        self.assertEqual(len(inx), 3)
        namespace = "{http://www.inkscape.org/namespace/inkscape/extension}"
        for name in inx:
            root = ET.parse(os.path.join(ext, name)).getroot()
            script = root.find(f"{namespace}script/{namespace}command").text
            self.assertTrue(os.path.isfile(os.path.join(ext, script)), script)
            menu = root.find(f"{namespace}effect/{namespace}effects-menu/{namespace}submenu")
            self.assertEqual(menu.get("name"), "Plycado Pro")

        # Another extension beside ours stays when ours goes.
        other = os.path.join(self.profile.folder, "extensions", "other.inx")
        open(other, "w").close()
        result = self.profile.install(PLYCADO, "--uninstall")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertFalse(os.path.exists(ext))
        self.assertTrue(os.path.exists(other))

    def test_refuses_a_program_that_is_not_there_and_keeps_the_installed_one(self):
        result = self.profile.install(os.path.join(self.profile.folder, "nothing"))
        self.assertEqual(result.returncode, 1)
        self.assertIn("is not a program", result.stderr)
        with open(os.path.join(self.profile.extensions, "plycado-program.txt")) as f:
            self.assertEqual(f.read().strip(), os.path.realpath(PLYCADO))


class InkscapeHeadless(unittest.TestCase):
    """Inkscape under Xvfb selects shapes, runs the effects without their dialogs (with the
    .inx defaults) in a batch run and exports the document, once or before and after an
    undo. A batch run shows no box: the effect's messages reach Inkscape's standard error."""

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="plycado-inkscape-run-")
        self.addCleanup(shutil.rmtree, self.work, True)
        self.drawing = self.write("drawing.svg", DRAWING)
        runtime = os.path.join(self.work, "runtime")
        os.makedirs(runtime, mode=0o700)
        self.environment = dict(PATH=SYSTEM_PATH, HOME=os.environ.get("HOME", self.work),
                                APPDATA=self.work, LOCALAPPDATA=self.work,
                                XDG_RUNTIME_DIR=runtime, QT_QPA_PLATFORM="offscreen")

    def write(self, name, text):
        path = os.path.join(self.work, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return path

    def run_ended(self, profile, command, **environment):
        """Runs command to its end and returns (stdout, stderr); one still running after 40 s
        (an effect's box waiting for a click) fails the test and is ended with its X server."""
        with subprocess.Popen(command, env=dict(profile.environment, **self.environment,
                                                **environment),
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                              start_new_session=True) as run:
            try:
                out, err = run.communicate(timeout=40)
            except subprocess.TimeoutExpired:
                os.killpg(run.pid, signal.SIGTERM)
                try:
                    run.communicate(timeout=5)
                except subprocess.TimeoutExpired:
                    os.killpg(run.pid, signal.SIGKILL)
                    run.communicate()
                self.fail(f"{' '.join(command)} did not end")
        self.assertEqual(run.returncode, 0, err)
        return out, err

    def inkscape(self, profile, *arguments, display=False, **environment):
        # The effects need a display (Xvfb); a query does not.
        return self.run_ended(profile, (["xvfb-run", "-a"] if display else []) +
                              ["inkscape", *arguments], **environment)

    def run_actions(self, profile, actions, exports, drawing=None, **environment):
        """Runs the actions on the drawing in a batch run; each name in `exports` is an
        export of the document at that point. Returns the exported files and what Inkscape
        wrote to its standard error."""
        steps, files = [], []
        for action in actions:
            if action in exports:
                files.append(os.path.join(self.work, action + ".svg"))
                steps += [f"export-filename:{files[-1]}", "export-plain-svg", "export-do"]
            else:
                steps.append(action)
        _, messages = self.inkscape(profile, "--batch-process", "--actions=" + ";".join(steps),
                                    drawing or self.drawing, display=True, **environment)
        return files, messages

    def boxes(self, profile, svg):
        """id -> (x, y, width, height) of every object, as Inkscape measures it."""
        out = {}
        for line in self.inkscape(profile, "--query-all", svg)[0].splitlines():
            fields = line.split(",")
            if len(fields) == 5:
                out[fields[0]] = tuple(float(v) for v in fields[1:])
        return out

    def assertNestedApart(self, before, after, moved):
        for shape_id in moved:
            self.assertNotEqual(after[shape_id][:2], before[shape_id][:2], shape_id)
        # The others keep their size and their places: when the page grew upward to hold the
        # sheet, every place Inkscape reports (from the page's top) shifts by the same amount.
        kept = sorted(set(before) - set(moved) - {"svg8", "layer1", "layer2", "layer3"})
        shift = [a - b for a, b in zip(after[kept[0]][:2], before[kept[0]][:2])]
        for shape_id in kept:
            expected = (before[shape_id][0] + shift[0], before[shape_id][1] + shift[1],
                        *before[shape_id][2:])
            for a, b in zip(after[shape_id], expected):
                self.assertAlmostEqual(a, b, delta=0.01, msg=shape_id)
        (ax, ay, aw, ah), (bx, by, bw, bh) = (after[i] for i in moved)
        self.assertTrue(ax + aw <= bx or bx + bw <= ax or ay + ah <= by or by + bh <= ay,
                        "the nested shapes overlap")

    def test_nest_without_its_dialog_moves_the_selected_shapes_apart(self):
        profile = Profile()
        self.addCleanup(profile.remove)
        (exported,), messages = self.run_actions(profile, ["select-by-id:rect846,rect848",
                                                           "org.plycado.nest.noprefs", "nested"],
                                                 ["nested"])
        before, after = self.boxes(profile, self.drawing), self.boxes(profile, exported)

        # The same shapes, plus the sheet outline the defaults draw.
        added = set(after) - set(before)
        self.assertEqual(set(before) - set(after), set())
        self.assertEqual(len(added), 1, added)
        outline = ET.parse(exported).getroot().find(f".//{SVG}rect[@id='{added.pop()}']")
        self.assertIn("stroke:#ff0000", outline.get("style"))
        self.assertNestedApart(before, after, ["rect846", "rect848"])
        # The statistics, where a batch run shows them.
        self.assertIn("Chapa 1 de 1", messages)
        self.assertIn("Total geral: 2 de 2", messages)

    def test_a_refusal_in_a_batch_run_ends_it_with_the_document_unchanged(self):
        profile = Profile()
        self.addCleanup(profile.remove)
        plank = self.write("plank.svg", PLANK)
        (exported,), messages = self.run_actions(
            profile, ["select-by-id:plank", "org.plycado.nest.noprefs", "kept"], ["kept"],
            drawing=plank)
        self.assertIn("nada a aplicar", messages)
        self.assertEqual(self.boxes(profile, exported), self.boxes(profile, plank))

    def test_select_all_nests_what_plycado_nest_reads_in_the_drawing(self):
        # Inkscape selects every wall and every label, not the layer; the effect hands on
        # that selection as it is, so the parts are those of plycado nest on the drawing.
        profile = Profile()
        self.addCleanup(profile.remove)
        box = self.write("box.svg", LASER_BOX)
        (exported,), messages = self.run_actions(
            profile, ["select-all", "org.plycado.nest.noprefs", "nested"], ["nested"],
            drawing=box)
        command = subprocess.run([PLYCADO, "nest", box, "--apply",
                                  os.path.join(self.work, "applied.svg")],
                                 capture_output=True, text=True, check=False)
        self.assertEqual(command.returncode, 0, command.stderr)
        total = lambda text: [line for line in text.splitlines() if line.startswith("Total")]
        self.assertEqual(total(messages), total(command.stdout))
        self.assertEqual(len(total(messages)), 1, messages)
        # Every wall and every label was selected, so every one moved.
        before, after = self.boxes(profile, box), self.boxes(profile, exported)
        for shape_id in (f"{kind}{i}" for kind in ("wall", "label") for i in range(7)):
            self.assertNotEqual(after[shape_id][:2], before[shape_id][:2], shape_id)

    @unittest.skipUnless(all(shutil.which(tool) for tool in
                             ("dbus-run-session", "gdbus", "xwininfo", "xprop")),
                         "needs dbus-run-session, gdbus, xwininfo and xprop")
    def test_in_inkscapes_window_the_figures_are_shown_in_its_box(self):
        profile = Profile()
        self.addCleanup(profile.remove)
        errors = os.path.join(self.work, "inkscape-errors")
        shown, _ = self.run_ended(profile, ["xvfb-run", "-a", "dbus-run-session", "--",
                                            "/usr/bin/python3", "-c", INTERACTIVE_DRIVER,
                                            self.drawing, errors])
        self.assertEqual(shown.splitlines()[-1], "box", shown)
        with open(errors, encoding="utf-8") as f:
            self.assertNotIn("Chapa 1 de 1", f.read())

    def window_run(self, actions, exports, mode):
        profile = Profile(DRIVER)
        self.addCleanup(profile.remove)
        files, _ = self.run_actions(profile, ["select-by-id:rect846,rect848", *actions], exports,
                                    PLYCADO_TEST_WINDOW=mode)
        return profile, files

    @unittest.skipUnless(DRIVER, "no window driver")
    def test_the_window_apply_is_the_result_and_one_undo_takes_it_back(self):
        profile, (applied, undone) = self.window_run(
            ["org.plycado.nesting.noprefs", "applied", "undo", "undone"], ["applied", "undone"],
            "apply")
        before = self.boxes(profile, self.drawing)
        self.assertNestedApart(before, self.boxes(profile, applied), ["rect846", "rect848"])
        self.assertEqual(self.boxes(profile, undone), before)

    @unittest.skipUnless(DRIVER, "no window driver")
    def test_closing_the_window_without_applying_makes_no_undo_step(self):
        # The one undo takes back the nest before the window, not an empty step of its own.
        profile, (undone,) = self.window_run(
            ["org.plycado.nest.noprefs", "org.plycado.nesting.noprefs", "undo", "undone"],
            ["undone"], "close")
        self.assertEqual(self.boxes(profile, undone), self.boxes(profile, self.drawing))


if __name__ == "__main__":
    if not have_inkscape():
        print("skipped: inkscape or its inkex modules are not installed (scripts/setup)")
        sys.exit(77)
    unittest.main()
