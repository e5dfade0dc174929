"""What the Plycado Pro effects share: finding the plycado program, running it on the
document Inkscape hands over, and giving its result and messages back to Inkscape."""

import ctypes
import locale
import os
import platform
import shutil
import stat
import subprocess
import sys
import tempfile

import inkex

# Written by scripts/install-inkscape: the absolute path of the plycado program to run.
PROGRAM_FILE = "plycado-program.txt"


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
    if text:
        inkex.errormsg(text + "\n")


def refuse(text):
    """Ends the effect with text in the message window; the document stays as it was."""
    raise inkex.AbortExtension(text)


def descriptor_flags(pid, fd):
    """The flags a process opened its descriptor fd with."""
    with open(f"/proc/{pid}/fdinfo/{fd}", encoding="ascii") as info:
        for line in info:
            if line.startswith("flags:"):
                return int(line.split()[1], 8)
    raise OSError(f"no flags for descriptor {fd} of process {pid}")


def reading_process():
    """The id of the process that reads this effect's standard output (Inkscape, which
    takes the new document from it), or None when it is not a pipe or no reader is found.
    Inkscape starts effects detached, so the reader is not the parent."""
    try:
        if not stat.S_ISFIFO(os.fstat(1).st_mode):
            return None
        pipe = os.readlink("/proc/self/fd/1")
        own, uid = str(os.getpid()), os.getuid()
        for pid in os.listdir("/proc"):
            if not pid.isdigit() or pid == own:
                continue
            try:
                if os.stat(f"/proc/{pid}").st_uid != uid:
                    continue
                for fd in os.listdir(f"/proc/{pid}/fd"):
                    if (os.readlink(f"/proc/{pid}/fd/{fd}") == pipe and
                            descriptor_flags(pid, fd) & os.O_ACCMODE == os.O_RDONLY):
                        return pid
            except OSError:
                continue  # a process that ended meanwhile
    except OSError:
        pass
    return None


def unattended_inkscape():
    """The id of the Inkscape that runs this effect in `inkscape --batch-process`, else None.
    There, too, Inkscape shows what an effect writes to its standard error in a box that
    waits for a click, and nobody is there to click."""
    pid = reading_process()
    if pid is None:
        return None
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as line:
            arguments = line.read().split(b"\0")[1:]
    except OSError:
        return None
    return pid if b"--batch-process" in arguments else None


# The number of pidfd_getfd(2): 438 in the table the architectures share, but for MIPS.
PIDFD_GETFD = {"mips64": 5438}.get(platform.machine(), 438)


def standard_error_of(pid):
    """A descriptor for the standard error of process pid, or None. Best a copy of its own,
    which shares its place in a log file; else the same file opened again, where the lines
    still land in order (a terminal, a pipe, a file written at its end)."""
    try:
        handle = os.pidfd_open(int(pid))
        try:
            copy = ctypes.CDLL(None, use_errno=True).syscall(PIDFD_GETFD, handle, 2, 0)
        finally:
            os.close(handle)
        if copy >= 0:
            return copy
    except (OSError, AttributeError):
        pass
    path = f"/proc/{pid}/fd/2"
    try:
        if stat.S_ISREG(os.stat(path).st_mode) and not descriptor_flags(pid, 2) & os.O_APPEND:
            return None  # written at Inkscape's own place: ours would be overwritten
        return os.open(path, os.O_WRONLY | os.O_APPEND)
    except OSError:
        return None


def messages_to_unattended_inkscape():
    """In a batch run, sends the effect's standard error (figures, refusals, a traceback) to
    Inkscape's own, the terminal or log of that run, so that Inkscape shows no box. Where
    that cannot be had they are dropped: a batch run must end."""
    pid = unattended_inkscape()
    if pid is None:
        return
    target = standard_error_of(pid)
    if target is None:
        target = os.open(os.devnull, os.O_WRONLY)
    sys.stderr.flush()
    os.dup2(target, 2)
    os.close(target)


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
    messages_to_unattended_inkscape()
    effect_class().run()
    sys.exit(0)
