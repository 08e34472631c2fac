/*
 * Hands the command line to RunOrvanePlayer and exits with its result.
 */
#include "program.h"

int main(int argc, char **argv)
{
    return RunOrvanePlayer(argc, argv);
}
