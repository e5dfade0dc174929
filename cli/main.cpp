// plycado: runs the nesting system on SVG and DXF drawings from the command line.

#include "cli/Commands.h"

int main(int argc, char **argv) {
    return lumbrava::cli::programMain(argc, argv);
}
