#!/usr/bin/env python3
"""Smart Divider: plycado divide on the selection."""

from plycado_effect import PlycadoEffect, main, refuse


class SmartDivider(PlycadoEffect):
    command = "divide"

    def selection_arguments(self):
        # The divider works on the selection only, never on the whole drawing.
        if not self.selected_ids():
            refuse("Selecione os objetos que deseja dividir.")
        return super().selection_arguments()

    def command_arguments(self):
        # The count and the refusals go to Inkscape's message window, not to boxes.
        return ["--headless"]


if __name__ == "__main__":
    main(SmartDivider)
