// The main panels' information block bench (a root pack with one shelf on a fake clock, the own-ship script and the
// paint log helpers), built into this suite as well: the route blocks are information blocks of the same shelf.
#include "tests/panels/main/InfoBlockBench.cpp"
