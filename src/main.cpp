/*
 * Passes the command line to korva::run, whose result becomes the exit status.
 */
#include "host/run.h"

int main(int argc, char** argv) { return korva::run(argc, argv); }
