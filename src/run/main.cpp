#include "run/trovix.h"

int main(int argc, char **argv)
{
    return trovixmain(argc, argv);
}
