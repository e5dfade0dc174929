#!/usr/bin/env python3
"""Nesting...: the nesting window on the selection; what Apply does comes back as the
effect's result."""

from plycado_effect import PlycadoEffect, main


class NestingWindow(PlycadoEffect):
    command = "window"
    # plycado window reports only where it saved, a file of this effect's own.
    show_output = False


if __name__ == "__main__":
    main(NestingWindow)
