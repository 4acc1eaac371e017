// Prints the name of the set of lane steps this processor makes the choice
// take, for the runs under emulated processor models.

#include <cstdio>

#include "lanes/lane_steps.h"

int main() { return std::puts(gradpack::lanes::lane_steps().name) >= 0 ? 0 : 1; }
