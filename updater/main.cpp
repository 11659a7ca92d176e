/*
 * Runs the updater on the command line and returns its result as the exit status.
 */
#include "updater_program.h"

int main(int argc, char** argv)
{
    return runUpdater(argc, argv, {});
}
