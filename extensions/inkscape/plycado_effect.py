"""What the Plycado Pro effects share: finding the plycado program, running it on the
document Inkscape hands over, and giving its result and messages back to Inkscape."""

import locale
import os
import shutil
import subprocess
import sys
import tempfile

import inkex

# Written by scripts/install-inkscape: the absolute path of the plycado program to run.
PROGRAM_FILE = "plycado-program.txt"

# When set, messages are appended to this file instead of Inkscape's message window, whose
# box would wait for a click in an unattended run.
MESSAGES_VARIABLE = "PLYCADO_INKSCAPE_MESSAGES"


def program():
    """The plycado program: the one named at install time, else the one on PATH."""
    here = os.path.dirname(os.path.abspath(__file__))
    try:
        with open(os.path.join(here, PROGRAM_FILE), encoding="utf-8") as named:
            path = named.read().strip()
    except FileNotFoundError:
        path = shutil.which("plycado") or ""
    if not path:
        refuse(
            "Plycado Pro: the plycado program was not found; install the extensions with "
            "scripts/install-inkscape from a built Plycado Pro.")
    if not os.access(path, os.X_OK):
        refuse(
            f"Plycado Pro: the plycado program {path} is missing; build Plycado Pro again or "
            "run scripts/install-inkscape once more.")
    return path


def show(text):
    """Shows text in Inkscape's message window."""
    text = text.strip()
    if not text:
        return
    target = os.environ.get(MESSAGES_VARIABLE)
    if target:
        with open(target, "a", encoding="utf-8") as log:
            log.write(text + "\n")
    else:
        inkex.errormsg(text + "\n")


def refuse(text):
    """Ends the effect with text in the message window; the document stays as it was."""
    if os.environ.get(MESSAGES_VARIABLE):
        show(text)
        sys.exit(1)
    raise inkex.AbortExtension(text)


def number(text):
    """A number from a dialog field, with a full stop or a comma."""
    return float(str(text).replace(",", "."))


def length_text(value):
    """A length as plycado reads it: in the user's locale, with its decimal separator."""
    try:
        locale.setlocale(locale.LC_NUMERIC, "")
        separator = locale.localeconv()["decimal_point"]
    except locale.Error:
        separator = "."
    text = f"{value:.6f}".rstrip("0").rstrip(".")
    return text.replace(".", separator)


def plain_message(output, command):
    """plycado's output for the user: lines without the "plycado COMMAND: " prefix."""
    prefix = f"plycado {command}: "
    lines = output.decode("utf-8", "replace").replace("\r", "").splitlines()
    return "\n".join(line[len(prefix):] if line.startswith(prefix) else line for line in lines)


class PlycadoEffect(inkex.EffectExtension):
    """Runs `plycado COMMAND DRAWING [--select IDS] ARGUMENTS OUTPUT-OPTION OUT.svg` on the
    document as Inkscape saved it, and returns OUT.svg as the new document. When plycado
    writes no OUT.svg the effect returns nothing, so Inkscape keeps the document as it was
    and records no undo step."""

    command = ""
    output_option = "-o"
    show_output = True  # plycado's standard output goes to the message window

    def command_arguments(self):
        """The options of the command after the drawing and the selection."""
        return []

    def selected_ids(self):
        """The ids Inkscape selected, in selection order, each once."""
        ids = []
        for shape_id in self.options.ids:
            if "," in shape_id:
                refuse(
                    f"Plycado Pro: the shape id '{shape_id}' holds a comma; give it another id "
                    "(Object > Object Properties).")
            if shape_id not in ids:
                ids.append(shape_id)
        return ids

    def selection_arguments(self):
        """--select with the selected ids; nothing when nothing is selected, so that plycado
        takes every shape of the visible, unlocked layers."""
        ids = self.selected_ids()
        return ["--select", ",".join(ids)] if ids else []

    def input_bytes(self):
        """The document exactly as Inkscape handed it over."""
        if isinstance(self.options.input_file, str):
            with open(self.options.input_file, "rb") as handed:
                return handed.read()
        return self.original_document.getroot().tostring()

    def has_changed(self, ret):
        # The document is plycado's file, kept byte for byte; False: nothing to hand back.
        return ret is not False

    def effect(self):
        with tempfile.TemporaryDirectory(prefix="plycado-inkscape-") as folder:
            drawing = os.path.join(folder, "drawing.svg")
            result = os.path.join(folder, "result.svg")
            with open(drawing, "wb") as copy:
                copy.write(self.input_bytes())
            # An argument list, never a shell line: ids and numbers reach plycado as they are.
            arguments = ([program(), self.command, drawing] + self.selection_arguments() +
                         self.command_arguments() + [self.output_option, result])
            run = subprocess.run(arguments, stdin=subprocess.DEVNULL, capture_output=True,
                                 check=False)
            if self.show_output:
                show(plain_message(run.stdout, self.command))
            message = plain_message(run.stderr, self.command)
            if run.returncode != 0:
                refuse(message or
                       f"Plycado Pro: plycado {self.command} failed (exit code {run.returncode}).")
            show(message)
            if not os.path.isfile(result):
                return False
            with open(result, "rb") as changed:
                self.document = changed.read()
        return True


def main(effect_class):
    """Runs the effect as Inkscape calls it."""
    effect_class().run()
    sys.exit(0)
