/*
 * Hands the whole program to programMain, which ends the process itself.
 */
#include "src/run_application.h"

int main() { return norrivane::programMain(); }
