#include "run/driver.h"

int main(int argc, char **argv) { return kv::run(argc, argv); }
