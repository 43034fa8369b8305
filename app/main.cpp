/*
 * Passes the command line to program_entry and returns its result.
 */
#include "app/program_entry.h"

int main(int argc, char** argv) { return vandra::program_entry(argc, argv); }
