/*
 * Hands the process arguments to runApplication and returns its exit status.
 */
#include "app/application.h"

int main(int argc, char** argv) { return kv::runApplication(argc, argv); }
