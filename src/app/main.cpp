// The launcher process: the runtime's start hands over to the host's entry function.
#include "src/host/launcher.h"

int main() { return launcher::launcher_main(); }
