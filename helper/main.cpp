// pavik_helper: the browser engine's child-process program.
#include "HelperProcess.h"

int main(int argc, const char **argv)
{
    return HelperProcess::run(argc, argv);
}
