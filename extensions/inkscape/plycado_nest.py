#!/usr/bin/env python3
"""Nest (no window): plycado nest on the selection with the dialog's parameters, applied at
once."""

import inkex

from plycado_effect import PlycadoEffect, length_text, main, number, refuse


def sheet(value, options):
    if options.preset != "custom":
        return ["--preset", options.preset]
    return ["--sheet", f"{length_text(value)}x{length_text(options.sheet_height)}"]


def switch(on, off=None):
    """A check box: the option `on` when checked, `off` (if any) when not."""
    return lambda value, options: [on] if value else ([off] if off else [])


def valued(option, skip=None):
    """An option with the dialog's value; none when the value is `skip`."""
    return lambda value, options: [] if value == skip else [option, value]


def length(option):
    return lambda value, options: [option, length_text(value)]


def keep_inner(value, options):
    """The inner-shapes choice; "true" and "false" are what the dialog's earlier check box
    stored."""
    if value in ("always", "true"):
        return ["--keep-inner"]
    if value == "never":
        return ["--no-keep-inner"]
    return []


def copies(value, options):
    return [] if value == 1 else ["--copies", str(value)]


def named_copies(value, options):
    """--copies ID=N,ID=N from the text typed in the dialog, spaces around the items and
    their "=" left out; none when the text is empty."""
    items = []
    for item in value.split(","):
        shape_id, equals, count = (part.strip() for part in item.partition("="))
        if not (shape_id or equals or count):
            continue
        if not equals:
            # plycado would read a bare number as the copies of every part.
            refuse(f"Plycado Pro: copies of named parts are written ID=N,ID=N, not '{value}'.")
        items.append(f"{shape_id}={count}")
    return ["--copies", ",".join(items)] if items else []


def plain_number(value):
    """A number with a full stop, whatever the locale, as plycado reads seconds."""
    return f"{value:.6f}".rstrip("0").rstrip(".")


def optimize(value, options):
    # The seed means something to plycado only beside --optimize, which it needs.
    if value <= 0:
        return []
    return ["--optimize", plain_number(value), "--seed", str(options.seed)]


# One row per dialog parameter: its name in the .inx file, how it is read, its default (the
# .inx file's, which is plycado nest's own) and the plycado nest arguments it gives.
PARAMETERS = [
    ("unit", str, "mm", valued("--unit")),
    ("preset", str, "custom", lambda value, options: []),  # read by the sheet row
    ("sheet_height", number, 2440.0, lambda value, options: []),  # read by the sheet row
    ("sheet_width", number, 1220.0, sheet),
    ("spacing", number, 15.0, length("--spacing")),
    ("margin", number, 15.0, length("--margin")),
    ("rotation", str, "auto", valued("--rotation")),
    ("origin", str, "bottom-left", valued("--origin")),
    ("holes", inkex.Boolean, True, switch("--holes", "--no-holes")),
    ("by_color", inkex.Boolean, False, switch("--by-color")),
    ("mirror", inkex.Boolean, False, switch("--mirror")),
    ("sheet_outline", inkex.Boolean, True, switch("--sheet-outline", "--no-sheet-outline")),
    ("close_gaps", number, 0.2, length("--close-gaps")),
    ("skip_refused", inkex.Boolean, False, switch("--skip-refused")),
    ("keep_inner", str, "drawing", keep_inner),
    ("copies", int, 1, copies),
    ("copies_named", str, "", named_copies),
    ("seed", int, 1, lambda value, options: []),  # read by the optimize row
    ("optimize", number, 0.0, optimize),
    ("threads", int, 0, lambda value, options: [] if value == 0 else ["--threads", str(value)]),
    ("language", str, "stored", valued("--lang", skip="stored")),
]


class NestNoWindow(PlycadoEffect):
    command = "nest"
    output_option = "--apply"

    def add_arguments(self, pars):
        for name, kind, default, _ in PARAMETERS:
            pars.add_argument(f"--{name}", type=kind, default=default)

    def command_arguments(self):
        arguments = []
        for name, _, _, to_arguments in PARAMETERS:
            arguments += to_arguments(getattr(self.options, name), self.options)
        return arguments


if __name__ == "__main__":
    main(NestNoWindow)
