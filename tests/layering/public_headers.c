/* The public headers compile as C with only include/ on the path. */
#include "korvor20.h"
#include "qlowin_types.h"
#include "quilo20.h"
