/*
 * Start joins its worker, because destroying a joinable std::thread ends the program.
 */
#include "Local.h"
void Start() { std::thread worker([] {}); worker.join(); }
