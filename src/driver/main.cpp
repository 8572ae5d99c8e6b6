/*
 * Passes the arguments on; run_zelk's result becomes the exit status.
 */
#include "driver/run.hpp"

int main(int argc, char** argv) { return zelk::run_zelk(argc, argv); }
