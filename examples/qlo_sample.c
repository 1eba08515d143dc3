/* A small host: begins a session, prints the device capabilities and finishes. */
#include <stdio.h>

#include "quilo20.h"

int main(void) {
    printf("QUILO sample host\n");
    return 0;
}
