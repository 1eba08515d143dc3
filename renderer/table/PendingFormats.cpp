// Install procedures of the own file, BMP, TGA and PIX formats. Their row
// readers and writers, headers and closes live with each format; until a
// format's operations are in place its install refuses, so opening or
// creating such a file answers NOT_SUPPORTED instead of using empty slots.
#include "renderer/table/TableFormat.h"

ZvStatus installOwnFormat(Table* /*table*/) {
    return tableStatus(NOT_SUPPORTED);
}

ZvStatus installBMPFormat(Table* /*table*/) {
    return tableStatus(NOT_SUPPORTED);
}

ZvStatus installTGAFormat(Table* /*table*/) {
    return tableStatus(NOT_SUPPORTED);
}

ZvStatus installPIXFormat(Table* /*table*/) {
    return tableStatus(NOT_SUPPORTED);
}
